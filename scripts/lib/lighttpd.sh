# shellcheck shell=bash
# lighttpd serving an update folder on 127.0.0.1, with its own configuration and logs, in
# the foreground under this shell (so it ends with it). Sourced, not run; needs wait.sh and
# ports.sh.

# start_lighttpd STATE_FOLDER ROOT PORT: serves ROOT on 127.0.0.1:PORT over HTTP; logs every
# request as "URI?QUERY STATUS BYTES" (the "?" there even without a query) to
# STATE_FOLDER/access.log. Sets LIGHTTPD_PID.
start_lighttpd() {
  local state="$1" root="$2" port="$3"
  mkdir -p "$state"
  cat >"$state/lighttpd.conf" <<CONF
server.document-root = "$root"
server.bind = "127.0.0.1"
server.port = $port
server.errorlog = "$state/error.log"
server.modules = ("mod_accesslog")
accesslog.filename = "$state/access.log"
accesslog.format = "%U?%q %>s %b"
mimetype.assign = ("" => "application/octet-stream")
CONF
  : >"$state/access.log"
  lighttpd -D -f "$state/lighttpd.conf" &
  LIGHTTPD_PID=$!
  if ! wait_until 20 port_open "$port"; then
    echo "lighttpd did not start on port $port:" >&2
    cat "$state/error.log" >&2
    return 1
  fi
}

stop_lighttpd() {
  if [ -n "${LIGHTTPD_PID:-}" ]; then
    kill "$LIGHTTPD_PID" 2>/dev/null || true
    wait "$LIGHTTPD_PID" 2>/dev/null || true
    LIGHTTPD_PID=""
  fi
}

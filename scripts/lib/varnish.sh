# shellcheck shell=bash
# Varnish caching an update folder that another server serves on 127.0.0.1, with its own
# working folder and configuration, in the foreground under this shell (so it ends with it).
# Sourced, not run; needs wait.sh and ports.sh.

# start_varnish STATE_FOLDER BACKEND_PORT PORT VCL: caches 127.0.0.1:BACKEND_PORT on
# 127.0.0.1:PORT, VCL (subroutines of VCL 4.1) added after the backend's definition; a
# malloc store of 256 MiB. Sets VARNISH_PID.
start_varnish() {
  local state="$1" backend="$2" port="$3" vcl="$4"
  # varnishd hands its worker to an unprivileged user, which must reach the working folder.
  mkdir -p "$state"
  local work
  work=$(mktemp -d /tmp/runegate-varnish.XXXXXX)
  chmod 755 "$work"
  echo "$work" >"$state/workdir"
  # The configuration lies there too: the state folder may sit below one only root can enter
  # (a checkout made by mktemp -d, say), where varnishd's user can't read it.
  cat >"$work/default.vcl" <<VCL
vcl 4.1;
backend origin { .host = "127.0.0.1"; .port = "$backend"; }
$vcl
VCL
  chmod 644 "$work/default.vcl"
  varnishd -F -n "$work" -a "127.0.0.1:$port" -f "$work/default.vcl" -s malloc,256m \
    -p default_grace=0 >"$state/varnish.log" 2>&1 &
  VARNISH_PID=$!
  if ! wait_until 20 port_open "$port"; then
    echo "varnish did not start on port $port:" >&2
    cat "$state/varnish.log" >&2
    return 1
  fi
}

stop_varnish() {
  if [ -n "${VARNISH_PID:-}" ]; then
    kill "$VARNISH_PID" 2>/dev/null || true
    wait "$VARNISH_PID" 2>/dev/null || true
    VARNISH_PID=""
  fi
  for state in "$@"; do
    [ -f "$state/workdir" ] && rm -rf "$(cat "$state/workdir")"
  done
}

# shellcheck shell=bash
# nginx serving an update folder on 127.0.0.1, with its own prefix, configuration and logs,
# in the foreground under this shell (so it ends with it). Sourced, not run; needs wait.sh
# and ports.sh.

# start_nginx STATE_FOLDER ROOT PORT [SERVER_DIRECTIVES [HTTP_DIRECTIVES]]: serves ROOT on
# 127.0.0.1:PORT over HTTP, the first directives added to its server block (limit_rate...),
# the second to the http block (more servers); logs every request as "URI STATUS BYTES" to
# STATE_FOLDER/access.log. Sets NGINX_PID.
start_nginx() {
  local state="$1" root="$2" port="$3" extra="${4:-}" more="${5:-}"
  mkdir -p "$state/tmp"
  local user_line=""
  # Run as root, nginx would hand its workers to "nobody", who may not read the folders.
  [ "$(id -u)" -ne 0 ] || user_line="user $(id -un) $(id -gn);"
  cat >"$state/nginx.conf" <<CONF
$user_line
worker_processes 1;
daemon off;
pid $state/nginx.pid;
error_log $state/error.log;
events { worker_connections 256; }
http {
  log_format runegate '\$request_uri \$status \$body_bytes_sent';
  access_log $state/access.log runegate;
  client_body_temp_path $state/tmp/body;
  proxy_temp_path $state/tmp/proxy;
  fastcgi_temp_path $state/tmp/fastcgi;
  uwsgi_temp_path $state/tmp/uwsgi;
  scgi_temp_path $state/tmp/scgi;
  default_type application/octet-stream;
  sendfile on;
  server {
    listen 127.0.0.1:$port;
    server_name localhost;
    root $root;
    $extra
  }
  $more
}
CONF
  : >"$state/access.log"
  nginx -p "$state" -c "$state/nginx.conf" -e "$state/error.log" &
  NGINX_PID=$!
  if ! wait_until 20 port_open "$port"; then
    echo "nginx did not start on port $port:" >&2
    cat "$state/error.log" >&2
    return 1
  fi
}

stop_nginx() {
  if [ -n "${NGINX_PID:-}" ]; then
    kill "$NGINX_PID" 2>/dev/null || true
    wait "$NGINX_PID" 2>/dev/null || true
    NGINX_PID=""
  fi
}

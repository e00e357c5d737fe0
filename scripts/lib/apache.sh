# shellcheck shell=bash
# Apache httpd serving an update folder on 127.0.0.1, with its own configuration, run folder
# and logs, in the foreground under this shell (so it ends with it). Sourced, not run; needs
# wait.sh and ports.sh.

# start_apache STATE_FOLDER ROOT PORT [DIRECTIVES]: serves ROOT on 127.0.0.1:PORT over HTTP,
# the directives added to its configuration (AddEncoding...); logs every request as
# "URI STATUS BYTES" to STATE_FOLDER/access.log. Sets APACHE_PID.
start_apache() {
  local state="$1" root="$2" port="$3" extra="${4:-}"
  local modules=/usr/lib/apache2/modules
  mkdir -p "$state"
  local user_lines=""
  # httpd never runs its workers as root: they take an account that may read the folders.
  [ "$(id -u)" -ne 0 ] || user_lines="User nobody
Group nogroup"
  cat >"$state/apache.conf" <<CONF
ServerName localhost
Listen 127.0.0.1:$port
PidFile $state/apache.pid
DefaultRuntimeDir $state
ErrorLog $state/error.log
LoadModule mpm_event_module $modules/mod_mpm_event.so
LoadModule authz_core_module $modules/mod_authz_core.so
LoadModule mime_module $modules/mod_mime.so
$user_lines
TypesConfig /etc/mime.types
LogFormat "%U%q %>s %B" runegate
CustomLog $state/access.log runegate
DocumentRoot $root
<Directory $root>
  Require all granted
</Directory>
$extra
CONF
  : >"$state/access.log"
  apache2 -f "$state/apache.conf" -DFOREGROUND &
  APACHE_PID=$!
  if ! wait_until 20 port_open "$port"; then
    echo "apache did not start on port $port:" >&2
    cat "$state/error.log" >&2
    return 1
  fi
}

stop_apache() {
  if [ -n "${APACHE_PID:-}" ]; then
    kill "$APACHE_PID" 2>/dev/null || true
    wait "$APACHE_PID" 2>/dev/null || true
    APACHE_PID=""
  fi
}

# shellcheck shell=bash
# What the bench scripts share: the tools installed when missing, the native build of mkupdate
# and runegate-sync, a work folder, nginx on a free port of 127.0.0.1, and their removal on exit
# whatever happens. Sourced, not run, from the repository's root (the scripts cd there first).

source scripts/lib/wait.sh
source scripts/lib/ports.sh
source scripts/lib/nginx.sh

PATH="$PATH:/usr/sbin"

die() { echo "$(basename "$0"): $*" >&2; exit 1; }

# need COMMAND PACKAGE: installs the Debian package with apt-get when the command is missing.
need() {
  command -v "$1" >/dev/null && return
  echo "installing $2"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$2" >/dev/null ||
    { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$2" >/dev/null; }
}

# need_tools: what every bench script runs besides the engine.
need_tools() {
  need nginx nginx-light
  need curl curl
  need openssl openssl
  need python3 python3
  [ -x /usr/bin/time ] || need /usr/bin/time time
}

# build_tools: mkupdate, runegate-sync and pack_folder of this checkout (preset native, one
# job: the machine is shared); sets mkupdate, pack_folder, and engine unless the script set it
# already.
build_tools() {
  cmake --preset native >/dev/null
  cmake --build --preset native -j1 --target mkupdate runegate-sync pack_folder >/dev/null
  mkupdate="$PWD/build/native/tools/mkupdate/mkupdate"
  pack_folder="$PWD/build/native/bench/pack_folder"
  engine="${engine:-$PWD/build/native/tools/runegate-sync/runegate-sync}"
}

# make_work NAME: a new folder $work (readable by nginx's workers), removed on exit together
# with nginx and every process given to stop_on_exit.
exit_pids=()
make_work() {
  work="$(mktemp -d -p "${TMPDIR:-/tmp}" "runegate-$1-bench-XXXX")"
  chmod 755 "$work"
  trap clean_work EXIT
  trap 'exit 130' INT TERM
}
stop_on_exit() { exit_pids+=("$1"); }
clean_work() {
  local pid
  for pid in "${exit_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  stop_nginx
  rm -rf "$work"
}

# serve ROOT [SERVER_DIRECTIVES]: nginx serving ROOT on a free port, its state and access.log
# ("URI STATUS BYTES") in $work/nginx; sets port and base (http://127.0.0.1:PORT).
serve() {
  port=$(free_ports 1)
  mkdir -p "$1"
  start_nginx "$work/nginx" "$1" "$port" "${2:-}" || die "nginx did not start"
  base="http://127.0.0.1:$port"
}

load() { cut -d' ' -f1-3 /proc/loadavg; }

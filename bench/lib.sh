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

# build_tools: mkupdate and runegate-sync of this checkout (preset native, one job: the
# machine is shared); sets mkupdate, and engine unless the script set it already.
build_tools() {
  cmake --preset native >/dev/null
  cmake --build --preset native -j1 --target mkupdate runegate-sync >/dev/null
  mkupdate="$PWD/build/native/tools/mkupdate/mkupdate"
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

# start_proxy DELAY_MS [--mbit M]: bench/delay_proxy.py in front of nginx's port, DELAY_MS each
# way, on a free port of its own; sets proxy_port (the proxy stays this shell's child, stopped
# on exit).
start_proxy() {
  proxy_port=$(free_ports 1)
  python3 bench/delay_proxy.py "$proxy_port" "$port" "$@" &
  stop_on_exit $!
  wait_until 20 port_open "$proxy_port" || die "the proxy did not start"
}

# small_files FOLDER N: N files of 512 B to 8 KiB of text, in folders of a hundred (seeded:
# the same files every time).
small_files() {
  python3 - "$1" "$2" <<'PY'
import os, random, sys
folder, n = sys.argv[1], int(sys.argv[2])
rng = random.Random(11)
words = [b"rune", b"gate", b"sword", b"castle", b"siege", b"mana", b"clan"]
for i in range(n):
    path = os.path.join(folder, f"d{i // 100:03d}", f"f{i:05d}.dat")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    size = rng.randint(512, 8192)
    with open(path, "wb") as f:
        f.write(b" ".join(rng.choice(words) for _ in range(size // 4))[:size])
PY
}

# big_archive FILE MIB: MIB MiB of 64 KiB blocks, half random bytes and half text, so that gzip
# keeps about 55 % (seeded: the same bytes every time).
big_archive() {
  mkdir -p "$(dirname "$1")"
  python3 - "$1" "$2" <<'PY'
import random, sys
r = random.Random(1)
with open(sys.argv[1], "wb") as f:
    for i in range(int(sys.argv[2]) * 16):
        text = b"".join(b"entry %d value %d\n" % (i, r.randrange(1000)) for _ in range(1600))[:32768]
        f.write(r.randbytes(32768) + text)
PY
}

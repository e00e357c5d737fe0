#!/usr/bin/env bash
# Bytes and requests to patch one large archive by runs of its pack, against the whole gzip copy
# that a folder without packs costs. Three patches, each applied to the same old version:
#   in place         three 4 KiB regions overwritten (at 10 %, 50 % and 90 %)
#   insert + delete  10,000 bytes inserted at 30 %, 10,000 deleted at 70 % (the rest shifts)
#   reorder + append the first tenth moved to the middle, 1 MiB appended
# mkupdate publishes each version into one update folder (its copy a pack),
# nginx on loopback serves it (through bench/delay_proxy.py with --delay-ms D, D ms each way),
# runegate-sync patches a copy of the old version; the bytes are the sum of nginx's
# $body_bytes_sent for that run, the requests those after the manifest. The result is compared
# with cmp.
#
# usage: bench/patch.sh [--mib M] [--delay-ms D]     (default 1024: a 1 GiB archive; no delay)
set -euo pipefail
cd "$(dirname "$0")/.."

mib=1024 delay_ms=0
while [ $# -gt 0 ]; do
  case "$1" in
    --mib) mib="$2"; shift ;;
    --delay-ms) delay_ms="$2"; shift ;;
    -h|--help) sed -n '2,12p' "$0" | cut -c3-; exit 0 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
source bench/lib.sh
need_tools
need bc bc
build_tools
make_work patch
serve "$work/www"
mkdir -p "$work/www/update"
if [ "$delay_ms" -gt 0 ]; then
  start_proxy "$delay_ms"
  base="http://127.0.0.1:$proxy_port"
fi
base="$base/update/"

# The old version: 64 KiB blocks, half random bytes and half text, so gzip keeps about 55 %.
mkdir -p "$work/old" "$work/new"
big_archive "$work/old/archive.pak" "$mib"
"$mkupdate" "$work/old" "$work/www/update" >"$work/mkupdate.log"

edit() {  # edit CASE: the patched version of old/archive.pak into new/archive.pak
  python3 - "$work/old/archive.pak" "$work/new/archive.pak" "$1" <<'EOF'
import random, sys
data = bytearray(open(sys.argv[1], "rb").read())
n, r = len(data), random.Random(2)
case = sys.argv[3]
if case == "in-place":
    for at in (n // 10, n // 2, n * 9 // 10):
        data[at:at + 4096] = r.randbytes(4096)
elif case == "insert-delete":
    del data[n * 7 // 10:n * 7 // 10 + 10000]
    data[n * 3 // 10:n * 3 // 10] = r.randbytes(10000)
else:
    tenth = bytes(data[:n // 10])
    del data[:n // 10]
    data[len(data) // 2:len(data) // 2] = tenth
    data += r.randbytes(1 << 20)
open(sys.argv[2], "wb").write(data)
EOF
}

printf '%-16s %14s %14s %9s %9s %9s\n' patch fetched whole-gz ratio requests seconds
for case in in-place insert-delete reorder-append; do
  edit "$case"
  "$mkupdate" "$work/new" "$work/www/update" >"$work/mkupdate-$case.log"
  rm -rf "$work/player"; mkdir -p "$work/player"; cp "$work/old/archive.pak" "$work/player/"
  : >"$work/nginx/access.log"
  t0=$(date +%s.%N)
  "$engine" "$work/player" "$base" >"$work/engine.log" 2>&1 || { cat "$work/engine.log" >&2; die "$case: sync failed"; }
  seconds=$(echo "$(date +%s.%N) - $t0" | bc)
  cmp -s "$work/player/archive.pak" "$work/new/archive.pak" || die "$case: the patched file differs"
  gz=$(stat -c %s "$work/www/update/files/archive.pak.gz")
  awk -v c="$case" -v gz="$gz" -v s="$seconds" '$1 !~ /manifest/ { b += $3; n++ }
    END { printf "%-16s %14d %14d %8.2f%% %9d %9.2f\n", c, b, gz, 100 * b / gz, n, s }' "$work/nginx/access.log"
done
echo "mkupdate of the old version: $(tail -1 "$work/mkupdate.log")"

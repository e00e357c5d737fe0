#!/usr/bin/env bash
# Parallel transfers over a link with long round trips: runegate-sync installing 2,000 small
# files through a delaying proxy (bench/delay_proxy.py, 25 ms each way, so 50 ms round trips)
# in front of nginx, with --transfers 1 and with --transfers N, each into an empty folder and
# checked against the source; then the peak memory (/usr/bin/time -v) of an install of a few
# large files straight from nginx with N requests in flight.
#
# usage: bench/parallel.sh [--files 2000] [--transfers 8] [--delay-ms 25] [--large 8] [--large-mib 64]
set -euo pipefail
cd "$(dirname "$0")/.."

files=2000 transfers=8 delay_ms=25 large=8 large_mib=64
while [ $# -gt 0 ]; do
  case "$1" in
    --files) files="$2"; shift ;;
    --transfers) transfers="$2"; shift ;;
    --delay-ms) delay_ms="$2"; shift ;;
    --large) large="$2"; shift ;;
    --large-mib) large_mib="$2"; shift ;;
    -h|--help) sed -n '2,8p' "$0" | cut -c3-; exit 0 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

source bench/lib.sh
need_tools
build_tools
make_work parallel

# The small files: 512 B to 8 KiB of text, in folders of a hundred.
small_files "$work/small" "$files"
# The large files: random bytes, so that gzip keeps them whole and they arrive at full size.
mkdir -p "$work/large"
for i in $(seq "$large"); do head -c "$((large_mib << 20))" /dev/urandom >"$work/large/big$i.bin"; done
"$mkupdate" "$work/small" "$work/www/small" >/dev/null
"$mkupdate" "$work/large" "$work/www/large" >/dev/null

serve "$work/www" "keepalive_requests 1000000;"
start_proxy "$delay_ms"

# The proxy's round trip as curl sees it: time to the first byte of a small answer through the
# proxy and straight from nginx, best of five (a new connection each time).
first_byte() {
  for _ in 1 2 3 4 5; do curl -s -o /dev/null -w '%{time_starttransfer}\n' "$1"; done | sort -n | head -1
}
direct=$(first_byte "http://127.0.0.1:$port/small/manifest.json")
delayed=$(first_byte "http://127.0.0.1:$proxy_port/small/manifest.json")
echo "first byte: straight ${direct} s, through the proxy ${delayed} s"
awk -v d="$direct" -v p="$delayed" -v ms="$delay_ms" 'BEGIN { exit !(p - d >= 2 * ms / 1000 * 0.9) }' ||
  die "the proxy adds less than a round trip of $((2 * delay_ms)) ms"

# install N FOLDER URL: runegate-sync --transfers N into a new FOLDER; prints seconds and peak.
install() {
  rm -rf "$2" && mkdir -p "$2"
  /usr/bin/time -v -o "$2.time" "$engine" --transfers "$1" "$2" "$3" >"$2.out" ||
    die "runegate-sync failed: $(tail -1 "$2.out")"
  awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + t[i]; wall = s }
              /Maximum resident set size/ { rss = $2 }
              END { printf "%.2f s, peak %.1f MiB\n", wall, rss / 1024 }' "$2.time"
}
same() { diff -r --exclude=Runegate.cache --exclude=Runegate.lock "$1" "$2" >/dev/null || die "$2 differs from $1"; }

echo "$files small files through the proxy:"
one=$(install 1 "$work/game1" "http://127.0.0.1:$proxy_port/small/")
same "$work/small" "$work/game1"
echo "  --transfers 1: $one"
many=$(install "$transfers" "$work/gameN" "http://127.0.0.1:$proxy_port/small/")
same "$work/small" "$work/gameN"
echo "  --transfers $transfers: $many"
awk -v a="${one%% s*}" -v b="${many%% s*}" 'BEGIN { printf "  speed-up: %.1fx\n", a / b }'

echo "$large files of $large_mib MiB straight from nginx:"
big=$(install "$transfers" "$work/gameL" "http://127.0.0.1:$port/large/")
same "$work/large" "$work/gameL"
echo "  --transfers $transfers: $big"
echo "load average: $(load)"

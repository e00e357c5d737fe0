#!/usr/bin/env bash
# One big file from a folder where it is a pack, served by nginx on loopback, or through
# bench/delay_proxy.py with --delay-ms D (D ms each way):
#   fresh   runegate-sync installing it into an empty folder (its index, then the copy in
#           pieces over the connections --transfers allows) against
#           curl -s URL | gzip -dc | tee file | sha256sum; best of two each, alternately,
#           the target emptied and `sync` called before each run; the engine's requests for
#           the file, and its peak memory
#   resume  runegate-sync killed (SIGKILL) once about half the file's compressed size has been
#           sent, then run again to the end: every body byte nginx sent for both runs
#           ($body_bytes_sent, the manifest's included) against the gzip copy's size
# Every result is compared with the source (cmp); the load average is printed at start and end.
#
# usage: bench/big_file.sh [--mib M] [--transfers N] [--delay-ms D]    (defaults 1024, 4, none)
set -euo pipefail
cd "$(dirname "$0")/.."

mib=1024 transfers=4 delay_ms=0
while [ $# -gt 0 ]; do
  case "$1" in
    --mib) mib="$2"; shift ;;
    --transfers) transfers="$2"; shift ;;
    --delay-ms) delay_ms="$2"; shift ;;
    -h|--help) sed -n '2,14p' "$0" | cut -c3-; exit 0 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
source bench/lib.sh
need_tools
need bc bc
build_tools
make_work big-file
echo "load average at start: $(load)"

# The file: 64 KiB blocks, half random bytes and half text, so that gzip keeps about 55 %.
big_archive "$work/source/archive.pak" "$mib"
"$mkupdate" "$work/source" "$work/www/update" >"$work/mkupdate.log"
gz_size=$(stat -c %s "$work/www/update/files/archive.pak.gz")

serve "$work/www" "keepalive_requests 1000000;"
if [ "$delay_ms" -gt 0 ]; then
  start_proxy "$delay_ms"
  base="http://127.0.0.1:$proxy_port"
fi
base="$base/update/"
log="$work/nginx/access.log"
sent() { awk '{ b += $3 } END { print b + 0 }' "$log"; }

now() { date +%s.%N; }
run_engine() {
  rm -rf "$work/player" && mkdir -p "$work/player" && sync
  : >"$log"
  local t0; t0=$(now)
  /usr/bin/time -f '%M' -o "$work/engine.rss" "$engine" --transfers "$transfers" "$work/player" "$base" \
    >"$work/engine.log" 2>&1 ||
    die "runegate-sync failed: $(tail -1 "$work/engine.log")"
  echo "$(now) - $t0" | bc
  cmp -s "$work/player/archive.pak" "$work/source/archive.pak" || die "the installed file differs"
  grep -cE '^/update/(files|copies)/' "$log" >"$work/engine.requests" || true
}
run_baseline() {
  rm -f "$work/curl.pak" && sync
  local t0; t0=$(now)
  curl -s "${base}files/archive.pak.gz" | gzip -dc | tee "$work/curl.pak" | sha256sum >"$work/curl.sha"
  echo "$(now) - $t0" | bc
  cmp -s "$work/curl.pak" "$work/source/archive.pak" || die "the baseline's file differs"
  rm -f "$work/curl.pak"
}
best() { printf '%s\n' "$@" | sort -n | head -1; }

echo "one file of $mib MiB, gzip copy $gz_size bytes, --transfers $transfers, ${delay_ms} ms each way"
e1=$(run_engine); b1=$(run_baseline); e2=$(run_engine); b2=$(run_baseline)
rss=$(tail -1 "$work/engine.rss")
e=$(best "$e1" "$e2") b=$(best "$b1" "$b2")
printf 'fresh:  runegate-sync %.2f s (%.2f, %.2f)  curl|gzip -dc|tee|sha256sum %.2f s (%.2f, %.2f)  ratio %.2f\n' \
  "$e" "$e1" "$e2" "$b" "$b1" "$b2" "$(echo "$e / $b" | bc -l)"
echo "fresh:  runegate-sync's peak memory (second run, /usr/bin/time) $((rss / 1024)) MiB, requests for the file: $(cat "$work/engine.requests")"

# Resume: killed once half the compressed size has been sent, then run to the end.
rm -rf "$work/player" && mkdir -p "$work/player"
: >"$log"
"$engine" --transfers "$transfers" "$work/player" "$base" >"$work/killed.log" 2>&1 &
sync_pid=$!
stop_on_exit "$sync_pid"
wait_until 600 eval '[ "$(sent)" -ge $((gz_size / 2)) ]' || die "half the file never arrived"
kill -9 "$sync_pid"
wait "$sync_pid" 2>/dev/null || true
sleep 0.5  # nginx logs the requests the kill cut off
killed_at=$(sent)
killed_lines=$(wc -l <"$log")
# What the kill left in the staging folder: the compressed bytes staged (a copy fetched whole),
# or the output of a file written in pieces.
staged=$( (find "$work/player/Runegate.chunks" \( -name gzip -o -name output \) -type f -printf '%s' 2>/dev/null || true))
"$engine" --transfers "$transfers" "$work/player" "$base" >"$work/resumed.log" 2>&1 ||
  die "the resumed run failed: $(tail -1 "$work/resumed.log")"
cmp -s "$work/player/archive.pak" "$work/source/archive.pak" || die "the resumed file differs"
total=$(sent)
# The second run's requests for the file, by status: a 206 is the rest after what was kept.
resumed=$(tail -n +"$((killed_lines + 1))" "$log" | awk '$1 ~ "^/update/(files|copies)/" { printf "%s ", $2 }')
printf 'resume: killed at %d bytes sent (%s bytes kept), then requests answered %s; both runs %d bytes = %.3f x the gzip copy (%d)\n' \
  "$killed_at" "${staged:-0}" "$resumed" "$total" "$(echo "$total / $gz_size" | bc -l)" "$gz_size"
echo "load average at end: $(load)"

#!/usr/bin/env bash
# The engine over a long round trip and a shared line: nginx behind bench/delay_proxy.py, 25 ms
# each way (50 ms round trips) and 100 Mbit/s for all connections together (--no-cap: no
# bandwidth limit). Each case prints the engine's time, its requests and bytes (from nginx's
# log: body bytes and bytes on the wire, headers included), and its baseline:
#   fresh   one big file (--mib, default 1024) into an empty folder, against curl -o of its
#           .gz through the same proxy; requests per 16 MiB; capped, then without the cap
#           (the other cases run capped only, or uncapped only with --no-cap)
#   insert  4 KiB inserted in the middle of that file, republished with mkupdate into the same
#           update folder, the old version patched: requests and bytes against the new .gz
#   small   --files (default 2,000) files of 512 B to 8 KiB into an empty folder, against one
#           curl fetching their .gz four at a time (--parallel --parallel-max 4, keep-alive)
#   server  mkupdate of the big file's folder and of the small files' folder, with the store
#           and with --no-store: the update folder's size (du -b) and mkupdate's time
#   next    the big file as a change of a small game (a new file of --mib MiB): its release
#           after a pre-download (runegate-sync --prepare-next against the folder that names the
#           next version, then the next version published as the current one) against the plain
#           update of the same change; the release's time to the end of the run (PLAY) and its
#           requests and bytes, with a small file changed after the pre-download
#   mid     --mid-files (default 20,000) files of 1 to 200 KiB, --mid-mib in all (default
#           1,536), into an empty folder from mkupdate's default folder and from one made
#           with --drop-old-layout: time against the line's limit (the bytes on the wire at
#           the cap's rate), requests, peak memory; each folder's size against --no-store's
#           (not run unless named)
# Every run is checked outside its timing: the engine exits 0 with its success line, the files
# equal the source (cmp, diff -r), the baselines' files inflate to the source.
#
# usage: bench/rtt.sh [--case fresh|insert|small|server|next|mid]... [--mib M] [--files N]
#                     [--mid-files N] [--mid-mib M] [--engine PATH] [--no-cap] [--mbit 100]
#                     [--delay-ms 25] [--window K]
#        --window K: the uncapped proxy lets each connection have K KiB on the way at once, as
#                    a TCP window would (one connection then carries at most K KiB per 25 ms)
set -euo pipefail
cd "$(dirname "$0")/.."

cases=() mib=1024 files=2000 cap=1 mbit=100 delay_ms=25 mid_files=20000 mid_mib=1536 window=0
while [ $# -gt 0 ]; do
  case "$1" in
    --case) cases+=("$2"); shift ;;
    --mib) mib="$2"; shift ;;
    --files) files="$2"; shift ;;
    --mid-files) mid_files="$2"; shift ;;
    --mid-mib) mid_mib="$2"; shift ;;
    --engine) engine="$(realpath "$2")"; shift ;;
    --no-cap) cap=0 ;;
    --mbit) mbit="$2"; shift ;;
    --delay-ms) delay_ms="$2"; shift ;;
    --window) window="$2"; shift ;;
    -h|--help) sed -n '2,32p' "$0" | cut -c3-; exit 0 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
[ ${#cases[@]} -gt 0 ] || cases=(server fresh small insert)
for c in "${cases[@]}"; do
  case "$c" in fresh|insert|small|server|next|mid) ;; *) echo "unknown case $c" >&2; exit 2 ;; esac
done
wants() { [[ " ${cases[*]} " == *" $1 "* ]]; }

source bench/lib.sh
need_tools
need bc bc
build_tools
make_work rtt
echo "load average at start: $(load)"

# nginx's own server of the update folders (after the log format it names, which the usual
# server comes before) logs "URI STATUS BODY_BYTES BYTES_SENT" per request, headers included
# in the last.
{ read -r unused_port; read -r port; } < <(free_ports 2)
log="$work/nginx/wire.log"
start_nginx "$work/nginx" "$work/www" "$unused_port" "" "
  log_format wire '\$request_uri \$status \$body_bytes_sent \$bytes_sent';
  server {
    listen 127.0.0.1:$port;
    root $work/www;
    keepalive_requests 1000000;
    access_log $log wire;
  }" || die "nginx did not start"
wait_until 20 port_open "$port" || die "nginx does not listen on $port"
start_proxy "$delay_ms" --mbit "$mbit"
capped_port=$proxy_port
start_proxy "$delay_ms" --window "$window"
open_port=$proxy_port

# links [both]: the proxies a case runs through, as "NAME PORT" lines: the capped one, or the
# other with --no-cap; both when asked (and not --no-cap).
links() {
  [ "$cap" -eq 0 ] || echo "$mbit-Mbit $capped_port"
  [ "$cap" -eq 1 ] && [ "${1:-}" != both ] || echo "uncapped $open_port"
}

now() { date +%s.%N; }
since() { echo "$(now) - $1" | bc; }
ratio() { echo "scale=3; $1 / $2" | bc; }
# traffic: the requests nginx logged since the log was emptied, "N requests, B body bytes,
# W bytes on the wire".
traffic() {
  awk '{ n++; b += $3; w += $4 } END { printf "%d requests, %d body bytes, %d bytes on the wire", n, b, w }' "$log"
}
requests() { wc -l <"$log"; }
# by_folder: the requests by the first part of their path (manifest.json, files, chunks...).
by_folder() {
  awk '{ split($1, p, "/"); sub(/\?.*/, "", p[3]); n[p[3]]++ } END { for (f in n) printf "%s %d; ", f, n[f] }' "$log"
}

# engine_run FOLDER URL EXPECTED_FILES: runegate-sync, timed; checked (exit, last line)
# outside the timing. Prints the seconds.
engine_run() {
  local t0 seconds
  sync
  : >"$log"
  t0=$(now)
  "$engine" "$1" "$2" >"$work/engine.out" 2>&1 || die "runegate-sync failed: $(tail -1 "$work/engine.out")"
  seconds=$(since "$t0")
  [ "$(tail -1 "$work/engine.out")" = "Update complete - $3 file(s) updated. Good luck, have fun!" ] ||
    die "runegate-sync's last line: $(tail -1 "$work/engine.out")"
  echo "$seconds"
}
same_folder() {
  diff -r --exclude=Runegate.cache --exclude=Runegate.lock "$1" "$2" >/dev/null || die "$2 differs from $1"
}

# publish SOURCE UPDATE_FOLDER [OPTION...]: mkupdate, timed into $published_s.
publish() {
  local t0
  rm -rf "$2"
  t0=$(now)
  "$mkupdate" "${@:3}" "$1" "$2" >"$work/mkupdate.log" || die "mkupdate failed: $(tail -1 "$work/mkupdate.log")"
  published_s=$(since "$t0")
}

# The big file: 64 KiB blocks, half random bytes and half text, so that gzip keeps about 55 %.
if wants fresh || wants insert || wants server || wants next; then
  big_archive "$work/big/archive.pak" "$mib"
  publish "$work/big" "$work/www/big"
  big_store_s=$published_s
fi
# The small files: 512 B to 8 KiB of text, in folders of a hundred.
if wants small || wants server; then
  small_files "$work/small" "$files"
  publish "$work/small" "$work/www/small"
  small_store_s=$published_s
fi

if wants server; then
  echo "server: mkupdate with the store against --no-store (level 6)"
  printf '  %-14s %14s %14s %7s %9s %9s %7s\n' folder "du -b store" "du -b no-store" ratio "time" "no-store" ratio
  for name in big small; do
    store_s=$big_store_s
    [ "$name" = big ] || store_s=$small_store_s
    publish "$work/$name" "$work/nostore" --no-store
    with=$(du -sb "$work/www/$name" | cut -f1) without=$(du -sb "$work/nostore" | cut -f1)
    printf '  %-14s %14d %14d %6.3fx %8.2fs %8.2fs %6.3fx\n' "$name" "$with" "$without" \
      "$(ratio "$with" "$without")" "$store_s" "$published_s" "$(ratio "$store_s" "$published_s")"
    rm -rf "$work/nostore"
  done
fi

if wants fresh; then
  gz=$(stat -c %s "$work/www/big/files/archive.pak.gz")
  echo "fresh: one file of $mib MiB, its .gz $gz bytes, ${delay_ms} ms each way"
  while read -r name link; do
    rm -rf "$work/player" && mkdir -p "$work/player"
    e=$(engine_run "$work/player" "http://127.0.0.1:$link/big/" 1)
    cmp -s "$work/player/archive.pak" "$work/big/archive.pak" || die "fresh: the installed file differs"
    n=$(requests) t=$(traffic) folders=$(by_folder)
    rm -rf "$work/player"
    sync
    : >"$log"
    t0=$(now)
    curl -sf -o "$work/curl.gz" "http://127.0.0.1:$link/big/files/archive.pak.gz" || die "fresh: curl failed"
    b=$(since "$t0")
    gzip -dc "$work/curl.gz" | cmp -s - "$work/big/archive.pak" || die "fresh: curl's copy differs"
    rm -f "$work/curl.gz"
    printf '  %-9s runegate-sync %.2f s, curl -o .gz %.2f s (%.1f MB/s), ratio %sx\n' "$name" "$e" "$b" \
      "$(echo "$gz / $b / 1000000" | bc -l)" "$(ratio "$e" "$b")"
    printf '  %-9s engine: %s; %s per 16 MiB (%s)\n' "" "$t" "$(echo "scale=1; $n * 16 / $mib" | bc)" "$folders"
  done < <(links both)
fi

if wants small; then
  echo "small: $files files of 512 B to 8 KiB, ${delay_ms} ms each way"
  (cd "$work/www/small" && find files -name '*.gz' | sort) >"$work/small.list"
  while read -r name link; do
    rm -rf "$work/player" && mkdir -p "$work/player"
    e=$(engine_run "$work/player" "http://127.0.0.1:$link/small/" "$files")
    same_folder "$work/small" "$work/player"
    t=$(traffic) folders=$(by_folder)
    rm -rf "$work/player" "$work/curl"
    # One curl, four transfers at a time on kept-alive connections, every .gz to its own path.
    awk -v u="http://127.0.0.1:$link/small/" -v d="$work/curl/" '{ printf "url = \"%s%s\"\noutput = \"%s%s\"\n", u, $0, d, $0 }' \
      "$work/small.list" >"$work/curl.config"
    sync
    : >"$log"
    t0=$(now)
    curl -sSf --parallel --parallel-max 4 --create-dirs -K "$work/curl.config" 2>"$work/curl.err" ||
      die "small: curl failed: $(tail -1 "$work/curl.err")"
    b=$(since "$t0")
    bn=$(requests)
    (cd "$work/curl/files" && find . -name '*.gz' -exec gzip -d {} +)
    same_folder "$work/small" "$work/curl/files"
    rm -rf "$work/curl"
    printf '  %-9s runegate-sync %.2f s, curl x4 %.2f s (%d requests), ratio %sx\n' "$name" "$e" "$b" "$bn" "$(ratio "$e" "$b")"
    printf '  %-9s engine: %s (%s)\n' "" "$t" "$folders"
  done < <(links)
fi

if wants insert; then
  mkdir -p "$work/big2"
  python3 - "$work/big/archive.pak" "$work/big2/archive.pak" <<'PY'
import random, sys
data = bytearray(open(sys.argv[1], "rb").read())
data[len(data) // 2:len(data) // 2] = random.Random(2).randbytes(4096)
open(sys.argv[2], "wb").write(data)
PY
  "$mkupdate" "$work/big2" "$work/www/big" >"$work/mkupdate.log" || die "mkupdate of the new version failed"
  gz=$(stat -c %s "$work/www/big/files/archive.pak.gz")
  echo "insert: 4 KiB inserted in the middle of the $mib MiB file, the new .gz $gz bytes"
  while read -r name link; do
    rm -rf "$work/player" && mkdir -p "$work/player"
    cp "$work/big/archive.pak" "$work/player/"
    e=$(engine_run "$work/player" "http://127.0.0.1:$link/big/" 1)
    cmp -s "$work/player/archive.pak" "$work/big2/archive.pak" || die "insert: the patched file differs"
    body=$(awk '{ b += $3 } END { print b + 0 }' "$log")
    printf '  %-9s runegate-sync %.2f s; %s; body %.3f %% of the .gz (%s)\n' "$name" "$e" "$(traffic)" \
      "$(echo "100 * $body / $gz" | bc -l)" "$(by_folder)"
  done < <(links)
  rm -rf "$work/player"
fi
if wants next; then
  # v1: a small game; v2: the big file added and a small file changed; v3: v2 with one more
  # small change after the pre-download.
  for v in 1 2 3; do mkdir -p "$work/v$v/system"; done
  small_files "$work/v1/system" 200
  cp -a "$work/v1/." "$work/v2/" && ln "$work/big/archive.pak" "$work/v2/archive.pak"
  printf 'changed in v2\n' >>"$work/v2/system/d000/f00000.dat"
  cp -a "$work/v2/." "$work/v3/"
  printf 'changed after the pre-download\n' >>"$work/v3/system/d001/f00199.dat"
  echo "next: v1 $(du -sb "$work/v1" | cut -f1) bytes; the change a new file of $mib MiB and a small file;" \
    "one more small file changed after the pre-download; ${delay_ms} ms each way"
  publish "$work/v3" "$work/www/plain"
  while read -r name link; do
    # The plain update from v1 to v3.
    rm -rf "$work/player" && cp -a "$work/v1" "$work/player"
    plain=$(engine_run "$work/player" "http://127.0.0.1:$link/plain/" 3)
    same_folder "$work/v3" "$work/player"
    plain_traffic=$(traffic)
    # The pre-download of v2, named by v1's folder, then v3 released into that folder.
    publish "$work/v2" "$work/www/coming"
    publish "$work/v1" "$work/www/live" --next "http://127.0.0.1:$link/coming/"
    rm -rf "$work/player" && cp -a "$work/v1" "$work/player"
    : >"$log"
    t0=$(now)
    "$engine" --prepare-next "$work/player" "http://127.0.0.1:$link/live/" >"$work/engine.out" 2>&1 ||
      die "runegate-sync --prepare-next failed: $(tail -1 "$work/engine.out")"
    pre=$(since "$t0") pre_traffic=$(traffic)
    publish "$work/v3" "$work/www/live"
    release=$(engine_run "$work/player" "http://127.0.0.1:$link/live/" 3)
    same_folder "$work/v3" "$work/player"
    [ ! -e "$work/player/Runegate.next" ] || die "next: Runegate.next left after the release"
    printf '  %-9s plain update %.2f s (%s)\n' "$name" "$plain" "$plain_traffic"
    printf '  %-9s pre-download %.2f s (%s)\n' "" "$pre" "$pre_traffic"
    printf '  %-9s release %.2f s (%s; %s), ratio to the plain update %sx\n' "" "$release" "$(traffic)" \
      "$(by_folder)" "$(ratio "$release" "$plain")"
  done < <(links)
  rm -rf "$work/player"
fi
if wants mid; then
  python3 bench/gen_game_folder.py --mid --files "$mid_files" --mib "$mid_mib" "$work/mid"
  publish "$work/mid" "$work/www/mid"
  mid_s=$published_s
  publish "$work/mid" "$work/www/middrop" --drop-old-layout
  drop_s=$published_s
  publish "$work/mid" "$work/nostore" --no-store
  nostore=$(du -sb "$work/nostore" | cut -f1)
  printf 'mid: %d files of 1 to 200 KiB, %d MiB, %d ms each way; --no-store'"'"'s folder %d bytes (mkupdate %.2f s)\n' \
    "$mid_files" "$mid_mib" "$delay_ms" "$nostore" "$published_s"
  rm -rf "$work/nostore"
  while read -r name link; do
    for folder in mid middrop; do
      size=$(du -sb "$work/www/$folder" | cut -f1)
      rm -rf "$work/player" && mkdir -p "$work/player"
      sync
      : >"$log"
      t0=$(now)
      /usr/bin/time -f '%M' -o "$work/engine.rss" "$engine" "$work/player" "http://127.0.0.1:$link/$folder/"         >"$work/engine.out" 2>&1 || die "mid: runegate-sync failed: $(tail -1 "$work/engine.out")"
      e=$(since "$t0")
      [ "$(tail -1 "$work/engine.out")" = "Update complete - $mid_files file(s) updated. Good luck, have fun!" ] ||
        die "mid: runegate-sync's last line: $(tail -1 "$work/engine.out")"
      same_folder "$work/mid" "$work/player"
      wire=$(awk '{ w += $4 } END { print w + 0 }' "$log")
      limit=$(echo "scale=2; $wire * 8 / ($mbit * 1000000)" | bc)
      made=$mid_s
      [ "$folder" = mid ] || made=$drop_s
      printf '  %-9s %-8s runegate-sync %.2f s, the line'"'"'s limit %.2f s, ratio %sx; peak memory %d MiB
' "$name" "$folder"         "$e" "$limit" "$(ratio "$e" "$limit")" "$(($(cat "$work/engine.rss") / 1024))"
      printf '  %-9s %-8s engine: %s (%s)
' "" "" "$(traffic)" "$(by_folder)"
      printf '  %-9s %-8s update folder %d bytes, %sx --no-store'"'"'s; mkupdate %.2f s
' "" "" "$size"         "$(ratio "$size" "$nostore")" "$made"
    done
  done < <(links)
  rm -rf "$work/player"
fi
echo "load average at end: $(load)"

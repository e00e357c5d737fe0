#!/usr/bin/env bash
# The update engine (runegate-sync) against the tools a user would otherwise use, in one run,
# from the same nginx on loopback:
#   warm check       runegate-sync, cache present, nothing changed   vs  find -printf (a stat walk)
#   cold check       runegate-sync, no cache, all files current      vs  openssl dgst / sha256sum
#   full download    runegate-sync into an empty folder (the update folder has its chunk store;
#                    default transfers in flight)                    vs  curl (one process) + gzip -d + sha256sum
#   one large file   runegate-sync                                   vs  curl | gzip -dc | tee | sha256sum
#   peak memory      runegate-sync downloading the large files (Maximum resident set size)
# Wall-clock times; best of 5 for the checks, best of 2 for the downloads. Each data set is read
# once before it is timed, so everything comes from the page cache (caches are not dropped): the
# figures measure CPU and copies, not the disk.
#
# usage: bench/sync.sh [--quick] [--checks] [--files N] [--mib M] [--single-mib M] [--large-mib M] [--engine PATH]
#                      [--download-only]
#   default (full scale): --files 20000 --mib 1536 --single-mib 1024 --large-mib 4096
#   --quick:              --files 2000 --mib 150 --single-mib 1024 --large-mib 0
#   --checks runs the warm and cold checks only (no downloads).
#   --large-mib 0 skips the memory run on the largest file.
#   --engine PATH times another runegate-sync build (to compare a change) instead of build/native.
#   --download-only runs the full download alone (no checks, no single or largest file).
set -euo pipefail
cd "$(dirname "$0")/.."

files=20000 mib=1536 single_mib=1024 large_mib=4096 engine="" checks_only="" download_only=""
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) files=2000 mib=150 large_mib=0 ;;
    --files) files="$2"; shift ;;
    --mib) mib="$2"; shift ;;
    --single-mib) single_mib="$2"; shift ;;
    --large-mib) large_mib="$2"; shift ;;
    --engine) engine="$(realpath "$2")"; shift ;;
    --checks) checks_only=1 ;;
    --download-only) download_only=1 ;;
    -h|--help) sed -n '2,21p' "$0" | cut -c3-; exit 0 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

source bench/lib.sh
need_tools
build_tools
generate="$PWD/bench/gen_game_folder.py"
make_work sync

# --- measuring --------------------------------------------------------------------------------
now() { date +%s.%N; }
elapsed=0
timed() {  # timed COMMAND...: runs it, fails the benchmark if it fails, sets elapsed
  local t0 t1
  t0=$(now)
  "$@" || die "failed: $*"
  t1=$(now)
  elapsed=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }')
}
# One timed run of NAME, between NAME_prepare and NAME_verify when they exist (untimed).
run_once() {
  if declare -F "$1_prepare" >/dev/null; then "$1_prepare" || die "$1: prepare failed"; fi
  timed "$1"
  if declare -F "$1_verify" >/dev/null; then "$1_verify" || die "$1: wrong result"; fi
}
# Best of N for two runs, taken alternately so that a busy moment hits both alike.
compare() {  # compare N VAR_A NAME_A VAR_B NAME_B: the best times land in VAR_A and VAR_B
  local n="$1" a=() b=()
  for _ in $(seq "$n"); do
    run_once "$3"; a+=("$elapsed")
    run_once "$5"; b+=("$elapsed")
  done
  printf -v "$2" '%s' "$(printf '%s\n' "${a[@]}" | sort -g | head -1)"
  printf -v "$4" '%s' "$(printf '%s\n' "${b[@]}" | sort -g | head -1)"
}

results=()
row() {  # row WHAT ENGINE_S BASELINE_NAME BASELINE_S TARGET(max ratio)
  local line
  line=$(awk -v w="$1" -v e="$2" -v bn="$3" -v b="$4" -v t="$5" 'BEGIN {
    r = e / b
    printf "%-34s %8.3f s  %-30s %8.3f s  ratio %6.3f  target <= %-4s %s", w, e, bn, b, r, t, (r <= t ? "met" : "MISSED") }')
  results+=("$line")
  echo "$line"
}

run_engine() {  # run_engine FOLDER URL: runegate-sync, its output in engine.log
  "$engine" "$1" "$2" >"$work/engine.log" 2>&1 || { cat "$work/engine.log" >&2; return 1; }
}
engine_said() {  # engine_said TEXT: whether the last line of engine.log contains TEXT
  tail -1 "$work/engine.log" | grep -qF "$1" || { echo "unexpected: $(tail -1 "$work/engine.log")" >&2; return 1; }
}

# Pulls a folder into the page cache. Needed even right after writing it: idle page cache was
# seen to be reclaimed within minutes on the shared machine, with most memory free.
read_all() { find "$1" -type f -print0 | xargs -0 cat >/dev/null; }

disk_ok() {  # disk_ok MIB WHAT: whether MIB MiB are free in the work folder
  local free; free=$(df -Pm "$work" | awk 'NR == 2 { print $4 }')
  [ "$free" -ge "$1" ] && return 0
  echo "skipped $2: needs about $1 MiB free, $free MiB available"
  return 1
}

machine() {
  echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(free -g | awk '/Mem:/ { print $2 }') GiB RAM"
  echo "tools:   $(openssl version | cut -d' ' -f1-2), $(sha256sum --version | head -1), $(curl --version | head -1 | cut -d' ' -f1-2), $(gzip --version | head -1), $(nginx -v 2>&1 | cut -d' ' -f3)"
}

# --- the game folder: checks and full download -------------------------------------------------
check_bench() {  # the warm and cold checks of $game
  # the first run hashes everything and writes the cache
  run_engine "$game" "$set_url" && engine_said "Your game is up to date." || die "the generated folder is not current"

  warm_engine() { run_engine "$game" "$set_url"; }
  warm_engine_verify() { engine_said "Your game is up to date."; }
  warm_find() { find "$game" -type f -printf '%s %T@\n' >/dev/null; }
  compare 5 t_warm warm_engine t_find warm_find
  row "warm check ($files files)" "$t_warm" "find -printf (stat walk)" "$t_find" 1.5

  cold_engine_prepare() { rm -f "$game/Runegate.cache"; }
  cold_engine() { run_engine "$game" "$set_url"; }
  cold_engine_verify() { engine_said "Your game is up to date." && [ -s "$game/Runegate.cache" ]; }
  hash_all() {  # hash_all TOOL...: every game file in one process (one xargs batch)
    (cd "$game" && find . -type f ! -name 'Runegate.cache*' ! -name Runegate.lock -print0 | xargs -0 -s 1500000 "$@" >/dev/null)
  }
  cold_openssl() { hash_all openssl dgst -sha256 -r; }
  cold_sha256sum() { hash_all sha256sum; }
  read_all "$game"
  compare 5 t_cold cold_engine t_openssl cold_openssl
  row "cold check ($mib MiB)" "$t_cold" "openssl dgst -sha256" "$t_openssl" 0.6
  compare 5 t_cold2 cold_engine t_sha cold_sha256sum
  row "cold check ($mib MiB)" "$t_cold2" "sha256sum" "$t_sha" 1.0
}

folder_bench() {
  disk_ok $((mib * 4 + 512)) "the folder runs" || return 0
  game="$work/game" set_url="$base/set/" got="$work/got" curled="$work/curled"
  echo "generating $files files, $mib MiB"
  python3 "$generate" --files "$files" --mib "$mib" "$game"
  "$mkupdate" "$game" "$work/www/set"
  (cd "$game" && find . -type f -print0 | xargs -0 -s 1500000 sha256sum | sort -k2) >"$work/expected.sums"

  [ -n "$download_only" ] || check_bench
  [ -z "$checks_only" ] || return 0

  (cd "$game" && find . -type f ! -name 'Runegate.cache*' ! -name Runegate.lock | sed 's|^\./||') |
    while read -r rel; do
      printf 'url = "%s"\noutput = "%s"\n' "${set_url}files/$rel.gz" "$curled/$rel.gz"
    done >"$work/curl.cfg"
  # sync: the previous run's writeback must not land in this one
  download_engine_prepare() { rm -rf "$got" "$curled" && mkdir "$got" && sync; }
  download_engine() { run_engine "$got" "$set_url"; }
  download_engine_verify() {
    engine_said "Update complete - $files file(s) updated" && diff -rq -x 'Runegate.cache' -x Runegate.lock "$game" "$got" >/dev/null
  }
  download_curl_prepare() { download_engine_prepare; }
  download_curl() {
    local t0 t1 t2 t3
    t0=$(now)
    curl -s --fail --create-dirs -K "$work/curl.cfg" || return
    t1=$(now)
    find "$curled" -name '*.gz' -print0 | xargs -0 -s 1500000 gzip -d || return
    t2=$(now)
    (cd "$curled" && find . -type f -print0 | xargs -0 -s 1500000 sha256sum) >"$work/curled.sums" || return
    t3=$(now)
    curl_phases=$(awk -v a="$t0" -v b="$t1" -v c="$t2" -v d="$t3" \
      'BEGIN { printf "curl %.2f s + gzip -d %.2f s + sha256sum %.2f s", b - a, c - b, d - c }')
  }
  download_curl_verify() { sort -k2 "$work/curled.sums" | cmp -s - "$work/expected.sums"; }
  read_all "$work/www/set"
  compare 2 t_dl download_engine t_curl download_curl
  row "full download ($files files)" "$t_dl" "curl + gzip -d + sha256sum" "$t_curl" 0.4
  echo "  (last baseline run: $curl_phases)"
  rm -rf "$game" "$got" "$curled" "$work/www/set"
}

# --- one large file: download and peak memory ---------------------------------------------------
peak_rss_mib() { awk -F': ' '/Maximum resident set size/ { printf "%.1f", $2 / 1024 }' "$1"; }

single_bench() {
  disk_ok $((single_mib * 4 + 512)) "the $single_mib MiB file runs" || return 0
  src="$work/one-src" one_got="$work/one-got" piped="$work/one-piped" one_url="$base/one/"
  echo "generating one file of $single_mib MiB"
  python3 "$generate" --single "$single_mib" --seed 2 "$src/big.bin"
  "$mkupdate" "$src" "$work/www/one"
  one_hash=$(openssl dgst -sha256 -r "$src/big.bin" | cut -d' ' -f1)

  one_engine_prepare() { rm -rf "$one_got" "$piped" && mkdir "$one_got" "$piped" && sync; }
  one_engine() { /usr/bin/time -v -o "$work/one.time" "$engine" "$one_got" "$one_url" >"$work/engine.log" 2>&1; }
  one_engine_verify() { engine_said "Update complete - 1 file" && cmp -s "$src/big.bin" "$one_got/big.bin"; }
  one_pipe_prepare() { one_engine_prepare; }
  one_pipe() {
    curl -s --fail "${one_url}files/big.bin.gz" | gzip -dc | tee "$piped/big.bin" | sha256sum >"$work/piped.sum"
  }
  one_pipe_verify() { [ "$(cut -d' ' -f1 "$work/piped.sum")" = "$one_hash" ]; }
  read_all "$work/www/one"
  compare 2 t_one one_engine t_pipe one_pipe
  row "one $single_mib MiB file" "$t_one" "curl | gzip -dc | tee | sha256sum" "$t_pipe" 0.6
  rss_single=$(peak_rss_mib "$work/one.time")
  rm -rf "$src" "$one_got" "$piped" "$work/www/one"
}

large_bench() {
  [ "$large_mib" -gt 0 ] || return 0
  # source and its gzip copy while packing, then the copy and the download
  disk_ok $((large_mib * 2 + 1024)) "the $large_mib MiB memory run" || return 0
  local src="$work/large-src" got="$work/large-got" url="$base/large/"
  echo "generating one file of $large_mib MiB"
  python3 "$generate" --single "$large_mib" --seed 3 "$src/huge.bin"
  local hash; hash=$(openssl dgst -sha256 -r "$src/huge.bin" | cut -d' ' -f1)
  "$mkupdate" --level 1 "$src" "$work/www/large"  # level 1: packing 4 GiB at 6 takes minutes
  rm -rf "$src"
  mkdir "$got"
  read_all "$work/www/large"
  sync
  timed /usr/bin/time -v -o "$work/large.time" "$engine" "$got" "$url" >"$work/engine.log" 2>&1
  engine_said "Update complete - 1 file" || die "large download failed"
  [ "$(openssl dgst -sha256 -r "$got/huge.bin" | cut -d' ' -f1)" = "$hash" ] || die "large download differs"
  t_large="$elapsed"
  rss_large=$(peak_rss_mib "$work/large.time")
  rm -rf "$got" "$work/www/large"
}

machine
echo "engine:  $engine"
echo "load at start: $(load)"
serve "$work/www" "access_log off; tcp_nopush on; keepalive_requests 1000000;"
rss_single="" rss_large=""
folder_bench
if [ -z "$download_only" ] && [ -z "$checks_only" ]; then
  single_bench
  large_bench
fi

echo
echo "== results ($files files, $mib MiB; load at end: $(load)) =="
printf '%s\n' "${results[@]}"
if [ -n "$rss_single" ]; then
  awk -v m="$rss_single" -v s="$single_mib" 'BEGIN {
    printf "peak memory, %d MiB download        %6.1f MiB  target < 32 MiB  %s\n", s, m, (m < 32 ? "met" : "MISSED") }'
fi
if [ -n "$rss_large" ]; then
  awk -v m="$rss_large" -v s="$large_mib" -v t="$t_large" 'BEGIN {
    printf "peak memory, %d MiB download        %6.1f MiB  target < 32 MiB  %s  (%.1f s, %.0f MiB/s)\n", s, m, (m < 32 ? "met" : "MISSED"), t, s / t }'
fi

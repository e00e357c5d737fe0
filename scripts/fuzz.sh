#!/usr/bin/env bash
# The long fuzz run, outside CI: each fuzz target until 10,000,000 executions, one hour or a
# crash, whichever comes first, over a working copy of its seeds (fuzz/corpus/<name>) and kept
# regressions (fuzz/regressions/<name>). A crashing input (or one that leaks, times out or runs
# out of memory) is copied into fuzz/regressions/<name>/, so that it becomes a kept seed that
# scripts/test.sh replays on every run. Prints, per target, the runs, the time and the outcome.
#
# usage: scripts/fuzz.sh [name...]        every target of build/fuzz/fuzz when none is named
# Needs the fuzz build: cmake --preset fuzz && cmake --build --preset fuzz
#
# Environment:
#   RUNEGATE_FUZZ_RUNS=N      executions per target (10000000)
#   RUNEGATE_FUZZ_TIME=S      seconds per target at most (3600)
#   RUNEGATE_FUZZ_NICE=N      niceness of the targets (10: the machine is usually shared)
# A quick try: RUNEGATE_FUZZ_RUNS=100000 RUNEGATE_FUZZ_TIME=60 scripts/fuzz.sh manifest
set -uo pipefail
cd "$(dirname "$0")/.."

runs="${RUNEGATE_FUZZ_RUNS:-10000000}"
seconds="${RUNEGATE_FUZZ_TIME:-3600}"
niceness="${RUNEGATE_FUZZ_NICE:-10}"
bin=build/fuzz/fuzz

names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for target in "$bin"/*_fuzz; do
    [ -x "$target" ] && names+=("$(basename "$target" _fuzz)")
  done
fi
[ ${#names[@]} -gt 0 ] || { echo "fuzz: no targets in $bin (build the fuzz preset first)" >&2; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# keep_artifacts NAME FOLDER: copies what libFuzzer left in FOLDER into fuzz/regressions/NAME;
# prints the kept file names. Artifacts are named by the hash of their content, so an input
# kept before is not kept twice.
keep_artifacts() {
  local name="$1" from="$2" kept="" file
  mkdir -p "fuzz/regressions/$name"
  for file in "$from"/*; do
    [ -f "$file" ] || continue
    cp -n "$file" "fuzz/regressions/$name/"
    kept="$kept $(basename "$file")"
  done
  echo "${kept# }"
}

failed=0
summary=()
for name in "${names[@]}"; do
  target="$bin/${name}_fuzz"
  [ -x "$target" ] || { echo "fuzz $name: no $target" >&2; failed=1; continue; }
  corpus="$work/corpus-$name" artifacts="$work/artifacts-$name" log="$work/$name.log"
  mkdir -p "$corpus" "$artifacts"
  for seeds in "fuzz/corpus/$name" "fuzz/regressions/$name"; do
    [ -d "$seeds" ] && cp -r "$seeds/." "$corpus/"
  done

  echo "fuzz $name: up to $runs runs or $seconds s, $(find "$corpus" -type f | wc -l) seeds"
  started=$(date +%s.%N)
  nice -n "$niceness" "$target" -runs="$runs" -max_total_time="$seconds" -rss_limit_mb=2048 \
    -max_len=65536 -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" >"$log" 2>&1
  status=$?
  elapsed=$(awk -v a="$started" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')

  # libFuzzer's own count (it includes the seeds' first executions); printed on a crash too.
  executed=$(grep -oE 'stat::number_of_executed_units: [0-9]+' "$log" | tail -1 | grep -oE '[0-9]+$')
  executed="${executed:-?}"
  if [ "$status" -eq 0 ]; then
    outcome="clean"
    if [ "$executed" != "?" ] && [ "$executed" -lt "$runs" ]; then outcome="clean, stopped at the time limit"; fi
  else
    failed=1
    kept=$(keep_artifacts "$name" "$artifacts")
    reason=$(grep -m1 -oE '(ERROR|WARNING): (libFuzzer|AddressSanitizer|UndefinedBehaviorSanitizer|LeakSanitizer): [^(]*' "$log")
    outcome="FAILED (exit $status: ${reason:-see the log}); kept in fuzz/regressions/$name/: ${kept:-nothing}"
    mkdir -p build/fuzz/logs
    cp "$log" "build/fuzz/logs/$name.log"
    tail -40 "$log"
  fi
  rate=$(awk -v n="$executed" -v t="$elapsed" 'BEGIN { if (n == "?" || t == 0) print "?"; else printf "%.0f", n / t }')
  line=$(printf '%-10s %10s runs  %6s s  %8s/s  %s' "$name" "$executed" "$elapsed" "$rate" "$outcome")
  echo "fuzz $line"
  summary+=("$line")
done

echo
printf '%s\n' "${summary[@]}"
exit $failed

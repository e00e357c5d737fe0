#!/usr/bin/env bash
# The whole test suite: installs what is missing, checks the layout's include rules
# (scripts/check_layout.sh), then configures, builds and tests the
# Linux build, the sanitizer build and the Windows build (under Wine), runs the end-to-end
# roads of Runegate.exe under Wine against nginx and of runegate-sync against nginx, Apache
# httpd and lighttpd, and runs every fuzz target for a short,
# bounded time over its seeds and kept regressions.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

fuzz_seconds="${RUNEGATE_FUZZ_SECONDS:-20}"
jobs="${RUNEGATE_JOBS:-$(nproc)}"  # the presets name no job count: this machine's cores
logs="$(mktemp -d)"
trap 'rm -rf "$logs"' EXIT
passed=0
failed=0

# build PRESET: builds it, printing only error and warning lines; a failed build is one failure.
# (The status is kept by hand: under pipefail, "cmake | grep || true" loses it.)
build() {
  local status=0
  cmake --build --preset "$1" -j "$jobs" >"$logs/$1-build.log" 2>&1 || status=$?
  grep -E 'error|warning:' "$logs/$1-build.log" || true
  if [ "$status" -ne 0 ]; then
    echo "$1: the build failed"; tail -20 "$logs/$1-build.log"
    failed=$((failed + 1))
    return 1
  fi
}

run_preset() {
  local preset="$1"
  echo "== $preset: configure and build"
  cmake --preset "$preset" -DRUNEGATE_WERROR=ON >"$logs/$preset-configure.log" 2>&1 || { cat "$logs/$preset-configure.log"; return 1; }
  build "$preset" || return 1
  echo "== $preset: test"
  local status=0
  ctest --preset "$preset" -j "$jobs" 2>&1 | tee "$logs/$preset-ctest.log" || status=1
  local line
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$logs/$preset-ctest.log" | tail -1 || true)
  if [[ "$line" =~ ([0-9]+)\ tests\ failed\ out\ of\ ([0-9]+) ]]; then
    failed=$((failed + BASH_REMATCH[1]))
    passed=$((passed + BASH_REMATCH[2] - BASH_REMATCH[1]))
  else
    failed=$((failed + 1))
  fi
  return $status
}

run_fuzz() {
  echo "== fuzz: configure and build"
  cmake --preset fuzz -DRUNEGATE_WERROR=ON >"$logs/fuzz-configure.log" 2>&1 || { cat "$logs/fuzz-configure.log"; return 1; }
  build fuzz || return 1
  local status=0
  for target in build/fuzz/fuzz/*_fuzz; do
    local name; name=$(basename "$target" _fuzz)
    local corpus="$logs/corpus-$name"
    mkdir -p "$corpus"
    [ -d "fuzz/corpus/$name" ] && cp -r "fuzz/corpus/$name/." "$corpus/"
    if [ -d "fuzz/regressions/$name" ] && [ -n "$(ls -A "fuzz/regressions/$name")" ]; then
      if ! "$target" "fuzz/regressions/$name"/* >"$logs/fuzz-$name-regressions.log" 2>&1; then
        echo "fuzz $name: a kept regression input fails again"; tail -30 "$logs/fuzz-$name-regressions.log"
        status=1; failed=$((failed + 1)); continue
      fi
    fi
    if "$target" -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 -max_len=65536 \
        -artifact_prefix="$logs/" "$corpus" >"$logs/fuzz-$name.log" 2>&1; then
      echo "fuzz $name: clean for ${fuzz_seconds}s ($(grep -oE '^Done [0-9]+ runs' "$logs/fuzz-$name.log" | tail -1 | cut -d' ' -f2) runs)"
      passed=$((passed + 1))
    else
      echo "fuzz $name: FAILED"; tail -40 "$logs/fuzz-$name.log"
      status=1; failed=$((failed + 1))
    fi
  done
  return $status
}

# End-to-end roads, one count per road: SCRIPT TITLE.
run_roads() {
  echo "== e2e: $2"
  local status=0 line log="$logs/$(basename "$1" .sh).log"
  bash "$1" >"$log" 2>&1 || status=1
  while IFS= read -r line; do
    echo "$line"
    case "$line" in
      *": PASS"*) passed=$((passed + 1)) ;;
      *": FAIL"*) failed=$((failed + 1)) ;;
    esac
  done < <(grep -E '^e2e [a-z_]+: ' "$log")
  if [ "$status" -ne 0 ] && ! grep -q ': FAIL' "$log"; then
    tail -20 "$log"
    failed=$((failed + 1))
  fi
  return $status
}

# The real Runegate.exe under Wine and Xvfb against nginx (tests/e2e/run.sh), needing the
# windows build and the native mkupdate; runegate-sync against nginx, Apache httpd and
# lighttpd (tests/e2e/hosts.sh), needing the native build.
run_e2e() {
  local status=0
  run_roads tests/e2e/run.sh "Runegate.exe under Wine against nginx" || status=1
  run_roads tests/e2e/hosts.sh "runegate-sync against the web servers operators use" || status=1
  return $status
}

overall=0
echo "== layout: app/ apart from window/, Windows headers where they belong"
if bash scripts/check_layout.sh; then passed=$((passed + 1)); else failed=$((failed + 1)); overall=1; fi
for preset in native native-asan windows; do
  run_preset "$preset" || overall=1
done
run_e2e || overall=1
run_fuzz || overall=1

echo
echo "$passed passed, $failed failed"
exit $overall

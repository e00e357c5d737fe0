#!/usr/bin/env bash
# Runs a Windows program under Wine with a prefix of its own beside the build (or
# $RUNEGATE_WINEPREFIX), quietly: CMake's emulator for the Windows build's tests. The prefix
# is made the way the scripts make theirs (scripts/lib/wine.sh).
set -euo pipefail

prefix="${RUNEGATE_WINEPREFIX:-$(pwd)/wineprefix}"
case "$prefix" in /*) ;; *) prefix="$(pwd)/$prefix" ;; esac
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib/wine.sh"
use_wine_prefix "$prefix"
make_wine_prefix

# The first program of a prefix starts Wine's own services, and they inherit its output:
# ctest waits for a test's output to close, so a test that started them would be held until
# every program of the prefix had ended (another suite run beside it, twenty repeats of it).
# Start them here with no output, and keep the server 30 s past its last program so that
# the test below and the next ones find them running.
wineserver -p30 </dev/null >/dev/null 2>&1 || true
wine cmd /c exit </dev/null >/dev/null 2>&1 || true

exec wine "$@"

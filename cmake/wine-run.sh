#!/usr/bin/env bash
# Runs a Windows program under Wine with a prefix of its own beside the build, quietly.
# The prefix is created once, under a lock, so that Wine's first-run messages never mix
# with a program's output (they would break test discovery and log parsing).
set -euo pipefail

prefix="${RUNEGATE_WINEPREFIX:-$(pwd)/wineprefix}"
case "$prefix" in /*) ;; *) prefix="$(pwd)/$prefix" ;; esac
export WINEPREFIX="$prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

if [ ! -f "$WINEPREFIX/.runegate-ready" ]; then
  mkdir -p "$WINEPREFIX"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.runegate-ready" ]; then
      wineboot -i >/dev/null 2>&1 || true
      wineserver -w || true
      touch "$WINEPREFIX/.runegate-ready"
    fi
  ) 9>"$WINEPREFIX.lock"
fi

exec wine "$@"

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

exec wine "$@"

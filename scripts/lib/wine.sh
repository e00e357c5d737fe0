# shellcheck shell=bash
# Wine for Runegate.exe: a prefix of its own, quiet, with the design's fonts mapped to free
# look-alikes (Wine has neither "Palatino Linotype" nor "Segoe UI"). Sourced, not run.

# use_wine_prefix FOLDER: every later wine command of this shell uses that prefix.
use_wine_prefix() {
  export WINEPREFIX="$1"
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
}

# make_wine_prefix: creates $WINEPREFIX unless an earlier call finished it (the first
# start of a prefix takes a minute), under a lock, so that programs started side by side
# (ctest runs two) wait for one set-up and Wine's first-run messages never mix with a
# program's output. wineboot opens windows where there is a screen, and works without one.
make_wine_prefix() {
  [ -f "$WINEPREFIX/.runegate-ready" ] && return 0
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    [ -f "$WINEPREFIX/.runegate-ready" ] && exit 0
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1 || true
    local key='HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes'
    wine reg add "$key" /v "Palatino Linotype" /t REG_SZ /d "TeX Gyre Pagella" /f >/dev/null 2>&1
    wine reg add "$key" /v "Segoe UI" /t REG_SZ /d "DejaVu Sans" /f >/dev/null 2>&1
    wineserver -w || true
    touch "$WINEPREFIX/.runegate-ready"
  ) 9>"$WINEPREFIX.lock"
}

# stop_wine: ends every process of this prefix, and its wineserver.
stop_wine() {
  [ -n "${WINEPREFIX:-}" ] || return 0
  wineserver -k 2>/dev/null || true
  timeout 30 wineserver -w 2>/dev/null || true
}

# windows_path UNIX_PATH: the same absolute path as Wine's drive Z: shows it to programs.
windows_path() {
  local path="$1"
  printf 'Z:%s' "${path//\//\\}"
}

# shellcheck shell=bash
# A virtual screen for Runegate.exe under Wine. Sourced, not run; needs wait.sh.

# start_xvfb: a 1280 x 800 screen on a display number that Xvfb picks itself (no race with
# other screens); exports DISPLAY and sets XVFB_PID.
start_xvfb() {
  local number_file
  number_file="$(mktemp)"
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$number_file" >/dev/null 2>&1 &
  XVFB_PID=$!
  if ! wait_until 30 test -s "$number_file"; then
    rm -f "$number_file"
    echo "Xvfb did not start" >&2
    return 1
  fi
  DISPLAY=":$(head -1 "$number_file")"
  export DISPLAY
  rm -f "$number_file"
  wait_until 30 xdotool getdisplaygeometry >/dev/null 2>&1
}

stop_xvfb() {
  if [ -n "${XVFB_PID:-}" ]; then
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
    XVFB_PID=""
  fi
}

# shellcheck shell=bash
# Waiting with a deadline, the one way the demo and the end-to-end suite wait for something.
# Sourced, not run.

# wait_until SECONDS COMMAND [ARGS...]: runs the command every 0.2 s until it succeeds
# (returns 0) or SECONDS have passed (returns 1).
wait_until() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.2
  done
}

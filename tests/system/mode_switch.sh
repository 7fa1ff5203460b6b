#!/usr/bin/env bash
# A real mode switch: under X.Org's dummy driver `dralin /s` switches the output
# to 800 x 600 and puts 1024 x 768 back when it ends, by input or by SIGTERM.
# Usage: mode_switch.sh PROGRAM XORG_CONF
set -uo pipefail
program=$(realpath "$1") conf=$(realpath "$2")
work=$(mktemp -d)
# shellcheck source=../support/script_checks.sh source-path=SCRIPTDIR
source "$(dirname "$0")/../support/script_checks.sh"

# shellcheck source=../support/x_server.sh source-path=SCRIPTDIR
source "$(dirname "$0")/../support/x_server.sh"
trap 'stop_x_server; rm -rf "$work"' EXIT
start_xorg "$conf" "$work" || exit 1
export DRALIN_REGISTRY="$work/none.reg"

current_mode() { xrandr --query | awk '/\*/ {print $1; exit}'; }
wait_window() {
  for _ in $(seq 100); do
    xdotool search --name '^SaverWindow$' >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}
wait_exit() {  # pid: sets status to its exit code, or "running"
  status=running
  for _ in $(seq 100); do
    if ! kill -0 "$1" 2>/dev/null; then wait "$1"; status=$?; return; fi
    sleep 0.1
  done
}

check "mode before the run" 1024x768 "$(current_mode)"
for ending in key SIGTERM; do
  "$program" /s 2>"$work/stderr.txt" &
  saver=$!
  wait_window
  check "$ending: saver window shown" 0 "$?"
  check "$ending: mode during the run" 800x600 "$(current_mode)"
  if [ "$ending" = key ]; then xdotool key a; else kill -TERM "$saver"; fi
  wait_exit "$saver"
  check "$ending: exit code" 0 "$status"
  check "$ending: mode after the run" 1024x768 "$(current_mode)"
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]

#!/usr/bin/env bash
# Runs the saver full screen. Without a display it starts a private Xvfb, lets
# the saver run a few seconds and keeps a screenshot under build/.
set -euo pipefail
cd "$(dirname "$0")/.."
program=build/linux/dralin

if [ -n "${DISPLAY:-}" ]; then
  exec "$program" /s
fi

exec 3< <(Xvfb -displayfd 1 -screen 0 800x600x24 -nolisten tcp -noreset 2>/dev/null & echo "pid $!")
read -r _ xvfb_pid <&3
read -r display_number <&3
export DISPLAY=":$display_number"
trap 'kill "$xvfb_pid" 2>/dev/null' EXIT

"$program" /s &
saver=$!
sleep 3
shot=build/screenshot.png
import -window root "$shot"
kill "$saver" 2>/dev/null || true
wait "$saver" 2>/dev/null || true
echo "run: the saver ran on a private display; screenshot: $shot"

#!/usr/bin/env bash
# Runs the saver full screen. Without a display it starts a private Xvfb, lets
# the saver run a few seconds and keeps a screenshot under build/.
set -euo pipefail
cd "$(dirname "$0")/.."
program=build/linux/dralin

# The demo track as drive c:'s music, inside the build tree: nothing is written
# to the user's own folders.
export DRALIN_DRIVE_C="$PWD/build/run/drive_c"
mkdir -p "$DRALIN_DRIVE_C/scrdata"
cp resources/demo.mp3 "$DRALIN_DRIVE_C/scrdata/audio.mp3"

if [ -n "${DISPLAY:-}" ]; then
  echo "run: DRALIN takes the whole screen now; a key, a mouse click or a move of the mouse ends it" >&2
  exec "$program" /s
fi

source tests/support/x_server.sh
trap stop_x_server EXIT
start_xvfb 800x600x24 || exit 1

"$program" /s &
saver=$!
sleep 3
shot=build/screenshot.png
import -window root "$shot"
kill "$saver" 2>/dev/null || true
wait "$saver" 2>/dev/null || true
echo "run: the saver ran on a private display; screenshot: $shot"

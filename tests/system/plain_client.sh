#!/usr/bin/env bash
# The bench's plain Wayland client, `frame_baseline --wayland`, on one real
# compositor of Debian 12, headless (tests/support/compositors.sh): it ends by
# itself after the frames asked for, with a frame log that
# frame_log_stats.awk reads, each frame's outcome what the compositor can say
# (the wp_presentation feedback where offered, else shown), presentation
# times on the log's clock, and its 800 x 600 frames unscaled on the screen.
# A compositor not installed is skipped. The screenshot stays in
# SCREENSHOT_DIR/plain_client-NAME.png.
# Usage: plain_client.sh NAME FRAME_BASELINE DESKTOP_BUS FRAME_LOG_STATS SCREENSHOT_DIR
set -uo pipefail
name=$1 baseline=$(realpath "$2") desktop_bus_tool=$(realpath "$3") stats=$(realpath "$4") shots=$5
frames=300
mkdir -p "$shots"
here=$(dirname "$0")
# shellcheck source=../support/script_checks.sh source-path=SCRIPTDIR
source "$here/../support/script_checks.sh"
# shellcheck source=../support/sway.sh source-path=SCRIPTDIR
source "$here/../support/sway.sh"
# shellcheck source=../support/compositors.sh source-path=SCRIPTDIR
source "$here/../support/compositors.sh"

if ! compositor_present "$name"; then
  echo "SKIP: $name: $compositor_missing is not installed (scripts/install-deps.sh installs it)"
  exit 77
fi
command -v convert >/dev/null || { echo "plain_client: convert is missing (scripts/install-deps.sh installs it)"; exit 1; }
client_pid=""
trap '[ -n "$client_pid" ] && end_process "$client_pid"; stop_compositor' EXIT
trap 'exit 1' INT TERM HUP
compositor_folders
work=$sway_work
# The build tree may be where the compositor's user cannot go.
cp "$baseline" "$work/frame_baseline"
cp "$desktop_bus_tool" "$work/desktop_bus"
desktop_bus_tool=$work/desktop_bus
give_to_sway_user "$work"
if ! start_compositor "$name"; then
  check "$name starts headless and serves" yes no
  echo "$passed passed, $failed failed"
  exit 1
fi
offered=no
on_sway timeout 5 wayland-info 2>/dev/null | grep -q "'wp_presentation'" && offered=yes
echo "$name: wp_presentation offered: $offered"

"${sway_client[@]}" DRALIN_TEST_FRAME_LOG="$work/frames.log" DRALIN_TEST_FRAME_LOG_FRAMES=$frames \
  "$work/frame_baseline" --wayland >"$work/client.out" 2>"$work/client.err" &
client_pid=$!
# Half way through its 3 s.
sleep 1.5
compositor_shot "$shots/plain_client-$name.png" >/dev/null
wait_seconds 20 bash -c "! kill -0 $client_pid 2>/dev/null"
wait "$client_pid"
check "the client ends by itself with exit 0" 0 $?
client_pid=""
check "the client says nothing" "" "$(cat "$work/client.err")"

check "one line for each frame" $frames "$(awk '$1 == "frame"' "$work/frames.log" | wc -l)"
# The outcomes the compositor can give; presented times on the log's
# monotonic clock: after the frame's start, less than a second after its swap,
# in order.
outcomes="shown"
[ "$offered" = yes ] && outcomes="presented discarded unaccounted"
check "each frame's outcome is one of: $outcomes" "" "$(awk -v allowed=" $outcomes " '
  $1 == "frame" && (index(allowed, " " $5 " ") == 0 || $2 > $3) { print "line " NR ": " $0; exit }' "$work/frames.log")"
check "presented times after the frame's start, within 1 s of its swap, in order" "" "$(awk '
  $1 == "frame" && $5 == "presented" {
    if ($6 < $2 || $6 > $3 + 1e9 || $6 <= last) { print "line " NR ": " $0; exit }
    last = $6
  }' "$work/frames.log")"
# mutter presents its clients' frames at its refresh, faster than ours: most of them.
if [ "$name" = mutter ]; then
  check "mutter presents most frames" yes \
    "$(awk '$1 == "frame" && $5 == "presented" { n++ } END { print (n > '$((frames / 2))' ? "yes" : "no") }' "$work/frames.log")"
fi
check "frame_log_stats.awk counts the frames" "frames $((frames - 1))" \
  "$(awk -f "$stats" -v warmup=0 exec=0 "$work/frames.log" | grep '^frames ')"
check "what is not dropped is shown" $((frames - 1)) \
  "$(awk -f "$stats" -v warmup=0 exec=0 "$work/frames.log" | awk '$1 == "shown" || $1 == "dropped" { n += $2 } END { print n }')"

# The frames as they are drawn, 800 x 600, on a black (or unpainted) screen.
check "the screen shows 800 x 600 of frames, unscaled" 800x600 \
  "$(convert "$shots/plain_client-$name.png" -fuzz 3% -trim -format '%wx%h' info: 2>&1)"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]

#!/usr/bin/env bash
# An output that comes while `dralin /s` runs on headless mutter (no
# layer-shell: full-screen xdg_toplevels), and goes again. mutter's
# ScreenCast makes a virtual monitor at run time (desktop_bus mutter-virtual:
# RecordVirtual, 1024 x 768); the saver must cover it with black at once,
# not leave the desktop there. Its frames are compared with the same monitor
# made before the saver ran, which shows mutter's background. Once the
# monitor goes, the saver still runs, its picture still on the first output,
# and a key ends it with exit 0 within 500 ms. It says nothing on stderr.
# Screenshots stay in SCREENSHOT_DIR/new-output-*.png.
# Usage: new_output.sh PROGRAM FAKE_INPUT DESKTOP_BUS BACKGROUND_BMP SCREENSHOT_DIR
set -uo pipefail
name=mutter
program=$(realpath "$1") background=$(realpath "$4") shots=$5
fake_input_tool=$(realpath "$2") desktop_bus_tool=$(realpath "$3")
components=$(dirname "$program")
mkdir -p "$shots"
here=$(dirname "$0")
# shellcheck source=../support/script_checks.sh source-path=SCRIPTDIR
source "$here/../support/script_checks.sh"
# shellcheck source=../support/sway.sh source-path=SCRIPTDIR
source "$here/../support/sway.sh"
# shellcheck source=../support/compositors.sh source-path=SCRIPTDIR
source "$here/../support/compositors.sh"
# shellcheck source=../support/picture_checks.sh source-path=SCRIPTDIR
source "$here/../support/picture_checks.sh"

compositor_test_start new-output
monitor_pid=""
trap '[ -n "$monitor_pid" ] && end_process "$monitor_pid"; compositor_test_end' EXIT
if ! start_compositor mutter 1; then
  check "mutter starts headless and serves" yes no
  echo "$passed passed, $failed failed"
  exit 1
fi
yes_no() { "$@" && echo yes || echo no; }
outputs() { compositor_outputs | wc -l; }

# The virtual monitor: its tool held for at most 60 s, its latest frame
# written to $frame on each SIGUSR1 ("shot N" on its stdout once written).
frame=$work/virtual.png
monitor_start() {
  rm -f "$work/monitor.out" "$frame"
  "${sway_client[@]}" "$desktop_bus_tool" mutter-virtual "$frame" 60 1024x768 >"$work/monitor.out" \
    2>"$work/monitor.err" &
  monitor_pid=$!
}
streaming() { grep -q '^streaming' "$work/monitor.out"; }
# A fresh frame: asked for, and the shot's line after the ones before.
shots_written() { grep -c '^shot' "$work/monitor.out"; }
more_shots_than() { [ "$(shots_written)" -gt "$1" ]; }
shot_virtual() {  # file
  local before
  before=$(shots_written)
  kill -USR1 "$monitor_pid" 2>/dev/null || return 1
  wait_for 30 more_shots_than "$before" || return 1
  cp "$frame" "$1"
}
monitor_stop() {
  kill -TERM "$monitor_pid" 2>/dev/null
  wait "$monitor_pid"
  monitor_rc=$?
  monitor_pid=""
  sed 's/^/the virtual monitor'"'"'s tool: /' "$work/monitor.err"
}
# The colours of a shot that cover 1 % of it, one a line.
colours() {  # screenshot
  convert "$1" -alpha off -format %c histogram:info:- 2>/dev/null |
    awk -v least="$(convert "$1" -format '%[fx:w*h/100]' info:)" '$1 + 0 >= least { print $3 }'
}
black() { [ "$(convert "$1" -format '%[fx:int(255*maxima+0.5)]' info: 2>/dev/null)" = 0 ]; }
size_of() { convert "$1" -format '%wx%h' info: 2>/dev/null; }

# The monitor before the saver: what mutter shows on it of its own.
check "mutter: one output before" 1 "$(outputs)"
monitor_start
wait_seconds 20 streaming
check "mutter: RecordVirtual makes a monitor that streams" yes "$(yes_no streaming)"
two() { [ "$(outputs)" = 2 ]; }
wait_seconds 10 two
check "mutter: the virtual monitor is a second wl_output" 2 "$(outputs)"
bare=$shots/new-output-bare.png
shot_virtual "$bare"
check "mutter: the bare virtual monitor's frame, 1024 x 768" 1024x768 "$(size_of "$bare")"
mapfile -t desktop_colours < <(colours "$bare")
echo "mutter: the bare virtual monitor's colours: ${desktop_colours[*]}"
check "mutter: the bare virtual monitor shows mutter's background, not black" no "$(yes_no black "$bare")"
monitor_stop
check "mutter: the tool lets the monitor go: exit code" 0 "$monitor_rc"
one() { [ "$(outputs)" = 1 ]; }
wait_seconds 10 one
check "mutter: the virtual monitor has gone" 1 "$(outputs)"

run=(DRALIN_REGISTRY="$home/settings" DRALIN_DRIVE_C="$home/drive_c" DRALIN_COMPONENTS="$work" "$work/dralin")
first=$shots/new-output-first.png
shows() { compositor_shot "$first" Meta-0 >/dev/null && shows_picture "$background" "$first"; }
shows_or_ended() { shows || client_ended; }
client_start "${run[@]}" /s
wait_seconds 20 shows_or_ended
check "mutter: /s shows the picture on its one output" yes "$(yes_no shows)"

# The monitor comes: black on it, within a bounded wait.
monitor_start
wait_seconds 20 streaming
check "mutter, the saver running: RecordVirtual makes a monitor that streams" yes "$(yes_no streaming)"
covered=$shots/new-output-covered.png
covered() { shot_virtual "$covered" && black "$covered"; }
started=${EPOCHREALTIME/[.,]/}
wait_seconds 10 covered
ms=$(((${EPOCHREALTIME/[.,]/} - started) / 1000))
check "mutter: the new output is all black (the saver's cover), not the desktop" yes "$(yes_no black "$covered")"
echo "mutter: the new output $(black "$covered" && echo "black" || echo "not black") in shot" \
  "$(shots_written) of it, $ms ms after its first frame (the shots' own time in it);" \
  "its colours: $(colours "$covered" | head -n 5 | tr '\n' ' ')"
check "mutter: the saver still runs with the new output" yes "$(client_ended && echo no || echo yes)"
check "mutter: the picture still on the first output, the new one there" yes "$(yes_no shows)"
cp "$first" "$shots/new-output-first-with-two.png"

# The monitor goes: the saver runs on, its picture on the first output.
monitor_stop
check "mutter, the saver running: the tool lets the monitor go: exit code" 0 "$monitor_rc"
wait_seconds 10 one
check "mutter, the saver running: the virtual monitor has gone" 1 "$(outputs)"
check "mutter: the saver still runs with the monitor gone" yes "$(client_ended && echo no || echo yes)"
check "mutter: the picture still on the first output, the monitor gone" yes "$(yes_no shows)"
cp "$first" "$shots/new-output-first-after.png"

# A key still ends it, as in desktops.sh: the typing tool's pauses (a Shift
# first, 600 ms in all) taken off.
started=${EPOCHREALTIME/[.,]/}
compositor_type space
wait_seconds 5 client_ended
ended=${EPOCHREALTIME/[.,]/}
check "mutter: a key ends it: exit code" 0 "$(cat "$work/client.rc" 2>/dev/null || echo running)"
ms=$(((ended - started) / 1000 - 600))
echo "mutter: the end within $ms ms of the key"
check "mutter: within 500 ms of the key" yes "$([ "$ms" -le 500 ] && echo yes || echo "no, $ms ms")"
client_pid=""
check "mutter: nothing said on stderr" "" "$(said "dralin /s")"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]

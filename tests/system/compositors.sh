#!/usr/bin/env bash
# The Wayland test harness on one real compositor of Debian 12, headless
# (tests/support/compositors.sh): it starts, serves, makes its outputs, takes
# screenshots, types and stops. The proof is the program's own credits dialog,
# `dralin /c`, an ordinary xdg_toplevel: after it appears the screenshot
# shows the dialog's face colour where the bare one had none of it, and Enter
# typed through the compositor's input path presses OK: the dialog's result
# is 1 (in the program's trace) and the program exits with 0.
# Where the program refuses the compositor (no layer-shell: mutter, cage and
# weston today) weston's event demo stands in, and Enter must reach it. Where a
# compositor offers no way to type (weston's headless backend has no seat;
# cage offers no virtual keyboard) the client is ended by PID and the test
# says so. A compositor not installed is skipped.
# Screenshots stay in SCREENSHOT_DIR/compositors-NAME-*.png.
# Usage: compositors.sh NAME PROGRAM FAKE_INPUT DESKTOP_BUS SCREENSHOT_DIR
set -uo pipefail
name=$1 program=$(realpath "$2") shots=$5
fake_input_tool=$(realpath "$3") desktop_bus_tool=$(realpath "$4")
components=$(dirname "$program")
mkdir -p "$shots"
here=$(dirname "$0")
# shellcheck source=../support/script_checks.sh source-path=SCRIPTDIR
source "$here/../support/script_checks.sh"
# shellcheck source=../support/sway.sh source-path=SCRIPTDIR
source "$here/../support/sway.sh"
# shellcheck source=../support/compositors.sh source-path=SCRIPTDIR
source "$here/../support/compositors.sh"

compositor_test_start compositors

# How many pixels of an image have the dialogs' face colour.
face_pixels() {
  convert "$1" -fill black +opaque '#d4d0c8' -fill white -opaque '#d4d0c8' \
    -format '%[fx:int(mean*w*h+0.5)]' info: 2>/dev/null
}

# Two outputs where the compositor can make them: mutter, KWin, sway and phoc.
outputs=2
case "$name" in cage | weston) outputs=1 ;; esac
if ! start_compositor "$name" "$outputs"; then
  check "$name starts headless and serves" yes no
  echo "$passed passed, $failed failed"
  exit 1
fi
echo "$name: serving after $compositor_started_ms ms, on $WAYLAND_DISPLAY"
on_sway timeout 5 wayland-info 2>/dev/null | awk '/^interface:/ { gsub(/[\x27,]/, "", $2); printf "%s %s\n", $2, $4 }' |
  sort -u | tr '\n' ' ' | sed "s/^/$name offers: /"
echo
found_outputs=$(compositor_outputs | wc -l)
check "$name has $outputs outputs" "$outputs" "$found_outputs"

bare=$shots/compositors-$name-bare.png
compositor_shot "$bare"
check "$name: a screenshot of the bare desktop" yes "$([ -s "$bare" ] && echo yes || echo no)"
bare_face=$(face_pixels "$bare")

refused='offers no layer-shell'

# The credits dialog. Shown once a screenshot has a dialog's worth of its face
# colour more than the bare one (the dialog is some 330 x 130).
client_start DRALIN_TRACE=1 DRALIN_REGISTRY="$home/settings" DRALIN_DRIVE_C="$home/drive_c" \
  DRALIN_COMPONENTS="$work" "$work/dralin" /c
shot=$shots/compositors-$name-dialog.png
dialog_shown() { compositor_shot "$shot" >/dev/null && [ $(($(face_pixels "$shot") - bare_face)) -gt 20000 ]; }
dialog_shown_or_refused() { dialog_shown || { client_ended && grep -q "$refused" "$work/client.err"; }; }
wait_seconds 15 dialog_shown_or_refused
client=dialog
if client_ended && grep -q "$refused" "$work/client.err"; then
  # Without layer-shell the program does not use Wayland yet: another small
  # real client proves the harness, weston's event demo, a 400 x 300 toplevel
  # that logs the keys it gets (as keysyms: "unicode: 65293" is Return).
  said "dralin /c"
  if ! command -v weston-eventdemo >/dev/null; then
    echo "SKIP: $name: dralin /c refuses this compositor and weston-eventdemo (weston) is not installed"
    exit 77
  fi
  echo "$name: dralin /c refuses it (no layer-shell), so weston-eventdemo stands in"
  client=weston-eventdemo
  client_start stdbuf -oL weston-eventdemo --log-key --width=400 --height=300
  shot=$shots/compositors-$name-client.png
  differing() { compare -metric AE -fuzz 3% "$bare" "$shot" null: 2>&1 | cut -d' ' -f1; }
  client_shown() { compositor_shot "$shot" >/dev/null && [ "$(differing)" -gt 20000 ] 2>/dev/null; }
  check "$name: weston-eventdemo shows" yes "$(wait_seconds 15 client_shown && echo yes || echo "no, $(differing) pixels")"
else
  check "$name: the dialog shows (its face colour's pixels, the bare desktop's $bare_face)" yes \
    "$(dialog_shown && echo yes || echo "no, $(face_pixels "$shot")")"
fi

if compositor_can_type; then
  # Keyboard focus reaches a new toplevel once the compositor maps it.
  sleep 0.5
  if [ "$client" = dialog ]; then
    compositor_type Return
    if wait_seconds 10 client_ended; then
      check "$name: the program's exit code after Enter" 0 "$(cat "$work/client.rc")"
      check "$name: Enter presses OK, the dialog's result" 1 \
        "$(sed -n 's/^DialogBoxParamA(.*) = \(-\{0,1\}[0-9]*\)$/\1/p' "$work/client.err" | tail -n 1)"
    else
      check "$name: Enter ends the dialog" ended "still running"
    fi
  else
    compositor_type Return
    return_logged() { grep -q 'unicode: 65293, state: pressed' "$work/client.out"; }
    check "$name: Enter reaches weston-eventdemo" yes "$(wait_seconds 10 return_logged && echo yes || echo no)"
  fi
else
  echo "$name: no input path here, so no key is tested: the $client is ended by PID"
  check "$name: the $client still runs until ended" yes "$(client_ended && echo no || echo yes)"
fi
end_process "$client_pid"
client_pid=""
[ "$client" = dialog ] && said "dralin /c"

pid=$sway_pid
stop_compositor
check "$name ends by its PID" gone "$(kill -0 "$pid" 2>/dev/null && echo running || echo gone)"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]

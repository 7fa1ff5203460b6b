#!/usr/bin/env bash
# The saver itself, `dralin /s`, on one real compositor of Debian 12, headless
# (tests/support/compositors.sh): the picture on the first output with its
# aspect kept, the other output black; a key ends it with exit 0 within 500 ms.
# Where a compositor gives no way to type (weston's headless backend has no
# seat; cage offers no virtual keyboard), or no screenshot of one output, the
# test says so and what it checks instead. A compositor not installed is skipped.
# Screenshots stay in SCREENSHOT_DIR/desktops-NAME-*.png.
# Usage: desktops.sh NAME PROGRAM FAKE_INPUT DESKTOP_BUS BACKGROUND_BMP SCREENSHOT_DIR
set -uo pipefail
name=$1 program=$(realpath "$2") background=$(realpath "$5") shots=$6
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
# shellcheck source=../support/picture_checks.sh source-path=SCRIPTDIR
source "$here/../support/picture_checks.sh"

if ! compositor_present "$name"; then
  echo "SKIP: $name: $compositor_missing is not installed (scripts/install-deps.sh installs it)"
  exit 77
fi
for tool in convert compare; do
  command -v "$tool" >/dev/null || { echo "desktops: $tool is missing (scripts/install-deps.sh installs it)"; exit 1; }
done

compositor_folders
work=$sway_work home=$sway_home
mkdir -p "$home/drive_c"
cp "$program" "$work/dralin"
cp "$fake_input_tool" "$work/fake_input"
cp "$desktop_bus_tool" "$work/desktop_bus"
fake_input_tool=$work/fake_input desktop_bus_tool=$work/desktop_bus
for component in password.cpl.so mpr.dll.so; do cp "$components/$component" "$work/"; done
give_to_sway_user "$work"

client_pid=""
cleanup() {
  [ -n "$client_pid" ] && end_process "$client_pid"
  stop_compositor
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP
yes_no() { "$@" && echo yes || echo no; }

outputs=2
case "$name" in cage | weston) outputs=1 ;; esac
if ! start_compositor "$name" "$outputs"; then
  check "$name starts headless and serves" yes no
  echo "$passed passed, $failed failed"
  exit 1
fi
mapfile -t output_names < <(compositor_outputs)
echo "$name: outputs ${output_names[*]}"
# One output's screenshot: grim's and KWin's; mutter's and weston's take the
# whole desktop, the first output at its left.
shot_first() {  # file
  compositor_shot "$1" "${output_names[0]}" >/dev/null || return 1
  [ "$name" = weston ] && convert "$1" -crop 1024x768+0+0 +repage "$1"
  return 0
}
# mutter's second monitor by its connector's name.
shot_second() {  # file
  case "$name" in
    mutter) on_sway timeout 30 "$desktop_bus_tool" mutter-shot "$work/second.png" Meta-1 && cp "$work/second.png" "$1" ;;
    *) compositor_shot "$1" "${output_names[1]}" >/dev/null ;;
  esac
}

bare=$shots/desktops-$name-bare.png
shot_first "$bare"
check "$name: a screenshot of the bare desktop" yes "$([ -s "$bare" ] && echo yes || echo no)"

client_start() {
  rm -f "$work/client.pid" "$work/client.rc" "$work/client.out" "$work/client.err"
  (
    "${sway_client[@]}" "$@" >"$work/client.out" 2>"$work/client.err" &
    echo $! >"$work/client.pid"
    wait $!
    echo $? >"$work/client.rc"
  ) &
  wait_for 50 test -s "$work/client.pid"
  client_pid=$(cat "$work/client.pid")
}
client_ended() { test -s "$work/client.rc"; }
said() { grep -v -e '^[A-Za-z_0-9]*(.*' -e '^ ' "$work/client.err" | sed "s|^|$1: |"; }
run=(DRALIN_REGISTRY="$home/settings" DRALIN_DRIVE_C="$home/drive_c" DRALIN_COMPONENTS="$work" "$work/dralin")

black() { [ "$(convert "$1" -format '%[fx:int(255*maxima+0.5)]' info: 2>/dev/null)" -le 8 ]; }

client_start "${run[@]}" /s
# Where the picture must be: the largest rectangle of 800 x 600's aspect
# that the output holds, in its middle; at its own size without the
# viewporter (cage). The rest black.
viewporter=no
on_sway timeout 5 wayland-info 2>/dev/null | grep -q "'wp_viewporter'" && viewporter=yes
first=$shots/desktops-$name-first.png
picture_box() {  # screenshot: WxH+X+Y
  local w h pw ph
  read -r w h <<<"$(convert "$1" -format '%w %h' info:)"
  if [ "$viewporter" = yes ]; then
    if ((w * 600 > h * 800)); then ph=$h pw=$((h * 800 / 600)); else pw=$w ph=$((w * 600 / 800)); fi
  else
    pw=800 ph=600
  fi
  echo "${pw}x${ph}+$(((w - pw) / 2))+$(((h - ph) / 2))"
}
# Black outside the box: the box painted black, then the brightest pixel.
margins_black() {  # screenshot
  local box x y pw ph
  box=$(picture_box "$1")
  IFS='x+' read -r pw ph x y <<<"$box"
  [ "$(convert "$1" -fill black -draw "rectangle $x,$y $((x + pw - 1)),$((y + ph - 1))" \
    -format '%[fx:int(255*maxima+0.5)]' info: 2>/dev/null)" -le 8 ]
}
shows() {
  shot_first "$first" && convert "$first" -crop "$(picture_box "$first")" +repage "$work/picture.png" &&
    shows_picture "$background" "$work/picture.png"
}
shows_or_ended() { shows || client_ended; }
wait_seconds 20 shows_or_ended
check "$name: /s shows the picture on the first output, in $(picture_box "$first") (viewporter: $viewporter)" yes \
  "$(yes_no shows)"
check "$name: black around it, none of the desktop's pixels" yes "$(yes_no margins_black "$first")"
if [ "$outputs" -gt 1 ]; then
  second=$shots/desktops-$name-second.png
  check "$name: the second output is black" yes "$(yes_no eval 'shot_second "$second" && black "$second"')"
fi

if compositor_can_type; then
  # The typing tools pause 300 ms before the key (a first key can be lost;
  # mutter's tool types a Shift first, 300 ms before), and the saver may end
  # while the tool is still at its end: the time is taken from the tool's
  # start, less the pauses.
  pause=300
  [ "$name" = mutter ] && pause=600
  started=${EPOCHREALTIME/[.,]/}
  compositor_type space
  wait_seconds 5 client_ended
  ended=${EPOCHREALTIME/[.,]/}
  check "$name: a key ends it: exit code" 0 "$(cat "$work/client.rc" 2>/dev/null || echo running)"
  ms=$(((ended - started) / 1000 - pause))
  echo "$name: the end within $ms ms of the key"
  check "$name: within 500 ms of the key" yes "$([ "$ms" -le 500 ] && echo yes || echo "no, $ms ms")"
else
  echo "$name: no way to type here, so no key is tested: the saver is ended by PID"
  check "$name: the saver runs until ended" yes "$(client_ended && echo no || echo yes)"
  end_process "$client_pid"
fi
client_pid=""
said "dralin /s"; [ -n "${DESKTOPS_KEEP:-}" ] && cp "$work/client.err" "$DESKTOPS_KEEP"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]

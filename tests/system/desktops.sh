#!/usr/bin/env bash
# The saver itself, `dralin /s`, on one real compositor of Debian 12, headless
# (tests/support/compositors.sh), its outputs at 1280 x 720, of another
# aspect than the picture's: the picture on the first output with its aspect
# kept and centred, pure black beside it, nothing of the desktop anywhere, the
# other output black; a key ends it with exit 0 within 500 ms.
# Where the compositor has layer-shell (sway, KWin, phoc) a panel of another
# client's (tests/tools/panel.cpp: the top layer, along the top edge, magenta,
# with an exclusive zone as a bar has) is there before the saver: the saver
# covers it, its picture still centred on the whole output, and the panel is
# back in the screenshot after the saver ended.
# With a password set the verifier comes above the picture, a wrong password
# keeps it running, the right one ends it.
# Where a compositor gives no way to type (weston's headless backend has no
# seat; cage offers no virtual keyboard) the test says so and what it checks
# instead. A compositor not installed is skipped. `/c` on each is
# system.compositors.*.
# Screenshots stay in SCREENSHOT_DIR/desktops-NAME-*.png.
# The row mutter-xwayland is mutter with its Xwayland, DISPLAY set: the native
# run is still chosen, no X window of the saver's; DRALIN_WINDOW_SYSTEM=x11
# gives the X11 program, which shows, ends on a key and says nothing.
# Usage: desktops.sh NAME PROGRAM FAKE_INPUT DESKTOP_BUS BACKGROUND_BMP SCREENSHOT_DIR PANEL
set -uo pipefail
row=$1 program=$(realpath "$2") background=$(realpath "$5") shots=$6 panel_tool=$(realpath "$7")
# mutter-xwayland: mutter with its Xwayland, DISPLAY set for the saver.
name=${row%-xwayland}
[ "$row" != "$name" ] && compositor_xwayland=yes
# Of another aspect than the picture's: black beside it (cage's own size).
# Not for Xwayland: its emulation of the X11 program's 800 x 600 mode
# stretches the picture over the output.
[ "$row" = "$name" ] && compositor_size=1280x720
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

compositor_test_start desktops
cp "$panel_tool" "$work/panel"
give_to_sway_user "$work/panel"
panel_pid=""
trap '[ -n "$panel_pid" ] && end_process "$panel_pid"; compositor_test_end' EXIT
yes_no() { "$@" && echo yes || echo no; }

outputs=2
case "$row" in cage | weston | mutter-xwayland) outputs=1 ;; esac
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
  # weston's alpha is its framebuffer's unused byte: an XRGB buffer's zeros
  # (the saver's black) come out transparent. Only the colour counts.
  [ "$name" = weston ] && convert "$1" -crop "$compositor_size+0+0" +repage -alpha off "$1"
  return 0
}
# mutter's second monitor by its connector's name.
shot_second() {  # file
  case "$name" in
    mutter) on_sway timeout 30 "$desktop_bus_tool" mutter-shot "$work/second.png" Meta-1 && cp "$work/second.png" "$1" ;;
    *) compositor_shot "$1" "${output_names[1]}" >/dev/null ;;
  esac
}

# The compositor's globals, read once: grep -q on wayland-info's pipe can
# end it early, which pipefail takes for a failure.
globals=""
read_globals() { globals=$(on_sway timeout 10 wayland-info 2>/dev/null) && [ -n "$globals" ]; }
wait_seconds 20 read_globals
offers() { grep -q "'$1'" <<<"$globals"; }
# The panel, where there is layer-shell (sway, KWin, phoc): 30 rows' worth of
# magenta in the first output's top 31, no more.
panel_shows() {  # screenshot
  [ "$(convert "$1" -crop "x31+0+0" +repage -fill black +opaque magenta -fill white -opaque magenta \
    -format '%[fx:int(mean*w*h+0.5) == 30*w]' info: 2>/dev/null)" = 1 ]
}
panel=no
offers zwlr_layer_shell_v1 && panel=yes
check "$name: layer-shell, so a panel" "$(case "$name" in sway | kwin | phoc) echo yes ;; *) echo no ;; esac)" "$panel"
if [ "$panel" = yes ]; then
  "${sway_client[@]}" "$work/panel" "${output_names[0]}" >"$work/panel.out" 2>"$work/panel.err" &
  panel_pid=$!
  wait_seconds 10 grep -qs shown "$work/panel.out"
  check "$name: a panel on the top layer is shown" shown "$(cat "$work/panel.out" "$work/panel.err")"
fi

bare=$shots/desktops-$row-bare.png
bare_shows_panel() { shot_first "$bare" && panel_shows "$bare"; }
if [ "$panel" = yes ]; then
  wait_seconds 5 bare_shows_panel
  check "$name: the bare desktop's screenshot shows the panel at the top" yes "$(yes_no panel_shows "$bare")"
else
  shot_first "$bare"
fi
check "$name: a screenshot of the bare desktop" yes "$([ -s "$bare" ] && echo yes || echo no)"
# The bare desktop's own colours: each that covers 1 % of it, but black.
mapfile -t desktop_colours < <(convert "$bare" -alpha off -format %c histogram:info:- 2>/dev/null |
  awk -v least="$(convert "$bare" -format '%[fx:w*h/100]' info:)" \
    '$1 + 0 >= least && $3 != "#000000" { print $3 }')
echo "$name: the bare desktop's colours: ${desktop_colours[*]:-black only}"

run=(DRALIN_REGISTRY="$home/settings" DRALIN_DRIVE_C="$home/drive_c" DRALIN_COMPONENTS="$work" "$work/dralin")

black() { [ "$(convert "$1" -format '%[fx:int(255*maxima+0.5)]' info: 2>/dev/null)" -le 8 ]; }

# Where the picture must be: the largest rectangle of 800 x 600's aspect
# that the output holds, in its middle; at its own size without the
# viewporter (cage). The rest black.
viewporter=no
offers wp_viewporter && viewporter=yes
first=$shots/desktops-$row-first.png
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
# What is wrong with the saver's screenshot of the first output, one line
# each, nothing when it is right: the picture's colours in its box; nothing
# but the picture there (the box is the bounding box of all that is not pure
# black: no panel above it, not moved off the middle); pure black outside it;
# none of the bare desktop's colours anywhere (desktop_pixels).
picture_faults() {  # screenshot
  local box x y pw ph bounds bw bh bx by n
  box=$(picture_box "$1")
  IFS='x+' read -r pw ph x y <<<"$box"
  convert "$1" -crop "$box" +repage "$work/picture.png" 2>/dev/null
  shows_picture "$background" "$work/picture.png" || echo "not the picture's colours in $box"
  # The border: an edge of the picture is not taken for the background.
  bounds=$(convert "$1" -bordercolor black -border 1 -format '%@' info: 2>/dev/null)
  IFS='x+' read -r bw bh bx by <<<"$bounds"
  bounds=${bw}x$bh+$((bx - 1))+$((by - 1))
  [ "$bounds" = "$box" ] || echo "what is not black is in $bounds"
  n=$(convert "$1" -fill black -draw "rectangle $x,$y $((x + pw - 1)),$((y + ph - 1))" \
    -format '%[fx:int(255*maxima+0.5)]' info: 2>/dev/null)
  [ "$n" = 0 ] || echo "outside the picture not pure black: a channel at $n"
  desktop_pixels "$1"
}
# The bare desktop's colours in a screenshot: how many pixels, when there
# are. A few in the picture may be the picture's or the fountain's own
# (weston's and mutter's backgrounds are dark gradients): fewer than 50 pass,
# where a panel is 38400 and the least strip of desktop thousands. One
# convert: the pixels of a mark colour before and after those colours are
# painted with it.
desktop_pixels() {  # screenshot
  local -a paint=() counts
  local c mark='#FEFF01'
  [ "${#desktop_colours[@]}" -gt 0 ] || return 0
  for c in "${desktop_colours[@]}"; do paint+=(-opaque "$c"); done
  mapfile -t counts < <(convert "$1" -alpha off \( +clone -fill "$mark" "${paint[@]}" \) \
    -fill black +opaque "$mark" -fill white -opaque "$mark" -format '%[fx:int(mean*w*h+0.5)]\n' info: 2>/dev/null)
  [ "${#counts[@]}" -eq 2 ] || { echo "no count of the desktop's colours"; return; }
  (((c = counts[1] - counts[0]) < 50)) || echo "$c pixels of the desktop's colours"
}
shows() {
  shot_first "$first" && convert "$first" -crop "$(picture_box "$first")" +repage "$work/picture.png" &&
    shows_picture "$background" "$work/picture.png"
}
shows_or_ended() { shows || client_ended; }

if [ "$row" = mutter-xwayland ]; then
  # mutter's Xwayland: its display from mutter's log, its cookie in the
  # runtime folder. X clients must be of the compositor's user.
  x_display=$(sed -n 's/.*Using public X11 display \(:[0-9]*\),.*/\1/p' "$work/mutter.log")
  x_auth=$(compgen -G "$sway_runtime/.mutter-Xwaylandauth.*" | head -n 1)
  check "mutter: an Xwayland display" yes "$([ -n "$x_display" ] && [ -n "$x_auth" ] && echo yes || echo no)"
  on_x=(DISPLAY="$x_display" XAUTHORITY="$x_auth")
  # The saver's X window, by its title, among Xwayland's.
  x_windows() { on_sway env "${on_x[@]}" timeout 10 xwininfo -root -tree 2>/dev/null | grep -c '"SaverWindow"'; }
  for choice in native x11; do
    forced=()
    [ "$choice" = x11 ] && forced=(DRALIN_WINDOW_SYSTEM=x11)
    client_start "${on_x[@]}" "${forced[@]}" "${run[@]}" /s
    wait_seconds 20 shows_or_ended
    check "mutter, DISPLAY set, $choice: /s shows the picture" yes "$(yes_no shows)"
    check "mutter, DISPLAY set, $choice: the picture in the middle, pure black around it" "" "$(picture_faults "$first")"
    check "mutter, DISPLAY set, $choice: the saver's X windows" "$([ "$choice" = x11 ] && echo 1 || echo 0)" \
      "$(x_windows)"
    started=${EPOCHREALTIME/[.,]/}
    compositor_type space
    wait_seconds 5 client_ended
    ended=${EPOCHREALTIME/[.,]/}
    check "mutter, DISPLAY set, $choice: a key ends it: exit code" 0 "$(cat "$work/client.rc" 2>/dev/null || echo running)"
    ms=$(((ended - started) / 1000 - 600))
    echo "mutter, DISPLAY set, $choice: the end within $ms ms of the key"
    check "mutter, DISPLAY set, $choice: within 500 ms of the key" yes \
      "$([ "$ms" -le 500 ] && echo yes || echo "no, $ms ms")"
    # Nothing untrue of another program: nothing said at all.
    check "mutter, DISPLAY set, $choice: nothing said on stderr" "" "$(cat "$work/client.err")"
    [ -s "$work/client.rc" ] || end_process "$client_pid"
    client_pid=""
  done
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
  exit
fi

# An X display named beside the Wayland one changes nothing: the native run
# is chosen (X11 only when asked for). None is there at that name, so an X11
# run would show nothing.
client_start DISPLAY=:2047 "${run[@]}" /s
wait_seconds 20 shows_or_ended
check "$name: /s shows the picture on the first output, in $(picture_box "$first") (viewporter: $viewporter)" yes \
  "$(yes_no shows)"
check "$name: the picture in the middle, pure black around it, none of the desktop's pixels" "" \
  "$(picture_faults "$first")"
if [ "$outputs" -gt 1 ]; then
  second=$shots/desktops-$row-second.png
  second_black() { shot_second "$second" && black "$second"; }
  check "$name: the second output is black" yes "$(yes_no second_black)"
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
said "dralin /s"
# The saver's frames were on the output itself: the panel is there again.
after=$shots/desktops-$row-after.png
after_shows_panel() { shot_first "$after" && panel_shows "$after"; }
[ "$panel" = yes ] && check "$name: the panel is back after the saver ended" yes "$(yes_no wait_seconds 5 after_shows_panel)"

# With a password: a key brings the verifier above the picture; a wrong
# password brings its message box and the saver runs on; Enter closes that,
# and the right password ends the saver with 0. The hash is of "sesame12",
# as the password components write it.
# shellcheck disable=SC2016 # the hash's dollars are its own
printf '%s\r\n' 'Windows Registry Editor Version 5.00' '' \
  '[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Screen Savers]' '"Password Delay"=dword:00000000' \
  '' '[HKEY_CURRENT_USER\Control Panel\desktop]' '"ScreenSaveUsePassword"=dword:00000001' \
  '"ScreenSave_Data"="$argon2id$v=19$m=65536,t=2,p=1$62At+Sa0s1iUVQUa+JFq7Q$f3NUnhDl30cHg3alQxyJfAOjXJ0sOeV53DTtlR69X8I"' \
  >"$home/password.reg"
give_to_sway_user "$home/password.reg"
# type_text TEXT, then Return: each compositor's tool (KWin's takes Linux key
# codes, mutter's keysyms).
type_line() {  # text
  local -a keys=() c code
  local i
  case "$name" in
    sway | phoc) on_sway timeout 30 wtype -s 300 "$1" -k Return ;;
    kwin)
      for ((i = 0; i < ${#1}; i++)); do
        c=${1:i:1}
        case "$c" in s) code=31 ;; e) code=18 ;; a) code=30 ;; m) code=50 ;; b) code=48 ;; 1) code=2 ;; 2) code=3 ;; esac
        keys+=("$code")
      done
      on_sway timeout 30 "$fake_input_tool" -s 150 "${keys[@]}" Return
      ;;
    mutter)
      for ((i = 0; i < ${#1}; i++)); do keys+=("$(printf '0x%x' "'${1:i:1}")"); done
      on_sway timeout 30 "$desktop_bus_tool" mutter-keys -s 150 "${keys[@]}" 0xff0d
      ;;
  esac
}
face_box() {  # screenshot: W H X Y of the dialogs' face colour
  convert "$1" -fill black +opaque '#d4d0c8' -trim -format '%w %h %X %Y' info: 2>/dev/null | tr -d '+'
}
dialog=$work/dialog.png
verifier_box=""
verifier_shows() {
  shot_first "$dialog" && verifier_box=$(face_box "$dialog") && [ "${verifier_box%% *}" -gt 100 ] 2>/dev/null
}
# Dark pixels in the verifier's face: its text.
text_pixels() {  # screenshot
  read -r w h x y <<<"$verifier_box"
  convert "$1" -crop "${w}x${h}+${x}+${y}" +repage -threshold 30% -negate -format '%[fx:int(mean*w*h+0.5)]' info:
}
told_wrong() { shot_first "$dialog" && [ "$(text_pixels "$dialog")" -gt $((verifier_text + 200)) ]; }
if compositor_can_type; then
  client_start DRALIN_REGISTRY="$home/password.reg" DRALIN_DRIVE_C="$home/drive_c" DRALIN_COMPONENTS="$work" \
    "$work/dralin" /s
  wait_seconds 20 shows
  compositor_type space
  wait_seconds 15 verifier_shows
  cp "$dialog" "$shots/desktops-$row-verifier.png"
  check "$name: a key brings the verifier above the picture" yes "$(yes_no verifier_shows)"
  echo "$name: the verifier's face $verifier_box"
  read -r w h x y <<<"$verifier_box"
  # Of the whole output, as the picture, whatever panel keeps a zone.
  read -r dw dh <<<"$(convert "$dialog" -format '%w %h' info:)"
  off=$((${x:-0} + ${w:-0} / 2 - dw / 2)) off_y=$((${y:-0} + ${h:-0} / 2 - dh / 2))
  check "$name: the verifier in the middle of the output" yes \
    "$( ((off * off <= 9 && off_y * off_y <= 9)) && echo yes || echo "no, off by $off, $off_y")"
  check "$name: none of the desktop's pixels beside the verifier" "" "$(desktop_pixels "$dialog")"
  # The verifier says so in its face: more dark pixels of text there.
  verifier_text=$(text_pixels "$dialog")
  type_line bbbbbbbb
  wait_seconds 15 told_wrong
  cp "$dialog" "$shots/desktops-$row-wrong.png"
  echo "$name: dark pixels in the verifier's face $verifier_text, after the wrong password $(text_pixels "$dialog")"
  check "$name: a wrong password is told in the verifier, the saver runs on" yes \
    "$(told_wrong && ! client_ended && echo yes || echo no)"
  type_line sesame12
  wait_seconds 15 client_ended
  check "$name: the right password ends it: exit code" 0 "$(cat "$work/client.rc" 2>/dev/null || echo running)"
  client_pid=""
  said "dralin /s with a password"
else
  echo "$name: no way to type here, so the password is not tested"
fi; [ -n "${DESKTOPS_KEEP:-}" ] && cp "$work/client.err" "$DESKTOPS_KEEP"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]

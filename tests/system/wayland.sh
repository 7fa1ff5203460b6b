#!/usr/bin/env bash
# The program on Wayland, natively: a headless sway (sway 1.7 on Debian 12)
# offers layer-shell, and the saver runs with WAYLAND_DISPLAY and no DISPLAY.
# One part of the behaviour a run of this script:
#   screen     /s covers every output: the scene scaled with its aspect kept on
#              the first, black beside it and on the others, an output made
#              during the run black at once, no cursor; the first turned and
#              at a fractional scale during the run
#   input      what ends /s and what does not; sway's bindings are held off
#   frames     a 10 s run keeps the saver's own pace, 100 frames a second; on
#              a 30 Hz output too, of which 30 a second are counted as shown
#   ends       signals, a second saver, and sway gone under the saver
#   passwords  /a sets one; /s asks for it above the saver
#   configure  /c's dialog and its answers
#   idle       swayidle starts /s after its time-out, a key ends it
#   locker     swaylock started during /s: a key ends the saver, the lock holds
#   locked     the README's swayidle line: swaylock comes below the saver, a key
#              shows the lock, never the desktop; the saver swayidle starts
#              again below the lock idles, and ends when the lock does
# Outputs: HEADLESS-1 (the headless backend's own) at 1024 x 768, HEADLESS-2
# made at 800 x 600; sway's background is magenta, which must never show.
# Screenshots stay in SCREENSHOT_DIR/wayland-*.png.
# Usage: wayland.sh PART PROGRAM VIRTUAL_POINTER BACKGROUND_BMP SCREENSHOT_DIR
set -uo pipefail
part=$1 program=$(realpath "$2") pointer_tool=$(realpath "$3") background=$(realpath "$4") shots=$5
components=$(dirname "$program")
mkdir -p "$shots"
here=$(dirname "$0")
# shellcheck source=../support/script_checks.sh source-path=SCRIPTDIR
source "$here/../support/script_checks.sh"
# shellcheck source=../support/picture_checks.sh source-path=SCRIPTDIR
source "$here/../support/picture_checks.sh"
# shellcheck source=../support/sway.sh source-path=SCRIPTDIR
source "$here/../support/sway.sh"

for tool in sway swaymsg grim wtype swayidle swaylock convert compare; do
  command -v "$tool" >/dev/null || { echo "wayland: $tool is missing (scripts/install-deps.sh installs it)"; exit 1; }
done

# The program and its components in a folder of the test's own: the build tree
# may be where sway's user cannot go.
sway_folders
work=$sway_work home=$sway_home
mkdir -p "$home/drive_c"
cp "$program" "$work/dralin"
cp "$pointer_tool" "$work/virtual_pointer"
for component in password.cpl.so mpr.dll.so; do cp "$components/$component" "$work/"; done
magenta='#ff00ff'
cat >"$work/sway.config" <<EOF
output * bg $magenta solid_color
xwayland disable
bindsym Mod1+b exec touch $work/bound
EOF
give_to_sway_user "$work"

saver_pid="" helper_pids=""
cleanup() {
  local p
  for p in $saver_pid $helper_pids; do end_process "$p"; done
  stop_sway
}
trap cleanup EXIT

now_us() { echo "${EPOCHREALTIME/[.,]/}"; }

# saver_start SETTINGS ARGUMENT...: the program as sway's user, a client of
# sway and of no X server, with the settings file $home/SETTINGS; its stderr in
# $work/saver.err, and once it has ended its exit code in $work/saver.rc and
# the time of its end (microseconds) in $work/saver.end. Extra environment in
# the array saver_environment.
saver_environment=()
saver_start() {
  local settings=$1
  shift
  rm -f "$work/saver.pid" "$work/saver.rc" "$work/saver.end" "$work/saver.err"
  (
    "${sway_client[@]}" DRALIN_REGISTRY="$home/$settings" DRALIN_DRIVE_C="$home/drive_c" \
      DRALIN_COMPONENTS="$work" "${saver_environment[@]}" "$work/dralin" "$@" 2>"$work/saver.err" &
    echo $! >"$work/saver.pid"
    wait $!
    rc=$?
    now_us >"$work/saver.end"
    echo "$rc" >"$work/saver.rc"
  ) &
  wait_for 50 test -s "$work/saver.pid"
  saver_pid=$(cat "$work/saver.pid")
}
saver_runs() { [ -n "$saver_pid" ] && [ ! -e "$work/saver.rc" ]; }
saver_ended() { [ -e "$work/saver.rc" ]; }
# saver_wait SECONDS: its exit code once it has ended, else "still running"
saver_wait() {
  if wait_seconds "$1" saver_ended; then
    saver_pid=""
    cat "$work/saver.rc"
  else
    echo "still running"
  fi
}
# The milliseconds from a time (now_us) to the saver's end.
ms_to_end() { echo $((($(cat "$work/saver.end" 2>/dev/null || now_us) - $1) / 1000)); }
saver_stop() {  # a saver still running ends, and its shell with it
  [ -n "$saver_pid" ] && end_process "$saver_pid"
  wait_for 30 saver_ended
  saver_pid=""
}
dralin_lines() { grep -c '^dralin: ' "$work/saver.err"; }
other_lines() { grep -vc '^dralin: ' "$work/saver.err"; }

shoot() { on_sway grim -o "$1" "$work/$2.png" 2>/dev/null; }  # output name
# The largest channel value of a part of an image (all of it without geometry).
brightest() { convert "$1" ${2:+-crop "$2" +repage} -format '%[fx:int(255*maxima+0.5)]' info: 2>/dev/null; }
# How many pixels of an image are sway's background colour.
magenta_pixels() { colour_pixels "$1" "$magenta" 10%; }
# How many pixels of an image (of a part of it) are of a colour, within a fuzz.
colour_pixels() {  # image colour fuzz [geometry]
  convert "$1" ${4:+-crop "$4" +repage} -fuzz "$3" -fill black +opaque "$2" -fill white -opaque "$2" \
    -format '%[fx:int(mean*w*h+0.5)]' info: 2>/dev/null
}
black() { [ "$(brightest "$@")" -le 8 ] 2>/dev/null; }
yes_no() { "$@" && echo yes || echo no; }

# The views sway manages and their titles, and which has the focus.
focused_title() {
  # A node's "name" comes after its "focused", before the nodes inside it.
  on_sway swaymsg -t get_tree -r 2>/dev/null | awk '
    /"focused": true/ { found = 1 }
    found && /"name":/ { sub(/.*"name": *"/, ""); sub(/",? *$/, ""); print; exit }'
}
title_focused() { [ "$(focused_title)" = "$1" ]; }

# The two outputs of every part. The first is the backend's own.
set_outputs() {
  on_sway swaymsg create_output >/dev/null
  on_sway swaymsg output HEADLESS-1 mode 1024x768 pos 0 0 >/dev/null
  on_sway swaymsg output HEADLESS-2 mode 800x600 pos 1024 0 >/dev/null
}

# A scene that shows, once the saver has drawn: every output checked only after.
scene_on_first() {  # geometry of the scene in HEADLESS-1
  saver_runs && shoot HEADLESS-1 first && convert "$work/first.png" -crop "$1" +repage "$work/scene.png" &&
    shows_picture "$background" "$work/scene.png"
}

# wait_scene GEOMETRY: until the scene shows there, or the saver has ended.
scene_or_end() { saver_ended || scene_on_first "$1"; }
wait_scene() { wait_seconds 20 scene_or_end "$1"; }

# Keys through a new virtual keyboard: the pause lets clients take its keymap.
type_keys() { on_sway timeout 20 wtype -s 300 "$@"; }
pointer() { on_sway timeout 20 "$work/virtual_pointer" "$@"; }

part_screen() {
  set_outputs
  # A pointer that stays over the second output all through the run: its cursor
  # shows there until the saver hides it. The layout is 1824 x 768.
  pointer absolute 1424 300 1824 768 wait 600000 &
  helper_pids="$helper_pids $!"
  sleep 1
  shoot HEADLESS-2 cursor
  check "before the saver: sway's cursor shows on the second output" yes \
    "$([ "$(convert "$work/cursor.png" -fill black -opaque "$magenta" -format '%[fx:int(255*maxima+0.5)]' info:)" -gt 8 ] &&
      echo yes || echo no)"

  saver_start none.reg /s
  wait_scene 1024x768+0+0
  check "1024 x 768: the scene fills the first output" yes "$(yes_no shows_picture "$background" "$work/scene.png")"
  sleep 1
  shoot HEADLESS-1 first
  shoot HEADLESS-2 second
  cp "$work/first.png" "$shots/wayland-first.png"
  cp "$work/second.png" "$shots/wayland-second.png"
  check_picture "$background" "$work/first.png" "1024 x 768, a second later"
  check "the second output is black, with no cursor" yes "$(yes_no black "$work/second.png")"
  echo "the second output's brightest channel: $(brightest "$work/second.png")"
  check "no magenta on the first output" 0 "$(magenta_pixels "$work/first.png")"
  check "no magenta on the second output" 0 "$(magenta_pixels "$work/second.png")"

  # An output made during the run: black within 0.5 s of sway's answer.
  on_sway swaymsg create_output >/dev/null
  local made elapsed=""
  made=$(now_us)
  local tried tries=""
  while (($(now_us) - made < 5000000)); do
    tried=$((($(now_us) - made) / 1000))
    # PPM: no time lost compressing.
    if on_sway grim -t ppm -o HEADLESS-3 "$work/third.ppm" 2>/dev/null && elapsed=$((($(now_us) - made) / 1000)) &&
      [ "$(magenta_pixels "$work/third.ppm")" = 0 ] && black "$work/third.ppm"; then
      break
    fi
    elapsed="" tries="$tries $tried"
  done
  echo "screenshots of the new output that were not black, asked for at (ms):${tries:- none}"
  echo "a new output black after ${elapsed:-more than 5000} ms"
  check "a new output is black within 500 ms" yes "$([ -n "$elapsed" ] && [ "$elapsed" -le 500 ] && echo yes || echo no)"
  check "the saver runs on" yes "$(yes_no saver_runs)"
  saver_stop

  # An output of another shape first: the scene 960 x 720 in its middle, black bars beside.
  on_sway swaymsg output HEADLESS-1 mode 1280x720 >/dev/null
  saver_start none.reg /s
  wait_scene 960x720+160+0
  check "1280 x 720: the scene in the middle, its aspect kept" yes \
    "$(yes_no shows_picture "$background" "$work/scene.png")"
  cp "$work/first.png" "$shots/wayland-wide.png"
  check_picture "$background" "$work/scene.png" "1280 x 720"
  # A few pixels off each bar's inner edge, where the scaling may blend.
  check "1280 x 720: black on the left" yes "$(yes_no black "$work/first.png" 156x720+0+0)"
  check "1280 x 720: black on the right" yes "$(yes_no black "$work/first.png" 156x720+1124+0)"
  check "1280 x 720: no magenta" 0 "$(magenta_pixels "$work/first.png")"

  # The output turned during the run: 720 x 1280, the scene 720 x 540 across
  # its middle, black above and below.
  on_sway swaymsg output HEADLESS-1 transform 90 >/dev/null
  wait_scene 720x540+0+370
  check "turned to 720 x 1280: the scene across the middle, its aspect kept" yes \
    "$(yes_no shows_picture "$background" "$work/scene.png")"
  cp "$work/first.png" "$shots/wayland-turned.png"
  check "turned: black above" yes "$(yes_no black "$work/first.png" 720x366+0+0)"
  check "turned: black below" yes "$(yes_no black "$work/first.png" 720x366+0+914)"
  check "turned: no magenta" 0 "$(magenta_pixels "$work/first.png")"

  # Back, at a fractional scale: 853 x 480 in the compositor's space, which
  # wl_output's whole scale (2) does not give; the same pixels as before.
  on_sway swaymsg output HEADLESS-1 transform normal scale 1.5 >/dev/null
  wait_scene 960x720+160+0
  check "scale 1.5: the scene in the middle, its aspect kept" yes \
    "$(yes_no shows_picture "$background" "$work/scene.png")"
  check "scale 1.5: black on the left" yes "$(yes_no black "$work/first.png" 156x720+0+0)"
  check "scale 1.5: black on the right" yes "$(yes_no black "$work/first.png" 156x720+1124+0)"
  check "scale 1.5: no magenta" 0 "$(magenta_pixels "$work/first.png")"
  saver_stop
}

part_input() {
  set_outputs
  # Sanity: the binding fires when no saver runs.
  type_keys -M alt b -m alt
  check "without the saver, sway's binding fires" yes "$(wait_for 30 test -e "$work/bound" && echo yes || echo no)"
  rm -f "$work/bound"

  local what before outcome started
  # What: injector arguments... | the outcome. Within the threshold (50) no end.
  local -a cases=(
    "a key|keys a|ends"
    "a click|pointer click|ends"
    "a move of 200 pixels|pointer move 200 0|ends"
    "a move of 20 pixels|pointer move 20 0|runs"
    "F10|keys -k F10|runs"
    "sway's binding Alt+B|keys -M alt b -m alt|runs"
  )
  local row injector
  for row in "${cases[@]}"; do
    IFS='|' read -r what injector outcome <<<"$row"
    saver_start none.reg /s
    wait_scene 1024x768+0+0
    check "$what: the scene shows first" yes "$(yes_no shows_picture "$background" "$work/scene.png")"
    # The pointer over the saver before the case, without moving it from there.
    [ "${injector%% *}" = pointer ] && pointer move 0 0
    before=$(now_us)
    read -ra words <<<"$injector"
    case ${words[0]} in
      keys) type_keys "${words[@]:1}" ;;
      pointer) pointer "${words[@]:1}" ;;
    esac
    started=$(now_us)
    if [ "$outcome" = ends ]; then
      check "$what ends it: exit code" 0 "$(saver_wait 5)"
      echo "$what: the end $(ms_to_end "$started") ms after the injector returned ($(((started - before) / 1000)) ms injecting)"
      check "$what ends it within 500 ms" yes "$([ "$(ms_to_end "$started")" -le 500 ] && echo yes || echo no)"
      check "$what: nothing said on stderr" "" "$(cat "$work/saver.err")"
    else
      sleep 1
      check "$what: the saver runs on" yes "$(yes_no saver_runs)"
      # Still drawing, still covering: and a key still ends it.
      check "$what: the scene still shows" yes "$(yes_no scene_on_first 1024x768+0+0)"
      type_keys a
      check "$what, then a key: exit code" 0 "$(saver_wait 5)"
    fi
    saver_stop
  done
  check "sway's binding did not fire while the saver ran" no "$(yes_no test -e "$work/bound")"
}

# The CPUs this script may use, one number a line.
allowed_cpus() {
  local list range
  list=$(taskset -pc $$ | sed 's/.*: //')
  for range in ${list//,/ }; do
    if [ "${range#*-}" != "$range" ]; then seq "${range%-*}" "${range#*-}"; else echo "$range"; fi
  done
}

part_frames() {
  set_outputs
  local log=$work/frames.log stats cpus=() saver_cpus
  # sway's software renderer stands in for a compositor that draws with its
  # GPU: woken onto the saver's CPU it would take that CPU from the saver's
  # frame loop for a millisecond or two at a time, which a GPU compositor does
  # not. With three CPUs or more sway gets one of its own, the saver the others.
  mapfile -t cpus < <(allowed_cpus)
  saver_cpus=()
  if [ ${#cpus[@]} -ge 3 ]; then
    taskset -a -p -c "${cpus[-1]}" "$sway_pid" >/dev/null
    saver_cpus=(taskset -c "$(IFS=,; echo "${cpus[*]:0:${#cpus[@]}-1}")")
  fi
  # Mesa's shader cache, warm as after a user's first run: the one below the
  # home of the test's user (nobody's is not there) would be cold every time.
  mkdir -p "$work/shader_cache"
  give_to_sway_user "$work/shader_cache"
  saver_environment=(MESA_SHADER_CACHE_DIR="$work/shader_cache" DRALIN_TEST_FRAME_LOG="$work/warm.log"
                     DRALIN_TEST_FRAME_LOG_FRAMES=100 "${saver_cpus[@]}")
  saver_start none.reg /s
  check "100 frames to warm the shader cache: exit code" 0 "$(saver_wait 40)"
  saver_environment=(MESA_SHADER_CACHE_DIR="$work/shader_cache" DRALIN_TEST_FRAME_LOG="$log"
                     DRALIN_TEST_FRAME_LOG_FRAMES=1000 "${saver_cpus[@]}")
  saver_start none.reg /s
  check "1000 frames: exit code" 0 "$(saver_wait 40)"
  saver_environment=()
  # The first frames, while llvmpipe loads its shaders, are left out, as
  # make bench does.
  stats=$(awk -f "$here/../bench/frame_log_stats.awk" -v warmup=5 exec=0 "$log")
  echo "$stats" | tr '\n' ' '
  echo
  local frames fps p99 shown dropped
  frames=$(awk '$1 == "frames" { print $2 }' <<<"$stats")
  fps=$(awk '$1 == "fps" { print $2 }' <<<"$stats")
  p99=$(awk '$1 == "start_p99_ms" { print $2 }' <<<"$stats")
  check "the log holds 1000 frames" 994 "$frames"
  # The saver's own pace, not the compositor's: a swap that waited for the
  # compositor, or frames tied to its 60 Hz, would give 60 fps and a 16.7 ms
  # spacing. The exact bounds (99.5 fps, 10.5 ms) are make bench's verdicts:
  # on a machine shared with other work a timed test cannot hold them to a
  # tenth of a per cent.
  check "frames a second, at least 95 (got $fps)" yes "$(awk -v v="$fps" 'BEGIN { print (v + 0 >= 95 ? "yes" : "no") }')"
  check "frame spacing p99 under 15 ms (got $p99)" yes "$(awk -v v="$p99" 'BEGIN { print (v + 0 < 15 && v + 0 > 0 ? "yes" : "no") }')"

  # On an output of 30 Hz the saver still draws 100 frames a second, and the
  # frame log counts as shown only what the compositor takes: a frame dropped
  # rather than waited for, or discarded by sway unshown, is not.
  on_sway swaymsg output HEADLESS-1 mode 1024x768@30Hz >/dev/null
  saver_environment=(MESA_SHADER_CACHE_DIR="$work/shader_cache" DRALIN_TEST_FRAME_LOG="$log"
                     DRALIN_TEST_FRAME_LOG_FRAMES=400 "${saver_cpus[@]}")
  saver_start none.reg /s
  check "30 Hz, 400 frames: exit code" 0 "$(saver_wait 40)"
  saver_environment=()
  stats=$(awk -f "$here/../bench/frame_log_stats.awk" -v warmup=50 exec=0 "$log")
  echo "$stats" | tr '\n' ' '
  echo
  fps=$(awk '$1 == "fps" { print $2 }' <<<"$stats")
  shown=$(awk '$1 == "shown_fps" { print $2 }' <<<"$stats")
  frames=$(awk '$1 == "frames" { print $2 }' <<<"$stats")
  dropped=$(awk '$1 == "dropped" { print $2 }' <<<"$stats")
  check "30 Hz: frames drawn a second, at least 95 (got $fps)" yes "$(awk -v v="$fps" 'BEGIN { print (v + 0 >= 95 ? "yes" : "no") }')"
  check "30 Hz: frames shown a second, 27 to 31 (got $shown)" yes \
    "$(awk -v v="$shown" 'BEGIN { print (v + 0 >= 27 && v + 0 <= 31 ? "yes" : "no") }')"
  check "30 Hz: frames dropped, at least 60 % of $frames (got $dropped)" yes \
    "$(awk -v d="$dropped" -v f="$frames" 'BEGIN { print (f > 0 && d >= 0.6 * f ? "yes" : "no") }')"
}

part_ends() {
  set_outputs
  local signal started
  for signal in TERM INT HUP; do
    saver_start none.reg /s
    wait_scene 1024x768+0+0
    check "SIG$signal: the scene shows first" yes "$(yes_no shows_picture "$background" "$work/scene.png")"
    started=$(now_us)
    kill -s "$signal" "$saver_pid"
    check "SIG$signal: exit code" 0 "$(saver_wait 5)"
    echo "SIG$signal: the end after $(ms_to_end "$started") ms"
    check "SIG$signal: ends within 1 s" yes "$([ "$(ms_to_end "$started")" -le 1000 ] && echo yes || echo no)"
    check "SIG$signal: at most one line on stderr, the saver's" yes \
      "$([ "$(dralin_lines)" -le 1 ] && [ "$(other_lines)" -eq 0 ] && echo yes || echo no)"
    cat "$work/saver.err"
    saver_stop
  done

  # One full-screen saver on the display: the second says so and ends.
  saver_start none.reg /s
  wait_scene 1024x768+0+0
  local first=$saver_pid second_rc
  on_sway HOME="$home" DRALIN_REGISTRY="$home/none.reg" DRALIN_DRIVE_C="$home/drive_c" \
    timeout 10 "$work/dralin" /s 2>"$work/second.err"
  second_rc=$?
  check "a second saver: exit code" 0 "$second_rc"
  check "a second saver: one line on stderr, the saver's" "1 1" \
    "$(wc -l <"$work/second.err") $(grep -c '^dralin: ' "$work/second.err")"
  cat "$work/second.err"
  # The same display named by its socket's path, with no XDG_RUNTIME_DIR: the
  # same lock.
  on_sway env -u XDG_RUNTIME_DIR WAYLAND_DISPLAY="$sway_runtime/$WAYLAND_DISPLAY" HOME="$home" \
    DRALIN_REGISTRY="$home/none.reg" DRALIN_DRIVE_C="$home/drive_c" timeout 10 "$work/dralin" /s 2>"$work/second.err"
  second_rc=$?
  check "a second saver by the socket's path: exit code, and it says the first runs" "0 1" \
    "$second_rc $(grep -c '^dralin: a full-screen saver already runs' "$work/second.err")"
  cat "$work/second.err"
  check "the first runs on" yes "$(yes_no kill -0 "$first")"
  check "the first still shows the scene" yes "$(yes_no scene_on_first 1024x768+0+0)"

  # sway stopped: its socket still takes connections but nothing answers. A
  # saver started then neither hangs nor says anything when a signal ends it.
  local frozen_rc frozen_pid
  kill -STOP "$sway_pid"
  started=$(now_us)
  on_sway HOME="$home" timeout 20 "$work/dralin" /s 2>"$work/frozen.err"
  frozen_rc=$?
  local waited=$((($(now_us) - started) / 1000))
  echo "sway stopped: the saver gave up after $waited ms"
  check "sway stopped: exit code" 0 "$frozen_rc"
  check "sway stopped: gives up after its 5 s, not before and not much after" yes \
    "$([ "$waited" -ge 4900 ] && [ "$waited" -le 8000 ] && echo yes || echo no)"
  check "sway stopped: one line, that it does not answer" "1 1" \
    "$(wc -l <"$work/frozen.err") $(grep -c '^dralin: .* does not answer' "$work/frozen.err")"
  cat "$work/frozen.err"
  "${sway_client[@]}" HOME="$home" "$work/dralin" /s 2>"$work/frozen.err" &
  frozen_pid=$!
  sleep 0.5
  started=$(now_us)
  kill -TERM "$frozen_pid"
  wait "$frozen_pid"
  frozen_rc=$?
  waited=$((($(now_us) - started) / 1000))
  echo "sway stopped, SIGTERM: the end after $waited ms"
  check "sway stopped, SIGTERM: exit code, within 1 s, nothing said" "0 yes 0" \
    "$frozen_rc $([ "$waited" -le 1000 ] && echo yes || echo no) $(wc -l <"$work/frozen.err")"
  kill -CONT "$sway_pid"
  check "sway going on: the first saver runs on through the pause" yes "$(yes_no kill -0 "$first")"
  check "sway going on: the first saver's scene shows again" yes "$(yes_no wait_scene 1024x768+0+0)"

  # sway gone at once: the saver says so and ends.
  started=$(now_us)
  kill -KILL "$sway_pid"
  check "sway killed: exit code" 0 "$(saver_wait 5)"
  echo "sway killed: the end after $(ms_to_end "$started") ms"
  check "sway killed: ends within 1 s" yes "$([ "$(ms_to_end "$started")" -le 1000 ] && echo yes || echo no)"
  check "sway killed: one line on stderr, the saver's" "1 0" "$(dralin_lines) $(other_lines)"
  cat "$work/saver.err"
}

# A settings file with no grace delay, for /a to add a password to.
write_settings() {
  printf '%s\r\n' 'Windows Registry Editor Version 5.00' '' \
    '[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Screen Savers]' '"Password Delay"=dword:00000000' \
    >"$home/password.reg"
  give_to_sway_user "$home/password.reg"
}
# Pixels of the dialogs' face colour in a screenshot.
face_pixels() { colour_pixels "$1" '#d4d0c8' 0 "${2:-}"; }  # image [geometry]
# The box those pixels fill: W H X Y.
face_box() {
  convert "$1" -fill black +opaque '#d4d0c8' -trim -format '%w %h %X %Y' info: 2>/dev/null | tr -d '+'
}
# The verifier's dialog in the middle of the first output.
dialog_shows() { shoot HEADLESS-1 dialog && [ "$(face_pixels "$work/dialog.png" 312x184+356+292)" -gt 1000 ]; }

part_passwords() {
  set_outputs
  write_settings
  saver_environment=(DRALIN_TRACE=1)
  # /a: the dialog as a window of sway's, a new password twice, then the box
  # that says it was set. A typo first, wiped by holding Backspace: a held
  # key repeats (the client's work on Wayland), else the typo would stay and
  # the two passwords differ.
  saver_start password.reg /a
  wait_seconds 20 title_focused "Change Password"
  check "/a: the dialog has the focus" "Change Password" "$(focused_title)"
  type_keys typo -P BackSpace -s 1500 -p BackSpace sesame12 -k Tab sesame12 -k Return
  wait_seconds 10 grep -q '^dralin: Change Password: The password was set' "$work/saver.err"
  check "/a: the password is set" yes "$(yes_no grep -q '^dralin: Change Password: The password was set' "$work/saver.err")"
  type_keys -k Return
  check "/a: exit code" 0 "$(saver_wait 10)"
  # shellcheck disable=SC2016 # the hash's own dollars
  check "/a: a hash is stored" yes "$(yes_no grep -qF '"ScreenSave_Data"="$argon2id$' "$home/password.reg")"
  check "/a: the password shows nowhere" no "$(yes_no grep -q sesame12 "$work/saver.err" "$home/password.reg")"

  # /s with it: a key brings the verifier above the saver, centred on its output.
  saver_start password.reg /s
  wait_scene 1024x768+0+0
  check "/s: the scene shows first" yes "$(yes_no shows_picture "$background" "$work/scene.png")"
  check "/s: none of the dialogs' face colour before the key" 0 "$(face_pixels "$work/first.png")"
  type_keys a
  wait_seconds 10 dialog_shows
  cp "$work/dialog.png" "$shots/wayland-verifier.png"
  check "/s: the verifier's dialog shows in the middle of the first output" yes "$(yes_no dialog_shows)"
  local w h x y
  read -r w h x y <<<"$(face_box "$work/dialog.png")"
  echo "/s: the dialog's face ${w}x${h} at $x,$y"
  check "/s: the dialog is centred across" yes "$( ((${x:-0} + ${w:-0} / 2 - 512 <= 2 && 512 - ${x:-0} - ${w:-0} / 2 <= 2)) && echo yes || echo no)"
  # Down: the caption above the face.
  check "/s: the dialog is centred down" yes "$( ((${y:-0} + ${h:-0} / 2 - 384 <= 20 && 384 - ${y:-0} - ${h:-0} / 2 <= 2)) && echo yes || echo no)"
  check "/s: the scene around it" yes "$(yes_no shows_picture "$background" "$work/dialog.png")"
  check "/s: the second output stays black" yes "$(shoot HEADLESS-2 second && yes_no black "$work/second.png")"

  # A wrong password: said, and the saver runs on with the dialog.
  type_keys wrongpw1 -k Return
  local wrong='"The password is incorrect.") = 1'
  wait_seconds 10 grep -qF "$wrong" "$work/saver.err"
  check "/s: a wrong password is told" 1 "$(grep -cF "$wrong" "$work/saver.err")"
  sleep 1.5
  check "/s: after a wrong password the saver runs on" yes "$(yes_no saver_runs)"
  check "/s: and the dialog still shows" yes "$(yes_no dialog_shows)"
  local started
  type_keys sesame12 -k Return
  started=$(now_us)
  check "/s: the right password ends it: exit code" 0 "$(saver_wait 10)"
  echo "/s: the end $(ms_to_end "$started") ms after the password's Enter"
  check "/s: no password in the trace" no "$(yes_no grep -qE 'sesame12|wrongpw1' "$work/saver.err")"
  check "/s: nothing but the trace on stderr" 0 "$(grep -c '^dralin: ' "$work/saver.err")"
  saver_environment=()
}

part_configure() {
  set_outputs
  saver_environment=(DRALIN_TRACE=1)
  local row what keys result
  local -a cases=("Enter|-k Return|1" "Tab then Enter|-k Tab -k Return|2")
  for row in "${cases[@]}"; do
    IFS='|' read -r what keys result <<<"$row"
    saver_start none.reg /c
    wait_seconds 20 title_focused Credits
    check "/c, $what: the dialog has the focus" Credits "$(focused_title)"
    shoot HEADLESS-1 credits
    cp "$work/credits.png" "$shots/wayland-credits.png"
    check "/c, $what: the dialog shows" yes "$([ "$(face_pixels "$work/credits.png")" -gt 5000 ] && echo yes || echo no)"
    read -ra words <<<"$keys"
    type_keys "${words[@]}"
    check "/c, $what: exit code" 0 "$(saver_wait 10)"
    check "/c, $what: the dialog's result" "$result" \
      "$(sed -n 's/^DialogBoxParamA(.*) = \(-\{0,1\}[0-9]*\)$/\1/p' "$work/saver.err" | tail -n 1)"
    saver_stop
  done
  saver_environment=()
}

part_idle() {
  set_outputs
  # swayidle runs the saver as sway's user; the saver's process id and end in files.
  cat >"$work/idle.sh" <<EOF
#!/bin/sh
HOME="$home" DRALIN_REGISTRY="$home/none.reg" DRALIN_DRIVE_C="$home/drive_c" "$work/dralin" /s 2>"$work/saver.err" &
echo \$! >"$work/saver.pid"
date +%s%N >"$work/idle.start"
wait \$!
echo \$? >"$work/saver.rc"
EOF
  chmod 755 "$work/idle.sh"
  give_to_sway_user "$work/idle.sh"
  rm -f "$work/saver.pid" "$work/saver.rc"
  local begun
  begun=$(date +%s%N)
  on_sway swayidle -w timeout 3 "$work/idle.sh" >"$work/swayidle.log" 2>&1 &
  helper_pids="$helper_pids $!"
  local idle=$!
  wait_for 150 test -s "$work/idle.start"
  local after=$((($(cat "$work/idle.start" 2>/dev/null || date +%s%N) - begun) / 1000000))
  echo "swayidle started the saver after $after ms"
  check "swayidle starts the saver 3 to 6 s after input stops" yes \
    "$([ "$after" -ge 2900 ] && [ "$after" -le 6000 ] && echo yes || echo no)"
  saver_pid=$(cat "$work/saver.pid" 2>/dev/null)
  wait_scene 1024x768+0+0
  check "swayidle's saver shows the scene" yes "$(yes_no shows_picture "$background" "$work/scene.png")"
  check "swayidle's saver runs until the key" yes "$(yes_no test ! -e "$work/saver.rc")"
  type_keys a
  wait_seconds 5 test -e "$work/saver.rc"
  check "swayidle's saver: a key ends it, exit code" 0 "$(cat "$work/saver.rc" 2>/dev/null || echo "still running")"
  saver_pid=""
  end_process "$idle"
}

# The compositor's locker, swaylock, started while the saver runs, as an idle
# watcher's second time-out does: the saver stays above it until a key, which
# ends the saver and leaves the screen locked.
part_locker() {
  set_outputs
  local navy='#000080' locker
  saver_start none.reg /s
  wait_scene 1024x768+0+0
  # Through the prefix, not a function: $! is swaylock's own process id.
  "${sway_client[@]}" swaylock --debug -c 000080 >"$work/swaylock.log" 2>&1 &
  locker=$!
  helper_pids="$helper_pids $locker"
  # Its debug log names the protocols it locks with once it has bound them.
  wait_for 100 grep -q 'Using ' "$work/swaylock.log"
  sleep 1
  check "the locker runs" yes "$(yes_no kill -0 "$locker")"
  check "with the locker up the saver runs on" yes "$(yes_no saver_runs)"
  check "and its scene stays on top" yes "$(yes_no scene_on_first 1024x768+0+0)"
  local started
  started=$(now_us)
  type_keys a
  check "a key ends the saver: exit code" 0 "$(saver_wait 5)"
  echo "the saver ended $(ms_to_end "$started") ms after the key began"
  shoot HEADLESS-1 first
  shoot HEADLESS-2 second
  check "the locker then covers the first output" 0 \
    "$(($(convert "$work/first.png" -format '%[fx:w*h]' info:) - $(colour_pixels "$work/first.png" "$navy" 1%)))"
  check "and the second" 0 \
    "$(($(convert "$work/second.png" -format '%[fx:w*h]' info:) - $(colour_pixels "$work/second.png" "$navy" 1%)))"
  check "the screen stays locked: the locker runs on" yes "$(yes_no kill -0 "$locker")"
  end_process "$locker"
}

# The README's line, `swayidle timeout 600 'dralin /s' timeout 900 'swaylock
# -f'`, with time-outs of 1 and 2 s: the locker starts while the saver runs,
# below it, and the key that ends the saver shows the lock, never the desktop.
# Left locked and idle, swayidle starts the saver again, below the lock: unseen
# and unreachable it takes next to no processor time, and when the lock ends
# the saver ends too, wanting no key.
part_locked() {
  set_outputs
  local navy='#000080'
  # A keyboard on the seat for the whole part, as a machine has one: the
  # headless backend has none. It types nothing.
  "${sway_client[@]}" wtype -s 600000 '' &
  helper_pids="$helper_pids $!"
  cat >"$work/idle.sh" <<EOF
#!/bin/sh
HOME="$home" DRALIN_REGISTRY="$home/none.reg" DRALIN_DRIVE_C="$home/drive_c" "$work/dralin" /s 2>>"$work/saver.err" &
saver=\$!
echo \$saver >>"$work/started"
wait \$saver
echo "\$saver \$?" >>"$work/ended"
EOF
  chmod 755 "$work/idle.sh"
  give_to_sway_user "$work/idle.sh"
  rm -f "$work/started" "$work/ended"
  on_sway swayidle timeout 1 "$work/idle.sh" timeout 2 'swaylock -f -c 000080' >"$work/swayidle.log" 2>&1 &
  local idle=$!
  helper_pids="$helper_pids $idle"
  wait_seconds 10 test -s "$work/started"
  local first
  first=$(head -n 1 "$work/started" 2>/dev/null)
  saver_pid=$first
  check "swayidle starts the saver" yes "$(yes_no test -n "$first")"
  wait_scene 1024x768+0+0
  wait_seconds 10 test -n "$(lockers)"
  sleep 1
  check "swaylock runs" yes "$(yes_no test -n "$(lockers)")"
  check "under the saver, whose scene shows" yes "$(yes_no scene_on_first 1024x768+0+0)"
  check "the saver runs until the key" yes "$(yes_no kill -0 "$first")"
  # Screenshots from the key on, until a second after the saver's end.
  rm -f "$work"/after-*.png "$work/shots.stop"
  (
    n=0
    while [ ! -e "$work/shots.stop" ]; do
      n=$((n + 1))
      shoot HEADLESS-1 "after-$n-first"
      shoot HEADLESS-2 "after-$n-second"
    done
  ) &
  local shooter=$!
  type_keys a
  wait_seconds 5 saver_gone "$first"
  check "a key ends the saver, exit code" "$first 0" "$(grep "^$first " "$work/ended" 2>/dev/null)"
  sleep 1
  touch "$work/shots.stop"
  wait "$shooter"
  local shot shots=0 desktop=0
  for shot in "$work"/after-*.png; do
    [ -e "$shot" ] || continue
    shots=$((shots + 1))
    [ "$(magenta_pixels "$shot")" = 0 ] || desktop=$((desktop + 1))
  done
  echo "$shots screenshots after the key"
  check "screenshots were taken after the key" yes "$(yes_no test "$shots" -ge 4)"
  check "none of them shows the desktop" 0 "$desktop"
  check "the lock holds after the saver" yes "$(yes_no test -n "$(lockers)")"

  # Left locked and idle: swayidle's saver again, below the lock.
  wait_seconds 10 test "$(grep -c . "$work/started" 2>/dev/null)" -ge 2
  local second
  second=$(sed -n 2p "$work/started" 2>/dev/null)
  saver_pid=$second
  check "swayidle starts the saver again below the lock" yes "$(yes_no test -n "$second")"
  # Its first second it draws, to learn that no input comes.
  sleep 2
  local before after hz
  hz=$(getconf CLK_TCK)
  before=$(awk '{print $14 + $15}' "/proc/$second/stat" 2>/dev/null)
  sleep 3
  after=$(awk '{print $14 + $15}' "/proc/$second/stat" 2>/dev/null)
  local ticks=$((${after:-100000} - ${before:-0}))
  echo "below the lock the saver took $ticks clock ticks in 3 s ($hz a second)"
  check "below the lock it uses at most 3 % of a processor" yes "$(yes_no test "$ticks" -le $((3 * hz * 3 / 100)))"
  check "and still runs" yes "$(yes_no kill -0 "$second")"
  shoot HEADLESS-1 first
  check "the lock shows, not the saver" 0 \
    "$(($(convert "$work/first.png" -format '%[fx:w*h]' info:) - $(colour_pixels "$work/first.png" "$navy" 1%)))"
  # The user unlocks (swaylock ends at SIGUSR1 as at the right password), and
  # no new saver comes meanwhile.
  end_process "$idle"
  local locker
  for locker in $(lockers); do kill -USR1 "$locker"; done
  wait_seconds 5 saver_gone "$second"
  check "the lock's end ends the saver below it, exit code" "$second 0" "$(grep "^$second " "$work/ended" 2>/dev/null)"
  saver_pid=""
  sleep 0.5
  shoot HEADLESS-1 first
  check "the desktop is back, no key needed" yes "$(yes_no test "$(magenta_pixels "$work/first.png")" -gt 0)"
}
# swaylock -f forks away from swayidle: ours are those of this sway.
lockers() {
  local p
  for p in /proc/[0-9]*; do
    [ "$(readlink "$p/exe" 2>/dev/null)" = "$(command -v swaylock)" ] || continue
    tr '\0' '\n' <"$p/environ" 2>/dev/null | grep -qx "XDG_RUNTIME_DIR=$sway_runtime" && echo "${p#/proc/}"
  done
}
saver_gone() { grep -q "^$1 " "$work/ended" 2>/dev/null; }

case $part in
  screen | input | frames | ends | passwords | configure | idle | locker | locked) ;;
  *) echo "wayland: no such part: $part"; exit 2 ;;
esac
start_sway "$work/sway.config" || exit 1
"part_$part"

if [ "$failed" -ne 0 ]; then
  echo "--- the saver's last stderr:"
  tail -n 20 "$work/saver.err" 2>/dev/null
  echo "--- sway's log:"
  tail -n 20 "$work/sway.log" 2>/dev/null
fi
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]

#!/usr/bin/env bash
# The Windows build under Wine must give the answers the native build gives.
# Usage: wine_tests.sh SUITE NATIVE_BUILD WINDOWS_BUILD FIXTURES
#   prefix         makes the Wine prefix the other suites share
#   command_lines  the command-line probe on every fixture line
#   settings       the settings probe on every registry fixture, imported with regedit
#   program        dralin.scr itself: exit codes of the modes, and a full-screen run
#   resources      dralin.scr's resources read by wrestool, against what the layer finds natively
#   textures       the texture probe: what OpenGL holds after the saver's loads
#   dialog         dralin.scr /c shows the credits dialog; a click on OK ends it with 0
#   music          Wine's own MCI trace of a full-screen run: the four commands in their order
#   frame          frame 300 of the saver's scene, drawn by both builds: pixels within 3% on
#                  all but 1% of them
#   dialog_keys    the credits dialog's keys: Tab to Cancel and Enter give 2, and so does Alt+F4
#   dialog_owner   dralin.scr /c:77, an owner that is no window: no dialog, exit code 0
#   saver_f10      F10 and Alt alone in a full-screen run are system keys: the saver runs on, a letter ends it
#   dialogs_alike  the dialog probe on both builds, played alike: where dialogs open, the close with
#                  Cancel disabled, Alt alone, a message box whose owner is no window
set -uo pipefail

suite=$1
native=$(realpath "$2") windows=$(realpath "$3") fixtures=$(realpath "$4")
export WINEPREFIX="$windows/wine-prefix"
export WINEDEBUG=-all
# No Mono or Gecko installers: they would ask for a download.
export WINEDLLOVERRIDES="mscoree,mshtml=d"
unset DRALIN_REGISTRY DRALIN_TRACE DRALIN_COMPONENTS

passed=0 failed=0
check() {  # name expected actual
  if [ "$2" == "$3" ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAIL: $1"
    diff <(printf '%s\n' "$2") <(printf '%s\n' "$3") | sed 's/^/  /'
  fi
}
finish() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
  exit
}

for tool in wine Xvfb wrestool xdotool; do
  command -v "$tool" >/dev/null || { echo "wine_tests: $tool is missing: run scripts/install-deps.sh" >&2; exit 1; }
done
for file in "$windows/dralin.scr" "$windows/tests/command_line_probe.exe" "$windows/tests/settings_probe.exe" \
  "$windows/tests/texture_probe.exe" "$windows/tests/frame_probe.exe" "$windows/tests/dialog_probe.exe"; do
  [ -f "$file" ] || { echo "wine_tests: $file is missing: build the windows preset first" >&2; exit 1; }
done

# A private X server: Wine's user32 wants a display even for console programs.
# shellcheck source=../support/x_server.sh source-path=SCRIPTDIR
source "$(dirname "$0")/../support/x_server.sh"
cleanup() { wineserver -k 2>/dev/null; stop_x_server; }
trap cleanup EXIT
start_xvfb 1024x768x24 || exit 1

wine_run() { wine "$@" 2>/dev/null | tr -d '\r'; }

# The id of the first window of that name within 10 s, or nothing.
wait_for_window() {
  local id=""
  for _ in $(seq 100); do
    id=$(xdotool search --name "^$1\$" 2>/dev/null | head -n 1)
    [ -n "$id" ] && break
    sleep 0.1
  done
  echo "$id"
}

# "yes" when a window of that name showed while the process ran, watched for
# at most SECONDS (default 10), else "no".
shown_while_running() {  # pid name [seconds]
  local shown=no
  for _ in $(seq $((${3:-10} * 10))); do
    kill -0 "$1" 2>/dev/null || break
    [ -n "$(xdotool search --name "^$2\$" 2>/dev/null)" ] && shown=yes
    sleep 0.1
  done
  echo "$shown"
}

# Sets status to the exit code of the process, or "timeout" (and ends it) after
# SECONDS (default 10).
wait_for_exit() {  # pid [seconds]
  status=timeout
  for _ in $(seq $((${2:-10} * 10))); do
    if ! kill -0 "$1" 2>/dev/null; then wait "$1"; status=$?; return; fi
    sleep 0.1
  done
  kill "$1" 2>/dev/null
}

# Presses button 1 (at X Y in the window, if given) until the process ends or
# its window goes, and sets status as wait_for_exit does. A press needs no X
# focus, unlike a key. The window can show before Wine takes its input, and a
# loaded machine can take seconds over that, so presses go on while the window
# is there; then the tear-down gets its time.
click_until_gone() {  # pid window [x y]
  for _ in $(seq 120); do
    kill -0 "$1" 2>/dev/null || break
    xdotool getwindowname "$2" >/dev/null 2>&1 || break
    if [ $# -ge 4 ]; then xdotool mousemove --window "$2" "$3" "$4" click 1; else xdotool click 1; fi
    sleep 0.5
  done
  wait_for_exit "$1" 60
}

# Without a window manager no one gives a window of Wine's the X focus, and
# XTEST's keys go to the focus: the test gives it, and waits until it has it.
# The window can be found before it is viewable: try again until it takes.
focus_window() {
  for _ in $(seq 50); do
    timeout 5 xdotool windowfocus --sync "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

case "$suite" in
  prefix)
    rm -rf "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1
    wineserver -w
    check "wine prefix created" yes "$([ -f "$WINEPREFIX/user.reg" ] && echo yes || echo no)"
    ;;

  command_lines)
    lines=$(grep -v '^#' "$fixtures/command_lines.txt" | cut -d'|' -f2-)
    # Wine always has a foreground window; give the native run one too, so
    # both print "foreground" where the configure switch asks for it.
    xprop -root -f _NET_ACTIVE_WINDOW 32c -set _NET_ACTIVE_WINDOW 0x200002
    expected=$(grep -v '^#' "$fixtures/command_lines.txt" | cut -d'|' -f1)
    native_out=$(printf '%s\n' "$lines" | "$native/tests/command_line_probe")
    wine_out=$(printf '%s\n' "$lines" | wine_run "$windows/tests/command_line_probe.exe")
    check "native probe against the fixture" "$expected" "$native_out"
    check "Windows probe against the native probe" "$native_out" "$wine_out"
    ;;

  settings)
    # Each Wine process takes its ANSI code page from the locale variables,
    # even a locale that is not installed (LC_ALL=ru_RU.UTF-8 gives 1251):
    # C.UTF-8, on every Debian, gives 1252 as the saver's English systems have.
    export LC_ALL=C.UTF-8
    key='HKCU\Software\Microsoft\Windows\CurrentVersion\Screen Savers'
    while read -r name want; do
      case "$name" in ''|'#'*) continue ;; esac
      wine reg delete "$key" /f >/dev/null 2>&1
      if [ "$name" = absent ]; then
        native_file="$fixtures/registry/absent/user.reg"
      else
        native_file="$fixtures/registry/$name"
        wine regedit /S "$(winepath -w "$native_file")" >/dev/null 2>&1
      fi
      got=$(wine_run "$windows/tests/settings_probe.exe")
      native_out=$(DRALIN_REGISTRY="$native_file" "$native/tests/settings_probe" 2>/dev/null)
      check "$name: Windows probe" "$want" "$got"
      check "$name: native probe" "$want" "$native_out"
    done < "$fixtures/registry/expected.txt"
    wine reg delete "$key" /f >/dev/null 2>&1
    ;;

  program)
    # The configure modes show the credits dialog, which waits for its user;
    # the dialog tests drive it.
    for arguments in "/x" "/p 0" "/a 0"; do
      # shellcheck disable=SC2086
      wine "$windows/dralin.scr" $arguments >/dev/null 2>&1
      check "dralin.scr $arguments exits with 0" 0 "$?"
    done

    # The full-screen run: its window opens, and input ends it with 0.
    wine "$windows/dralin.scr" /s >/dev/null 2>&1 &
    saver=$!
    window=$(wait_for_window SaverWindow)
    check "dralin.scr /s opens SaverWindow" yes "$([ -n "$window" ] && echo yes || echo no)"
    click_until_gone "$saver" "$window"
    check "dralin.scr /s ends on a button press with 0" 0 "$status"
    ;;

  resources)
    listing=$(wrestool -l "$windows/dralin.scr")
    for expected in "--type=2 --name=120 --language=2057 .*size=1440040" "--type=2 --name=121 --language=2057 .*size=49192" \
      "--type=2 --name=123 --language=2057 .*size=196648" "--type=3 --name=1 --language=2057 .*size=744" \
      "--type=14 --name=1 --language=2057 " "--type=5 --name=104 --language=1033 " "--type=6 --name=1 --language=1033 " \
      "--type=16 --name=1 --language=1033 "; do
      check "resource listed: $expected" yes "$(grep -q -e "$expected" <<<"$listing" && echo yes || echo no)"
    done
    check "eight resources and no more" 8 "$(grep -c -e '--type=' <<<"$listing")"
    # The same bytes as the layer finds in the Linux program.
    for entry in "2 120" "2 121" "2 123" "3 1" "14 1" "5 104" "6 1" "16 1"; do
      read -r type name <<<"$entry"
      ours=$("$native/tests/resource_dump" "$type" "$name" | sha256sum)
      theirs=$(wrestool -x --raw --type="$type" --name="$name" "$windows/dralin.scr" | sha256sum)
      check "type $type name $name: same bytes in both builds" "$ours" "$theirs"
    done
    strings=$(wrestool -x --raw --type=6 --name=1 "$windows/dralin.scr" | iconv -f UTF-16LE -t UTF-8 | tr -d '\000-\037')
    check "string 1" DRALIN "$strings"
    ;;

  textures)
    native_out=$("$native/tests/texture_probe")
    wine_out=$(wine_run "$windows/tests/texture_probe.exe")
    check "texture probe: Windows against native" "$native_out" "$wine_out"
    check "texture probe: red from 00 00 FF" yes "$(grep -q '^probe texels: 255,0,0 ' <<<"$native_out" && echo yes || echo no)"
    ;;

  dialog)
    wine "$windows/dralin.scr" /c >/dev/null 2>&1 &
    saver=$!
    window=$(wait_for_window Credits)
    check "dralin.scr /c shows Credits" yes "$([ -n "$window" ] && echo yes || echo no)"
    if [ -n "$window" ]; then
      sleep 0.5
      import -window "$window" "$windows/credits-under-wine.png" 2>/dev/null
      # OK's middle, in the window's pixels: 159 x 14 of 191 x 79 dialog units.
      read -r width height < <(xdotool getwindowgeometry "$window" | awk '/Geometry/ { split($2, g, "x"); print g[1], g[2] }')
      click_until_gone "$saver" "$window" $((width * 159 / 191)) $((height * 14 / 79))
    else
      wait_for_exit "$saver"
    fi
    check "dralin.scr /c ends on OK with 0" 0 "$status"
    ;;

  music)
    # No sound card here: ALSA's default device is a null one, so Wine's
    # DirectSound renderer has somewhere to play and MCI can open the track.
    sound_home=$(mktemp -d)
    printf 'pcm.!default { type null }\nctl.!default { type hw card 0 }\n' >"$sound_home/.asoundrc"
    mkdir -p "$WINEPREFIX/drive_c/scrdata"
    track="$WINEPREFIX/drive_c/scrdata/audio.mp3"
    # Counts, in the captures of one run, those that show the credit line and
    # those whose warning line holds red ink (strong red, nothing like the
    # picture under it). The window's pixels are the scene's, top-down.
    red_ink() {  # png box
      convert "$1" -crop "$2" +repage -fx 'r - max(g, b) > 0.3 ? 1 : 0' -format '%[fx:round(mean * w * h)]' info:
    }
    white_ink() {
      convert "$1" -crop "$2" +repage -fx 'min(r, g, b) > 0.7 ? 1 : 0' -format '%[fx:round(mean * w * h)]' info:
    }
    music_run() {  # present|absent
      local log shots saver window i
      log=$(mktemp) shots=$(mktemp -d)
      HOME="$sound_home" WINEDEBUG=+mci wine "$windows/dralin.scr" /s >"$log" 2>&1 &
      saver=$!
      window=$(wait_for_window SaverWindow)
      # The warning blinks with a period of about 3 s: 16 captures over 4 s
      # see it lit several times when it is drawn.
      lit=0 shown=0
      for i in $(seq 16); do
        import -window "$window" "$shots/$i.png" 2>/dev/null || continue
        [ "$(white_ink "$shots/$i.png" 220x16+500+14)" -gt 100 ] && shown=$((shown + 1))
        [ "$(red_ink "$shots/$i.png" 260x16+490+54)" -gt 100 ] && lit=$((lit + 1))
        sleep 0.25
      done
      click_until_gone "$saver" "$window"
      check "$1: dralin.scr /s ends with 0" 0 "$status"
      # Each command, then what mciSendStringW answered it. Wine traces only
      # the answers of the calls that succeed; the opens it tries on its own
      # for an unknown alias end in " wait" and are not the saver's.
      answers=$(tr -d '\r' <"$log" | awk '
        function flush() { if (command != "") print command " = " (answer == "" ? "error" : answer) }
        /trace:mci:mciSendStringW \(L"/ { sub(/.*\(L"/, ""); sub(/".*/, "");
          if ($0 ~ / wait$/) next; flush(); command = $0; answer = ""; next }
        /trace:mci:mciSendStringW => 2\// { sub(/.*=> 2\/ */, ""); sub(/ .*/, ""); answer = $0 }
        END { flush() }')
      commands=$(sed 's/ = [^ ]*$//' <<<"$answers")
      check "$1: Wine's MCI trace: the four commands in order" \
        "$(printf '%s\n' "open c:/scrdata/audio.mp3 type mpegvideo alias music" "play music from 0 repeat" "stop music" "close music")" \
        "$commands"
      check "$1: the scene was captured" yes "$([ "$shown" -ge 8 ] && echo yes || echo "no ($shown of 16)")"
      rm -rf "$log" "$shots"
    }

    cp "$fixtures/music/tone.mp3" "$track"
    music_run present
    check "present: open answered 0" "open c:/scrdata/audio.mp3 type mpegvideo alias music = 0" "$(head -n 1 <<<"$answers")"
    check "present: every command answered 0" "" "$(grep -v ' = 0$' <<<"$answers")"
    check "present: no warning in any capture" 0 "$lit"

    rm -f "$track"
    music_run absent
    check "absent: open refused" yes "$(head -n 1 <<<"$answers" | grep -q '^open .* = error$' && echo yes || echo no)"
    check "absent: the warning blinks" yes "$([ "$lit" -ge 1 ] && echo yes || echo no)"
    rm -rf "$sound_home"
    ;;

  frame)
    work=$(mktemp -d)
    "$native/tests/frame_probe" 300 "$work/linux.ppm"
    wine "$windows/tests/frame_probe.exe" 300 "$(winepath -w "$work/windows.ppm")" >/dev/null 2>&1
    differing=$(compare -metric AE -fuzz 3% "$work/linux.ppm" "$work/windows.ppm" null: 2>&1 | cut -d' ' -f1)
    check "frame 300: both builds drew a picture" yes "$([ -s "$work/linux.ppm" ] && [ -s "$work/windows.ppm" ] && echo yes || echo no)"
    check "frame 300: pixels off by more than 3% (at most 4800 of 480000)" yes \
      "$(awk -v d="$differing" 'BEGIN { print (d != "" && d + 0 <= 4800) ? "yes" : "no" }')"
    echo "frame 300: $differing pixels differ by more than 3%"
    rm -rf "$work"
    ;;

  dialog_keys)
    # Wine's dialog trace names each EndDialog's result, which DialogBoxParamA returns.
    log=$(mktemp)
    for entry in "Tab Return|2" "alt+F4|2" "Return|1"; do
      keys=${entry%|*} want=${entry#*|}
      WINEDEBUG=+dialog wine "$windows/dralin.scr" /c >"$log" 2>&1 &
      saver=$!
      window=$(wait_for_window Credits)
      check "$keys: the dialog has the focus" yes "$([ -n "$window" ] && focus_window "$window" && echo yes || echo no)"
      # shellcheck disable=SC2086
      xdotool key $keys
      wait_for_exit "$saver"
      check "$keys: dralin.scr /c ends with 0" 0 "$status"
      check "$keys: the dialog's result" "$want" "$(grep -o 'trace:dialog:EndDialog [0-9A-Fa-f]* [0-9-]*' "$log" | awk '{ print $3 }')"
    done
    rm -f "$log"
    ;;

  dialog_owner)
    # A dialog would wait for its user; an end within the time is already no dialog.
    log=$(mktemp)
    WINEDEBUG=+dialog wine "$windows/dralin.scr" /c:77 >"$log" 2>&1 &
    saver=$!
    shown=$(shown_while_running "$saver" Credits)
    wait_for_exit "$saver"
    check "dralin.scr /c:77 ends with 0" 0 "$status"
    check "dralin.scr /c:77 shows no Credits window" no "$shown"
    check "dralin.scr /c:77 makes no dialog from the template" 0 "$(grep -c 'trace:dialog:DIALOG_ParseTemplate' "$log")"
    rm -f "$log"
    ;;

  saver_f10)
    # Wine's message trace shows what the saver's window procedure is given.
    log=$(mktemp)
    WINEDEBUG=+message wine "$windows/dralin.scr" /s >"$log" 2>&1 &
    saver=$!
    window=$(wait_for_window SaverWindow)
    check "the saver's window has the focus" yes "$([ -n "$window" ] && focus_window "$window" && echo yes || echo no)"
    # Wine can lose keys that come before it takes input; F10 is harmless, so
    # it is pressed again until the saver has handled one.
    released='SaverWindow" *\[0105\] WM_SYSKEYUP returned'
    for _ in $(seq 10); do
      xdotool key F10
      for _ in $(seq 10); do grep -Eq "$released" "$log" && break 2; sleep 0.1; done
    done
    check "F10 comes as WM_SYSKEYDOWN and WM_SYSKEYUP" yes "$(grep -Eq "$released" "$log" && echo yes || echo no)"
    down=$(grep -Eo 'SaverWindow" *\[0104\] WM_SYSKEYDOWN dispatched *wp=00000079 lp=[0-9a-f]*' "$log" | head -n 1)
    check "F10's WM_SYSKEYDOWN has no Alt (bit 29 of lParam)" 0 \
      "$([ -n "$down" ] && echo $(((0x${down##*lp=} >> 29) & 1)) || echo none)"
    check "F10 is never WM_KEYDOWN" 0 "$(grep -Ec '\[0100\] WM_KEYDOWN dispatched *wp=00000079' "$log")"
    check "the saver runs on after F10" yes "$(kill -0 "$saver" 2>/dev/null && echo yes || echo no)"
    check "no close was asked for" 0 "$(grep -Ec '\[0010\] WM_CLOSE' "$log")"
    # Alt alone is a system key too, and its release opens the window's menu,
    # which a window without one ignores: the saver runs on.
    keymenu='SaverWindow" *\[0112\] WM_SYSCOMMAND .*wp=0000f100 lp=00000000'
    f10_keymenus=$(grep -Ec "$keymenu" "$log")
    releases=$(grep -Ec "$released" "$log")
    xdotool key Alt_L
    for _ in $(seq 50); do [ "$(grep -Ec "$released" "$log")" -gt "$releases" ] && break; sleep 0.1; done
    sleep 0.3
    check "Alt alone comes as WM_SYSKEYDOWN" yes \
      "$(grep -Eq '\[0104\] WM_SYSKEYDOWN dispatched *wp=00000012 lp=20380001' "$log" && echo yes || echo no)"
    check "Alt alone comes as WM_SYSKEYUP, with Alt up" yes \
      "$(grep -Eq '\[0105\] WM_SYSKEYUP dispatched *wp=00000012 lp=c0380001' "$log" && echo yes || echo no)"
    check "Alt's release sends SC_KEYMENU" $((f10_keymenus + 1)) "$(grep -Ec "$keymenu" "$log")"
    check "the saver runs on after Alt" yes "$(kill -0 "$saver" 2>/dev/null && echo yes || echo no)"
    check "no close was asked for after Alt" 0 "$(grep -Ec '\[0010\] WM_CLOSE' "$log")"
    xdotool key a
    wait_for_exit "$saver"
    check "a letter ends the saver with 0" 0 "$status"
    check "the letter asked for the close" yes "$(grep -Eq '\[0010\] WM_CLOSE dispatched' "$log" && echo yes || echo no)"
    rm -f "$log"
    ;;

  dialogs_alike)
    # The dialog probe of each build, under the same user. Without a window
    # manager Wine draws no frame but places its dialogs as Windows does, with
    # the frame it would draw (3 pixels, the caption 19 more): a template's
    # position is the client area's, and the outer rectangle (GetWindowRect)
    # is the one centred and kept on the screen. Natively there is no frame,
    # so both are the X window's rectangle. Each case compares the quantity
    # its rule is about.
    probe() {  # native|windows ARGUMENTS...: started in the background, its output in $out
      out=$(mktemp)
      if [ "$1" = native ]; then
        "$native/tests/dialog_probe" "${@:2}" >"$out" 2>"$out.err" &
      else
        wine "$windows/tests/dialog_probe.exe" "${@:2}" >"$out" 2>"$out.err" &
      fi
      pid=$!
    }
    output() { tr -d '\r' <"$out"; }
    # Enter is the way out of every dialog here.
    enter_until_gone() {  # window
      [ -n "$1" ] && focus_window "$1" && xdotool key Return
      wait_for_exit "$pid"
    }

    # Placement: where the client area is (less the template's position), or
    # where the outer rectangle's corner or centre is.
    place() {  # build template owned|unowned caption client|outer|centre
      local window x="" y="" px py left="" top right bottom
      probe "$1" place "$2" "$3"
      window=$(wait_for_window "$4")
      [ -n "$window" ] && read -r x y < <(xwininfo -id "$window" |
        awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF } END { print x, y }')
      enter_until_gone "$window"
      read -r _ px py < <(output | grep '^position ')
      read -r _ left top right bottom < <(output | grep '^outer ')
      rm -f "$out" "$out.err"
      if [ -z "$x" ] || [ -z "$left" ]; then echo "no dialog"; return; fi
      case "$5" in
        client) echo "client at $((x - px)) $((y - py)) less the template's position" ;;
        outer) echo "outer at $left $top" ;;
        centre) echo "outer centred at $(((left + right + 1) / 2)) $(((top + bottom + 1) / 2))" ;;
      esac
    }
    # The owner is at 200, 150, 400 x 300; the screen 1024 x 768. The credits
    # dialog (0, 0) and dialog 300 (30, 20 dialog units) open at their
    # position from the owner's corner, or the screen's; dialog 301
    # (DS_CENTER) centred on the screen, its owner's monitor, owned or not.
    # Without an owner the credits dialog's frame would be off the screen, and
    # is moved onto it.
    while read -r template ownership caption quantity want; do
      native_answer=$(place native "$template" "$ownership" "$caption" "$quantity")
      windows_answer=$(place windows "$template" "$ownership" "$caption" "$quantity")
      check "dialog $template, $ownership: native" "$want" "$native_answer"
      check "dialog $template, $ownership: Windows against native" "$native_answer" "$windows_answer"
    done <<'CASES'
104 owned Credits client client at 200 150 less the template's position
104 unowned Credits outer outer at 0 0
300 owned Placed client client at 200 150 less the template's position
300 unowned Placed client client at 0 0 less the template's position
301 owned Centred centre outer centred at 512 384
301 unowned Centred centre outer centred at 512 384
CASES

    # The close, Cancel enabled or not: the commands the dialog hears, then
    # Enter, which presses OK if the dialog is still there.
    close() {  # build enabled|disabled alt+F4|request|Escape
      local window
      probe "$1" close "$2"
      window=$(wait_for_window Credits)
      if [ -n "$window" ] && focus_window "$window"; then
        if [ "$3" = request ]; then "$native/tests/close_request" "$window"; else xdotool key "$3"; fi
        for _ in $(seq 10); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
      fi
      kill -0 "$pid" 2>/dev/null && enter_until_gone "$window"
      wait_for_exit "$pid"
      output | paste -sd ' '
      rm -f "$out" "$out.err"
    }
    # Windows' dialog manager takes none of them while Cancel is disabled (it
    # beeps); Wine 8.0 sends IDCANCEL all the same, so there only the native
    # answer is checked, and Wine's is shown.
    while read -r cancel how want; do
      native_answer=$(close native "$cancel" "$how")
      windows_answer=$(close windows "$cancel" "$how")
      check "close by $how, Cancel $cancel: native" "$want" "$native_answer"
      if [ "$cancel" = enabled ]; then
        check "close by $how, Cancel $cancel: Windows against native" "$native_answer" "$windows_answer"
      else
        echo "close by $how, Cancel $cancel: Wine 8.0 gives \"$windows_answer\""
      fi
    done <<'CASES'
enabled alt+F4 command 2 result 2
enabled request command 2 result 2
enabled Escape command 2 result 2
disabled alt+F4 command 1 result 1
disabled request command 1 result 1
disabled Escape command 1 result 1
CASES

    # Alt alone, F10, Alt and X, then A, which ends the probe: what its window
    # hears, lParam (scan code and flags) included. Alt and a letter also make
    # Wine's SC_KEYMENU for the letter as a mnemonic, from a WM_SYSCHAR, which
    # our layer does not make (the saver reads no characters): left out.
    keys() {  # build
      local window
      probe "$1" keys
      window=$(wait_for_window DialogProbeKeys)
      if [ -n "$window" ] && focus_window "$window"; then
        for key in Alt_L F10 alt+x a; do
          sleep 0.3
          xdotool key "$key"
        done
      fi
      wait_for_exit "$pid"
      output | grep -v '^WM_SYSCOMMAND 0xf100 0x78$'
      rm -f "$out" "$out.err"
    }
    native_answer=$(keys native)
    windows_answer=$(keys windows)
    check "keys: native" "$(printf '%s\n' "WM_SYSKEYDOWN 0x12 0x20380001" "WM_SYSKEYUP 0x12 0xc0380001" \
      "WM_SYSCOMMAND 0xf100 0" "WM_SYSKEYDOWN 0x79 0x440001" "WM_SYSKEYUP 0x79 0xc0440001" "WM_SYSCOMMAND 0xf100 0" \
      "WM_SYSKEYDOWN 0x12 0x20380001" "WM_SYSKEYDOWN 0x58 0x202d0001" "WM_KEYUP 0x12 0xc0380001" \
      "WM_KEYUP 0x58 0xc02d0001" "WM_KEYDOWN 0x41 0x1e0001")" "$native_answer"
    check "keys: Windows against native" "$native_answer" "$windows_answer"

    # A message box whose owner is no window: it fails and nothing shows.
    # Windows documents 0 for the failure, which the native build gives;
    # Wine 8.0 returns -1.
    message_box() {  # build
      local shown
      probe "$1" message_box
      shown=$(shown_while_running "$pid" Probe 5)
      wait_for_exit "$pid"
      echo "$(output), shown: $shown"
      # The layer's one line; Wine's messages are off.
      [ "$1" = native ] && cat "$out.err"
      rm -f "$out" "$out.err"
    }
    native_answer=$(message_box native)
    windows_answer=$(message_box windows)
    check "message box: native" "$(printf '%s\n' "MessageBoxA 0, last error 1400, shown: no" \
      'dralin: cannot show the message box "Probe" (its owner 77 is not a window): Text')" "$native_answer"
    check "message box: Windows against native, but for its -1" "$(head -n 1 <<<"$native_answer")" \
      "$(sed 's/^MessageBoxA -1,/MessageBoxA 0,/' <<<"$windows_answer")"
    ;;

  *)
    echo "wine_tests: unknown suite $suite" >&2
    exit 2
    ;;
esac
finish

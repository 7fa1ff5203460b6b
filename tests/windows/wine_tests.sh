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
  "$windows/tests/texture_probe.exe" "$windows/tests/frame_probe.exe"; do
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

# Sets status to the exit code of the process, or "timeout" (and ends it) after 10 s.
wait_for_exit() {
  status=timeout
  for _ in $(seq 100); do
    if ! kill -0 "$1" 2>/dev/null; then wait "$1"; status=$?; return; fi
    sleep 0.1
  done
  kill "$1" 2>/dev/null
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
    # Without a window manager Wine's window gets no key events from XTEST, so
    # a button press stands for the input here. The window can show before
    # Wine takes its input, and a press that early is lost: press again until
    # the saver ends.
    for _ in $(seq 10); do
      xdotool click 1
      for _ in $(seq 10); do kill -0 "$saver" 2>/dev/null || break 2; sleep 0.1; done
    done
    wait_for_exit "$saver"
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
      # Keys from XTEST do not reach Wine's windows without a window manager; a click does.
      xdotool mousemove --window "$window" $((width * 159 / 191)) $((height * 14 / 79)) click 1
    fi
    wait_for_exit "$saver"
    check "dralin.scr /c ends on OK with 0" 0 "$status"
    ;;

  music)
    mkdir -p "$WINEPREFIX/drive_c/scrdata"
    cp "$fixtures/music/tone.mp3" "$WINEPREFIX/drive_c/scrdata/audio.mp3"
    log=$(mktemp)
    WINEDEBUG=+mci wine "$windows/dralin.scr" /s >"$log" 2>&1 &
    saver=$!
    wait_for_window SaverWindow >/dev/null
    sleep 1
    xdotool click 1
    wait_for_exit "$saver"
    commands=$(grep -o 'mciSendStringW (L"[^"]*"' "$log" | sed 's/.*(L"//; s/"$//' | grep -v ' wait$')
    check "Wine's MCI trace: the four commands in order" \
      "$(printf '%s\n' "open c:/scrdata/audio.mp3 type mpegvideo alias music" "play music from 0 repeat" "stop music" "close music")" \
      "$commands"
    rm -f "$log" "$WINEPREFIX/drive_c/scrdata/audio.mp3"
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

  *)
    echo "wine_tests: unknown suite $suite" >&2
    exit 2
    ;;
esac
finish

#!/usr/bin/env bash
# The X11 program (DRALIN_WINDOW_SYSTEM=x11) under a Wayland compositor's
# Xwayland: a headless sway (sway 1.7 on Debian 12). `dralin /s` makes an X
# window, the screenshot shows the scene, it still runs 5 s later with the
# fountain moving, and a key typed into the compositor ends it with exit 0.
# Every wait is for what it checks; their limits only fail a hung run.
# Then with a password: the scene shows again, a key brings the verifier's
# dialog, and the password typed into it ends the run.
# sway refuses root and its Xwayland admits only sway's own user, so as root
# both run as nobody. The screenshot stays in SCREENSHOT_DIR/xwayland.png.
# Usage: xwayland.sh PROGRAM BACKGROUND_BMP SCREENSHOT_DIR
set -uo pipefail
program=$(realpath "$1") components=$(dirname "$(realpath "$1")") background=$(realpath "$2") shots=$3
mkdir -p "$shots"
# shellcheck source=../support/script_checks.sh source-path=SCRIPTDIR
source "$(dirname "$0")/../support/script_checks.sh"
# shellcheck source=../support/picture_checks.sh source-path=SCRIPTDIR
source "$(dirname "$0")/../support/picture_checks.sh"

for tool in sway swaymsg Xwayland grim wtype xdotool convert compare; do
  command -v "$tool" >/dev/null || { echo "xwayland: $tool is missing (scripts/install-deps.sh installs it)"; exit 1; }
done

# shellcheck source=../support/sway.sh source-path=SCRIPTDIR
source "$(dirname "$0")/../support/sway.sh"

# Everything the user needs in a folder of the test's own, the program too:
# the build tree may be where that user cannot go.
sway_folders
work=$sway_work home=$sway_home
mkdir -p "$home/drive_c"
cp "$program" "$work/dralin"
printf 'xwayland enable\n' >"$work/sway.config"
# A settings file with a password and no grace delay: the argon2id hash of
# "sesame12", as the password components write it.
password=sesame12
# shellcheck disable=SC2016 # the hash's dollars are its own
printf '%s\r\n' 'Windows Registry Editor Version 5.00' '' \
  '[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Screen Savers]' '"Password Delay"=dword:00000000' \
  '' '[HKEY_CURRENT_USER\Control Panel\desktop]' '"ScreenSaveUsePassword"=dword:00000001' \
  '"ScreenSave_Data"="$argon2id$v=19$m=65536,t=2,p=1$62At+Sa0s1iUVQUa+JFq7Q$f3NUnhDl30cHg3alQxyJfAOjXJ0sOeV53DTtlR69X8I"' \
  >"$home/password.reg"
cp "$components/password.cpl.so" "$work/"
# The saver as sway starts it, with the settings file $1 of its home: its
# process id, stderr and exit code in files.
cat >"$work/launch.sh" <<EOF
#!/bin/sh
rm -f "$work/saver.pid" "$work/saver.rc"
DRALIN_WINDOW_SYSTEM=x11 HOME="$home" DRALIN_REGISTRY="$home/\$1" DRALIN_DRIVE_C="$home/drive_c" DRALIN_COMPONENTS="$work" \\
  "$work/dralin" /s 2>"$work/saver.err" &
echo \$! >"$work/saver.pid"
wait \$!
echo \$? >"$work/saver.rc"
EOF
chmod 755 "$work/launch.sh"
give_to_sway_user "$work"

cleanup() {
  local saver
  saver=$(cat "$work/saver.pid" 2>/dev/null)
  [ -n "$saver" ] && end_process "$saver"
  stop_sway
}
trap cleanup EXIT

saver_runs() { [ -s "$work/saver.pid" ] && [ ! -e "$work/saver.rc" ]; }

started=$(date +%s%N)
elapsed() { echo "$1 after $((($(date +%s%N) - started) / 1000000)) ms"; }
start_sway "$work/sway.config" || exit 1
elapsed "sway's IPC socket"

# sway starts its Xwayland at the first X client, and the window manager
# inside it a moment later: a window mapped before that one watches the root
# window is never shown. So the saver starts once the window manager names
# itself on the root window. sway's DISPLAY, as its children get it:
on_sway swaymsg exec "echo \$DISPLAY >$work/display" >/dev/null
display_known() { [ -s "$work/display" ]; }
wait_seconds 60 display_known
sway_display=$(cat "$work/display" 2>/dev/null)
window_manager_runs() {
  as_sway_user DISPLAY="$sway_display" xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'
}
wait_seconds 60 window_manager_runs
check "Xwayland's window manager runs" yes "$(window_manager_runs && echo yes || echo no)"
elapsed "Xwayland's window manager"

# Through sway, so that the saver has sway's DISPLAY (its Xwayland) and runs as its user.
on_sway swaymsg exec "$work/launch.sh user.reg" >/dev/null
check "sway starts the saver" 0 "$?"
shoot() { on_sway grim "$work/$1.png" 2>/dev/null; }
scene_shown() { saver_runs && shoot first && shows_picture "$background" "$work/first.png"; }
wait_seconds 90 scene_shown
check "the scene shows" yes "$(shows_picture "$background" "$work/first.png" && echo yes || echo no)"
elapsed "the scene"
# The X11 program: its window is one of Xwayland's.
x_window() { as_sway_user DISPLAY="$sway_display" xdotool search --name '^SaverWindow$' >/dev/null 2>&1; }
check "the saver's window is an X window" yes "$(x_window && echo yes || echo no)"
sleep 5
check "the saver still runs 5 s later" yes "$(saver_runs && echo yes || echo no)"
# Frames are drawn: the fountain moves, which a loaded machine shows later.
moved=0
fountain_moved() {
  shoot last || return 1
  moved=$(compare -metric AE -fuzz 10% "$work/first.png" "$work/last.png" null: 2>&1)
  [ "${moved%%.*}" -ge 200 ] 2>/dev/null
}
wait_seconds 60 fountain_moved
check "grim takes a screenshot" yes "$([ -s "$work/last.png" ] && echo yes || echo no)"
cp "$work/last.png" "$shots/xwayland.png" 2>/dev/null
check_picture "$background" "$work/last.png" "5 s later"
echo "pixels that changed since the first screenshot: $moved"
check "the fountain moves" yes "$([ "${moved%%.*}" -ge 200 ] 2>/dev/null && echo yes || echo no)"

# The pause lets the compositor send the new keyboard's keymap before the key.
on_sway timeout 60 wtype -s 500 a
check "wtype types" 0 "$?"
ended() { [ -e "$work/saver.rc" ]; }
wait_seconds 60 ended
elapsed "the saver's end"
check "exit code after the key" 0 "$(cat "$work/saver.rc" 2>/dev/null || echo "still running")"
check "nothing said on stderr" "" "$(cat "$work/saver.err")"

# With a password. The verifier's dialog takes the X focus, which Xwayland's
# window manager sends back to None: the keys still come through the grab.
on_sway swaymsg exec "$work/launch.sh password.reg" >/dev/null
saver_window() { saver_runs && x_window; }
wait_seconds 90 saver_window
check "with a password: the saver runs with its window" yes "$(saver_window && echo yes || echo no)"
# The picture again: sway stacks Xwayland's override-redirect windows in the
# order it shows them, and the black cover shown after the saver's window
# would hide it for the whole run, the saver drawing unseen below.
second_scene_shown() { saver_runs && shoot second && shows_picture "$background" "$work/second.png"; }
wait_seconds 90 second_scene_shown
check_picture "$background" "$work/second.png" "with a password"
elapsed "the second run's scene"
# The dialog, seen on the saver's X display (Xwayland admits only sway's user).
saver_display=$(tr '\0' '\n' <"/proc/$(cat "$work/saver.pid")/environ" 2>/dev/null | sed -n 's/^DISPLAY=//p')
dialog_shown() { as_sway_user DISPLAY="$saver_display" xdotool search --name '^Screen Saver$' >/dev/null 2>&1; }
on_sway timeout 60 wtype -s 500 a
wait_seconds 60 dialog_shown
check "with a password: a key brings the dialog" yes "$(dialog_shown && saver_runs && echo yes || echo no)"
elapsed "the dialog"
on_sway timeout 60 wtype -s 500 "$password" -k Return
wait_seconds 60 ended
elapsed "the saver's end"
check "with a password: exit code after it is typed" 0 "$(cat "$work/saver.rc" 2>/dev/null || echo "still running")"
check "with a password: nothing said on stderr" "" "$(cat "$work/saver.err")"

if [ "$failed" -ne 0 ]; then
  echo "--- the saver's stderr:"
  tail -n 20 "$work/saver.err" 2>/dev/null
  echo "--- sway's log:"
  tail -n 20 "$work/sway.log"
fi
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]

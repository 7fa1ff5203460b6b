#!/usr/bin/env bash
# The real XScreenSaver daemon runs the display mode from an installed tree of
# the test's own, under a private Xvfb: each activation launches the hack once,
# the saver draws the background picture over the daemon's whole window, and
# a deactivation ends it. Twice, so that a second activation is checked too.
# The screenshots stay in SCREENSHOT_DIR/xscreensaver_daemon-N.png.
# Usage: xscreensaver_daemon.sh HACK SAVER BACKGROUND_BMP SCREENSHOT_DIR
set -uo pipefail
hack=$(realpath "$1") saver=$(realpath "$2") background=$(realpath "$3") shots=$4
mkdir -p "$shots"
# shellcheck source=../support/script_checks.sh source-path=SCRIPTDIR
source "$(dirname "$0")/../support/script_checks.sh"

work=$(realpath "$(mktemp -d)")
chmod 755 "$work"
tree=$work/tree home=$work/home
mkdir -p "$tree/libexec/xscreensaver" "$tree/bin" "$home/drive_c"
cp "$hack" "$tree/libexec/xscreensaver/dralin"
# A copy of its own: a process running it is this test's, whatever its parent.
cp "$saver" "$tree/bin/dralin"
installed_saver=$tree/bin/dralin
cat >"$home/.xscreensaver" <<EOF
timeout: 0:30:00
mode: one
selected: 0
lock: False
fade: False
unfade: False
splash: False
programs: \\
  "DRALIN"  $tree/libexec/xscreensaver/dralin --root \\n\\

EOF
[ "$user" = "$(id -u)" ] || chown -R "$user:$user" "$work"

# shellcheck source=../support/x_server.sh source-path=SCRIPTDIR
source "$(dirname "$0")/../support/x_server.sh"
# shellcheck source=../support/picture_checks.sh source-path=SCRIPTDIR
source "$(dirname "$0")/../support/picture_checks.sh"

our_savers() {  # the processes of that user that run this test's copy of the saver
  local p
  for p in /proc/[0-9]*; do
    [ "$(stat -c %u "$p" 2>/dev/null)" = "$user" ] || continue
    [ "$(readlink "$p/exe" 2>/dev/null)" = "$installed_saver" ] && echo "${p#/proc/}"
  done
}
user_processes() {  # for a failure's report
  local p
  for p in /proc/[0-9]*; do
    [ "$(stat -c %u "$p" 2>/dev/null)" = "$user" ] || continue
    echo "${p#/proc/}: $(tr '\0' ' ' <"$p/cmdline" 2>/dev/null)"
  done
}
daemon=""
cleanup() {
  if [ -n "$daemon" ]; then
    local helpers
    helpers=$(children_of "$daemon")
    end_process "$daemon"
    wait "$daemon" 2>/dev/null
    for p in $helpers $(our_savers); do end_process "$p"; done
  fi
  stop_x_server
  rm -rf "$work"
}
trap cleanup EXIT
start_xvfb 1024x768x24 || exit 1

as_daemon_user() {
  "${as_user[@]}" env -u XDG_RUNTIME_DIR -u DBUS_SESSION_BUS_ADDRESS -u XAUTHORITY HOME="$home" DISPLAY="$DISPLAY" \
    DRALIN_REGISTRY="$home/none.reg" DRALIN_DRIVE_C="$home/drive_c" "$@"
}
launches() { grep -c "forked \"$tree/libexec/xscreensaver/dralin --root\"" "$home/log"; }

as_daemon_user xscreensaver --no-splash --log "$home/log" >"$work/daemon.out" 2>&1 &
daemon=$!
wait_for 100 as_daemon_user xscreensaver-command -time >/dev/null 2>&1
check "daemon answers" 0 "$?"

for round in 1 2; do
  as_daemon_user xscreensaver-command -activate >/dev/null
  wait_for 100 test -n "$(our_savers)"
  savers=$(our_savers)
  check "round $round: one saver runs" 1 "$(echo "$savers" | grep -c .)"
  # Frames to draw, and time for a saver that ended to be started again.
  sleep 3
  check "round $round: the same saver still runs" "$savers" "$(our_savers)"
  check "round $round: hack launched once in all this round" "$round" "$(launches)"
  # The hack became the saver: the daemon's child itself, on its window, in decimal.
  fork_line=$(grep "forked \"$tree/libexec/xscreensaver/dralin --root\"" "$home/log" | tail -n 1)
  forked_pid=$(sed -n 's/.* in pid \([0-9]*\) .*/\1/p' <<<"$fork_line")
  window=$(sed -n 's/.* on window \(0x[0-9a-f]*\).*/\1/p' <<<"$fork_line")
  check "round $round: the daemon's child is the saver" "$savers" "$forked_pid"
  check "round $round: saver's command line" "dralin /p $((window))" "$(tr '\0' ' ' <"/proc/$savers/cmdline" | sed 's/ $//')"
  shot=$shots/xscreensaver_daemon-$round.png
  import -window root "$shot"
  check_picture "$background" "$shot" "round $round"
  as_daemon_user xscreensaver-command -deactivate >/dev/null
  wait_for 50 test -z "$(our_savers)"
  # The daemon passes the deactivation on to its helper, xscreensaver-gfx, by
  # SIGTERM, and the helper kills the saver; now and then, and for longer on a
  # loaded machine, the helper only acts on it at its next X event. The saver
  # has no part in that: give the helper what a real user would, moves of the
  # pointer, until it says it kills the saver; the saver must then be gone
  # within 5 s.
  if [ -n "$(our_savers)" ] && ! grep -q "killing pid $savers " "$home/log"; then
    echo "round $round: xscreensaver-gfx has not acted on the deactivation in 5 s; moving the pointer"
    for _ in $(seq 15); do
      xdotool mousemove 10 10 mousemove 200 200
      wait_for 20 grep -q "killing pid $savers " "$home/log" && break
    done
    check "round $round: xscreensaver-gfx kills the saver within 35 s" yes \
      "$(grep -q "killing pid $savers " "$home/log" && echo yes || echo no)"
    wait_for 50 test -z "$(our_savers)"
  fi
  left=$(our_savers)
  check "round $round: no saver 5 s after it is told to end" "" "$left"
  [ -z "$left" ] || user_processes
  sleep 1
done
check "hack launches in the log" 2 "$(launches)"
if [ "$failed" -ne 0 ]; then
  echo "--- the daemon's log:"
  sed -n '/ACTIVATE/,$p' "$home/log" | tail -n 60
fi
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]

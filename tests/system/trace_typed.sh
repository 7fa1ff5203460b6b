#!/usr/bin/env bash
# Nothing in the trace (DRALIN_TRACE=1) follows what was typed, handle values
# included: the same session run with a password of 1 and of 30 characters
# must give the same whole trace. A session: /a sets the password, typed into
# both of its fields, and its box is closed; then /s with it and no grace
# delay: a key brings the verifier, a wrong password of the same length is
# typed, Esc, a key brings it again, Esc, and the saver is ended by SIGTERM.
# A dialog made after the typing (the box of /a, the second verifier) has the
# window id of its run's twin only if no window, context or other resource
# made while typing took an id.
# Before the comparison only what varies from run to run whatever is typed
# is taken out (trace_comparable): the clock's readings, the addresses that
# address-space randomisation moves (numbers beyond 32 bits; which of them
# happen to be equal is the heap's business too), and how many frames the
# saver drew between two events (each run of frame-loop lines becomes one).
# Every key is held until what it brings is there, so its release always
# reaches the same window. On X11 the program connects while no other client
# comes and goes, so each run's program has the same X client slot, and so
# the same resource ids for the same requests.
#   x11      under a private Xvfb, typed with xdotool; the dialogs' X window
#            ids as the server shows them are compared too
#   wayland  under a headless sway, as its unprivileged user, typed with wtype
# Usage: trace_typed.sh PART PROGRAM
set -uo pipefail
part=$1 program=$(realpath "$2")
components=$(dirname "$program")
here=$(dirname "$0")
# shellcheck source=../support/script_checks.sh source-path=SCRIPTDIR
source "$here/../support/script_checks.sh"

short=k long=kkkkkkkkkkkkkkkkkkkkkkkkkkkkkk wrongShort=q wrongLong=qqqqqqqqqqqqqqqqqqqqqqqqqqqqqq
if [ ${#short} -ne 1 ] || [ ${#long} -ne 30 ] || [ ${#wrongLong} -ne 30 ]; then
  echo "trace_typed: the passwords are not of 1 and 30 characters"
  exit 1
fi

# The trace with the run's own values taken out, as said above.
trace_comparable() {
  awk '
    /^PeekMessageA\(.*\) = 0$/ || /^QueryPerformanceCounter\(/ || /^SwapBuffers\(/ {
      if (!frames) print "(frames)"
      frames = 1
      next
    }
    {
      frames = 0
      line = $0
      sub(/^GetTickCount\(\) = [0-9]+$/, "GetTickCount() = (tick)", line)
      sub(/^timeGetTime\(\) = [0-9]+$/, "timeGetTime() = (tick)", line)
      out = ""
      while (match(line, /0x[0-9a-f]+|[0-9]+/)) {
        token = substr(line, RSTART, RLENGTH)
        if (token ~ /^0x/) big = length(token) > 10
        else big = length(token) > 10 || (length(token) == 10 && token > "4294967295")
        if (big) token = "(address)"
        out = out substr(line, 1, RSTART - 1) token
        line = substr(line, RSTART + RLENGTH)
      }
      print out line
    }' "$1"
}

# Two runs' comparable traces: the same, and long enough to mean something.
compare_traces() {  # what first second
  trace_comparable "$2" >"$work/first.comparable"
  trace_comparable "$3" >"$work/second.comparable"
  check "$1: the traces after 1 and 30 characters are the same" same \
    "$(cmp -s "$work/first.comparable" "$work/second.comparable" && echo same || echo differ)"
  diff "$work/first.comparable" "$work/second.comparable" | head -n 20
}

# What each session must show, whatever the window system.
check_session() {  # what err typed wrong
  check "$1: the password was set" 1 "$(grep -c '^MessageBoxA(0, "The password was set.", ' "$2.a")"
  check "$1: the verifier asked twice" 2 "$(grep -c '^DialogBoxParamA(.*, 200, ' "$2.s")"
  # A key the saver saw instead of its dialog would be a WM_KEYDOWN of Q.
  check "$1: every typed key reached a dialog" 0 "$(grep -c '0x100, 81, ' "$2.s")"
  # Each x let go while the verifier it brought was there, each Esc after its dialog went.
  check "$1: no release of x reached the saver" 0 "$(grep -c '^DispatchMessageA(.*, 0x101, 88, ' "$2.s")"
  check "$1: both releases of Esc reached the saver" 2 "$(grep -c '^DispatchMessageA(.*, 0x101, 27, ' "$2.s")"
  check "$1: the saver ended by the signal" 0 "$(cat "$2.rc")"
  [ ${#3} -gt 1 ] && check "$1: no password in the trace" no "$(grep -qE "$3|$4" "$2.a" "$2.s" && echo yes || echo no)"
}

settings() {  # file: no password yet, no grace delay once there is one
  printf '%s\r\n' 'REGEDIT4' '' '[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Screen Savers]' \
    '"Password Delay"=dword:00000000' >"$1"
}

part_x11() {
  # shellcheck source=../support/x_server.sh source-path=SCRIPTDIR
  source "$here/../support/x_server.sh"
  work=$(mktemp -d)
  saver=""
  trap 'end_process "$saver"; stop_x_server; rm -rf "$work"' EXIT
  start_xvfb 1024x768x24 || exit 1
  # A key held down does not repeat: what it brings decides when it is let go.
  xset r off
  focused() { xdotool getwindowfocus getwindowname 2>/dev/null; }
  focused_id() { xdotool getwindowfocus 2>/dev/null; }
  is_focused() { [ "$(focused)" = "$1" ]; }
  not_focused() { [ "$(focused)" != "$1" ]; }
  # hold KEY UNTIL...: the key down until the command holds, then up.
  hold() {
    local key=$1
    shift
    xdotool keydown "$key"
    wait_seconds 10 "$@"
    xdotool keyup "$key"
  }
  local run typed wrong ids
  for run in short long; do
    typed=${!run}
    [ "$run" = short ] && wrong=$wrongShort || wrong=$wrongLong
    settings "$work/user.reg"
    ids=""
    DRALIN_TRACE=1 DRALIN_REGISTRY="$work/user.reg" DRALIN_COMPONENTS="$components" "$program" /a 2>"$work/$run.a" &
    saver=$!
    sleep 1
    wait_seconds 10 is_focused "Change Password"
    ids+="$(focused_id) "
    xdotool type --delay 20 "$typed"
    xdotool key Tab
    xdotool type --delay 20 "$typed"
    # The box that says it was set has the same caption, another window.
    # shellcheck disable=SC2016 # expanded by eval at each try
    hold Return eval '[ "$(focused_id)" != "${ids% }" ] && is_focused "Change Password"'
    ids+="$(focused_id) "
    hold Return not_focused "Change Password"
    wait "$saver"
    saver=""

    DRALIN_TRACE=1 DRALIN_REGISTRY="$work/user.reg" DRALIN_COMPONENTS="$components" "$program" /s 2>"$work/$run.s" &
    saver=$!
    sleep 1
    wait_seconds 10 eval 'xdotool search --name "^SaverWindow$" >/dev/null'
    sleep 0.5
    hold x is_focused "Screen Saver"
    ids+="$(focused_id) "
    xdotool type --delay 20 "$wrong"
    hold Escape not_focused "Screen Saver"
    sleep 0.5
    hold x is_focused "Screen Saver"
    ids+="$(focused_id)"
    hold Escape not_focused "Screen Saver"
    sleep 0.5
    kill -TERM "$saver"
    wait "$saver"
    echo $? >"$work/$run.rc"
    saver=""
    echo "$run: the dialogs' X windows: $ids"
    eval "ids_$run='$ids'"
    check_session "x11, $run" "$work/$run" "$typed" "$wrong"
  done
  # shellcheck disable=SC2154 # set by the eval above
  check "x11: the dialogs' X window ids after 1 and 30 characters" "$ids_short" "$ids_long"
  compare_traces "x11, /a" "$work/short.a" "$work/long.a"
  compare_traces "x11, /s" "$work/short.s" "$work/long.s"
}

part_wayland() {
  for tool in sway swaymsg wtype; do
    command -v "$tool" >/dev/null || { echo "trace_typed: $tool is missing (scripts/install-deps.sh installs it)"; exit 1; }
  done
  # shellcheck source=../support/sway.sh source-path=SCRIPTDIR
  source "$here/../support/sway.sh"
  sway_folders
  work=$sway_work home=$sway_home
  cp "$program" "$work/dralin"
  for component in password.cpl.so mpr.dll.so; do cp "$components/$component" "$work/"; done
  printf 'xwayland disable\n' >"$work/sway.config"
  give_to_sway_user "$work"
  saver=""
  trap 'end_process "$saver"; stop_sway' EXIT
  start_sway "$work/sway.config" || exit 1
  run_saver() {  # err argument
    "${sway_client[@]}" DRALIN_TRACE=1 DRALIN_REGISTRY="$home/user.reg" DRALIN_COMPONENTS="$work" \
      "$work/dralin" "$2" 2>"$1" &
    saver=$!
  }
  # Keys through one virtual keyboard per call; its pause lets the client take its keymap.
  keys() { on_sway timeout 30 wtype -s 300 "$@"; }
  saver_ended() { ! kill -0 "$saver" 2>/dev/null; }
  traced() { [ "$(grep -c "$2" "$1" 2>/dev/null)" -ge "$3" ]; }  # err pattern count
  # The focused view's title in sway's tree: its "name" follows its "focused".
  title_focused() {
    [ "$(on_sway swaymsg -t get_tree -r 2>/dev/null | awk '
      /"focused": true/ { found = 1 }
      found && /"name":/ { sub(/.*"name": *"/, ""); sub(/",? *$/, ""); print; exit }')" = "$1" ]
  }
  local run typed wrong
  for run in short long; do
    typed=${!run}
    [ "$run" = short ] && wrong=$wrongShort || wrong=$wrongLong
    settings "$home/user.reg"
    give_to_sway_user "$home/user.reg"
    run_saver "$work/$run.a" /a
    wait_seconds 20 title_focused "Change Password"
    keys "$typed" -k Tab "$typed" -k Return
    wait_seconds 10 traced "$work/$run.a" '^dralin: Change Password: The password was set' 1
    keys -k Return
    wait_seconds 10 saver_ended
    wait "$saver"
    saver=""

    run_saver "$work/$run.s" /s
    # The scene's frames, then each key held while what it brings comes: the
    # verifier (its dialog's first call), or the end of its dialog.
    wait_seconds 10 traced "$work/$run.s" '^SwapBuffers(' 10
    keys -P x -s 2500 -p x "$wrong" -s 500 -P Escape -s 1500 -p Escape -s 1000 \
      -P x -s 2500 -p x -s 500 -P Escape -s 1500 -p Escape -s 500
    kill -TERM "$saver"
    wait "$saver"
    echo $? >"$work/$run.rc"
    saver=""
    check_session "wayland, $run" "$work/$run" "$typed" "$wrong"
  done
  compare_traces "wayland, /a" "$work/short.a" "$work/long.a"
  compare_traces "wayland, /s" "$work/short.s" "$work/long.s"
}

case "$part" in
  x11) part_x11 ;;
  wayland) part_wayland ;;
  *) echo "trace_typed: no part $part"; exit 2 ;;
esac
echo "trace_typed $part: $passed passed, $failed failed"
[ "$failed" -eq 0 ]

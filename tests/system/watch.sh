#!/usr/bin/env bash
# dralin --watch under a private Xvfb (MIT-SCREEN-SAVER) and a private session
# bus, with a wait of 2-3 s from the settings file: the saver starts after the
# wait and not before, a key ends it and it starts again; ScreenSaveActive "0"
# and a changed ScreenSaveTimeOut take effect during the run; an inhibition
# through org.freedesktop.ScreenSaver holds it off until lifted or its caller
# leaves; SIGTERM ends both; a second watcher and XScreenSaver make it end.
# Each step waits for the watcher's trace line it checks.
# Usage: watch.sh DRALIN INHIBIT_CALLER
set -uo pipefail
saver=$(realpath "$1") caller=$(realpath "$2")
# shellcheck source=../support/script_checks.sh source-path=SCRIPTDIR
source "$(dirname "$0")/../support/script_checks.sh"
# shellcheck source=../support/x_server.sh source-path=SCRIPTDIR
source "$(dirname "$0")/../support/x_server.sh"

work=$(realpath "$(mktemp -d)")
export DRALIN_REGISTRY=$work/user.reg XDG_RUNTIME_DIR=$work/run HOME=$work/home
mkdir -p "$XDG_RUNTIME_DIR" "$HOME"
chmod 700 "$XDG_RUNTIME_DIR"
watcher="" xss=""
cleanup() {
  [ -n "${outside:-}" ] && end_process "$outside"
  [ -n "$watcher" ] && end_process "$watcher"
  [ -n "$xss" ] && end_process "$xss"
  stop_x_server
  rm -rf "$work"
}
trap cleanup EXIT

settings() {  # timeout active
  printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Control Panel\\Desktop]\r\n"ScreenSaveTimeOut"="%s"\r\n"ScreenSaveActive"="%s"\r\n' \
    "$1" "$2" >"$work/user.reg.tmp"
  mv "$work/user.reg.tmp" "$work/user.reg"
}
now() { date +%s.%N; }
# check_elapsed NAME FROM TO MIN: at least MIN seconds from FROM to TO.
check_elapsed() {
  check "$1" "at least $4 s" "$(awk -v a="$2" -v b="$3" -v m="$4" 'BEGIN { if (b - a >= m) print "at least " m " s"; else print b - a " s" }')"
}
count() { grep -c -- "$1" "$work/log"; }
has_at_least() { [ "$(count "$1")" -ge "$2" ]; }
saver_pid() { grep -o 'the saver [0-9]* started' "$work/log" | sed -n "${1}p" | awk '{print $3}'; }
# A key as the saver's window shows, again until it ended: a key before its
# keyboard grab may go nowhere.
saver_ended() { has_at_least "the saver $1 ended" 1; }
key_ends() {  # pid key
  local tries
  for ((tries = 0; tries < 20; tries++)); do
    xdotool search --onlyvisible --name '^SaverWindow$' >/dev/null 2>&1 && xdotool key "$2"
    wait_for 5 saver_ended "$1" && return 0
  done
  return 1
}
start_watcher() {
  DRALIN_TRACE=1 "$saver" --watch 2>"$work/log" &
  watcher=$!
}

start_xvfb 640x480x24 || exit 1

# --- the wait written by our command, read back by the watcher
for bad in 0 abc 86401 ""; do
  "$saver" --watch-timeout "$bad" 2>/dev/null
  check "--watch-timeout '$bad' refused" 2 $?
done
check "nothing written for a bad number" missing "$([ -e "$work/user.reg" ] && echo there || echo missing)"
"$saver" --watch-timeout 3 >/dev/null
check "--watch-timeout 3 writes the wait" 1 "$(grep -c '^"ScreenSaveTimeOut"="3"' "$work/user.reg")"

# --- the wait, input, a key, again
start_watcher
wait_seconds 10 has_at_least 'armed, 3 s' 1
check "the source named in the trace" 1 "$(count 'idle from MIT-SCREEN-SAVER')"
sleep 1.5
xdotool mousemove 100 100
moved=$(now)
sleep 2
check "no saver 2 s after input with a wait of 3 s" 0 "$(count 'saver [0-9]* started')"
wait_seconds 10 has_at_least 'saver [0-9]* started' 1
started=$(now)
check_elapsed "the wait counted from the input" "$moved" "$started" 2.9
first=$(saver_pid 1)
check "the saver is a child running /s" "dralin /s " "$(tr '\0' ' ' <"/proc/$first/cmdline" 2>/dev/null)"
# The saver takes input once its window shows.
shown() { xdotool search --onlyvisible --name '^SaverWindow$' >/dev/null 2>&1; }
wait_seconds 10 shown
check "the saver's window shows" ok "$(shown && echo ok)"
key_ends "$first" a
check "a key ended the saver, exit code 0" 1 "$(count "the saver $first ended, exit code 0")"
ended=$(now)
wait_seconds 10 has_at_least 'saver [0-9]* started' 2
check_elapsed "the wait starts again after the saver" "$ended" "$(now)" 2.9
second=$(saver_pid 2)
key_ends "$second" b

# --- ScreenSaveActive "0" during the run, then a changed wait
settings 2 0
wait_seconds 10 has_at_least 'ScreenSaveActive is off' 1
check "switched off: idle, no saver" 2 "$(count 'saver [0-9]* started')"
settings 60 1
wait_seconds 10 has_at_least 'armed, 60 s' 1
settings 2 1
wait_seconds 10 has_at_least 'armed, 2 s' 1
wait_seconds 10 has_at_least 'saver [0-9]* started' 3
check "the new wait took effect without a restart" 3 "$(count 'saver [0-9]* started')"
third=$(saver_pid 3)

# --- a bad value: said once, the default used
printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n"ScreenSaveTimeOut"="soon"\n' >"$work/user.reg.tmp"
mv "$work/user.reg.tmp" "$work/user.reg"
# The saver that runs ends at the next key; the watcher re-arms with 600 s.
key_ends "$third" d
wait_seconds 10 has_at_least 'armed, 600 s' 1
sleep 1.2
check "a bad value said once" 1 "$(count 'ScreenSaveTimeOut is "soon"')"
settings 2 1
wait_seconds 10 has_at_least 'saver [0-9]* started' 4
third=$(saver_pid 4)
wait_seconds 10 shown

# --- a second watcher for the same display
second_out=$("$saver" --watch 2>&1)
check "a second watcher ends, exit 0" 0 $?
case "$second_out" in *"a watcher already runs"*) check "a second watcher says so" ok ok ;;
*) check "a second watcher says so" "already runs" "$second_out" ;; esac

# --- SIGTERM during a run
kill -TERM "$watcher"
wait "$watcher"
check "SIGTERM: the watcher's exit code" 0 $?
watcher=""
check "SIGTERM: the saver is gone" gone "$(kill -0 "$third" 2>/dev/null && echo running || echo gone)"
check "SIGTERM: the saver said it stopped" 1 "$(count "the saver $third stopped")"
check "SIGTERM: the saver's window is gone" gone "$(shown && echo shown || echo gone)"
# Nothing of it is left on the display: a new saver claims it and takes the
# keyboard and the pointer at once.
"$saver" /s 2>"$work/after.err" &
after=$!
wait_seconds 10 shown
check "SIGTERM: a new saver shows" ok "$(shown && echo ok)"
check "SIGTERM: no grab and no claim left" "" "$(cat "$work/after.err")"
end_process "$after"

# --- a saver that fails at once (another full-screen saver holds the display):
# said once after three, then left until the next input and wait
outside=""
"$saver" /s 2>/dev/null &
outside=$!
wait_seconds 10 shown
start_watcher
wait_seconds 20 grep -q 'failed 3 times in a row' "$work/log"
check "a failing saver is said once" 1 "$(count 'failed 3 times in a row')"
check "three starts before that" 3 "$(count 'saver [0-9]* started')"
# Two waits without input: no start.
sleep 4.5
check "no fourth start without input" 3 "$(count 'saver [0-9]* started')"
xdotool mousemove 400 300
wait "$outside"
outside=""
wait_seconds 10 has_at_least 'saver [0-9]* started' 4
check "after the input and the wait it starts again" 4 "$(count 'saver [0-9]* started')"
wait_seconds 10 shown
check "and this one runs" ok "$(shown && echo ok)"
end_process "$watcher"
watcher=""

# --- an inhibition on a private session bus
settings 2 1
bus_log=$work/bus_log
# shellcheck disable=SC2016 # the lines expand in the shell on the private bus
dbus-run-session -- bash -c '
  DRALIN_TRACE=1 "$1" --watch 2>"$2" & w=$!
  for i in $(seq 100); do grep -q "answering org.freedesktop.ScreenSaver" "$2" && break; sleep 0.1; done
  coproc H { "$3"; }
  read -r word cookie <&"${H[0]}"; echo "cookie $cookie"
  sleep 4.5
  echo "held: $(grep -c "saver [0-9]* started" "$2")"
  echo uninhibit >&"${H[1]}"; read -r lifted <&"${H[0]}"; echo "$lifted"
  for i in $(seq 100); do grep -q "saver [0-9]* started" "$2" && break; sleep 0.1; done
  echo "after: $(grep -c "saver [0-9]* started" "$2")"
  pid=$(grep -o "the saver [0-9]* started" "$2" | tail -1 | cut -d" " -f3)
  echo "active: $(gdbus call --session --dest org.freedesktop.ScreenSaver --object-path /ScreenSaver \
    --method org.freedesktop.ScreenSaver.GetActive 2>&1)"
  for i in $(seq 100); do
    xdotool search --onlyvisible --name "^SaverWindow$" >/dev/null 2>&1 && xdotool key c
    for j in 1 2 3 4 5; do grep -q "saver $pid ended" "$2" && break 2; sleep 0.1; done
  done
  echo "idle: $(gdbus call --session --dest org.freedesktop.ScreenSaver --object-path /org/freedesktop/ScreenSaver \
    --method org.freedesktop.ScreenSaver.GetActive 2>&1)"
  coproc G { "$3"; }
  read -r word cookie <&"${G[0]}"
  exec {G[1]}>&-
  for i in $(seq 100); do grep -q "left the bus" "$2" && break; sleep 0.1; done
  for i in $(seq 100); do [ "$(grep -c "saver [0-9]* started" "$2")" -ge 2 ] && break; sleep 0.1; done
  echo "after leaving: $(grep -c "saver [0-9]* started" "$2")"
  kill -TERM $w; wait $w; echo "exit $?"
' bash "$saver" "$bus_log" "$caller" >"$work/bus_out" 2>&1
check "Inhibit answered with a cookie" 1 "$(grep -c '^cookie [1-9]' "$work/bus_out")"
check "held off 4.5 s with a wait of 2 s" "held: 0" "$(grep '^held:' "$work/bus_out")"
check "UnInhibit answered" lifted "$(grep '^lifted' "$work/bus_out")"
check "after UnInhibit the saver starts" "after: 1" "$(grep '^after:' "$work/bus_out")"
check "GetActive at /ScreenSaver while the saver runs" "active: (true,)" "$(grep '^active:' "$work/bus_out")"
check "GetActive once it ended" "idle: (false,)" "$(grep '^idle:' "$work/bus_out")"
check "after the caller left the bus the saver starts" "after leaving: 2" "$(grep '^after leaving:' "$work/bus_out")"
check "the watcher on the bus ends with 0" "exit 0" "$(grep '^exit' "$work/bus_out")"

# --- XScreenSaver on the display
xscreensaver -no-splash >/dev/null 2>&1 &
xss=$!
wait_seconds 15 xprop -root _SCREENSAVER_VERSION >/dev/null 2>&1
out=$(timeout 20 "$saver" --watch 2>&1)
check "beside XScreenSaver the watcher ends, exit 0" 0 $?
case "$out" in *"XScreenSaver"*"runs on this display"*) check "beside XScreenSaver it says so" ok ok ;;
*) check "beside XScreenSaver it says so" "XScreenSaver ... runs" "$out" ;; esac

echo "$passed passed, $failed failed"
if [ "$failed" -ne 0 ]; then
  echo "--- watcher log"; head -60 "$work/log"
  echo "--- bus"; cat "$work/bus_out"; grep -E 'watch|dralin:' "$bus_log" | head -40
fi
[ "$failed" -eq 0 ]

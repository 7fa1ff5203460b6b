#!/usr/bin/env bash
# dralin --watch under the headless sway (org_kde_kwin_idle), with a wait of
# 2 s from the settings file: the saver starts after the wait and a key ends
# it; a window holding zwp_idle_inhibitor_v1 keeps it from starting, and its
# end lets it start after the next wait. Each step waits for the watcher's
# trace line it checks.
# Usage: watch_sway.sh DRALIN IDLE_INHIBITOR
set -uo pipefail
here=$(dirname "$0")
program=$(realpath "$1") inhibitor_tool=$(realpath "$2")
# shellcheck source=../support/script_checks.sh source-path=SCRIPTDIR
source "$here/../support/script_checks.sh"
# shellcheck source=../support/sway.sh source-path=SCRIPTDIR
source "$here/../support/sway.sh"

sway_folders
work=$sway_work home=$sway_home
cp "$program" "$work/dralin"
cp "$inhibitor_tool" "$work/idle_inhibitor"
printf 'xwayland disable\n' >"$work/sway.config"
printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Control Panel\\Desktop]\r\n"ScreenSaveTimeOut"="2"\r\n' \
  >"$home/user.reg"
give_to_sway_user "$work"

watcher="" inhibitor=""
cleanup() {
  [ -n "$inhibitor" ] && end_process "$inhibitor"
  [ -n "$watcher" ] && end_process "$watcher"
  stop_sway
}
trap cleanup EXIT
start_sway "$work/sway.config" || exit 1

count() { grep -c -- "$1" "$work/log"; }
has_at_least() { [ "$(count "$1")" -ge "$2" ]; }
saver_pid() { grep -o 'the saver [0-9]* started' "$work/log" | sed -n "${1}p" | awk '{print $3}'; }
now() { date +%s.%N; }
# Keys until the saver ended: one before it holds the keyboard may go elsewhere.
key_ends() {  # pid
  local tries
  for ((tries = 0; tries < 20; tries++)); do
    on_sway timeout 10 wtype -s 300 a 2>/dev/null
    wait_for 5 has_at_least "the saver $1 ended" 1 && return 0
  done
  return 1
}

"${sway_client[@]}" HOME="$home" DRALIN_REGISTRY="$home/user.reg" DRALIN_TRACE=1 "$work/dralin" --watch \
  2>"$work/log" &
watcher=$!
wait_seconds 10 has_at_least 'armed, 2 s' 1
armed=$(now)
check "the source named in the trace" 1 "$(count 'idle from org_kde_kwin_idle')"
wait_seconds 10 has_at_least 'saver [0-9]* started' 1
check "not before the wait" "at least 1.9 s" \
  "$(awk -v a="$armed" -v b="$(now)" 'BEGIN { if (b - a >= 1.9) print "at least 1.9 s"; else print b - a " s" }')"
first=$(saver_pid 1)
key_ends "$first"
check "a key ended the saver" 1 "$(count "the saver $first ended, exit code 0")"
wait_seconds 10 has_at_least 'armed, 2 s' 2

# An inhibiting window: no start through two waits.
"${sway_client[@]}" "$work/idle_inhibitor" >"$work/inhibitor.out" 2>&1 &
inhibitor=$!
wait_seconds 10 grep -q inhibiting "$work/inhibitor.out"
check "the inhibitor shows" inhibiting "$(cat "$work/inhibitor.out")"
# The saver that may have started before the window showed ends first.
if has_at_least 'saver [0-9]* started' 2; then key_ends "$(saver_pid 2)"; fi
before=$(count 'saver [0-9]* started')
sleep 5
check "no start while inhibited" "$before" "$(count 'saver [0-9]* started')"
end_process "$inhibitor"
inhibitor=""
wait_seconds 10 has_at_least 'saver [0-9]* started' $((before + 1))
check "after the inhibitor ended it starts" $((before + 1)) "$(count 'saver [0-9]* started')"

kill -TERM "$watcher"
wait "$watcher"
check "SIGTERM: the watcher's exit code" 0 $?
watcher=""
last=$(saver_pid $((before + 1)))
check "SIGTERM: the saver is gone" gone "$(kill -0 "$last" 2>/dev/null && echo running || echo gone)"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ] || { echo "--- watcher log"; head -40 "$work/log"; }
[ "$failed" -eq 0 ]

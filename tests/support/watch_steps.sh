# shellcheck shell=bash
# shellcheck disable=SC2154 # passed, failed and sway_client come from script_checks.sh and sway.sh
# The steps of a watcher test on a headless compositor, sourced after
# script_checks.sh and sway.sh (bash). Each step waits for the watcher's
# trace line it checks, in $watch_log.
#   watch_settings FILE SECONDS   a settings file with that wait
#   watch_start FILE DRALIN       `DRALIN --watch` as a client of the compositor,
#                                 its trace in $watch_log, its PID in $watcher
#   watch_count PATTERN           how many trace lines match
#   watch_saver_pid N             the Nth saver started
#   watch_first_run SOURCE SECONDS
#                                 armed, SOURCE chosen, the saver started no
#                                 sooner than the wait, a key (watch_key, the
#                                 caller's) ends it with 0, armed again
#   watch_key_ends PID            watch_key until that saver ended
#   watch_inhibited SECONDS CMD...
#                                 CMD holds the compositor's idle inhibition:
#                                 no start through two waits; once it is
#                                 ended a saver starts
#   watch_sigterm                 SIGTERM ends the watcher with 0 and the last saver
#   watch_end                     ends what these started, by PID

watch_log="" watcher="" watch_inhibitor=""

watch_settings() {  # file seconds
  printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Control Panel\\Desktop]\r\n"ScreenSaveTimeOut"="%s"\r\n' \
    "$2" >"$1"
}

watch_start() {  # settings dralin
  "${sway_client[@]}" HOME="$sway_home" DRALIN_REGISTRY="$1" DRALIN_TRACE=1 "$2" --watch 2>"$watch_log" &
  watcher=$!
}

watch_count() { grep -c -- "$1" "$watch_log"; }
watch_has_at_least() { [ "$(watch_count "$1")" -ge "$2" ]; }
watch_saver_pid() { grep -o 'the saver [0-9]* started' "$watch_log" | sed -n "${1}p" | awk '{print $3}'; }
watch_now() { date +%s.%N; }

# A key before the saver holds the keyboard may go elsewhere: keys until it ended.
watch_key_ends() {  # pid
  local tries
  for ((tries = 0; tries < 20; tries++)); do
    watch_key
    wait_for 5 watch_has_at_least "the saver $1 ended" 1 && return 0
  done
  return 1
}

watch_first_run() {  # source seconds
  local armed first
  wait_seconds 20 watch_has_at_least "armed, $2 s" 1
  armed=$(watch_now)
  check "the source named in the trace" 1 "$(watch_count "idle from $1")"
  wait_seconds 20 watch_has_at_least 'saver [0-9]* started' 1
  # Both times are when this script saw the lines (polled, and late on a loaded
  # machine, the arming more than the start), and a compositor may count the
  # idleness from the last input rather than from the arming: a second's
  # allowance, which still tells a saver started at once.
  check "not before the wait" "at least $2 s less 1" \
    "$(awk -v a="$armed" -v b="$(watch_now)" -v w="$2" \
      'BEGIN { if (b - a >= w - 1) print "at least " w " s less 1"; else print b - a " s" }')"
  first=$(watch_saver_pid 1)
  watch_key_ends "$first"
  check "a key ended the saver" 1 "$(watch_count "the saver $first ended, exit code 0")"
  wait_seconds 20 watch_has_at_least "armed, $2 s" 2
}

watch_inhibited() {  # seconds cmd...
  local seconds=$1 before out=$sway_work/inhibitor.out
  shift
  "${sway_client[@]}" "$@" >"$out" 2>&1 &
  watch_inhibitor=$!
  wait_seconds 20 grep -q inhibiting "$out"
  check "the inhibitor shows" inhibiting "$(cat "$out")"
  # The saver that may have started before the window showed ends first.
  if watch_has_at_least 'saver [0-9]* started' 2; then watch_key_ends "$(watch_saver_pid 2)"; fi
  before=$(watch_count 'saver [0-9]* started')
  # Nothing to wait for when nothing happens: two waits and a half.
  sleep "$(awk -v s="$seconds" 'BEGIN { print 2.5 * s }')"
  check "no start while inhibited" "$before" "$(watch_count 'saver [0-9]* started')"
  end_process "$watch_inhibitor"
  watch_inhibitor=""
  wait_seconds 20 watch_has_at_least 'saver [0-9]* started' $((before + 1))
  check "after the inhibitor ended it starts" $((before + 1)) "$(watch_count 'saver [0-9]* started')"
}

watch_sigterm() {
  local last
  last=$(watch_saver_pid "$(watch_count 'saver [0-9]* started')")
  kill -TERM "$watcher"
  wait "$watcher"
  check "SIGTERM: the watcher's exit code" 0 $?
  watcher=""
  check "SIGTERM: the saver is gone" gone "$(kill -0 "$last" 2>/dev/null && echo running || echo gone)"
}

watch_end() {
  [ -n "$watch_inhibitor" ] && end_process "$watch_inhibitor"
  [ -n "$watcher" ] && end_process "$watcher"
  watch_inhibitor="" watcher=""
  return 0
}

watch_summary() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ] || { echo "--- watcher log"; grep -v '^[A-Za-z_0-9]*(' "$watch_log" | head -40; }
  [ "$failed" -eq 0 ]
}

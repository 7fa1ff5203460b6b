#!/usr/bin/env bash
# The program when the process may not start a thread (`ulimit -u 1`): llvmpipe
# would wait for ever on rasterizer threads it could not start, so where the
# layer would take some (`dralin /p` into a whole 1920 x 1080 screen) it must
# draw without them and say so; `dralin /s` must end on a key as any other.
# RLIMIT_NPROC binds no root process: as root the program runs under a user id
# that owns no process (setpriv), with its own files.
# Usage: thread_limit.sh PROGRAM PREVIEW_WINDOW
set -uo pipefail
program=$(realpath "$1") window_program=$(realpath "$2")
work=$(mktemp -d)
# shellcheck source=../support/script_checks.sh source-path=SCRIPTDIR
source "$(dirname "$0")/../support/script_checks.sh"

# shellcheck source=../support/x_server.sh source-path=SCRIPTDIR
source "$(dirname "$0")/../support/x_server.sh"
saver=""
holder=""
trap '[ -n "$saver" ] && kill -KILL "$saver" 2>/dev/null; [ -n "$holder" ] && kill -TERM "$holder"; stop_x_server; rm -rf "$work"' EXIT
start_xvfb 1920x1080x24 || exit 1

as_user=()
if [ "$(id -u)" -eq 0 ]; then
  user=""
  for ((candidate = 61000 + $$ % 1000; candidate < 62000; candidate++)); do
    if ! getent passwd "$candidate" >/dev/null && [ -z "$(ps -o pid= -u "$candidate")" ]; then
      user=$candidate
      break
    fi
  done
  [ -n "$user" ] || { echo "thread_limit: no free user id in 61000-61999"; exit 1; }
  as_user=(setpriv --reuid="$user" --regid="$user" --clear-groups)
  chown "$user:$user" "$work"
  "${as_user[@]}" test -x "$program" || { echo "thread_limit: user $user cannot run $program"; exit 1; }
fi
mkdir "$work/drive_c"
[ ${#as_user[@]} -gt 0 ] && chown "$user:$user" "$work/drive_c"

# start ENVIRONMENT... [-- ARGUMENT...]: dralin as that user with one process
# allowed; /s without arguments.
start() {
  local environment=() arguments=(/s)
  while [ $# -gt 0 ] && [ "$1" != -- ]; do environment+=("$1"); shift; done
  [ $# -gt 0 ] && { shift; arguments=("$@"); }
  env -u LP_NUM_THREADS DRALIN_REGISTRY="$work/none.reg" DRALIN_DRIVE_C="$work/drive_c" HOME="$work" \
    "${environment[@]}" "${as_user[@]}" prlimit --nproc=1 "$program" "${arguments[@]}" 2>"$work/stderr.txt" &
  saver=$!
}
wait_exit() {  # pid: sets status to its exit code, or "running" after 60 s
  status=running
  for _ in $(seq 600); do
    if ! kill -0 "$1" 2>/dev/null; then
      wait "$1"
      status=$?
      return
    fi
    sleep 0.1
  done
}
swaps() { grep -c '^SwapBuffers(.*) = 1$' "$work/stderr.txt"; }

# A whole screen's preview, for which the layer would take rasterizer threads
# (on two CPUs or more): drawn in the program's own thread instead, to the
# frame log's end.
coproc holder_process { exec "$window_program" 1920 1080; }
holder=$holder_process_PID
read -r window <&"${holder_process[0]}"
start DRALIN_TEST_FRAME_LOG="$work/frames.log" DRALIN_TEST_FRAME_LOG_FRAMES=200 -- /p "$window"
wait_exit "$saver"
check "frame log run: exit code" 0 "$status"
[ "$status" = running ] || saver=""
kill -TERM "$holder"
wait "$holder" 2>/dev/null
holder=""
check "frame log run: rasterizer threads" 0 "$(awk '$1 == "threads" { print $2 }' "$work/frames.log" 2>/dev/null)"
check "frame log run: frames" 200 "$(grep -c '^frame ' "$work/frames.log" 2>/dev/null)"
[ "$(nproc)" -ge 2 ] && check "frame log run: says why" 1 "$(grep -c '^dralin: cannot start [0-9]* rasterizer threads (Resource temporarily unavailable); OpenGL draws in the saver.s own thread$' "$work/stderr.txt")"

# Frames go on being drawn (50 after the first: the pace is the frame log
# run's to check, and a loaded machine draws them later), then a key ends the
# run. The waits are for the frames, long only so that a hung run fails.
start DRALIN_TRACE=1
drawn() { [ "$(swaps)" -ge "$1" ]; }
wait_seconds 60 drawn 1
first=$(swaps)
wait_seconds 60 drawn $((first + 50))
check "key run: 50 frames drawn after the first" yes "$(drawn $((first + 50)) && echo yes || echo "no: $(($(swaps) - first))")"
xdotool key a
wait_exit "$saver"
check "key run: exit code" 0 "$status"
[ "$status" = running ] || saver=""

# The user's own LP_NUM_THREADS is taken as it is, even here.
start LP_NUM_THREADS=0 DRALIN_TEST_FRAME_LOG="$work/users.log" DRALIN_TEST_FRAME_LOG_FRAMES=50
wait_exit "$saver"
check "user's count: exit code" 0 "$status"
check "user's count: nothing to say" 0 "$(grep -c 'rasterizer threads' "$work/stderr.txt")"
[ "$status" = running ] || saver=""

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]

# shellcheck shell=bash
# What the test scripts share, sourced (bash):
#   check NAME WANTED GOT   counts a pass, or says the failure and counts it
#   as_user / user          the prefix that runs a command as the unprivileged
#                           user these tests use (nobody when run as root, who
#                           may not run the daemons), and that user's uid
#   end_process PID         SIGTERM, then SIGKILL after 2 s
#   children_of PID         its child processes
#   wait_for TENTHS CMD...  true once the command succeeds
#   wait_seconds S CMD...   the same within S seconds of the clock, however
#                           long each try takes; a last try at the end
# It also leaves the caller's session: DISPLAY, WAYLAND_DISPLAY, the session
# bus, the X authority and the runtime folder are unset for the script and
# what it starts.
# A script ends with `echo "$passed passed, $failed failed"` and its verdict.

# The caller's session stays out of the test, run by ctest or by hand: each
# script starts the displays and compositors it uses.
unset DISPLAY WAYLAND_DISPLAY WAYLAND_SOCKET XAUTHORITY XDG_SESSION_TYPE DBUS_SESSION_BUS_ADDRESS SWAYSOCK I3SOCK \
  XDG_RUNTIME_DIR DRALIN_WINDOW_SYSTEM

passed=0 failed=0
check() {
  if [ "$2" == "$3" ]; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAIL: $1: wanted [$2], got [$3]"; fi
}

# shellcheck disable=SC2034 # for the scripts that source this
if [ "$(id -u)" -eq 0 ]; then
  user=65534
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
else
  user=$(id -u)
  as_user=()
fi

# A process of the test's: SIGTERM, SIGKILL after 2 s.
end_process() {  # pid
  kill -TERM "$1" 2>/dev/null || return 0
  for _ in $(seq 20); do
    kill -0 "$1" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -KILL "$1" 2>/dev/null || true
}
children_of() { cat "/proc/$1/task/"*/children 2>/dev/null; }  # pid: its child processes
wait_for() {  # tenths of a second, command...: true once the command succeeds
  local tries=$1
  shift
  for ((; tries > 0; tries--)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
wait_seconds() {  # seconds, command...: true once the command succeeds, however long each try takes
  local deadline=$((SECONDS + $1))
  shift
  while ((SECONDS < deadline)); do
    "$@" && return 0
    sleep 0.1
  done
  "$@"
}

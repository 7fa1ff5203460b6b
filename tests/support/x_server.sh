# shellcheck shell=bash
# A private X server for a script, sourced (bash):
#   start_xvfb SCREEN          Xvfb with one screen of that size and depth, e.g. 1024x768x24
#   start_xorg CONFIG WORKDIR  X.Org with that configuration; its log and config folder in WORKDIR
#   stop_x_server              ends that server and no other process
# A start takes a free display (-displayfd), exports DISPLAY and returns 0, or
# says why on stderr and returns 1. Call stop_x_server from the script's trap;
# it is safe under set -e and when nothing was started.

x_server_pid=""
x_server_files=""

# Waits for the server's display number; the server writes it once it accepts connections.
x_server_wait() {  # name
  local number="" tries
  for ((tries = 0; tries < 200; tries++)); do
    if read -r number <"$x_server_files/display" && [ -n "$number" ]; then
      export DISPLAY=":$number"
      return 0
    fi
    kill -0 "$x_server_pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$x_server_pid" 2>/dev/null; then
    echo "$(basename "$0" .sh): $1 gave no display within 20 s:" >&2
  else
    echo "$(basename "$0" .sh): $1 ended before it gave a display:" >&2
  fi
  tail -n 5 "$x_server_files/stderr" >&2
  stop_x_server
  return 1
}

start_xvfb() {  # screen
  x_server_files=$(mktemp -d)
  : >"$x_server_files/display"
  Xvfb -displayfd 1 -screen 0 "$1" -nolisten tcp -noreset >"$x_server_files/display" 2>"$x_server_files/stderr" &
  x_server_pid=$!
  x_server_wait Xvfb
}

start_xorg() {  # config workdir
  x_server_files=$(mktemp -d)
  : >"$x_server_files/display"
  mkdir -p "$2/conf.d"
  Xorg -displayfd 1 -config "$1" -configdir "$2/conf.d" -logfile "$2/xorg.log" -nolisten tcp -noreset \
    >"$x_server_files/display" 2>"$x_server_files/stderr" &
  x_server_pid=$!
  x_server_wait X.Org
}

# SIGTERM, and SIGKILL for a server still there after 2 s: a terminate can
# land just before the server sleeps and wait out its whole timeout.
stop_x_server() {
  local tries
  if [ -n "$x_server_pid" ]; then
    kill -TERM "$x_server_pid" 2>/dev/null || true
    for ((tries = 0; tries < 20; tries++)); do
      kill -0 "$x_server_pid" 2>/dev/null || break
      sleep 0.1
    done
    if kill -0 "$x_server_pid" 2>/dev/null; then kill -KILL "$x_server_pid" 2>/dev/null || true; fi
    wait "$x_server_pid" 2>/dev/null || true
    x_server_pid=""
  fi
  if [ -n "$x_server_files" ]; then
    rm -rf "$x_server_files"
    x_server_files=""
  fi
  return 0
}

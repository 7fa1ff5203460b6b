# shellcheck shell=bash
# shellcheck disable=SC2154 # user and as_user come from script_checks.sh
# A headless sway for a script, sourced after script_checks.sh (bash). sway
# refuses root, so as root it runs as nobody, as a normal user as that user
# ($user and as_user of script_checks.sh).
#   sway_folders              a folder of the test's own that sway's user may use,
#                             in $sway_work: $sway_home, and the private (0700)
#                             $sway_runtime, sway's XDG_RUNTIME_DIR
#   give_to_sway_user PATH... those files (recursively) to sway's user, when that is another
#   start_sway CONFIG         sway on that configuration, its log in $sway_work/sway.log;
#                             true once its IPC socket is there, with $sway_pid,
#                             $SWAYSOCK and $WAYLAND_DISPLAY set; else says why
#   as_sway_user CMD...       runs CMD as sway's user in a clean environment
#                             (HOME, PATH, XDG_RUNTIME_DIR, and what is given as VAR=VALUE first)
#   on_sway CMD...            the same, as a client of sway (SWAYSOCK, WAYLAND_DISPLAY)
#   "${sway_client[@]}" CMD...
#                             the same as a prefix, which execs: a command started with
#                             it in the background has $! as its own process id
#   sway_descendants          sway's processes, children first found, as PIDs
#   stop_sway                 ends sway and the processes it started, by PID, and
#                             removes $sway_work; safe when nothing was started
# The headless backend has one output, HEADLESS-1, at its start; more come with
# `on_sway swaymsg create_output`.

sway_work="" sway_runtime="" sway_home="" sway_pid="" SWAYSOCK="" WAYLAND_DISPLAY="" sway_user=() sway_client=()

sway_folders() {
  sway_work=$(realpath "$(mktemp -d)")
  chmod 755 "$sway_work"
  sway_runtime=$sway_work/runtime sway_home=$sway_work/home
  mkdir -p "$sway_runtime" "$sway_home"
  chmod 700 "$sway_runtime"
  give_to_sway_user "$sway_work"
  sway_user=("${as_user[@]}" env -i HOME="$sway_home" PATH="$PATH" XDG_RUNTIME_DIR="$sway_runtime")
}

give_to_sway_user() {
  [ "$user" = "$(id -u)" ] || chown -R "$user:$user" "$@"
}

as_sway_user() { "${sway_user[@]}" "$@"; }
on_sway() { "${sway_client[@]}" "$@"; }

sway_ipc_socket() { compgen -G "$sway_runtime/sway-ipc.*.sock" >/dev/null; }

start_sway() {  # config
  # Through the prefix, not a function: $! is sway's own process id.
  "${sway_user[@]}" WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
    sway -c "$1" >"$sway_work/sway.log" 2>&1 &
  sway_pid=$!
  local tries
  for ((tries = 0; tries < 200; tries++)); do
    sway_ipc_socket && break
    kill -0 "$sway_pid" 2>/dev/null || break
    sleep 0.1
  done
  if ! sway_ipc_socket; then
    if kill -0 "$sway_pid" 2>/dev/null; then
      echo "$(basename "$0" .sh): sway gave no IPC socket within 20 s:"
    else
      echo "$(basename "$0" .sh): sway ended before it gave an IPC socket:"
    fi
    tail -n 20 "$sway_work/sway.log"
    return 1
  fi
  SWAYSOCK=$(compgen -G "$sway_runtime/sway-ipc.*.sock" | head -n 1)
  WAYLAND_DISPLAY=$(basename "$(compgen -G "$sway_runtime/wayland-[0-9]*" | grep -v '\.lock$' | head -n 1)")
  sway_client=("${sway_user[@]}" SWAYSOCK="$SWAYSOCK" WAYLAND_DISPLAY="$WAYLAND_DISPLAY")
  # Answers on its IPC socket: the configuration has been read.
  for ((tries = 0; tries < 100; tries++)); do
    on_sway swaymsg -t get_version >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "$(basename "$0" .sh): sway does not answer on its IPC socket"
  return 1
}

sway_descendants() {
  local -a queue=("$sway_pid")
  local p
  while [ ${#queue[@]} -gt 0 ]; do
    p=${queue[0]}
    queue=("${queue[@]:1}")
    for p in $(children_of "$p"); do
      echo "$p"
      queue+=("$p")
    done
  done
}

stop_sway() {
  local p others
  if [ -n "$sway_pid" ]; then
    # Found first: once sway is gone its children are no longer its.
    others=$(sway_descendants)
    end_process "$sway_pid"
    wait "$sway_pid" 2>/dev/null
    for p in $others; do end_process "$p"; done
    sway_pid=""
  fi
  [ -n "$sway_work" ] && rm -rf "$sway_work"
  sway_work=""
  return 0
}

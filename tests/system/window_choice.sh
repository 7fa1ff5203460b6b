#!/usr/bin/env bash
# Which window system the program takes, and what it says when it can have
# none: Wayland displays that are no use to it (none there, one with neither
# layer-shell nor xdg-shell, one that refuses its clients; made by
# bare_compositor), with and without an X display (a private Xvfb), and
# DRALIN_WINDOW_SYSTEM. Each row: the exit code, every line the program says,
# and whether its dialog showed on the X display.
# Usage: window_choice.sh PROGRAM BARE_COMPOSITOR
set -uo pipefail
program=$(realpath "$1") bare=$(realpath "$2")
here=$(dirname "$0")
# shellcheck source=../support/script_checks.sh source-path=SCRIPTDIR
source "$here/../support/script_checks.sh"
# shellcheck source=../support/x_server.sh source-path=SCRIPTDIR
source "$here/../support/x_server.sh"

work=$(mktemp -d)
runtime=$work/runtime
mkdir -m 700 "$runtime"
compositor_pids=()
cleanup() {
  local p
  for p in "${compositor_pids[@]}"; do end_process "$p"; done
  stop_x_server
  rm -rf "$work"
}
trap cleanup EXIT

start_xvfb 640x480x24 || exit 1
x_display=$DISPLAY
unset DISPLAY WAYLAND_DISPLAY DRALIN_WINDOW_SYSTEM

for mode in offer refuse; do
  XDG_RUNTIME_DIR=$runtime "$bare" "bare-$mode" "$mode" >"$work/$mode.out" 2>/dev/null &
  compositor_pids+=($!)
done
for mode in offer refuse; do
  wait_for 50 grep -q ready "$work/$mode.out" || { echo "window_choice: bare_compositor $mode did not start"; exit 1; }
done

credits_on_x() { DISPLAY=$x_display xdotool search --name '^Credits$' >/dev/null 2>&1; }

# row NAME WANTED_LINES ENVIRONMENT...: `dralin /c` (or $switch) in that
# environment (and XDG_RUNTIME_DIR), ended by SIGTERM once its dialog shows on
# the X display; its code, lines and whether the dialog showed, against those
# wanted.
row() {
  local name=$1 wanted=$2 pid shown=no rc arguments
  shift 2
  read -ra arguments <<<"${switch-/c}"
  env XDG_RUNTIME_DIR="$runtime" HOME="$work" DRALIN_REGISTRY="$work/none.reg" "$@" "$program" "${arguments[@]}" \
    2>"$work/err" &
  pid=$!
  for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    if credits_on_x; then
      shown=yes
      kill -TERM "$pid"
      break
    fi
    sleep 0.1
  done
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && { kill -KILL "$pid"; echo "$name: still running after 15 s"; }
  wait "$pid"
  rc=$?
  check "$name: exit code" 0 "$rc"
  check "$name: what it says" "$wanted" "$(cat "$work/err")"
  check "$name: the dialog on X11" "$([ -n "${x_shown-}" ] && echo yes || echo no)" "$shown"
  unset x_shown switch
}

no_x="and no X display is set (DISPLAY): nothing to show on"
row "no Wayland display there, no X" \
  "dralin: the Wayland compositor nosuch cannot be reached (No such file or directory), $no_x
dralin: cannot show the dialog \"Credits\": no window system's display" \
  WAYLAND_DISPLAY=nosuch
row "no shell to cover an output with, no X" \
  "dralin: the Wayland compositor bare-offer offers neither layer-shell (zwlr_layer_shell_v1) nor xdg-shell (xdg_wm_base), $no_x
dralin: cannot show the dialog \"Credits\": no window system's display" \
  WAYLAND_DISPLAY=bare-offer
row "a compositor that refuses its clients, no X" \
  "dralin: the Wayland compositor bare-refuse ended the connection: protocol error 3 on wl_display 1, $no_x
dralin: cannot show the dialog \"Credits\": no window system's display" \
  WAYLAND_DISPLAY=bare-refuse
row "Wayland forced, no shell: no X11 in its place" \
  "dralin: the Wayland compositor offers no wl_shm
dralin: cannot show the dialog \"Credits\": no Wayland display" \
  DRALIN_WINDOW_SYSTEM=wayland WAYLAND_DISPLAY=bare-offer DISPLAY="$x_display"
x_shown=yes row "no shell: X11 instead, said" \
  "dralin: the Wayland compositor bare-offer offers neither layer-shell (zwlr_layer_shell_v1) nor xdg-shell (xdg_wm_base): running on X11 (DISPLAY $x_display) instead" \
  WAYLAND_DISPLAY=bare-offer DISPLAY="$x_display"
x_shown=yes row "a refusing compositor: X11 instead, said" \
  "dralin: the Wayland compositor bare-refuse ended the connection: protocol error 3 on wl_display 1: running on X11 (DISPLAY $x_display) instead" \
  WAYLAND_DISPLAY=bare-refuse DISPLAY="$x_display"
x_shown=yes row "X11 forced beside a Wayland display: nothing said" "" \
  DRALIN_WINDOW_SYSTEM=x11 WAYLAND_DISPLAY=bare-offer DISPLAY="$x_display"
# A preview names an X window: X11 without a word of the compositor.
switch="/p 1" row "a preview beside a Wayland display: X11, nothing said of it" \
  "dralin: cannot draw into window 1: it is not a window" \
  WAYLAND_DISPLAY=bare-offer DISPLAY="$x_display"
x_shown=yes row "an unknown window system asked for: said, then chosen as if unset" \
  "dralin: DRALIN_WINDOW_SYSTEM=gtk is neither x11 nor wayland: chosen as if unset" \
  DRALIN_WINDOW_SYSTEM=gtk DISPLAY="$x_display"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]

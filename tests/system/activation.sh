#!/usr/bin/env bash
# The saver started from outside, as a launcher starts it, on headless mutter
# (no layer-shell: a full-screen xdg_toplevel): the launcher's window
# (tests/tools/activation_launcher.cpp) has the keyboard and is typed into,
# then starts `dralin /s`, with an activation token made from that key
# (row token), with none (row plain), or with a token that a key typed into
# the launcher after it has made stale (row stale). Each way the saver must
# take the keyboard from it, show the picture, and end with 0 within 500 ms
# of a key;
# the keyboard goes back to the launcher. The saver's own Wayland requests
# (WAYLAND_DEBUG) show the token handed to xdg_activation_v1.activate once,
# or no activate at all. mutter 43 gives a new full-screen toplevel the
# keyboard with no token, and so with a stale one, which it ignores: the
# README says so, and rows plain and stale are that sentence's test.
# A key injector's keyboard is the seat's only one here, so the typing one is
# held until the launcher's keyboard has gone to the saver (or the wait ends).
# Usage: activation.sh token|plain|stale PROGRAM FAKE_INPUT DESKTOP_BUS LAUNCHER BACKGROUND_BMP SCREENSHOT_DIR
set -uo pipefail
row=$1 program=$(realpath "$2") background=$(realpath "$6") shots=$7
name=mutter
fake_input_tool=$(realpath "$3") desktop_bus_tool=$(realpath "$4") launcher=$(realpath "$5")
components=$(dirname "$program")
mkdir -p "$shots"
here=$(dirname "$0")
# shellcheck source=../support/script_checks.sh source-path=SCRIPTDIR
source "$here/../support/script_checks.sh"
# shellcheck source=../support/sway.sh source-path=SCRIPTDIR
source "$here/../support/sway.sh"
# shellcheck source=../support/compositors.sh source-path=SCRIPTDIR
source "$here/../support/compositors.sh"
# shellcheck source=../support/picture_checks.sh source-path=SCRIPTDIR
source "$here/../support/picture_checks.sh"

keys=(0x61)  # a
case "$row" in
  token | plain) ;;
  stale) keys+=(0x62) ;;  # b, after the token
  *) echo "activation.sh: the row is token, plain or stale, not $row"; exit 2 ;;
esac
compositor_test_start activation
# mutter's focus decisions in its log: whether it took the token.
compositor_mutter_debug=focus
cp "$launcher" "$work/activation_launcher"
give_to_sway_user "$work/activation_launcher"
typist=""
trap 'if [ -n "$typist" ]; then end_process "$typist"; fi; compositor_test_end' EXIT
if ! start_compositor mutter 1; then
  check "mutter starts headless and serves" yes no
  echo "$passed passed, $failed failed"
  exit 1
fi
case "$row" in
  token) label="mutter, with a token" ;;
  plain) label="mutter, without a token" ;;
  stale) label="mutter, with a stale token" ;;
esac
yes_no() { "$@" && echo yes || echo no; }
out=$work/client.out
said_line() { grep -q "^$1" "$out"; }                    # the launcher's line that starts so
said_value() { sed -n "s/^$1 //p" "$out" | head -n 1; }  # what follows it

client_start "$work/activation_launcher" -w 5000 "$row" env WAYLAND_DEBUG=client \
  DRALIN_REGISTRY="$home/settings" DRALIN_DRIVE_C="$home/drive_c" DRALIN_COMPONENTS="$work" "$work/dralin" /s
wait_seconds 20 said_line shown
check "$label: the launcher's window is shown" yes "$(yes_no said_line shown)"
# The keys into it, their keyboard held until the saver has the keys.
"${sway_client[@]}" "$desktop_bus_tool" mutter-keys -s 300 -h 30000 "${keys[@]}" >"$work/typist.log" 2>&1 &
typist=$!
wait_seconds 20 said_line started
check "$label: the launcher had the keyboard and was typed into" yes \
  "$(said_line focused && said_line typed && echo yes || echo no)"
token=$(said_value token)
[ "$row" != plain ] && check "$label: the compositor gave a token" yes "$([ -n "$token" ] && echo yes || echo no)"
saver=$(said_value started)

shot=$shots/activation-$row.png
shows() { compositor_shot "$shot" && shows_picture "$background" "$shot"; }
shows_or_ended() { shows || said_line ended; }
wait_seconds 20 shows_or_ended
check "$label: the saver shows the picture" yes "$(yes_no shows)"
lost() { said_line left || said_line ended; }
wait_seconds 10 lost
lost_after=$(said_value left)
echo "$label: the launcher's keyboard left ${lost_after:-never} ms after the saver's start"
if [ "$row" = token ]; then
  check "$label: the launcher loses the keyboard to the saver" yes "$([ -n "$lost_after" ] && echo yes || echo no)"
else
  check "$label: mutter gives the saver the keyboard all the same (as the README says; were it not so, a watcher would have to give a fresh token)" \
    yes "$([ -n "$lost_after" ] && echo yes || echo no)"
fi
end_process "$typist"
wait "$typist" 2>/dev/null
typist=""

# The saver's requests: the token handed over once, for its first toplevel;
# none without one.
activations=$(grep -c 'xdg_activation_v1@[0-9]*\.activate(' "$work/client.err")
if [ "$row" != plain ]; then
  check "$label: the saver hands the token to xdg_activation_v1.activate once" 1 \
    "$(grep -cF ".activate(\"$token\", wl_surface@" "$work/client.err")"
  check "$label: no other activation" 1 "$activations"
else
  check "$label: the saver asks for no activation" 0 "$activations"
fi
# mutter's own word: a token it takes focuses the window "due to activation"
# (the saver hands it over with its toplevel's first buffer: mutter passes
# over one for a window not showing yet); one a later key made stale it leaves.
took=$(grep -c 'FOCUS: Focusing window .* due to activation' "$work/mutter.log")
case "$row" in
  token) check "$label: mutter takes the token (its log: a window focused due to activation)" 1 "$took" ;;
  stale) check "$label: mutter leaves the stale token (its log: no window focused due to activation)" 0 "$took" ;;
esac
# What the saver starts inherits its environment at its start: the token
# must be gone from it. (/proc/PID/environ of the saver itself is its
# first environment, which unsetenv does not change.)
descendants=()
queue=("$saver")
while [ ${#queue[@]} -gt 0 ]; do
  for p in $(children_of "${queue[0]}"); do descendants+=("$p") queue+=("$p"); done
  queue=("${queue[@]:1}")
done
if [ ${#descendants[@]} -eq 0 ]; then
  echo "$label: the saver runs no other process here, so no environment of one is checked"
fi
for p in "${descendants[@]}"; do
  check "$label: process $p, started by the saver, has no XDG_ACTIVATION_TOKEN" no \
    "$(tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -q '^XDG_ACTIVATION_TOKEN=' && echo yes || echo no)"
done

# The key typed from the tool's start, less its pauses before the key (600 ms,
# a Shift first): at most the time from the key to the end.
started=${EPOCHREALTIME/[.,]/}
compositor_type space &
typist=$!
wait_seconds 5 said_line ended
ended=${EPOCHREALTIME/[.,]/}
wait "$typist"
typist=""
check "$label: a key ends the saver: exit code" 0 "$(said_value ended | cut -d' ' -f1)"
ms=$(((ended - started) / 1000 - 600))
echo "$label: the end within $ms ms of the key"
check "$label: within 500 ms of the key" yes "$([ "$ms" -le 500 ] && echo yes || echo "no, $ms ms")"
back() { sed -n '/^left /,$p' "$out" | grep -q '^entered '; }
wait_seconds 5 back
check "$label: the keyboard goes back to the launcher" yes "$(yes_no back)"
echo "$label: the launcher said: $(tr '\n' ';' <"$out" | sed "s/token [^;]*;/token;/")"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]

#!/usr/bin/env bash
# dralin --watch on KWin or mutter, headless (tests/support/compositors.sh),
# with a wait of 2 s from the settings file; each step waits for the
# watcher's trace line it checks (tests/support/watch_steps.sh).
#   kwin    ext_idle_notifier_v1 chosen; the saver starts after the wait and a
#           key (fake_input) ends it; a window holding zwp_idle_inhibitor_v1
#           keeps it from starting, and its end lets it start after the next wait
#   mutter  org.gnome.Mutter.IdleMonitor chosen (mutter has no Wayland idle
#           protocol); the saver, a full-screen toplevel there, starts after the
#           wait and a key (RemoteDesktop) ends it, then starts after the next
# A compositor not installed is skipped.
# Usage: watch_compositors.sh kwin|mutter DRALIN IDLE_INHIBITOR FAKE_INPUT DESKTOP_BUS
set -uo pipefail
name=$1 program=$(realpath "$2") inhibitor_tool=$(realpath "$3")
fake_input_tool=$(realpath "$4") desktop_bus_tool=$(realpath "$5")
here=$(dirname "$0")
# shellcheck source=../support/script_checks.sh source-path=SCRIPTDIR
source "$here/../support/script_checks.sh"
# shellcheck source=../support/sway.sh source-path=SCRIPTDIR
source "$here/../support/sway.sh"
# shellcheck source=../support/compositors.sh source-path=SCRIPTDIR
source "$here/../support/compositors.sh"
# shellcheck source=../support/watch_steps.sh source-path=SCRIPTDIR
source "$here/../support/watch_steps.sh"

case "$name" in
  kwin) source_name=ext_idle_notifier_v1 ;;
  mutter) source_name=org.gnome.Mutter.IdleMonitor ;;
  *) echo "watch_compositors: no such compositor: $name"; exit 1 ;;
esac
if ! compositor_present "$name"; then
  echo "SKIP: $name: $compositor_missing is not installed (scripts/install-deps.sh installs it)"
  exit 77
fi

# The build tree may be where the compositor's user cannot go.
compositor_folders
work=$sway_work home=$sway_home watch_log=$sway_work/log
cp "$program" "$work/dralin"
cp "$inhibitor_tool" "$work/idle_inhibitor"
cp "$fake_input_tool" "$work/fake_input"
cp "$desktop_bus_tool" "$work/desktop_bus"
fake_input_tool=$work/fake_input desktop_bus_tool=$work/desktop_bus
watch_settings "$home/user.reg" 2
give_to_sway_user "$work"

cleanup() {
  watch_end
  stop_compositor
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP
start_compositor "$name" || exit 1

watch_key() { compositor_type space >/dev/null 2>&1; }

watch_start "$home/user.reg" "$work/dralin"
watch_first_run "$source_name" 2
if [ "$name" = kwin ]; then
  watch_inhibited 2 "$work/idle_inhibitor"
else
  wait_seconds 20 watch_has_at_least 'saver [0-9]* started' 2
  check "after the key it starts after the next wait" 2 "$(watch_count 'saver [0-9]* started')"
fi
watch_sigterm
watch_summary

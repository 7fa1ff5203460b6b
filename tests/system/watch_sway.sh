#!/usr/bin/env bash
# dralin --watch under the headless sway (org_kde_kwin_idle), with a wait of
# 2 s from the settings file: the saver starts after the wait and a key ends
# it; a window holding zwp_idle_inhibitor_v1 keeps it from starting, and its
# end lets it start after the next wait. Each step waits for the watcher's
# trace line it checks (tests/support/watch_steps.sh).
# Usage: watch_sway.sh DRALIN IDLE_INHIBITOR
set -uo pipefail
here=$(dirname "$0")
program=$(realpath "$1") inhibitor_tool=$(realpath "$2")
# shellcheck source=../support/script_checks.sh source-path=SCRIPTDIR
source "$here/../support/script_checks.sh"
# shellcheck source=../support/sway.sh source-path=SCRIPTDIR
source "$here/../support/sway.sh"
# shellcheck source=../support/watch_steps.sh source-path=SCRIPTDIR
source "$here/../support/watch_steps.sh"

sway_folders
work=$sway_work home=$sway_home watch_log=$sway_work/log
cp "$program" "$work/dralin"
cp "$inhibitor_tool" "$work/idle_inhibitor"
printf 'xwayland disable\n' >"$work/sway.config"
watch_settings "$home/user.reg" 2
give_to_sway_user "$work"

cleanup() {
  watch_end
  stop_sway
}
trap cleanup EXIT
start_sway "$work/sway.config" || exit 1

watch_key() { on_sway timeout 10 wtype -s 300 a 2>/dev/null; }

watch_start "$home/user.reg" "$work/dralin"
watch_first_run org_kde_kwin_idle 2
watch_inhibited 2 "$work/idle_inhibitor"
watch_sigterm
watch_summary

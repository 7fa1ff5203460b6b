#!/usr/bin/env bash
# The display mode's files for other programs: XScreenSaver's settings file is
# well-formed XML, and the desktop entry passes the freedesktop validator and
# runs the installed hack the way XScreenSaver does.
# Usage: xscreensaver_files.sh SETTINGS_XML DESKTOP_ENTRY
set -uo pipefail
xml=$1 desktop=$2
# shellcheck source=../support/script_checks.sh source-path=SCRIPTDIR
source "$(dirname "$0")/../support/script_checks.sh"

xmllint --noout "$xml"
check "settings file is well-formed" 0 "$?"
# Errors fail the validator; its hints (no main category) do not.
desktop-file-validate "$desktop"
check "desktop entry validates" 0 "$?"
key() { sed -n "s/^$1=//p" "$desktop"; }
exec_line=$(key Exec)
check "Exec runs TryExec's program with --root" "$(key TryExec) --root" "$exec_line"
case "$exec_line" in /*/libexec/xscreensaver/dralin\ --root) where=installed ;; *) where="$exec_line" ;; esac
check "Exec names the installed hack" installed "$where"
check "category" "Screensaver;" "$(key Categories)"
check "hidden from menus" true "$(key NoDisplay)"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]

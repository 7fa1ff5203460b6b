#!/usr/bin/env bash
# What scripts/install-deps.sh counts as installed, for each state dpkg can
# leave a package in: the script runs against stand-ins for dpkg, dpkg-query,
# sudo and apt-get first in PATH (nothing is installed), one package of its
# list in the row's state, every other installed.
# Usage: install_deps_test.sh SOURCE_DIR
set -uo pipefail
script=$(realpath "$1")/scripts/install-deps.sh
# shellcheck source=../support/script_checks.sh source-path=SCRIPTDIR
source "$(dirname "$0")/../support/script_checks.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"

# dpkg-query -W -f=FORMAT NAME: one line for each architecture, in the state
# $work/state names for that package, else installed; "unknown" is a name
# dpkg has never heard of.
cat >"$work/bin/dpkg-query" <<'STUB'
#!/bin/sh
name=$(eval echo \${$#})
state=installed
read -r special special_state <"$STUB_WORK/state" || true
[ "$name" = "$special" ] && state=$special_state
[ "$state" = unknown ] && exit 1
printf 'amd64 %s\ni386 %s\n' "$state" "$state"
STUB
cat >"$work/bin/dpkg" <<'STUB'
#!/bin/sh
case "$1" in
  --print-architecture) echo amd64 ;;
  --print-foreign-architectures) echo i386 ;;
  *) echo "dpkg $*" >>"$STUB_WORK/calls" ;;
esac
STUB
cat >"$work/bin/apt-get" <<'STUB'
#!/bin/sh
echo "apt-get $*" >>"$STUB_WORK/calls"
STUB
printf '#!/bin/sh\nexec "$@"\n' >"$work/bin/sudo"
chmod 755 "$work/bin/"*

# run PACKAGE STATE: sets $status and $installs (what apt-get install was given).
run() {
  echo "$1 $2" >"$work/state"
  : >"$work/calls"
  STUB_WORK=$work PATH="$work/bin:$PATH" sh "$script" >"$work/out" 2>&1
  status=$?
  installs=$(sed -n 's/^apt-get install -y -q --no-install-recommends //p' "$work/calls")
}

# A package of the plain list and one of another architecture's.
for package in man-db wine32; do
  for state in installed triggers-pending triggers-awaited; do
    run "$package" "$state"
    check "$package $state: exit code" 0 "$status"
    check "$package $state: nothing installed" "" "$(cat "$work/calls")"
  done
  for state in not-installed config-files half-installed unpacked half-configured unknown; do
    run "$package" "$state"
    check "$package $state: exit code" 0 "$status"
    wanted=$package
    [ "$package" = wine32 ] && wanted=wine32:i386
    check "$package $state: installed alone" "$wanted" "$installs"
  done
done

# This machine's own dpkg says installed for a package it has, in a state the script counts.
state=$(dpkg-query -W -f='${db:Status-Status}' dpkg)
check "the real dpkg-query's state of dpkg" yes "$(case $state in installed | triggers-*) echo yes ;; *) echo "no: $state" ;; esac)"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]

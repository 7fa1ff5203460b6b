#!/usr/bin/env bash
# The program's dynamic symbol table is the layer's exported Win32 API and
# nothing else: every symbol of its own that it exports is named in the export
# list, every name there is exported, and every layer function a component
# calls is among them. A library's data copied into the program (stderr,
# std::cerr) carries that library's version and is not the program's own.
# Usage: exported_symbols.sh EXPORT_LIST PROGRAM [COMPONENT...]
set -uo pipefail
list=$1 program=$2
shift 2
# shellcheck source=../support/script_checks.sh source-path=SCRIPTDIR
source "$(dirname "$0")/../support/script_checks.sh"

# The demangled names between quotes in the list, one a line.
listed=$(grep -o '^ *"[^"]*";' "$list" | sed 's/^ *"//; s/";$//' | sort -u)
[ -n "$listed" ] || { echo "FAIL: no names in $list"; exit 1; }

# Names only: nm prints the address and the type first, and C++ names hold spaces.
names() { sed -E 's/^[0-9a-f]* *[A-Za-z] //'; }
exported=$(nm -D --defined-only --demangle "$program" | names | sort -u)
own=$(grep -v -E '@[A-Z][A-Z_]*[0-9.]*$' <<<"$exported")

check "symbols the program exports that the list does not name" "" "$(comm -23 <(echo "$own") <(echo "$listed"))"
check "names in the list the program does not export" "" "$(comm -13 <(echo "$own") <(echo "$listed"))"
for component in "$@"; do
  # The layer's functions have C++ linkage; a component's other needs are its libraries'.
  needs=$(nm -D --undefined-only "$component" | awk '$2 ~ /^_Z/ && $2 !~ /@/ {print $2}' | c++filt | sort -u)
  check "layer functions $(basename "$component") calls that the program does not export" "" \
    "$(comm -23 <(echo "$needs" | sed '/^$/d') <(echo "$own"))"
done

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]

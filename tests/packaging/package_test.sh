#!/bin/bash
# The packages as a user gets them: cpack run on this build tree (nothing is
# rebuilt), the Debian package's files and control fields, the programs run
# from where they were unpacked, and lintian's verdict.
#
#   package_test.sh BUILD_DIR SOURCE_DIR VERSION [WINDOWS_BUILD_DIR]
set -u
build=$1 source=$2 version=$3 windows_build=${4:-}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0 failed=0
check() {
  local what=$1
  shift
  if "$@"; then
    echo "ok: $what"
    passed=$((passed + 1))
  else
    echo "FAIL: $what"
    failed=$((failed + 1))
  fi
}
finish() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
  exit
}

if ! cpack --config "$build/CPackConfig.cmake" -G "DEB;TGZ" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  check "cpack builds the Debian package and the tarball" false
  finish
fi
deb=$work/out/dralin_${version}_$(dpkg --print-architecture).deb
tarball=$work/out/dralin-$version-Linux.tar.gz
check "the Debian package is named dralin_${version}_<arch>.deb" test -f "$deb"
check "the tarball is named dralin-$version-Linux.tar.gz" test -f "$tarball"
[ -f "$deb" ] || finish

# Mode, owner and path of every file the package must hold, and nothing else.
expected="-rwxr-xr-x root/root ./usr/bin/dralin
-rw-r--r-- root/root ./usr/lib/dralin/password.cpl.so
-rw-r--r-- root/root ./usr/lib/dralin/mpr.dll.so
-rw-r--r-- root/root ./usr/share/man/man6/dralin.6.gz
-rw-r--r-- root/root ./usr/lib/systemd/user/dralin-watch.service
-rw-r--r-- root/root ./usr/share/doc/dralin/README
-rw-r--r-- root/root ./usr/share/doc/dralin/copyright
-rw-r--r-- root/root ./usr/share/doc/dralin/changelog.gz"
hack_files="-rwxr-xr-x root/root ./usr/libexec/xscreensaver/dralin
-rw-r--r-- root/root ./usr/share/xscreensaver/config/dralin.xml
-rw-r--r-- root/root ./usr/share/applications/screensavers/dralin.desktop"
if [ -d "$source/hack" ]; then
  expected="$expected
$hack_files"
else
  echo "note: no hack/ folder in this tree, the XScreenSaver display's files are not checked"
fi
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $1, $2, $6 }' | sort >"$work/listing"
echo "$expected" | sort >"$work/expected"
while read -r line; do
  check "the package holds $line" grep -qxF -- "$line" "$work/listing"
done <"$work/expected"
check "the package holds no other file (nothing of the tests)" \
  test -z "$(comm -23 "$work/listing" "$work/expected" | tee /dev/stderr)"

field() { dpkg-deb -f "$deb" "$1"; }
check "Version is $version" test "$(field Version)" = "$version"
check "Section is x11" test "$(field Section)" = x11
check "a maintainer is named" test -n "$(field Maintainer)"
check "a description is given" test -n "$(field Description)"
# Found by dpkg-shlibdeps (libsodium only in the components, the rest in the
# program), and SDL2 and SDL2_mixer, which the program loads when music is opened.
for library in libc6 libstdc++6 libx11-6 libxrandr2 libxss1 libglib2.0-0 libcairo2 libpango-1.0-0 libpangocairo-1.0-0 libfontconfig1 libsdl2-2.0-0 libsdl2-mixer-2.0-0 libsodium23; do
  check "Depends names $library" grep -qxF -- "$library" <(field Depends | tr ',|' '\n\n' | awk '{ print $1 }')
done

check "the manual page's title carries version $version" \
  grep -qE "^\.TH DRALIN 6 .*\"dralin $version\"" "$source/packaging/dralin.6"
check "the changelog's latest entry is version $version" \
  grep -qx "dralin ($version) .*" <(head -n 1 "$source/packaging/changelog")

root=$work/root
dpkg-deb -x "$deb" "$root"
for elf in "$root/usr/bin/dralin" "$root"/usr/lib/dralin/*.so "$root/usr/libexec/xscreensaver/dralin"; do
  [ -e "$elf" ] || continue
  check "${elf#"$root"} has no debug sections or symbol table" \
    test -z "$(readelf -SW "$elf" | grep -E '\.(debug_|symtab)')"
done
check "password.cpl.so still exports VerifyScreenSavePwd" \
  grep -qw VerifyScreenSavePwd <(nm -D --defined-only "$root/usr/lib/dralin/password.cpl.so")
# Hardened as Debian builds: PIE, stack protector, fortified calls, RELRO,
# BIND_NOW and control-flow protection. The components use no call
# _FORTIFY_SOURCE can check (memcpy, memmove and memset inside std::string and
# std::vector, sizes known only at run time): hardening-check says so as "only
# unprotected functions", its documented false alarm, so for them the list
# must be exactly those. Its stack clash line looks only for the probe loop of
# a frame of many pages, which none of ours has: the program's probes of a
# page are counted instead.
for elf in "$root/usr/bin/dralin" "$root/usr/libexec/xscreensaver/dralin"; do
  [ -e "$elf" ] || continue
  check "${elf#"$root"} passes hardening-check" hardening-check --quiet "$elf"
done
check "/usr/bin/dralin probes the stack in its frames of a page or more (-fstack-clash-protection)" \
  grep -qE 'or +QWORD PTR \[rsp(\+0x[0-9a-f]+)?\],0x0' <(objdump -d -M intel "$root/usr/bin/dralin")
for elf in "$root"/usr/lib/dralin/*.so; do
  check "${elf#"$root"} passes hardening-check but for fortify" hardening-check --quiet --nofortify "$elf"
  check "${elf#"$root"} calls no unfortified function a size is known for" test -z \
    "$(hardening-check --verbose "$elf" | sed -n 's/^\tunprotected: //p' | grep -vxE 'memcpy|memmove|memset')"
done
check "the package's copyright file gives the MIT (Expat) licence" \
  grep -qx 'License: Expat' "$root/usr/share/doc/dralin/copyright"
check "the package's README is the users' one" \
  test -z "$(grep -E 'make (run|test)|screenshot' "$root/usr/share/doc/dralin/README")"
check "--version names the MIT licence" grep -q 'MIT licence' <(env DISPLAY= "$root/usr/bin/dralin" --version)
# Where the licence is for the copy that runs, found beside the program.
check "the unpacked /usr/bin/dralin --version names the unpacked copyright file" \
  grep -qxF "The licence: $(realpath "$root/usr/share/doc/dralin/copyright")" <(env DISPLAY= "$root/usr/bin/dralin" --version)
check "the installed manual page renders without warnings" \
  test -z "$(man --warnings -l "$root/usr/share/man/man6/dralin.6.gz" 2>&1 >/dev/null)"

# A run with no display and nothing of this user's: /a loads MPR.DLL, which
# the layer finds only in ../lib/dralin beside the program.
run() {
  env -u DRALIN_COMPONENTS -u DRALIN_REGISTRY -u DRALIN_DRIVE_C HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" \
    XDG_DATA_HOME="$work/home/data" DISPLAY= timeout 20 "$@"
}
components_found() {
  local trace
  trace=$(DRALIN_TRACE=1 run "$1" /a 0 2>&1)
  grep -qE '^LoadLibraryA\("MPR\.DLL"\) = 0x[0-9a-f]*[1-9a-f]' <<<"$trace" &&
    grep -qE '^GetProcAddress\(0x[0-9a-f]+, "PwdChangePasswordA"\) = 0x[0-9a-f]*[1-9a-f]' <<<"$trace"
}
check "the unpacked /usr/bin/dralin --version says $version" \
  grep -qw -- "$version" <(run "$root/usr/bin/dralin" --version 2>&1)
check "the unpacked /usr/bin/dralin loads mpr.dll.so from /usr/lib/dralin" components_found "$root/usr/bin/dralin"

if [ -d "$source/hack" ]; then
  desktop=$root/usr/share/applications/screensavers/dralin.desktop
  for key in Exec TryExec; do
    program=$(sed -n "s/^$key=\([^ ]*\).*/\1/p" "$desktop" 2>/dev/null)
    check "the desktop entry's $key ($program) is a program of the package" test -x "$root$program" -a -f "$root$program"
  done
  check "the desktop entry runs the display mode with --root" \
    grep -qx 'Exec=/usr/libexec/xscreensaver/dralin --root' "$desktop"
fi

# The tarball: the same files without /usr, working from wherever it is unpacked.
mkdir "$work/tgz"
tar -xzf "$tarball" -C "$work/tgz"
top=$work/tgz/dralin-$version-Linux
check "the tarball holds the Debian package's files, and README and LICENSE at its top" \
  test "$(cd "$top" && find . ! -type d | sort)" = "$( (sed 's|.* \./usr/|./|' "$work/listing"; echo ./README; echo ./LICENSE) | sort)"
check "the tarball's README is the users' one" cmp -s "$top/README" "$source/packaging/README"
check "the tarball's README says how to install the tarball" \
  grep -qF "tar -xzf dralin-$version-Linux.tar.gz" "$top/README"
# The libraries its README tells a tarball's user to install: every one the
# package depends on, but those every Debian system has.
readme_libraries=$(sed -n '/^ *apt install lib/,/^$/p' "$top/README" | tr -s ' \\\n' '\n\n\n')
for library in $(field Depends | tr ',' '\n' | awk '{ print $1 }'); do
  case $library in libc6 | libgcc-s1 | libstdc++6) continue ;; esac
  check "the tarball's README names $library among the libraries to install" grep -qxF -- "$library" <<<"$readme_libraries"
done
check "the tarball's LICENSE is the MIT licence" grep -qx 'MIT License' "$top/LICENSE"
check "the tarball's bin/dralin --version names the tarball's copyright file" \
  grep -qxF "The licence: $(realpath "$top/share/doc/dralin/copyright")" <(run "$top/bin/dralin" --version)
# Linked into a folder on PATH, as its README says: the components and the
# licence are still found beside the program the link leads to.
mkdir "$work/on_path"
ln -s "$top/bin/dralin" "$work/on_path/dralin"
check "the tarball's bin/dralin run through a link loads mpr.dll.so from its lib/dralin" \
  components_found "$work/on_path/dralin"
check "the tarball's bin/dralin run through a link names the tarball's copyright file" \
  grep -qxF "The licence: $(realpath "$top/share/doc/dralin/copyright")" <(run "$work/on_path/dralin" --version)
check "a copy of the program alone says its licence is not beside it" \
  grep -q 'not installed beside this program' <(cp "$top/bin/dralin" "$work/alone" && run "$work/alone" --version)
check "the tarball's bin/dralin loads mpr.dll.so from its lib/dralin" components_found "$top/bin/dralin"
# Unpacked anywhere: its desktop entry names the display mode relative to its
# top folder, and every path in it is a file of the tree.
tar_desktop=$top/share/applications/screensavers/dralin.desktop
check "the tarball carries the desktop entry" test -f "$tar_desktop"
if [ -f "$tar_desktop" ]; then
  for key in Exec TryExec; do
    program=$(sed -n "s/^$key=\([^ ]*\).*/\1/p" "$tar_desktop")
    check "the tarball's desktop entry's $key ($program) is relative and resolves inside the tree" \
      test "${program#/}" = "$program" -a -x "$top/$program" -a -f "$top/$program"
  done
  check "the tarball's desktop entry names no absolute path (none of cpack's staging folder)" \
    test -z "$(grep -v '^#' "$tar_desktop" | grep -E '=/|_CPack_Packages')"
fi

# The Windows zip: dralin.scr without debug sections, and the read-me in
# Windows line ends.
if [ -f "$windows_build/CPackConfig.cmake" ]; then
  if cpack --config "$windows_build/CPackConfig.cmake" -B "$work/win" >"$work/cpack-win.log" 2>&1; then
    mkdir "$work/zip"
    (cd "$work/zip" && cmake -E tar xf "$work/win/dralin-$version-win32.zip")
    scr=$work/zip/dralin-$version-win32/dralin.scr
    readme=$work/zip/dralin-$version-win32/README.txt
    check "the zip holds dralin.scr and README.txt only" \
      test "$(cd "$work/zip" && find . ! -type d | sort | tr '\n' ' ')" = \
      "./dralin-$version-win32/README.txt ./dralin-$version-win32/dralin.scr "
    check "the zip's dralin.scr has no debug sections or symbols" \
      test "$(i686-w64-mingw32-objdump -h "$scr" | grep -c debug)$(i686-w64-mingw32-nm "$scr" 2>&1 | grep -vc 'no symbols')" = 00
    check "the zip's read-me gives the MIT licence" grep -q 'MIT' "$readme"
    check "the zip's read-me says how to install and has Windows line ends" \
      test "$(grep -c 'C:\\Windows' "$readme")" -ge 1 -a "$(grep -vc $'\r$' "$readme")" -eq 0
  else
    cat "$work/cpack-win.log"
    check "cpack builds the Windows zip" false
  fi
else
  echo "note: no Windows build given, the zip is not checked"
fi

# Pedantic, as Debian's own packages are checked: no error, warning or
# pedantic tag at all. (As root lintian says it should not run as root: that
# line is no tag.)
lintian --pedantic "$deb" >"$work/lintian.log" 2>&1
sed 's/^/lintian: /' "$work/lintian.log"
check "lintian --pedantic reports no tag" test -z "$(grep -E '^[EWP]:' "$work/lintian.log")"
check "no ldconfig call for the private modules (no postinst, no postrm)" \
  test -z "$(dpkg-deb -I "$deb" | grep -E '^ *[0-9]+ bytes, +[0-9]+ lines +\*? *(postinst|postrm)')"

finish

#!/usr/bin/env bash
# dralin --xscreensaver-add from an installed tree of the test's own (cmake
# --install of this build), on a missing, an existing and an already-changed
# ~/.xscreensaver and on the odd ones: the programs list then holds DRALIN
# once and every other line is as it was. The real XScreenSaver daemon, started
# on the files it made, runs DRALIN for xscreensaver-command -select of the
# number it gave. Last, a run with music, SDL_AUDIODRIVER unset and no sound
# device says at most one line about sound, and a file that is no MP3 one line
# that names it.
# Usage: xscreensaver_add.sh BUILD_DIR FIXTURES MUSIC_MP3
set -uo pipefail
build=$(realpath "$1") fixtures=$(realpath "$2") music=$(realpath "$3")
# shellcheck source=../support/script_checks.sh source-path=SCRIPTDIR
source "$(dirname "$0")/../support/script_checks.sh"

work=$(realpath "$(mktemp -d)")
chmod 755 "$work"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || {
  cat "$work/install.log"
  exit 1
}
mode=$prefix/libexec/xscreensaver/dralin
entry=$'"DRALIN"\t'"$mode --root"

daemon="" x_started=no
cleanup() {
  [ -n "$daemon" ] && stop_daemon
  [ "$x_started" = yes ] && stop_x_server
  rm -rf "$work"
}
trap cleanup EXIT

as_home() {  # home command...: as that user, with that home and nothing else of ours
  local home=$1
  shift
  "${as_user[@]}" env -u XDG_RUNTIME_DIR -u DBUS_SESSION_BUS_ADDRESS -u XAUTHORITY -u DRALIN_TRACE HOME="$home" \
    DRALIN_REGISTRY="$home/none.reg" DRALIN_DRIVE_C="$home/drive_c" "$@"
}
new_home() {  # name: an empty home of the user's
  mkdir -p "$work/$1"
  [ "$user" = "$(id -u)" ] || chown "$user:$user" "$work/$1"
  echo "$work/$1"
}
as_owner() { [ "$user" = "$(id -u)" ] || chown -h "$user:$user" "$@"; }

# The entries of a file's programs resource, one a line, as the daemon reads
# them: the continued lines joined, split at "\n", blank ones left out.
entries() {
  awk '!on && /^[*]?programs[ \t]*:/ { on = 1; sub(/^[*]?programs[ \t]*:/, "") }
       on { line = $0; more = sub(/\\$/, "", line); value = value line; if (!more) on = 0 }
       END { n = split(value, parts, /\\n/)
             for (i = 1; i <= n; i++) { e = parts[i]; gsub(/^[ \t]+|[ \t]+$/, "", e); if (e != "") print e } }' "$1"
}
dralin_entries() { entries "$1" | grep -cE '(^|[ \t/"])dralin([ \t]|$)'; }
system_entries() { entries /etc/X11/app-defaults/XScreenSaver; }

add() {  # home: runs the installed dralin --xscreensaver-add; its stdout, stderr and code in $home/add.*
  as_home "$1" "$prefix/bin/dralin" --xscreensaver-add >"$1/add.out" 2>"$1/add.err"
  echo $? >"$1/add.code"
}
number_said() { sed -n 's/.*xscreensaver-command -select \([0-9]*\).*/\1/p' "$1/add.out"; }

# 1. No ~/.xscreensaver: made from the system's list, DRALIN at its end.
missing=$(new_home missing)
add "$missing"
check "missing: exit code" 0 "$(cat "$missing/add.code")"
check "missing: nothing on stderr" "" "$(cat "$missing/add.err")"
check "missing: the file is made" yes "$([ -f "$missing/.xscreensaver" ] && echo yes)"
check "missing: DRALIN once" 1 "$(dralin_entries "$missing/.xscreensaver")"
check "missing: the system's entries first, in order, then DRALIN's" \
  "$(system_entries; echo "$entry")" "$(entries "$missing/.xscreensaver")"
check "missing: the number said is DRALIN's place" "$(($(system_entries | wc -l) + 1))" "$(number_said "$missing")"
number_said "$missing" >"$missing/number"
check "missing: mode 0644 less the umask" "$(printf '%o' $((0644 & ~$(umask))))" "$(stat -c %a "$missing/.xscreensaver")"

# 2. The file xscreensaver-settings 6.06 writes: one line more, nothing else.
existing=$(new_home existing)
cp "$fixtures/settings-written" "$existing/.xscreensaver"
chmod 600 "$existing/.xscreensaver"
as_owner "$existing/.xscreensaver"
add "$existing"
check "existing: exit code" 0 "$(cat "$existing/add.code")"
check "existing: DRALIN once" 1 "$(dralin_entries "$existing/.xscreensaver")"
check "existing: only DRALIN's line is added" \
  "$(printf '291a292\n> \t\t\t\t%s\t\t\t    \\n\\' "$entry")" "$(diff "$fixtures/settings-written" "$existing/.xscreensaver")"
check "existing: the number said is DRALIN's place" "$(entries "$existing/.xscreensaver" | wc -l)" "$(number_said "$existing")"
number_said "$existing" >"$existing/number"
check "existing: the mode is kept" 600 "$(stat -c %a "$existing/.xscreensaver")"

# 3. Already changed: nothing changes, and it says so.
cp "$existing/.xscreensaver" "$work/changed-before"
add "$existing"
check "already changed: exit code" 0 "$(cat "$existing/add.code")"
check "already changed: the file is the same" "" "$(cmp "$work/changed-before" "$existing/.xscreensaver" 2>&1)"
check "already changed: says so" 1 \
  "$(grep -c "DRALIN is already number $(entries "$existing/.xscreensaver" | wc -l) .*nothing changed" "$existing/add.out")"

# 4. The odd files: what each must keep, and what it must add.
odd=$(new_home odd)
# A list of the user's own ending on an entry without its backslash: that line
# gets the one backslash that carries the list on, and DRALIN follows.
printf '# my own\ntimeout:\t0:05:00\nprograms:\t\\\n  maze --root \\n\\\n  "Qix"  qix --root \\n\n\nlock:\tTrue\n' \
  >"$odd/.xscreensaver"
as_owner "$odd/.xscreensaver"
add "$odd"
check "own list: DRALIN last, after maze and qix" \
  "$(printf 'maze --root\n"Qix"  qix --root\n%s' "$entry")" "$(entries "$odd/.xscreensaver")"
check "own list: its last entry's line gains the backslash, DRALIN's line follows" \
  "$(printf '5c5,6\n< %s\n---\n> %s\n> \t\t\t\t%s\t\t\t    \\n' '  "Qix"  qix --root \n' '  "Qix"  qix --root \n\' "$entry")" \
  "$(diff <(printf '# my own\ntimeout:\t0:05:00\nprograms:\t\\\n  maze --root \\n\\\n  "Qix"  qix --root \\n\n\nlock:\tTrue\n') "$odd/.xscreensaver")"
# Settings but no list: the system's list is added after them, with DRALIN.
printf 'timeout:\t0:05:00\n! a comment\nmode:\tone\nselected:\t3' >"$odd/.xscreensaver"
add "$odd"
check "no list: every line kept at the top" "$(printf 'timeout:\t0:05:00\n! a comment\nmode:\tone\nselected:\t3')" \
  "$(head -n 4 "$odd/.xscreensaver")"
check "no list: the system's entries, then DRALIN" "$(system_entries; echo "$entry")" "$(entries "$odd/.xscreensaver")"
# DRALIN entered by hand, turned off, its dralin on PATH: it is there; nothing
# changes. Without dralin on PATH it names nothing that exists: DRALIN's entry
# takes its place and its number, turned off as it was.
printf 'programs:\t\\\n  maze --root \\n\\\n-  "DRALIN"  sh -c '"'"'exec dralin /p $(($XSCREENSAVER_WINDOW))'"'"' \\n\\\n  qix --root \\n\\\n\n' >"$odd/.xscreensaver"
cp "$odd/.xscreensaver" "$work/odd-before"
as_home "$odd" env PATH="$prefix/bin:$PATH" "$prefix/bin/dralin" --xscreensaver-add >"$odd/add.out" 2>"$odd/add.err"
check "by hand, turned off: the file is the same" "" "$(cmp "$work/odd-before" "$odd/.xscreensaver" 2>&1)"
check "by hand, turned off: says it is number 2 and off" 1 "$(grep -c 'already number 2 .*turned off' "$odd/add.out")"
add "$odd"
check "by hand, dralin not on PATH: code 0" 0 "$(cat "$odd/add.code")"
check "by hand, dralin not on PATH: DRALIN's entry in its place, still off" \
  "$(printf 'maze --root\n-\t%s\nqix --root' "$entry")" "$(entries "$odd/.xscreensaver")"
check "by hand, dralin not on PATH: says so" 1 \
  "$(grep -c "number 2 of the programs list of $odd/.xscreensaver ran dralin, which does not exist; it is replaced" "$odd/add.out")"
check "by hand, dralin not on PATH: one line changed" 1 "$(diff "$work/odd-before" "$odd/.xscreensaver" | grep -c '^>')"
# A package's entry after the package went, and a path that is gone: the same.
for gone in 'dralin --root' '"DRALIN"  /opt/gone/libexec/xscreensaver/dralin --root'; do
  printf 'programs:\t\\\n  %s \\n\\\n  maze --root \\n\n' "$gone" >"$odd/.xscreensaver"
  add "$odd"
  check "gone ($gone): DRALIN's entry first, maze kept" "$(printf '%s\nmaze --root' "$entry")" \
    "$(entries "$odd/.xscreensaver")"
  check "gone ($gone): says so" 1 "$(grep -c "number 1 of .* which does not exist; it is replaced" "$odd/add.out")"
  add "$odd"
  check "gone ($gone): then it is there" 1 "$(grep -c 'already number 1 .*nothing changed' "$odd/add.out")"
done
# A link (a dotfiles folder) stays a link; its target gets DRALIN.
mkdir -p "$odd/dotfiles"
cp "$fixtures/settings-written" "$odd/dotfiles/xscreensaver"
rm -f "$odd/.xscreensaver"
ln -s dotfiles/xscreensaver "$odd/.xscreensaver"
as_owner "$odd/dotfiles" "$odd/dotfiles/xscreensaver" "$odd/.xscreensaver"
add "$odd"
check "link: still a link" yes "$([ -L "$odd/.xscreensaver" ] && echo yes)"
check "link: its target holds DRALIN once" 1 "$(dralin_entries "$odd/dotfiles/xscreensaver")"
# What it cannot use ends it with one line and code 1, and touches nothing.
rm -f "$odd/.xscreensaver"
mkdir "$odd/.xscreensaver"
add "$odd"
check "a folder: code 1" 1 "$(cat "$odd/add.code")"
check "a folder: one line on stderr" "dralin: cannot add DRALIN to XScreenSaver's list: $odd/.xscreensaver is not a regular file" \
  "$(cat "$odd/add.err")"
rmdir "$odd/.xscreensaver"
mkdir -p "$work/alone/bin"
cp "$prefix/bin/dralin" "$work/alone/bin/dralin"
as_home "$odd" "$work/alone/bin/dralin" --xscreensaver-add >"$odd/add.out" 2>"$odd/add.err"
check "no display mode beside it: code 1" 1 "$?"
check "no display mode beside it: one line, and no file made" "1 no" \
  "$(grep -c '^dralin: cannot add DRALIN.*libexec/xscreensaver/dralin' "$odd/add.err") $([ -e "$odd/.xscreensaver" ] && echo yes || echo no)"

# 5. The real daemon on the files it made lists DRALIN at that number.
# shellcheck source=../support/x_server.sh source-path=SCRIPTDIR
source "$(dirname "$0")/../support/x_server.sh"
start_xvfb 800x600x24 || exit 1
x_started=yes

our_savers() {  # processes of the user running the installed saver
  local p
  for p in /proc/[0-9]*; do
    [ "$(stat -c %u "$p" 2>/dev/null)" = "$user" ] || continue
    [ "$(readlink "$p/exe" 2>/dev/null)" = "$prefix/bin/dralin" ] && echo "${p#/proc/}"
  done
}
stop_daemon() {
  local helpers p
  helpers=$(children_of "$daemon")
  end_process "$daemon"
  wait "$daemon" 2>/dev/null
  for p in $helpers $(our_savers); do end_process "$p"; done
  daemon=""
}
for home in "$missing" "$existing"; do
  name=$(basename "$home")
  number=$(cat "$home/number")
  mkdir -p "$home/drive_c"
  as_owner "$home/drive_c"
  as_home "$home" xscreensaver --no-splash --log "$home/log" >"$home/daemon.out" 2>&1 &
  daemon=$!
  wait_for 100 as_home "$home" xscreensaver-command -time >/dev/null 2>&1
  check "$name: the daemon answers" 0 "$?"
  as_home "$home" xscreensaver-command -select "$number" >/dev/null 2>&1
  wait_for 150 test -n "$(our_savers)"
  saver=$(our_savers)
  check "$name: -select $number runs one saver" 1 "$(echo "$saver" | grep -c .)"
  check "$name: the daemon forked DRALIN's entry, its name aside" 1 "$(grep -c "forked \"$mode --root\"" "$home/log")"
  [ -n "$saver" ] && check "$name: as the preview" "dralin /p" "$(tr '\0' ' ' <"/proc/${saver%%$'\n'*}/cmdline" | cut -d' ' -f1,2)"
  stop_daemon
  if [ "$failed" -ne 0 ]; then tail -n 30 "$home/log"; fi
done

# The man page's entry for a dralin without its display mode, as the page
# writes it: the daemon's hexadecimal window id reaches /p in decimal.
manual=$(new_home manual)
mkdir -p "$manual/drive_c"
line=$(zcat -f "$prefix/share/man/man6/dralin.6"* | grep 'exec dralin /p' | sed -e 's/\\-/-/g' -e "s/\\\\(aq/'/g" -e 's/\\e/\\/g')
printf 'mode:\tone\nselected:\t0\nprograms:\t\\\n%s\n\n' "$line" >"$manual/.xscreensaver"
as_owner -R "$manual"
as_home "$manual" env PATH="$prefix/bin:$PATH" xscreensaver --no-splash --log "$manual/log" >"$manual/daemon.out" 2>&1 &
daemon=$!
wait_for 100 as_home "$manual" xscreensaver-command -time >/dev/null 2>&1
check "man page's entry: the daemon answers" 0 "$?"
as_home "$manual" xscreensaver-command -select 1 >/dev/null 2>&1
wait_for 150 test -n "$(our_savers)"
saver=$(our_savers)
check "man page's entry: one saver" 1 "$(echo "$saver" | grep -c .)"
if [ -n "$saver" ]; then
  read -r -a run < <(tr '\0' ' ' <"/proc/${saver%%$'\n'*}/cmdline")
  check "man page's entry: dralin /p and a decimal number" "dralin /p yes" \
    "${run[0]} ${run[1]} $([[ "${run[2]:-}" =~ ^[1-9][0-9]*$ ]] && echo yes)"
  check "man page's entry: that number is a window" 0 "$(xwininfo -id "${run[2]:-0}" >/dev/null 2>&1; echo $?)"
  sleep 1
  check "man page's entry: the saver draws" 0 "$(grep -c 'cannot draw into window' "$manual/log")"
fi
stop_daemon
if [ "$failed" -ne 0 ]; then echo "entry: $line"; tail -n 30 "$manual/log"; fi

# 6. Music, SDL_AUDIODRIVER unset, no sound device: at most DRALIN's own line.
if [ -e /dev/snd ] && ls /dev/snd/pcm* >/dev/null 2>&1; then
  echo "note: this machine has a sound device; the run below may play, and must still be quiet"
fi
sound=$(new_home sound)
mkdir -p "$sound/drive_c/scrdata" "$sound/runtime"
cp "$music" "$sound/drive_c/scrdata/audio.mp3"
chmod 700 "$sound/runtime"
as_owner -R "$sound"
as_home "$sound" env -u SDL_AUDIODRIVER -u PULSE_SERVER -u AUDIODEV XDG_RUNTIME_DIR="$sound/runtime" \
  timeout -s TERM 4 "$prefix/bin/dralin" /s 2>"$sound/err"
check "sound: no library's lines (ALSA lib ...)" 0 "$(grep -vc '^dralin: ' "$sound/err")"
check "sound: at most one line of DRALIN's" yes "$([ "$(grep -c . "$sound/err")" -le 1 ] && echo yes)"
sed 's/^/sound: stderr: /' "$sound/err"
# The same with a file that is no MP3: one line, naming it, not the device.
yes 'no music' | head -c 100000 >"$sound/drive_c/scrdata/audio.mp3"
as_home "$sound" env -u SDL_AUDIODRIVER -u PULSE_SERVER -u AUDIODEV XDG_RUNTIME_DIR="$sound/runtime" \
  timeout -s TERM 4 "$prefix/bin/dralin" /s 2>"$sound/err"
check "no MP3: one line" 1 "$(grep -c . "$sound/err")"
check "no MP3: it names the file" 1 \
  "$(grep -cF "dralin: cannot play the music file $sound/drive_c/scrdata/audio.mp3: " "$sound/err")"
sed 's/^/no MP3: stderr: /' "$sound/err"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]

#!/usr/bin/env bash
# The OpenGL calls of one whole frame of the real program, traced with apitrace
# under a private Xvfb: frame 3 (between the second and third buffer swaps),
# with the 150 particle strips folded into one line, against the expected list.
# Given the benchmarks' plain program too, its frame 3 must be the same list
# but for the blinking warning's red, which follows the clock.
# Usage: frame_calls.sh PROGRAM EXPECTED [PLAIN_PROGRAM]
set -uo pipefail
program=$(realpath "$1") expected=$(realpath "$2") plain=${3:+$(realpath "$3")}
work=$(mktemp -d)
# shellcheck source=../support/x_server.sh source-path=SCRIPTDIR
source "$(dirname "$0")/../support/x_server.sh"
trap 'stop_x_server; rm -rf "$work"' EXIT
start_xvfb 1024x768x24 || exit 1

# frame3 NAME COMMAND...: traces the command, writes $work/NAME.txt.
frame3() {
  local name=$1
  shift
  apitrace trace -o "$work/$name.trace" "$@" >"$work/$name.log" 2>&1 || {
    echo "frame_calls: tracing $name failed:"; cat "$work/$name.log"; return 1; }
  apitrace dump --color=never "$work/$name.trace" | awk '
    /glXSwapBuffers/ { swaps++; next }
    swaps == 2 && NF > 0 { sub(/^[0-9]+ /, ""); line[n++] = $0 }
    END {
      strips = 0
      for (i = 0; i < n; i++) {
        # A particle: colour, identity, translation, then a four-vertex strip.
        if (line[i] ~ /^glColor4f/ && line[i + 1] == "glLoadIdentity()" && line[i + 2] ~ /^glTranslatef/ &&
            line[i + 3] == "glBegin(mode = GL_TRIANGLE_STRIP)" && line[i + 12] == "glEnd()") {
          if (strips++ == 0) strip = i
          i += 12
          continue
        }
        if (strips > 0 && !folded) { print strips " particle strips"; folded = 1 }
        print line[i]
      }
    }' >"$work/$name.txt"
}

passed=0 failed=0
frame3 saver env DRALIN_TEST_CAPTURE="$work/frame" DRALIN_TEST_CAPTURE_FRAMES=4 DRALIN_REGISTRY="$work/none.reg" \
  DRALIN_DRIVE_C="$work" "$program" /s || exit 1
if diff -u <(grep -v '^#' "$expected") "$work/saver.txt"; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
if [ -n "$plain" ]; then
  frame3 plain env DRALIN_TEST_FRAME_LOG="$work/plain.frames" DRALIN_TEST_FRAME_LOG_FRAMES=4 "$plain" || exit 1
  red='s/^glColor4f(red = [0-9.e-]*, green = 0, blue = 0, alpha = 1)$/glColor4f(red = RED, green = 0, blue = 0, alpha = 1)/'
  if diff -u <(grep -v '^#' "$expected" | sed "$red") <(sed "$red" "$work/plain.txt"); then
    passed=$((passed + 1))
  else
    echo "frame_calls: the plain program's frame differs from the saver's"
    failed=$((failed + 1))
  fi
fi
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]

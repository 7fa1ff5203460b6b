#!/usr/bin/env bash
# The OpenGL calls of one whole frame of the real program, traced with apitrace
# under a private Xvfb: frame 3 (between the second and third buffer swaps),
# with the 150 particle strips folded into one line, against the expected list.
# Usage: frame_calls.sh PROGRAM EXPECTED
set -uo pipefail
program=$(realpath "$1") expected=$(realpath "$2")
work=$(mktemp -d)
# shellcheck source=../support/x_server.sh source-path=SCRIPTDIR
source "$(dirname "$0")/../support/x_server.sh"
trap 'stop_x_server; rm -rf "$work"' EXIT
start_xvfb 1024x768x24 || exit 1

DRALIN_TEST_CAPTURE="$work/frame" DRALIN_TEST_CAPTURE_FRAMES=4 DRALIN_REGISTRY="$work/none.reg" \
  DRALIN_DRIVE_C="$work" apitrace trace -o "$work/run.trace" "$program" /s >"$work/trace.log" 2>&1 || {
  echo "frame_calls: tracing failed:"; cat "$work/trace.log"; exit 1; }
apitrace dump --color=never "$work/run.trace" >"$work/dump.txt"

awk '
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
  }' "$work/dump.txt" >"$work/frame3.txt"

if diff -u <(grep -v '^#' "$expected") "$work/frame3.txt"; then
  echo "1 passed, 0 failed"
else
  echo "0 passed, 1 failed"
  exit 1
fi

#!/usr/bin/env bash
# Measures the spacing of frame starts in a full-screen run: the saver runs for
# SECONDS (default 5) under a private Xvfb with DRALIN_TRACE, and the frame
# starts are read off the trace (the performance-counter reading that follows
# each empty PeekMessageA). Prints the median and the 99th percentile.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-5}
work=$(mktemp -d)
source tests/support/x_server.sh
trap 'stop_x_server; rm -rf "$work"' EXIT

start_xvfb 1024x768x24 || exit 1
DRALIN_TRACE=1 DRALIN_REGISTRY="$work/none.reg" build/linux/dralin /s 2>"$work/trace.txt" &
saver=$!
sleep "$seconds"
kill -TERM "$saver"
wait "$saver" || true
stop_x_server

awk '
  /^PeekMessageA\(.*\) = 0$/ { idle = 1; next }
  idle && /^QueryPerformanceCounter\(/ { sub(/^QueryPerformanceCounter\(/, ""); sub(/\).*/, ""); print; idle = 0; next }
  { idle = 0 }
' "$work/trace.txt" | awk 'NR > 1 { printf "%.6f\n", ($1 - last) / 1e6 } { last = $1 }' | sort -n > "$work/intervals.txt"
count=$(wc -l < "$work/intervals.txt")
median=$(awk -v n="$count" 'NR == int((n + 1) / 2)' "$work/intervals.txt")
p99=$(awk -v n="$count" 'NR == int(n * 0.99 + 0.5)' "$work/intervals.txt")
echo "frames: $((count + 1)); frame-start spacing: median $median ms, 99th percentile $p99 ms"

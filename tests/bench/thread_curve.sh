#!/usr/bin/env bash
# The curve the layer's rasterizer thread count comes from
# (docs/performance.md): `dralin /p` into windows of each size with LP_NUM_THREADS at
# each count, under a private Xvfb, from the frame logs. The runs of all
# sizes and counts take turns, round after round, so load from elsewhere falls
# on all alike; the figures pool each combination's rounds.
#
#   thread_curve.sh DRALIN PREVIEW_WINDOW
#   SIZES="800x600 1920x1080"  THREADS="0 1 2 4"  ROUNDS=3 FRAMES=200 WARMUP=50
#   CPUS=0-7 (taskset list for every run; all CPUs when not given)
# Prints one line per size and count: draw+swap median and 99th percentile,
# CPU per frame, frames per second and the screen spacing p99 (of swap
# returns) of the rounds pooled, and the lowest of
# the rounds' draw+swap medians (the one least disturbed from elsewhere).
set -uo pipefail
dralin=$(realpath "$1") window_program=$(realpath "$2")
here=$(dirname "$(realpath "$0")")
sizes=${SIZES:-320x240 640x480 800x600 1024x768 1280x1024 1920x1080 2560x1440 3840x2160}
threads=${THREADS:-0 1 2 3 4 5 6 8 10 12 15}
rounds=${ROUNDS:-3} frames=${FRAMES:-200} warmup=${WARMUP:-50} cpus=${CPUS:-}
work=$(mktemp -d)
# shellcheck source=../support/x_server.sh
source "$here/../support/x_server.sh"
trap 'stop_x_server; rm -rf "$work"' EXIT
start_xvfb 3840x2160x24 || exit 1
mkdir "$work/drive_c"

# one SIZE THREADS ROUND: a run of dralin /p into a fresh window of that size.
one() {
  local width=${1%x*} height=${1#*x} log=$work/$1.$2.$3.log window holder
  coproc holder_process { exec "$window_program" "$width" "$height"; }
  holder=$holder_process_PID
  read -r window <&"${holder_process[0]}" || { echo "thread_curve: no window of $1" >&2; return; }
  (
    [ -n "$cpus" ] && taskset -pc "$cpus" "$BASHPID" >/dev/null
    export LP_NUM_THREADS=$2 DRALIN_TEST_FRAME_LOG=$log DRALIN_TEST_FRAME_LOG_FRAMES=$frames
    export DRALIN_REGISTRY=$work/none.reg DRALIN_DRIVE_C=$work/drive_c
    unset DRALIN_TRACE GLIBC_TUNABLES
    exec timeout -s KILL 120 "$dralin" /p "$window" 2>>"$work/stderr"
  )
  kill -TERM "$holder" 2>/dev/null
  wait "$holder" 2>/dev/null
  [ -s "$log" ] || { echo "thread_curve: $1 with $2 threads wrote no frame log:" >&2; tail -n 3 "$work/stderr" >&2; }
}

echo "thread_curve: $(getconf _NPROCESSORS_ONLN) CPUs${cpus:+, runs on CPUs $cpus}, $rounds rounds of $frames frames (first $warmup left out)"
for ((round = 1; round <= rounds; round++)); do
  for size in $sizes; do
    for count in $threads; do one "$size" "$count" "$round"; done
  done
done

printf '%-10s %7s %12s %12s %10s %7s %12s %12s\n' size threads "draw median" "draw p99" "CPU/frame" fps "screen p99" "best round"
for size in $sizes; do
  for count in $threads; do
    logs=() best=""
    for log in "$work/$size.$count".*.log; do
      [ -s "$log" ] || continue
      logs+=(exec=0 "$log")
      median=$(awk -f "$here/frame_log_stats.awk" -v warmup="$warmup" exec=0 "$log" | awk '$1 == "draw_median_ms" { print $2 }')
      best=$(awk -v a="$median" -v b="$best" 'BEGIN { print (b == "" || a + 0 < b + 0) ? a : b }')
    done
    [ ${#logs[@]} -gt 0 ] || continue
    awk -f "$here/frame_log_stats.awk" -v warmup="$warmup" "${logs[@]}" |
      awk -v size="$size" -v count="$count" -v best="$best" '{ v[$1] = $2 } END {
        printf "%-10s %7s %9.2f ms %9.2f ms %7.2f ms %7.2f %9.2f ms %9.2f ms\n", size, count, v["draw_median_ms"], v["draw_p99_ms"], v["cpu_ms"], v["fps"], v["screen_p99_ms"], best }'
  done
done

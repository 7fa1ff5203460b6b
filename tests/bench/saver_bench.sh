#!/usr/bin/env bash
# `dralin /s` beside the plain program that issues the same OpenGL calls
# (frame_baseline), under a private Xvfb, from their frame logs
# (DRALIN_TEST_FRAME_LOG): CPU per frame, draw+swap, fps, frame spacing, exec
# to the first frame and peak RSS, as ratios. Then `dralin /s` with
# LP_NUM_THREADS at the core count, as Mesa would choose without the layer.
# The runs take turns (saver, plain, saver at the core count, and again), so
# load from elsewhere on the machine falls on all of them alike. All of it once
# on every CPU and once on CPUs 0 and 1.
#
#   saver_bench.sh DRALIN FRAME_BASELINE
#   ROUNDS=10 FRAMES=300 WARMUP=50 (frames of each run, and the first ones left out)
set -uo pipefail
dralin=$(realpath "$1") baseline=$(realpath "$2")
here=$(dirname "$(realpath "$0")")
rounds=${ROUNDS:-10} frames=${FRAMES:-300} warmup=${WARMUP:-50}
cores=$(getconf _NPROCESSORS_ONLN)
work=$(mktemp -d)
# shellcheck source=../support/x_server.sh
source "$here/../support/x_server.sh"
trap 'stop_x_server; rm -rf "$work"' EXIT
start_xvfb 1024x768x24 || exit 1
mkdir "$work/drive_c"

# run NAME CPUS THREADS PROGRAM [ARGUMENT]: one run to its end; its log is
# $work/NAME.N.log and the wall-clock time of its exec $work/NAME.N.exec.
run_count=0
run() {
  local name=$1 cpus=$2 threads=$3
  shift 3
  run_count=$((run_count + 1))
  local log=$work/$name.$run_count.log
  (
    [ -n "$cpus" ] && taskset -pc "$cpus" "$BASHPID" >/dev/null
    if [ -n "$threads" ]; then export LP_NUM_THREADS=$threads; else unset LP_NUM_THREADS; fi
    # The heap kept as dralin keeps it (heap_trim.cpp), so the two differ only
    # by what lies around the calls.
    if [ "$name" = plain ]; then export GLIBC_TUNABLES=glibc.malloc.trim_threshold=67108864; else unset GLIBC_TUNABLES; fi
    export DRALIN_TEST_FRAME_LOG=$log DRALIN_TEST_FRAME_LOG_FRAMES=$frames
    export DRALIN_REGISTRY=$work/none.reg DRALIN_DRIVE_C=$work/drive_c
    unset DRALIN_TRACE
    echo "${EPOCHREALTIME/[.,]/}000" >"$work/$name.$run_count.exec"
    exec "$@" 2>>"$work/$name.stderr"
  ) &
  local child=$! tries
  # FRAMES frames at 100 a second, and the start; 60 s more at most.
  for ((tries = 0; tries < 600 + frames / 10; tries++)); do
    kill -0 "$child" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$child" 2>/dev/null; then
    echo "saver_bench: $name did not end; its stderr:" >&2
    kill -KILL "$child"
    tail -n 5 "$work/$name.stderr" >&2
  fi
  wait "$child" 2>/dev/null
  [ -s "$log" ] || { echo "saver_bench: $name wrote no frame log:" >&2; tail -n 5 "$work/$name.stderr" >&2; }
}

# The pooled figures of one program's logs, as "name value" lines.
stats() {
  local name=$1 arguments=() log
  for log in "$work/$name".*.log; do
    [ -s "$log" ] || continue
    arguments+=("exec=$(cat "${log%.log}.exec")" "$log")
  done
  awk -f "$here/frame_log_stats.awk" -v warmup="$warmup" "${arguments[@]}"
}
value() { awk -v key="$2" '$1 == key { print $2 }' <<<"$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }

# bench LABEL CPUS: the interleaved runs and their table.
bench() {
  local label=$1 cpus=$2 round saver plain full chosen=""
  rm -f "$work"/*.log "$work"/*.exec
  for ((round = 1; round <= rounds; round++)); do
    run saver "$cpus" "" "$dralin" /s
    # The plain program with the thread count the layer chose, so that the two
    # differ only by what lies around the calls.
    [ -n "$chosen" ] || chosen=$(awk '$1 == "threads" { print $2 }' "$work"/saver.*.log 2>/dev/null | head -n 1)
    run plain "$cpus" "${chosen#-}" "$baseline"
    run full "$cpus" "$cores" "$dralin" /s
  done
  saver=$(stats saver) plain=$(stats plain) full=$(stats full)
  echo
  echo "$label: $rounds rounds of $frames frames each (the first $warmup left out), interleaved"
  printf '%-34s %12s %12s %7s %14s %7s\n' "" "dralin /s" "plain" "ratio" "LP_NUM_THR=$cores" "ratio"
  local row key unit
  for row in "threads:threads:" "cpu_ms:CPU per frame:ms" "draw_median_ms:draw+swap, median:ms" \
    "draw_p99_ms:draw+swap, 99th percentile:ms" "fps:frames per second:" "spacing_median_ms:frame spacing, median:ms" \
    "spacing_p99_ms:frame spacing, 99th percentile:ms" "first_frame_ms:exec to first frame, median:ms" \
    "peak_rss_mb:peak RSS, median:MiB"; do
    key=${row%%:*} unit=${row##*:}
    local text=${row#*:}
    text=${text%:*}${unit:+ ($unit)}
    local a b c
    a=$(value "$saver" "$key") b=$(value "$plain" "$key") c=$(value "$full" "$key")
    if [ "$key" = threads ]; then
      printf '%-34s %12s %12s %7s %14s %7s\n' "$text" "$a" "$b" "" "$c" ""
    else
      printf '%-34s %12s %12s %7s %14s %7s\n' "$text" "$a" "$b" "$(ratio "$a" "$b")" "$c" "$(ratio "$a" "$c")"
    fi
  done
  awk -v cpu="$(ratio "$(value "$saver" cpu_ms)" "$(value "$full" cpu_ms)")" -v fps="$(value "$saver" fps)" \
    -v p99="$(value "$saver" spacing_p99_ms)" 'BEGIN {
      printf "dralin /s: CPU per frame %s of that at the core count (at most 0.80: %s), %s fps (at least 99.5: %s), spacing p99 %s ms (under 10.5: %s)\n",
        cpu, (cpu <= 0.8 ? "yes" : "NO"), fps, (fps >= 99.5 ? "yes" : "NO"), p99, (p99 < 10.5 ? "yes" : "NO") }'
}

echo "saver_bench: $cores CPUs, $(glxinfo -B 2>/dev/null | awk -F': ' '/OpenGL renderer/ { print $2 }')"
bench "All $cores CPUs" ""
bench "CPUs 0 and 1 (taskset -c 0,1)" "0,1"

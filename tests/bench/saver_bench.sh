#!/usr/bin/env bash
# `dralin /s` beside the plain program that issues the same OpenGL calls
# (frame_baseline), and `dralin /p` into windows of 800 x 600, 1920 x 1080 and
# 3840 x 2160, under a private Xvfb, from their frame logs
# (DRALIN_TEST_FRAME_LOG): CPU per frame, draw+swap, fps, the spacing of frame
# starts and of swap returns, exec to the first frame and peak RSS, as ratios.
# Each is set beside the same run with LP_NUM_THREADS at the core count, as
# Mesa would choose without the layer, and at 800 x 600 beside the fixed count
# the layer chose before it followed the window (2; 3 on two CPUs, 0 on one).
# The runs take turns, round after round, so load from elsewhere on the
# machine falls on all of them alike. All of it once on every CPU and once on
# CPUs 0 and 1; each pass ends with verdict lines against the limits that
# number of CPUs can meet. Beside them, in the same rounds, `dralin /s` on
# Wayland under a headless sway (as sway's user, with no X display), whose CPU
# per frame is set beside the X11 run's.
#
#   saver_bench.sh DRALIN FRAME_BASELINE PREVIEW_WINDOW
#   ROUNDS=5 FRAMES=300 WARMUP=50 (rounds, frames of each /s run, the first ones left out)
#   PREVIEW_FRAMES="200 120 60" PREVIEW_WARMUP=20 (of each /p run, by size: on
#   two CPUs a 3840 x 2160 frame takes a fifth of a second)
set -uo pipefail
dralin=$(realpath "$1") baseline=$(realpath "$2") window_program=$(realpath "$3")
here=$(dirname "$(realpath "$0")")
rounds=${ROUNDS:-5} frames=${FRAMES:-300} warmup=${WARMUP:-50}
read -r -a preview_frames <<<"${PREVIEW_FRAMES:-200 120 60}"
preview_warmup=${PREVIEW_WARMUP:-20}
cores=$(getconf _NPROCESSORS_ONLN)
sizes=(800x600 1920x1080 3840x2160)
work=$(mktemp -d)
# shellcheck source=../support/x_server.sh source-path=SCRIPTDIR
source "$here/../support/x_server.sh"
# shellcheck source=../support/script_checks.sh source-path=SCRIPTDIR
source "$here/../support/script_checks.sh"
# shellcheck source=../support/sway.sh source-path=SCRIPTDIR
source "$here/../support/sway.sh"
trap 'stop_x_server; stop_sway; rm -rf "$work"' EXIT
start_xvfb 3840x2160x24 || exit 1
mkdir "$work/drive_c"

# The Wayland runs: sway's user runs them, in sway's folder; left out, and
# said, when sway cannot start.
wayland=no wayland_cpus=""
if command -v sway >/dev/null; then
  sway_folders
  mkdir -p "$sway_home/drive_c"
  cp "$dralin" "$sway_work/dralin"
  printf 'output * bg #000000 solid_color\nxwayland disable\n' >"$sway_work/sway.config"
  give_to_sway_user "$sway_work"
  if start_sway "$sway_work/sway.config" >"$work/sway.start" 2>&1; then
    on_sway swaymsg output HEADLESS-1 mode 1024x768 >/dev/null && wayland=yes
  fi
  # sway's software renderer stands in for a compositor that draws with its
  # GPU: on a CPU of its own where there are three or more, which the Wayland
  # runs leave to it, so that it does not take the saver's CPU mid-frame. Mesa's
  # shader cache for sway's user, whose home has none: warm after the first run,
  # as the X11 runs' is.
  if [ "$wayland" = yes ] && [ "$cores" -ge 3 ]; then
    taskset -a -p -c $((cores - 1)) "$sway_pid" >/dev/null
    wayland_cpus=0-$((cores - 2))
  fi
  mkdir -p "$sway_work/shader_cache"
  give_to_sway_user "$sway_work/shader_cache"
fi
[ "$wayland" = yes ] || { echo "saver_bench: no Wayland runs: sway did not start:"; cat "$work/sway.start"; }

# The count the layer chose for every window before it followed the window's size.
fixed_choice() { if [ "$1" -le 1 ]; then echo 0; elif [ "$1" -eq 2 ]; then echo 3; else echo 2; fi; }

# run NAME CPUS THREADS FRAMES PROGRAM [ARGUMENT...]: one run to its end; its
# log is $work/NAME.N.log and the wall-clock time of its exec $work/NAME.N.exec.
# An argument "WINDOW" is replaced by a fresh preview window of NAME's size
# (NAME is p.WIDTHxHEIGHT.something).
# await_run NAME PID FRAMES: the run's end, at 5 frames a second at least and
# its start; one that does not end is killed, and its stderr said.
await_run() {
  local name=$1 child=$2 count=$3 tries
  for ((tries = 0; tries < 100 + count * 2; tries++)); do
    kill -0 "$child" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$child" 2>/dev/null; then
    echo "saver_bench: $name did not end; its stderr:" >&2
    kill -KILL "$child"
    tail -n 5 "$work/$name.stderr" >&2
  fi
  wait "$child" 2>/dev/null
}

run_count=0
run() {
  local name=$1 cpus=$2 threads=$3 count=$4 holder="" window
  shift 4
  run_count=$((run_count + 1))
  local log=$work/$name.$run_count.log arguments=("$@")
  if [ "${arguments[-1]}" = WINDOW ]; then
    local size=${name#p.}
    size=${size%%.*}
    coproc holder_process { exec "$window_program" "${size%x*}" "${size#*x}"; }
    holder=$holder_process_PID
    read -r window <&"${holder_process[0]}" || { echo "saver_bench: no $size window" >&2; return; }
    arguments[-1]=$window
  fi
  if [ "$name" = wayland ]; then
    run_wayland "$log" "$cpus" "$count" "${arguments[@]}"
    return
  fi
  (
    [ -n "$cpus" ] && taskset -pc "$cpus" "$BASHPID" >/dev/null
    if [ -n "$threads" ]; then export LP_NUM_THREADS=$threads; else unset LP_NUM_THREADS; fi
    # The heap kept as dralin keeps it (heap_trim.cpp), so the two differ only
    # by what lies around the calls.
    if [ "$name" = plain ]; then export GLIBC_TUNABLES=glibc.malloc.trim_threshold=67108864; else unset GLIBC_TUNABLES; fi
    export DRALIN_TEST_FRAME_LOG=$log DRALIN_TEST_FRAME_LOG_FRAMES=$count
    export DRALIN_REGISTRY=$work/none.reg DRALIN_DRIVE_C=$work/drive_c
    unset DRALIN_TRACE
    echo "${EPOCHREALTIME/[.,]/}000" >"$work/$name.$run_count.exec"
    exec "${arguments[@]}" 2>>"$work/$name.stderr"
  ) &
  await_run "$name" $! "$count"
  if [ -n "$holder" ]; then
    kill -TERM "$holder" 2>/dev/null
    wait "$holder" 2>/dev/null
  fi
  [ -s "$log" ] || { echo "saver_bench: $name wrote no frame log:" >&2; tail -n 5 "$work/$name.stderr" >&2; }
}

# run_wayland LOG CPUS FRAMES ARGUMENT...: as run does, the program as sway's
# user and a client of sway, its log written in sway's folder and moved to LOG.
run_wayland() {
  local log=$1 cpus=$2 count=$3
  shift 3
  rm -f "$sway_work/frames.log"
  (
    cpus=${cpus:-$wayland_cpus}
    [ -n "$cpus" ] && taskset -pc "$cpus" "$BASHPID" >/dev/null
    echo "${EPOCHREALTIME/[.,]/}000" >"${log%.log}.exec"
    exec "${sway_client[@]}" MESA_SHADER_CACHE_DIR="$sway_work/shader_cache" \
      DRALIN_TEST_FRAME_LOG="$sway_work/frames.log" DRALIN_TEST_FRAME_LOG_FRAMES="$count" \
      DRALIN_REGISTRY="$sway_home/none.reg" DRALIN_DRIVE_C="$sway_home/drive_c" "$sway_work/dralin" "${@:2}" \
      2>>"$work/wayland.stderr"
  ) &
  await_run wayland $! "$count"
  mv "$sway_work/frames.log" "$log" 2>/dev/null ||
    { echo "saver_bench: wayland wrote no frame log:" >&2; tail -n 5 "$work/wayland.stderr" >&2; }
}

# The pooled figures of one kind of run's logs, as "name value" lines.
stats() {
  local name=$1 skip=$warmup arguments=() log
  [ "${name#p.}" != "$name" ] && skip=$preview_warmup
  for log in "$work/$name".*.log; do
    [ -s "$log" ] || continue
    arguments+=("exec=$(cat "${log%.log}.exec")" "$log")
  done
  [ ${#arguments[@]} -gt 0 ] || return
  awk -f "$here/frame_log_stats.awk" -v warmup="$skip" "${arguments[@]}"
}
value() { awk -v key="$2" '$1 == key { print $2 }' <<<"$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
# verdict TEXT VALUE AFTER OPERATOR LIMIT: "TEXT VALUE AFTER (OPERATOR LIMIT: yes)"; NO when not met.
verdict() {
  awk -v text="$1" -v v="$2" -v after="$3" -v op="$4" -v limit="$5" 'BEGIN {
    met = (v != "" && v != "-") && (op == "at most" ? v + 0 <= limit + 0 : op == "at least" ? v + 0 >= limit + 0 : v + 0 < limit + 0)
    printf "%s%s%s (%s %s: %s)", (text == "" ? "" : text " "), v, after, op, limit, (met ? "yes" : "NO") }'
}

# The rows of the tables: key, text, unit.
table_rows() {
  cat <<'EOF'
threads	threads	
cpu_ms	CPU per frame	ms
draw_median_ms	draw+swap, median	ms
draw_p99_ms	draw+swap, 99th percentile	ms
fps	frames per second	
spacing_median_ms	frame spacing, median	ms
spacing_p99_ms	frame spacing, 99th percentile	ms
swap_median_ms	swap spacing, median	ms
swap_p99_ms	swap spacing, 99th percentile	ms
first_frame_ms	exec to first frame, median	ms
peak_rss_mb	peak RSS, median	MiB
EOF
}

# side_by_side TITLE|STATS...: one column per kind of run, each one's ratio to the first.
side_by_side() {
  local columns=("$@") index key text unit first a
  printf '%-34s' ""
  for index in "${!columns[@]}"; do
    if [ "$index" -eq 0 ]; then printf ' %12s' "${columns[index]%%|*}"; else printf ' %16s %6s' "${columns[index]%%|*}" ratio; fi
  done
  echo
  while IFS=$'\t' read -r key text unit; do
    printf '%-34s' "$text${unit:+ ($unit)}"
    for index in "${!columns[@]}"; do
      a=$(value "${columns[index]#*|}" "$key")
      if [ "$index" -eq 0 ]; then
        first=$a
        printf ' %12s' "$a"
      elif [ "$key" = threads ]; then
        printf ' %16s %6s' "$a" ""
      else
        printf ' %16s %6s' "$a" "$(ratio "$first" "$a")"
      fi
    done
    echo
  done < <(table_rows)
}

# bench LABEL CPUS: the interleaved runs, their tables and verdicts.
bench() {
  local label=$1 cpus=$2 round size index chosen="" allowed fixed
  allowed=$(if [ -n "$cpus" ]; then taskset -c "$cpus" nproc; else nproc; fi)
  fixed=$(fixed_choice "$allowed")
  rm -f "$work"/*.log "$work"/*.exec
  for ((round = 1; round <= rounds; round++)); do
    run saver "$cpus" "" "$frames" "$dralin" /s
    # The plain program with the thread count the layer chose, so that the two
    # differ only by what lies around the calls.
    [ -n "$chosen" ] || chosen=$(awk '$1 == "threads" { print $2 }' "$work"/saver.*.log 2>/dev/null | head -n 1)
    run plain "$cpus" "${chosen#-}" "$frames" "$baseline"
    run full "$cpus" "$cores" "$frames" "$dralin" /s
    run fixed "$cpus" "$fixed" "$frames" "$dralin" /s
    [ "$wayland" = yes ] && run wayland "$cpus" "" "$frames" "$dralin" /s
    for index in "${!sizes[@]}"; do
      size=${sizes[index]}
      run "p.$size.layer" "$cpus" "" "${preview_frames[index]}" "$dralin" /p WINDOW
      run "p.$size.full" "$cpus" "$cores" "${preview_frames[index]}" "$dralin" /p WINDOW
      [ "$size" = 800x600 ] && run "p.$size.fixed" "$cpus" "$fixed" "${preview_frames[index]}" "$dralin" /p WINDOW
    done
  done

  local saver plain full fixed_s
  saver=$(stats saver) plain=$(stats plain) full=$(stats full) fixed_s=$(stats fixed)
  echo
  echo "$label: $rounds rounds, interleaved, of $frames frames for /s (the first $warmup left out) and ${preview_frames[*]} for /p by size (the first $preview_warmup left out)"
  echo
  side_by_side "dralin /s|$saver" "plain|$plain" "LP_NUM_THR=$cores|$full" "LP_NUM_THR=$fixed|$fixed_s"
  local wayland_s=""
  if [ "$wayland" = yes ]; then
    wayland_s=$(stats wayland)
    [ -n "$wayland_s" ] && echo && side_by_side "dralin /s, X11|$saver" "Wayland|$wayland_s"
  fi
  local p_layer p_full p_fixed
  for size in "${sizes[@]}"; do
    p_layer=$(stats "p.$size.layer") p_full=$(stats "p.$size.full")
    echo
    if [ "$size" = 800x600 ]; then
      p_fixed=$(stats "p.$size.fixed")
      side_by_side "/p ${size/x/ x }|$p_layer" "LP_NUM_THR=$cores|$p_full" "LP_NUM_THR=$fixed|$p_fixed"
    else
      side_by_side "/p ${size/x/ x }|$p_layer" "LP_NUM_THR=$cores|$p_full"
    fi
    eval "p_${size}_layer=\$p_layer p_${size}_full=\$p_full"
  done

  # The limits: every CPU's count can hold 100 frames a second where the
  # drawing fits; on two, the busy wait alone takes one of them, the thread
  # count then changes little, and the larger windows cannot be drawn in 10 ms.
  local cpu_limit=0.80 line
  [ "$allowed" -le 2 ] && cpu_limit=1.00
  echo
  echo "Verdicts ($allowed CPUs):"
  echo "dralin /s: $(verdict "CPU per frame" "$(ratio "$(value "$saver" cpu_ms)" "$(value "$full" cpu_ms)")" \
    " of that at the core count" "at most" "$cpu_limit"), $(verdict "" "$(ratio "$(value "$saver" cpu_ms)" \
    "$(value "$fixed_s" cpu_ms)")" " of that at the fixed $fixed" "at most" 1.05)"
  echo "dralin /s: $(verdict fps "$(value "$saver" fps)" "" "at least" 99.5), $(verdict "frame spacing p99" \
    "$(value "$saver" spacing_p99_ms)" " ms" under 10.5), swap spacing p99 $(value "$saver" swap_p99_ms) ms"
  if [ "$wayland" = yes ]; then
    echo "dralin /s on Wayland: $(verdict "CPU per frame" "$(ratio "$(value "$wayland_s" cpu_ms)" \
      "$(value "$saver" cpu_ms)")" " of the X11 run's" "at most" 1.15), $(verdict fps "$(value "$wayland_s" fps)" "" \
      "at least" 99.5), $(verdict "frame spacing p99" "$(value "$wayland_s" spacing_p99_ms)" " ms" under 10.5)"
  fi
  p_layer=$p_800x600_layer
  echo "dralin /p 800 x 600: $(verdict "CPU per frame" "$(ratio "$(value "$p_layer" cpu_ms)" "$(value "$p_fixed" cpu_ms)")" \
    " of that at the fixed $fixed" "at most" 1.05), $(verdict fps "$(value "$p_layer" fps)" "" "at least" 99.5)"
  if [ "$allowed" -gt 2 ]; then
    echo "dralin /p 1920 x 1080: $(verdict fps "$(value "$p_1920x1080_layer" fps)" "" "at least" 99.5), $(verdict \
      "frame spacing p99" "$(value "$p_1920x1080_layer" spacing_p99_ms)" " ms" under 10.5)"
  else
    echo "dralin /p 1920 x 1080: $(verdict fps "$(ratio "$(value "$p_1920x1080_layer" fps)" \
      "$(value "$p_1920x1080_full" fps)")" " of that at the core count" "at least" 0.90)"
  fi
  echo "dralin /p 3840 x 2160: $(verdict fps "$(ratio "$(value "$p_3840x2160_layer" fps)" \
    "$(value "$p_3840x2160_full" fps)")" " of that at the core count" "at least" 0.90)"
}

echo "saver_bench: $cores CPUs, $(glxinfo -B 2>/dev/null | awk -F': ' '/OpenGL renderer/ { print $2 }')"
bench "All $cores CPUs" ""
bench "CPUs 0 and 1 (taskset -c 0,1)" "0,1"

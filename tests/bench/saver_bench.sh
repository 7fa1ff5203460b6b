#!/usr/bin/env bash
# What the screen gets from `dralin /s` and from `dralin /p` into windows of
# 800 x 600, 1920 x 1080 and 3840 x 2160, under a private Xvfb, from their
# frame logs (DRALIN_TEST_FRAME_LOG): frames drawn, shown (handed to the X
# server, or to the compositor and not discarded) and dropped, CPU per shown
# frame, shown fps, the spacing of what the screen gets (swap returns of shown
# frames, or the compositor's presentation times), draw+swap, the spacing of
# frame starts, exec to the first frame and peak RSS.
#
# Set beside each: the same with LP_NUM_THREADS at each count of a sweep, and
# at Mesa's own default for the same CPUs (the count llvmpipe starts in the
# plain program with LP_NUM_THREADS unset), and `dralin /s` beside the plain
# program that issues the same OpenGL calls (frame_baseline). On Wayland, under
# a headless sway (as sway's user, with no X display), `dralin /s` on an output
# of 144 Hz, and on one of 60 Hz for what such a monitor gets. The runs take
# turns, round after round, so load from elsewhere on the machine falls on all
# of them alike. Then, where installed, `dralin /s` natively on a headless KWin
# (layer-shell) and on a headless mutter (a full-screen xdg_toplevel), as the
# same user on a private bus (tests/support/compositors.sh), each for as many
# runs, judged as the sway row of the same refresh is, but for what the
# compositor gives any client: beside each run one of the plain program's
# Wayland mode (`frame_baseline --wayland`, a plain full-screen client), and
# the saver's shown fps and spacing are judged against its where it gets
# less. These two composite with OpenGL on llvmpipe and get two CPUs of their
# own. All of it on
# the CPUs the script may use, then again on the first two of them; each pass
# ends with its verdicts, and the script exits 1 naming those that said no.
#
#   saver_bench.sh DRALIN FRAME_BASELINE PREVIEW_WINDOW
#   ROUNDS=5 FRAMES=300 WARMUP=50 (rounds, frames of each /s run, the first ones left out)
#   PREVIEW_FRAMES="200 120 100" PREVIEW_WARMUP=20 (of each /p run, by size: on
#   two CPUs a 3840 x 2160 frame takes a fifth of a second)
set -uo pipefail
dralin=$(realpath "$1") baseline=$(realpath "$2") window_program=$(realpath "$3")
here=$(dirname "$(realpath "$0")")
rounds=${ROUNDS:-5} frames=${FRAMES:-300} warmup=${WARMUP:-50}
read -r -a preview_frames <<<"${PREVIEW_FRAMES:-200 120 100}"
preview_warmup=${PREVIEW_WARMUP:-20}
sizes=(800x600 1920x1080 3840x2160)
# The outputs of the Wayland runs: one faster than the saver's 100 frames a
# second, and the common monitor's.
fast_hz=144 slow_hz=60
work=$(mktemp -d)
# shellcheck source=../support/x_server.sh source-path=SCRIPTDIR
source "$here/../support/x_server.sh"
# shellcheck source=../support/script_checks.sh source-path=SCRIPTDIR
source "$here/../support/script_checks.sh"
# shellcheck source=../support/sway.sh source-path=SCRIPTDIR
source "$here/../support/sway.sh"
# shellcheck source=../support/compositors.sh source-path=SCRIPTDIR
source "$here/../support/compositors.sh"
trap 'stop_x_server; stop_sway; park_sway; stop_sway; rm -rf "$work"' EXIT

# The CPUs this script may use, one a line.
allowed_cpus() {
  awk -F': ' '{ n = split($2, parts, ","); for (i = 1; i <= n; i++) {
      if (split(parts[i], r, "-") == 2) for (c = r[1]; c <= r[2]; c++) print c; else print parts[i] } }' \
    <<<"$(taskset -pc $$)"
}
mapfile -t usable < <(allowed_cpus)
all_cpus=$(IFS=,; echo "${usable[*]}")

start_xvfb 3840x2160x24 || exit 1
mkdir "$work/drive_c"

# The Wayland runs: sway's user runs them, in sway's folder; left out, and
# said, when sway cannot start.
wayland=no sway_cpu="" held_cpus=""
if command -v sway >/dev/null; then
  sway_folders
  mkdir -p "$sway_home/drive_c"
  cp "$dralin" "$sway_work/dralin"
  printf 'output * bg #000000 solid_color\nxwayland disable\n' >"$sway_work/sway.config"
  give_to_sway_user "$sway_work"
  if start_sway "$sway_work/sway.config" >"$work/sway.start" 2>&1; then
    on_sway swaymsg output HEADLESS-1 mode "1024x768@${fast_hz}Hz" >/dev/null && wayland=yes
  fi
  # sway's software renderer stands in for a compositor that draws with its
  # GPU: on a CPU of its own where there are three or more, which the Wayland
  # runs leave to it, so that it does not take the saver's CPU mid-frame. Mesa's
  # shader cache for sway's user, whose home has none: warm after the first run,
  # as the X11 runs' is.
  if [ "$wayland" = yes ] && [ ${#usable[@]} -ge 3 ]; then
    sway_cpu=${usable[-1]}
    taskset -a -p -c "$sway_cpu" "$sway_pid" >/dev/null
  fi
  held_cpus=$sway_cpu
  mkdir -p "$sway_work/shader_cache"
  give_to_sway_user "$sway_work/shader_cache"
fi
[ "$wayland" = yes ] || { echo "saver_bench: no Wayland runs: sway did not start:"; cat "$work/sway.start"; }

# The other desktops share sway.sh's globals: sway's are parked while one of
# them runs (park_sway swaps the two sets). KWin and mutter draw with OpenGL,
# here llvmpipe, which on one CPU (and its threads on it) cannot keep up with
# 100 frames a second at 144 Hz: mutter then answers late and 15 to 20 % of
# the saver's frames are dropped, so, where five CPUs or more leave the saver
# three, they get the last two, and start on them, so that llvmpipe sizes its
# threads to them.
desktop_cpus=$sway_cpu
[ ${#usable[@]} -ge 5 ] && desktop_cpus=${usable[-2]},${usable[-1]}
desktops=() parked=()
for desktop in kwin mutter; do
  if compositor_present "$desktop"; then desktops+=("$desktop")
  else echo "saver_bench: no $desktop runs: $compositor_missing is not installed"; fi
done
park_sway() {
  local -a here_now=("$sway_work" "$sway_runtime" "$sway_home" "$sway_pid" "$SWAYSOCK" "$WAYLAND_DISPLAY")
  local -a user_now=("${sway_user[@]}") client_now=("${sway_client[@]}")
  if [ ${#parked[@]} -gt 0 ]; then
    sway_work=${parked[0]} sway_runtime=${parked[1]} sway_home=${parked[2]} sway_pid=${parked[3]}
    SWAYSOCK=${parked[4]} WAYLAND_DISPLAY=${parked[5]}
    sway_user=("${parked_user[@]}") sway_client=("${parked_client[@]}")
  else
    sway_work="" sway_pid="" sway_user=() sway_client=()
  fi
  parked=("${here_now[@]}") parked_user=("${user_now[@]}") parked_client=("${client_now[@]}")
}
# The refresh of the compositor's first output, in Hz (wayland-info's current mode).
compositor_refresh() {
  on_sway timeout 5 wayland-info 2>/dev/null | awk '/refresh:/ {
      for (i = 1; i < NF; i++) if ($i == "refresh:") { v = $(i + 1); sub(/,$/, "", v) } }
    /current/ && v != "" { printf "%.0f\n", v; exit }'
}

# desktop_runs NAME CPUS: NAME started headless, on its CPUs, the
# saver's ROUNDS runs of wl.NAME on it, each followed by one of the plain
# client's (wl.NAME.plain), and it stopped; its refresh in
# $work/NAME.hz. Said, and no runs, when it does not start.
desktop_runs() {
  local name=$1 cpus=$2 round held_cpus=$desktop_cpus
  park_sway
  compositor_folders
  mkdir -p "$sway_home/drive_c" "$sway_work/shader_cache"
  cp "$dralin" "$baseline" "$sway_work/"
  give_to_sway_user "$sway_work"
  # mutter's virtual monitor takes a refresh; KWin's --virtual output has its own.
  if compositor_cpus=$desktop_cpus compositor_size=1024x768@$fast_hz start_compositor "$name" \
    >"$work/$name.start" 2>&1; then
    compositor_refresh >"$work/$name.hz"
    for ((round = 1; round <= rounds; round++)); do
      run "wl.$name" "$cpus" "" "$frames" "$dralin" /s
      run "wl.$name.plain" "$cpus" "" "$frames" "$baseline" --wayland
    done
  else
    echo "saver_bench: no $name runs: it did not start:"
    cat "$work/$name.start"
  fi
  stop_compositor
  park_sway
}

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

# run NAME CPUS THREADS FRAMES PROGRAM [ARGUMENT...]: one run to its end, on
# those CPUs, with LP_NUM_THREADS at THREADS (unset when empty); its log is
# $work/NAME.N.log and the wall-clock time of its exec $work/NAME.N.exec. An
# argument "WINDOW" is replaced by a fresh preview window of NAME's size (NAME
# is p.WIDTHxHEIGHT.something). NAME wl.HZ: on Wayland, on an output of HZ.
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
  if [ "${name#wl.}" != "$name" ]; then
    run_wayland "$log" "$cpus" "${name#wl.}" "$count" "${arguments[@]}"
    return
  fi
  (
    taskset -pc "$cpus" "$BASHPID" >/dev/null
    if [ -n "$threads" ]; then export LP_NUM_THREADS=$threads; else unset LP_NUM_THREADS; fi
    # The heap kept as dralin keeps it (heap_trim.cpp), so the two differ only
    # by what lies around the calls.
    if [ "${name%%.*}" = plain ]; then export GLIBC_TUNABLES=glibc.malloc.trim_threshold=67108864; else unset GLIBC_TUNABLES; fi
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

# run_wayland LOG CPUS HZ FRAMES PROGRAM ARGUMENT...: as run does, on sway's output
# at that refresh, the program (its copy in sway's folder) as sway's user and a client of sway, its log
# written in sway's folder and moved to LOG; off the compositor's own CPUs.
run_wayland() {
  local log=$1 cpus=$2 hz=$3 count=$4 name
  shift 4
  name=$(basename "${log%.*.log}")
  rm -f "$sway_work/frames.log"
  if [ "$compositor" != kwin ] && [ "$compositor" != mutter ]; then
    on_sway swaymsg output HEADLESS-1 mode "1024x768@${hz}Hz" >/dev/null
  fi
  sleep 0.5
  if [ -n "$held_cpus" ]; then
    cpus=$(tr , '\n' <<<"$cpus" | grep -vxF -f <(tr , '\n' <<<"$held_cpus") | paste -sd,)
  fi
  (
    taskset -pc "$cpus" "$BASHPID" >/dev/null
    echo "${EPOCHREALTIME/[.,]/}000" >"${log%.log}.exec"
    exec "${sway_client[@]}" MESA_SHADER_CACHE_DIR="$sway_work/shader_cache" \
      DRALIN_TEST_FRAME_LOG="$sway_work/frames.log" DRALIN_TEST_FRAME_LOG_FRAMES="$count" \
      DRALIN_REGISTRY="$sway_home/none.reg" DRALIN_DRIVE_C="$sway_home/drive_c" "$sway_work/$(basename "$1")" "${@:2}" \
      2>>"$work/$name.stderr"
  ) &
  await_run "$name" $! "$count"
  mv "$sway_work/frames.log" "$log" 2>/dev/null ||
    { echo "saver_bench: $name wrote no frame log:" >&2; tail -n 5 "$work/$name.stderr" >&2; }
}

# The pooled figures of one kind of run's logs, as "name value" lines, kept in
# $work/NAME.stats.
stats() {
  local name=$1 skip=$warmup arguments=() log
  [ "${name#p.}" != "$name" ] && skip=$preview_warmup
  for log in "$work/$name".*.log; do
    # Not another kind's whose name goes on (wl.mutter.plain.N of wl.mutter).
    [[ ${log#"$work/$name".} =~ ^[0-9]+\.log$ ]] || continue
    [ -s "$log" ] || continue
    arguments+=("exec=$(cat "${log%.log}.exec")" "$log")
  done
  if [ ${#arguments[@]} -eq 0 ]; then : >"$work/$name.stats"; return; fi
  awk -f "$here/frame_log_stats.awk" -v warmup="$skip" "${arguments[@]}" >"$work/$name.stats"
}
# value NAME KEY: one figure of a kind of run.
value() { awk -v key="$2" '$1 == key { print $2 }' "$work/$1.stats" 2>/dev/null; }
calc() { awk "BEGIN { printf \"%.2f\", $1 }"; }

# check NAME TEXT VALUE AGAINST OPERATOR LIMIT: "TEXT VALUE[ against AGAINST]
# (OPERATOR LIMIT: yes)"; NO when not met or not measured, and NAME listed in
# $work/failed.
check() {
  local name=$1 text=$2 v=$3 against=$4 op=$5 limit=$6 met
  met=$(awk -v v="$v" -v op="$op" -v limit="$limit" 'BEGIN {
    if (v == "" || limit == "") { print 0; exit }
    print (op == "at most" ? v + 0 <= limit + 0 : op == "at least" ? v + 0 >= limit + 0 : v + 0 < limit + 0) }')
  printf '%s %s%s (%s %s: %s)' "$text" "${v:--}" "${against:+ against $against}" "$op" "${limit:--}" \
    "$([ "$met" = 1 ] && echo yes || echo NO)"
  [ "$met" = 1 ] || echo "$name" >>"$work/failed"
}

# The rows of the tables: key, text, unit.
table_rows() {
  cat <<'EOF'
threads	threads	
frames	frames drawn	
shown	frames shown	
dropped	frames dropped	
shown_fps	shown per second	
cpu_shown_ms	CPU per shown frame	ms
cpu_ms	CPU per drawn frame	ms
draw_median_ms	draw+swap, median	ms
draw_p99_ms	draw+swap, 99th percentile	ms
screen_median_ms	screen spacing, median	ms
screen_p99_ms	screen spacing, 99th percentile	ms
start_p99_ms	frame start spacing, 99th pct.	ms
first_frame_ms	exec to first frame, median	ms
peak_rss_mb	peak RSS, median	MiB
EOF
}

# table TITLE|NAME...: one column per kind of run.
table() {
  local column key text unit
  printf '%-32s' ""
  for column in "$@"; do printf ' %11s' "${column%%|*}"; done
  echo
  while IFS=$'\t' read -r key text unit; do
    printf '%-32s' "$text${unit:+ ($unit)}"
    for column in "$@"; do printf ' %11s' "$(value "${column#*|}" "$key")"; done
    echo
  done < <(table_rows)
}

# best PREFIX COUNT...: of the sweep's runs PREFIX.COUNT, the one with the
# least CPU per shown frame among those that give what the best give: shown
# fps within 0.5 % of the highest, screen spacing p99 within 1 ms (or 10 %)
# of the smoothest, and, where any count has it, the margin a slower machine
# needs: draw+swap median within two thirds of the 10 ms frame. Prints its count.
best() {
  local prefix=$1 count
  shift
  for count in "$@"; do
    echo "$count $(value "$prefix.$count" shown_fps) $(value "$prefix.$count" screen_p99_ms)" \
      "$(value "$prefix.$count" cpu_shown_ms) $(value "$prefix.$count" draw_median_ms)"
  done | awk 'NF == 5 && $2 > 0 { n++; c[n] = $1; f[n] = $2; s[n] = $3; u[n] = $4; d[n] = $5
      if ($2 > top) top = $2; if (smooth == "" || $3 < smooth) smooth = $3 }
    END {
      for (i = 1; i <= n; i++) {
        tolerance = smooth * 0.10 > 1 ? smooth * 0.10 : 1
        ok[i] = f[i] >= top * 0.995 && s[i] <= smooth + tolerance
        if (ok[i] && d[i] <= 6.67) margin = 1
      }
      for (i = 1; i <= n; i++)
        if (ok[i] && (!margin || d[i] <= 6.67) && (pick == "" || u[i] < u[pick])) pick = i
      if (pick != "") print c[pick] }'
}

# judge NAME TEXT CHOSEN REFERENCE WHAT: the layer's run CHOSEN set against
# REFERENCE (WHAT names it): shown fps, screen spacing and CPU per shown frame,
# within what differs between runs of one configuration here (3840 x 2160
# with 5 threads: 58.2 and 60.6 fps): 0.95 of the fps, a spacing p99 15 % (at
# least 1 ms) above, 1.10 of the CPU.
judge() {
  local name=$1 text=$2 a=$3 b=$4 what=$5 fa fb sa sb ca cb
  fa=$(value "$a" shown_fps) fb=$(value "$b" shown_fps)
  sa=$(value "$a" screen_p99_ms) sb=$(value "$b" screen_p99_ms)
  ca=$(value "$a" cpu_shown_ms) cb=$(value "$b" cpu_shown_ms)
  echo "$text, the layer's $(value "$a" threads) threads against $what: $(check "$name" "shown fps" "$fa" "$fb" \
    "at least" "$([ -n "$fb" ] && calc "$fb * 0.95")"), $(check "$name" "screen spacing p99" "$sa" "$sb ms" \
    "at most" "$([ -n "$sb" ] && calc "$sb + ($sb * 0.15 > 1 ? $sb * 0.15 : 1)")"), $(check "$name" \
    "CPU per shown frame" "$ca" "$cb ms" "at most" "$([ -n "$cb" ] && calc "$cb * 1.10")")"
}

# fast_verdict KIND NAME TEXT TAG X11_CPU: a Wayland row on an output faster
# than the saver's 100 frames a second: all of them shown, evenly, at no more
# CPU than X11's and 15 %.
fast_verdict() {
  local kind=$1 name=$2 text=$3 tag=$4 x11_cpu=$5
  echo "dralin /s $text: $(value "$kind" frames) drawn, $(value "$kind" shown) shown," \
    "$(value "$kind" dropped) dropped ($(value "$kind" presented) with presentation times):" \
    "$(check "$name shown fps $tag" "shown fps" "$(value "$kind" shown_fps)" "" "at least" 99.5)," \
    "$(check "$name screen spacing $tag" "screen spacing p99" "$(value "$kind" screen_p99_ms)" "" under 15)," \
    "$(check "$name CPU $tag" "CPU per shown frame" "$(value "$kind" cpu_shown_ms)" "X11's $x11_cpu ms" \
      "at most" "$(calc "$x11_cpu * 1.15")")"
}

# desktop_verdict KIND NAME TEXT TAG X11_CPU: fast_verdict's limits, but
# where the plain client on the same compositor (KIND.plain) gets fewer frames
# shown or a wider spacing, its figures for the limit (its spacing as judge's,
# 15 % or 1 ms above): what the compositor gives any client. mutter 43
# presents about 2 % of a 100 Hz client's frames one refresh late, the plain
# client's more often than the saver's.
desktop_verdict() {
  local kind=$1 name=$2 text=$3 tag=$4 x11_cpu=$5 plain_fps plain_p99 fps_limit=99.5 p99_limit=15 op=under
  plain_fps=$(value "$kind.plain" shown_fps) plain_p99=$(value "$kind.plain" screen_p99_ms)
  if [ -n "$plain_fps" ]; then fps_limit=$(calc "($plain_fps < 99.5 ? $plain_fps : 99.5)"); fi
  if [ -n "$plain_p99" ] && [ "$(calc "($plain_p99 >= 15 ? 1 : 0)")" = 1.00 ]; then
    p99_limit=$(calc "$plain_p99 + ($plain_p99 * 0.15 > 1 ? $plain_p99 * 0.15 : 1)") op="at most"
  fi
  echo "dralin /s $text: $(value "$kind" frames) drawn, $(value "$kind" shown) shown," \
    "$(value "$kind" dropped) dropped ($(value "$kind" presented) with presentation times); the plain client" \
    "$(value "$kind.plain" shown) shown of $(value "$kind.plain" frames):" \
    "$(check "$name shown fps $tag" "shown fps" "$(value "$kind" shown_fps)" "the plain client's ${plain_fps:--}" \
      "at least" "$fps_limit")," \
    "$(check "$name screen spacing $tag" "screen spacing p99" "$(value "$kind" screen_p99_ms)" \
      "the plain client's ${plain_p99:--} ms" "$op" "$p99_limit")," \
    "$(check "$name CPU $tag" "CPU per shown frame" "$(value "$kind" cpu_shown_ms)" "X11's $x11_cpu ms" \
      "at most" "$(calc "$x11_cpu * 1.15")")"
}

# slow_verdict KIND NAME TEXT TAG X11_CPU HZ: a monitor of HZ under 100 shows
# HZ of the saver's 100 frames a second: no frame waits for the compositor,
# and each shown costs what 100/HZ drawn ones do.
slow_verdict() {
  local kind=$1 name=$2 text=$3 tag=$4 x11_cpu=$5 hz=$6
  echo "dralin /s $text: $(value "$kind" frames) drawn, $(value "$kind" shown) shown," \
    "$(value "$kind" dropped) dropped: $(check "$name shown fps $tag" "shown fps" "$(value "$kind" shown_fps)" \
      "" "at least" "$([ "$hz" -gt 0 ] && calc "$hz * 0.95")"), $(check "$name frame loop $tag" \
      "frame start spacing p99" "$(value "$kind" start_p99_ms)" "" under 10.5), $(check "$name CPU $tag" \
      "CPU per shown frame" "$(value "$kind" cpu_shown_ms)" "X11's $x11_cpu ms per frame" "at most" \
      "$([ "$hz" -gt 0 ] && calc "$x11_cpu * 1.15 * 100 / $hz")")"
}

# bench LABEL CPUS: the interleaved runs, their tables and verdicts.
bench() {
  local label=$1 cpus=$2 allowed round size index count chosen="" mesa sweep=() kinds=() kind
  allowed=$(tr , '\n' <<<"$cpus" | wc -l)
  rm -f "$work"/*.log "$work"/*.exec "$work"/*.stats "$work"/*.hz
  # Mesa's own count for these CPUs: the threads llvmpipe starts in the plain
  # program with LP_NUM_THREADS unset.
  run mesa_probe "$cpus" "" 20 "$baseline"
  mesa=$(awk '$1 == "rasterizer_threads" { print $2 }' "$work"/mesa_probe.*.log 2>/dev/null)
  # The sweep: 0 to one more than the CPUs, sparser above 4.
  for count in 0 1 2 3 4 6 8 12 16 24 32; do [ "$count" -lt "$allowed" ] && sweep+=("$count"); done
  sweep+=("$allowed" $((allowed + 1)))
  local mesa_s=s.$mesa mesa_p=.$mesa
  if [ -z "$mesa" ] || [[ " ${sweep[*]} " != *" $mesa "* ]]; then mesa_s=s.mesa mesa_p=.mesa; fi
  for ((round = 1; round <= rounds; round++)); do
    run saver "$cpus" "" "$frames" "$dralin" /s
    # The plain program with the thread count the layer chose, so that the two
    # differ only by what lies around the calls.
    [ -n "$chosen" ] || chosen=$(awk '$1 == "threads" { print $2 }' "$work"/saver.*.log 2>/dev/null | head -n 1)
    run plain "$cpus" "${chosen#-}" "$frames" "$baseline"
    for count in "${sweep[@]}"; do run "s.$count" "$cpus" "$count" "$frames" "$dralin" /s; done
    [ "$mesa_s" = s.mesa ] && [ -n "$mesa" ] && run s.mesa "$cpus" "$mesa" "$frames" "$dralin" /s
    if [ "$wayland" = yes ]; then
      run "wl.$fast_hz" "$cpus" "" "$frames" "$dralin" /s
      run "wl.$slow_hz" "$cpus" "" "$frames" "$dralin" /s
    fi
    for index in "${!sizes[@]}"; do
      size=${sizes[index]}
      run "p.$size.layer" "$cpus" "" "${preview_frames[index]}" "$dralin" /p WINDOW
      for count in "${sweep[@]}"; do run "p.$size.$count" "$cpus" "$count" "${preview_frames[index]}" "$dralin" /p WINDOW; done
      [ "$mesa_p" = .mesa ] && [ -n "$mesa" ] && run "p.$size.mesa" "$cpus" "$mesa" "${preview_frames[index]}" "$dralin" /p WINDOW
    done
  done
  for kind in "${desktops[@]}"; do desktop_runs "$kind" "$cpus"; done
  for kind in "$work"/*.log; do kind=$(basename "${kind%.*.log}"); [[ " ${kinds[*]} " == *" $kind "* ]] || kinds+=("$kind"); done
  for kind in "${kinds[@]}"; do stats "$kind"; done

  echo
  echo "$label: $rounds rounds, interleaved, of $frames frames for /s (the first $warmup left out) and" \
    "${preview_frames[*]} for /p by size (the first $preview_warmup left out); Mesa's own count here: ${mesa:-unknown}"
  local columns=("dralin /s|saver" "plain|plain") prefix best_s
  [ "$mesa_s" = s.mesa ] && columns+=("Mesa's|s.mesa")
  for count in "${sweep[@]}"; do columns+=("LP_NUM_T=$count|s.$count"); done
  echo
  table "${columns[@]}"
  for size in "${sizes[@]}"; do
    columns=("/p ${size/x/ x }|p.$size.layer")
    [ "$mesa_p" = .mesa ] && columns+=("Mesa's|p.$size.mesa")
    for count in "${sweep[@]}"; do columns+=("LP_NUM_T=$count|p.$size.$count"); done
    echo
    table "${columns[@]}"
  done
  columns=("X11 /s|saver")
  [ "$wayland" = yes ] && columns+=("Wl ${fast_hz} Hz|wl.$fast_hz" "Wl ${slow_hz} Hz|wl.$slow_hz")
  for kind in "${desktops[@]}"; do
    columns+=("$kind $(cat "$work/$kind.hz" 2>/dev/null)Hz|wl.$kind" "plain client|wl.$kind.plain")
  done
  [ ${#columns[@]} -gt 1 ] && { echo; table "${columns[@]}"; }

  # The limits: 100 frames a second shown where the drawing fits in 10 ms (on
  # two CPUs the busy wait alone takes one of them, and the X server takes
  # turns on the other: 1920 x 1080 at 95 at least); the screen's spacing under
  # one and a half frames; the thread choice no worse than the best of the
  # sweep nor than Mesa's own.
  local tag="($allowed CPUs)" x11_cpu fps_limit
  echo
  echo "Verdicts $tag:"
  best_s=$(best s "${sweep[@]}")
  echo "dralin /s: $(check "/s shown fps $tag" "shown fps" "$(value saver shown_fps)" "" "at least" 99.5)," \
    "$(check "/s screen spacing $tag" "screen spacing p99" "$(value saver screen_p99_ms)" "" under 15), $(check \
    "/s CPU against the plain program $tag" "CPU per shown frame" "$(value saver cpu_shown_ms)" \
    "the plain program's $(value plain cpu_shown_ms) ms" "at most" "$(calc "$(value plain cpu_shown_ms) * 1.10")")"
  judge "/s threads against the sweep $tag" "dralin /s" saver "s.$best_s" "the best of the sweep, $best_s"
  judge "/s threads against Mesa's $tag" "dralin /s" saver "$mesa_s" "Mesa's own ${mesa:-?}"
  for size in "${sizes[@]}"; do
    prefix=p.$size
    if [ "$size" != 3840x2160 ]; then
      fps_limit=99.5
      [ "$size" = 1920x1080 ] && [ "$allowed" -le 2 ] && fps_limit=95
      echo "dralin /p ${size/x/ x }: $(check "/p ${size/x/ x } shown fps $tag" "shown fps" \
        "$(value "$prefix.layer" shown_fps)" "" "at least" "$fps_limit"), $(check "/p ${size/x/ x } screen spacing $tag" \
        "screen spacing p99" "$(value "$prefix.layer" screen_p99_ms)" "" under 15)"
    fi
    best_s=$(best "$prefix" "${sweep[@]}")
    judge "/p ${size/x/ x } threads against the sweep $tag" "dralin /p ${size/x/ x }" "$prefix.layer" \
      "$prefix.$best_s" "the best of the sweep, $best_s"
    judge "/p ${size/x/ x } threads against Mesa's $tag" "dralin /p ${size/x/ x }" "$prefix.layer" \
      "$prefix$mesa_p" "Mesa's own ${mesa:-?}"
  done
  x11_cpu=$(value saver cpu_shown_ms)
  if [ "$wayland" = yes ]; then
    fast_verdict "wl.$fast_hz" "Wayland $fast_hz Hz" "on Wayland at $fast_hz Hz" "$tag" "$x11_cpu"
    slow_verdict "wl.$slow_hz" "Wayland $slow_hz Hz" "on Wayland at $slow_hz Hz" "$tag" "$x11_cpu" "$slow_hz"
  fi
  # KWin and mutter: their output's refresh decides which limits hold; one
  # that gave no refresh, or no runs, says NO.
  local hz
  for kind in "${desktops[@]}"; do
    hz=$(cat "$work/$kind.hz" 2>/dev/null)
    if [ -n "$hz" ] && [ "$hz" -ge 100 ]; then
      desktop_verdict "wl.$kind" "$kind" "on $kind at $hz Hz" "$tag" "$x11_cpu"
    else
      slow_verdict "wl.$kind" "$kind" "on $kind at ${hz:-?} Hz" "$tag" "$x11_cpu" "${hz:-0}"
    fi
  done
}

echo "saver_bench: CPUs $all_cpus of $(getconf _NPROCESSORS_ONLN), $(glxinfo -B 2>/dev/null |
  awk -F': ' '/OpenGL renderer/ { print $2 }')${sway_cpu:+; sway on CPU $sway_cpu}${desktops:+; ${desktops[*]} on CPUs $desktop_cpus}"
: >"$work/failed"
bench "CPUs $all_cpus" "$all_cpus"
[ ${#usable[@]} -gt 2 ] && bench "CPUs ${usable[0]},${usable[1]}" "${usable[0]},${usable[1]}"
echo
if [ -s "$work/failed" ]; then
  echo "saver_bench: $(sort -u "$work/failed" | wc -l) verdicts said NO:"
  sort -u "$work/failed" | sed 's/^/  /'
  exit 1
fi
echo "saver_bench: every verdict said yes"

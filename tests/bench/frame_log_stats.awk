# Figures of one or more frame logs (DRALIN_TEST_FRAME_LOG, docs/internals.md)
# of one program, pooled: the first `warmup` frames of each log are left out.
# Each log's file name is followed, as an argument, by exec=NS, the wall-clock
# time at which that run was exec'd (0 when unknown).
#   awk -f frame_log_stats.awk -v warmup=50 exec=NS run1.log exec=NS run2.log ...
# Prints one "name value" line each: threads; drawn, shown and dropped frames
# (dropped: not handed over, or discarded by the compositor; shown: the rest),
# presented (of the shown, those the compositor said it presented, with their
# time; sway's headless outputs tell only of the discarded); fps (drawn), shown_fps;
# cpu_ms (CPU per drawn frame), cpu_shown_ms (per shown frame); start_median_ms,
# start_p99_ms (the spacing of frame starts: the frame loop's pace);
# screen_median_ms, screen_p99_ms (the spacing of what the screen gets: swap
# returns of shown frames, or their presentation times); draw_median_ms,
# draw_p99_ms (draw+swap); first_frame_ms (the median over the logs);
# peak_rss_mb (the median).
function sorted_at(values, count, fraction,    i, j, key, copy) {
  if (count < 1) return 0
  for (i = 1; i <= count; i++) copy[i] = values[i]
  # Insertion sort: a few thousand values at most.
  for (i = 2; i <= count; i++) {
    key = copy[i]
    for (j = i - 1; j >= 1 && copy[j] > key; j--) copy[j + 1] = copy[j]
    copy[j + 1] = key
  }
  j = int(count * fraction + 0.5)
  if (j < 1) j = 1
  if (j > count) j = count
  return copy[j]
}
# Frames warmup+1 .. n-1 of a log: each lies whole between the start of the
# first and the start of the last, the span its CPU and wall time are taken over.
function finish_log(    i, last) {
  if (n > warmup + 1) {
    cpu += cpu_at[n] - cpu_at[warmup + 1]
    wall += start_at[n] - start_at[warmup + 1]
    drawn += n - warmup - 1
    last = 0
    for (i = warmup + 1; i < n; i++) {
      if (outcome[i] == "dropped" || outcome[i] == "discarded") { dropped++; continue }
      if (outcome[i] != "shown" && outcome[i] != "presented" && outcome[i] != "unaccounted") continue
      shown++
      if (outcome[i] == "presented") presented++
      if (last > 0) screen[++screens] = (screen_at[i] - last) / 1e6
      last = screen_at[i]
    }
  }
  if (first_swap > 0 && log_exec > 0) first[++logs_timed] = (first_swap - log_exec) / 1e6
  rss[++logs] = peak_rss / 1024
  n = 0
  first_swap = 0
}
FNR == 1 {
  if (NR > 1) finish_log()
  log_exec = exec
}
$1 == "threads" { threads = $2 }
$1 == "first_swap_realtime_ns" { first_swap = $2 }
$1 == "peak_rss_kb" { peak_rss = $2 }
$1 == "frame" {
  n++
  start_at[n] = $2
  cpu_at[n] = $4
  # A log without outcomes is of frames all handed over.
  outcome[n] = (NF >= 5 ? $5 : "shown")
  screen_at[n] = (outcome[n] == "presented" ? $6 : $3)
  if (n > warmup) {
    draw[++draws] = ($3 - $2) / 1e6
    if (n > warmup + 1) start_spacing[++starts] = ($2 - start_at[n - 1]) / 1e6
  }
}
END {
  finish_log()
  printf "threads %s\n", threads
  printf "frames %d\n", drawn
  printf "shown %d\n", shown
  printf "dropped %d\n", dropped
  printf "presented %d\n", presented
  printf "cpu_ms %.3f\n", (drawn > 0 ? cpu / drawn / 1e6 : 0)
  printf "cpu_shown_ms %.3f\n", (shown > 0 ? cpu / shown / 1e6 : 0)
  printf "fps %.2f\n", (wall > 0 ? drawn / (wall / 1e9) : 0)
  printf "shown_fps %.2f\n", (wall > 0 ? shown / (wall / 1e9) : 0)
  printf "start_median_ms %.3f\n", sorted_at(start_spacing, starts, 0.5)
  printf "start_p99_ms %.3f\n", sorted_at(start_spacing, starts, 0.99)
  printf "screen_median_ms %.3f\n", sorted_at(screen, screens, 0.5)
  printf "screen_p99_ms %.3f\n", sorted_at(screen, screens, 0.99)
  printf "draw_median_ms %.3f\n", sorted_at(draw, draws, 0.5)
  printf "draw_p99_ms %.3f\n", sorted_at(draw, draws, 0.99)
  printf "first_frame_ms %.1f\n", (logs_timed > 0 ? sorted_at(first, logs_timed, 0.5) : 0)
  printf "peak_rss_mb %.1f\n", sorted_at(rss, logs, 0.5)
}

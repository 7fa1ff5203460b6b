# Figures of one or more frame logs (DRALIN_TEST_FRAME_LOG, docs/internals.md)
# of one program, pooled: the first `warmup` frames of each log are left out.
# Each log's file name is followed, as an argument, by exec=NS, the wall-clock
# time at which that run was exec'd (0 when unknown).
#   awk -f frame_log_stats.awk -v warmup=50 exec=NS run1.log exec=NS run2.log ...
# Prints one "name value" line each: threads, frames, cpu_ms (CPU per frame),
# fps, spacing_median_ms, spacing_p99_ms (of frame starts), swap_median_ms,
# swap_p99_ms (the spacing of swap returns: what the screen gets),
# draw_median_ms, draw_p99_ms, first_frame_ms (the median over the logs),
# peak_rss_mb (the median).
function sorted_at(values, count, fraction,    i, j, key, copy) {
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
function finish_log() {
  if (n > warmup + 1) {
    cpu += cpu_at[n] - cpu_at[warmup + 1]
    wall += start_at[n] - start_at[warmup + 1]
    frames += n - warmup - 1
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
  end_at[n] = $3
  cpu_at[n] = $4
  if (n > warmup) {
    draw[++draws] = ($3 - $2) / 1e6
    if (n > warmup + 1) {
      spacing[++spacings] = ($2 - start_at[n - 1]) / 1e6
      swap[spacings] = ($3 - end_at[n - 1]) / 1e6
    }
  }
}
END {
  finish_log()
  printf "threads %s\n", threads
  printf "frames %d\n", frames
  printf "cpu_ms %.3f\n", (frames > 0 ? cpu / frames / 1e6 : 0)
  printf "fps %.2f\n", (wall > 0 ? frames / (wall / 1e9) : 0)
  printf "spacing_median_ms %.3f\n", sorted_at(spacing, spacings, 0.5)
  printf "spacing_p99_ms %.3f\n", sorted_at(spacing, spacings, 0.99)
  printf "swap_median_ms %.3f\n", sorted_at(swap, spacings, 0.5)
  printf "swap_p99_ms %.3f\n", sorted_at(swap, spacings, 0.99)
  printf "draw_median_ms %.3f\n", sorted_at(draw, draws, 0.5)
  printf "draw_p99_ms %.3f\n", sorted_at(draw, draws, 0.99)
  printf "first_frame_ms %.1f\n", (logs_timed > 0 ? sorted_at(first, logs_timed, 0.5) : 0)
  printf "peak_rss_mb %.1f\n", sorted_at(rss, logs, 0.5)
}

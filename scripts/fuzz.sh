#!/usr/bin/env bash
# Fuzzes the command-line and .reg parsers with libFuzzer for FUZZ_SECONDS
# each (default 60). Inputs that crash are kept in tests/fixtures/fuzz/, where
# the unit tests replay them.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
out=build/fuzz
mkdir -p "$out"
flags=(-std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)

clang++ "${flags[@]}" tests/fuzz/command_line_fuzz.cpp host/command_line.cpp platform/linux/x11_display.cpp \
  platform/linux/trace.cpp -lX11 -o "$out/command_line_fuzz"
clang++ "${flags[@]}" tests/fuzz/reg_file_fuzz.cpp platform/linux/reg_file.cpp -o "$out/reg_file_fuzz"
clang++ "${flags[@]}" tests/fuzz/mci_command_fuzz.cpp platform/linux/mci_command.cpp -o "$out/mci_command_fuzz"
clang++ "${flags[@]}" tests/fuzz/res_file_fuzz.cpp platform/linux/res_file.cpp -o "$out/res_file_fuzz"

# Seeds: the fixtures the tests use.
mkdir -p "$out/corpus/command_line" "$out/corpus/reg_file" "$out/corpus/mci_command" "$out/corpus/res_file"
n=0
for c in "open c:/scrdata/audio.mp3 type mpegvideo alias music" "play music from 0 repeat" "stop music" \
  "close music" "open \"c:/a b.mp3\" alias x"; do
  n=$((n + 1)); printf '%s' "$c" > "$out/corpus/mci_command/seed$n"
done
if [ -f build/linux/saver_resources.res ]; then cp build/linux/saver_resources.res "$out/corpus/res_file/"; fi
grep -v '^#' tests/fixtures/command_lines.txt | cut -d'|' -f2- | while IFS= read -r line; do
  n=$((n + 1)); printf '%s' "$line" > "$out/corpus/command_line/seed$n"
done
cp tests/fixtures/registry/*.reg "$out/corpus/reg_file/"

for target in command_line reg_file mci_command res_file; do
  keep=tests/fixtures/fuzz/$target
  mkdir -p "$keep"
  echo "fuzz: $target for ${seconds}s"
  DISPLAY= "$out/${target}_fuzz" -max_total_time="$seconds" -max_len=4096 -artifact_prefix="$keep/" \
    -print_final_stats=1 "$out/corpus/$target" 2>"$out/$target.log" || {
    echo "fuzz: $target found a failing input; it is kept in $keep (log: $out/$target.log)"
  }
  tail -n 12 "$out/$target.log" | grep -E 'stat::number_of_executed_units|cov:' | tail -n 2
done

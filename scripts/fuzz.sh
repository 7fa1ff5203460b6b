#!/usr/bin/env bash
# Runs the five parser fuzzers that `make fuzz` builds in build/fuzz (clang++,
# DRALIN_FUZZ): command line, .reg, MCI command, .res and dialog template, each
# for FUZZ_SECONDS (default 60) under AddressSanitizer and UBSan, seeded from the
# tests' fixtures and from tests/fixtures/fuzz/<target>/. An input that breaks a
# check is written to that folder, where the unit tests replay it
# (tests/unit/fuzz_findings_test.cpp) until the parser is fixed. Exits 1 when
# a fuzzer found something.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
out=build/fuzz
bin=$out/tests/fuzz
targets=(command_line reg_file mci_command res_file dialog_template)

for program in fuzz_write_seeds "${targets[@]/%/_fuzz}"; do
  if [ ! -x "$bin/$program" ]; then
    echo "fuzz: $bin/$program is missing: run make fuzz, which builds it" >&2
    exit 1
  fi
done

found=0
for target in "${targets[@]}"; do
  corpus=$out/corpus/$target
  keep=tests/fixtures/fuzz/$target
  log=$out/$target.log
  mkdir -p "$corpus" "$keep"
  "$bin/fuzz_write_seeds" "$target" "$corpus"
  echo "fuzz: $target for ${seconds}s"
  # New inputs go to the corpus in build/; the kept folder is only read, and
  # receives what fails. No display: "/c" then asks no X server.
  status=0
  DISPLAY= "$bin/${target}_fuzz" -max_total_time="$seconds" -max_len=4096 -artifact_prefix="$keep/" \
    -print_final_stats=1 "$corpus" "$keep" 2>"$log" || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  coverage=$(grep -E '^#[0-9]+' "$log" | grep -o 'cov: [0-9]* ft: [0-9]* corp: [^ ]*' | tail -n 1 || true)
  echo "fuzz: $target: ${runs:-?} executions, ${coverage:-no coverage line}"
  grep -o "Test unit written to .*" "$log" | sed "s/^/fuzz: $target: /" || true
  if [ "$status" -ne 0 ]; then
    echo "fuzz: $target found a failing input, kept in $keep/ (log: $log)"
    found=1
  fi
done
exit "$found"

// main of the benchmarks: the private X server they start goes with them.
#include <benchmark/benchmark.h>

#include "../support/xvfb.h"

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  StopPrivateXvfb();
  return 0;
}

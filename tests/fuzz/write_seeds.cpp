// Writes a fuzz target's seeds into a folder for libFuzzer:
// fuzz_write_seeds TARGET FOLDER.
#include <cstdio>
#include <fstream>

#include "fuzz_seeds.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: fuzz_write_seeds TARGET FOLDER\n");
    return 2;
  }
  std::vector<FuzzInput> seeds = FuzzSeeds(argv[1]);
  // An unknown target name ends here too if it yields no seeds; status 1 marks this and write
  // failures, 2 a wrong call.
  if (seeds.empty()) {
    std::fprintf(stderr, "fuzz_write_seeds: no seeds for %s\n", argv[1]);
    return 1;
  }
  for (const FuzzInput& seed : seeds) {
    std::ofstream out(std::string(argv[2]) + "/" + seed.name, std::ios::binary);
    out.write(seed.bytes.data(), static_cast<std::streamsize>(seed.bytes.size()));
    // A failed open also leaves the stream failed and makes the write do nothing, so one test
    // covers both.
    if (!out) {
      std::fprintf(stderr, "fuzz_write_seeds: cannot write %s/%s\n", argv[2], seed.name.c_str());
      return 1;
    }
  }
  return 0;
}

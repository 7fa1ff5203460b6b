// libFuzzer's entry, compiled once for each target: DRALIN_FUZZ_CHECK names its check.
#include "fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return DRALIN_FUZZ_CHECK(data, size);
}

// Replays the parsers' fuzz checks (tests/fuzz/) over the fuzzers' seeds and
// over every file in tests/fixtures/fuzz/<target>/, so an input a fuzzer found
// fails the unit tests until the parser is fixed, and stays checked after.
//
// Adding a finding: `make fuzz` writes an input that breaks a check into the
// target's folder as crash-<sha1> (or leak-, timeout-, oom-). Give it a name
// that says what it shows and commit it with the fix; an input made by hand
// goes in the same way. To see AddressSanitizer's report for it, run
// build/fuzz/tests/fuzz/<target>_fuzz FILE. Every file in the folders is also a
// seed for the next `make fuzz`.
//
// Each input runs in a child process, so a check that aborts fails that input
// by name and the rest still run. The ordinary build has no sanitizers; `make
// test` runs this test again under AddressSanitizer and UBSan (build/asan),
// where a read past the input fails it too.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <vector>

#include "../fuzz/fuzz_seeds.h"
#include "../fuzz/fuzz_targets.h"

// Test names and failures show the target by its name.
void PrintTo(const FuzzTarget& target, std::ostream* out) { *out << target.name; }

namespace {

[[noreturn]] void Replay(const FuzzTarget& target, const std::string& bytes) {
  // As under the fuzzer: no display, so "/c" finds no foreground window.
  unsetenv("DISPLAY");
  // A buffer of exactly the input's size, as libFuzzer hands it over.
  std::vector<std::uint8_t> input(bytes.begin(), bytes.end());
  std::_Exit(target.check(input.data(), input.size()));
}

class FuzzFindings : public testing::TestWithParam<FuzzTarget> {};

TEST_P(FuzzFindings, SeedsAndKeptInputsPassTheChecks) {
  const FuzzTarget& target = GetParam();
  std::vector<FuzzInput> inputs = FuzzSeeds(target.name);
  ASSERT_FALSE(inputs.empty()) << "the fixtures the seeds come from are missing";
  ASSERT_TRUE(std::filesystem::is_directory(FuzzKeptFolder(target.name))) << FuzzKeptFolder(target.name);
  for (const FuzzInput& kept : FuzzKeptInputs(target.name)) inputs.push_back(kept);
  for (const FuzzInput& input : inputs) {
    EXPECT_EXIT(Replay(target, input.bytes), testing::ExitedWithCode(0), "") << target.name << "/" << input.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Parsers, FuzzFindings, testing::ValuesIn(kFuzzTargets),
                         [](const testing::TestParamInfo<FuzzTarget>& info) { return std::string(info.param.name); });

}  // namespace

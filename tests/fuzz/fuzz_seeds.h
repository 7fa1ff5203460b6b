// The inputs each fuzzer starts from, which the unit tests replay as well:
// the tests' own fixtures, the MCI commands the saver sends, the saver's .res
// and its credits dialog; and the inputs kept in tests/fixtures/fuzz/<target>/.
#pragma once

#include <string>
#include <vector>

struct FuzzInput {
  std::string name;  // a file name
  std::string bytes;
};

// Empty when the fixtures they come from are missing.
std::vector<FuzzInput> FuzzSeeds(const std::string& target);

std::string FuzzKeptFolder(const std::string& target);
// Every file in the target's folder, by name.
std::vector<FuzzInput> FuzzKeptInputs(const std::string& target);

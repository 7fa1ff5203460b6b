// The parsers' fuzz checks. Each reads any bytes with one parser and checks
// what it gives; a broken property is printed and aborts. libFuzzer calls them
// through fuzz_main.cpp, and the unit tests replay the seeds and the kept
// findings through them (tests/unit/fuzz_findings_test.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

int FuzzCommandLine(const std::uint8_t* data, std::size_t size);
int FuzzRegFile(const std::uint8_t* data, std::size_t size);
int FuzzMciCommand(const std::uint8_t* data, std::size_t size);
int FuzzResFile(const std::uint8_t* data, std::size_t size);
int FuzzDialogTemplate(const std::uint8_t* data, std::size_t size);

// The name is the folder of the target's findings, tests/fixtures/fuzz/<name>/,
// and its program, <name>_fuzz.
struct FuzzTarget {
  const char* name;
  int (*check)(const std::uint8_t* data, std::size_t size);
};

inline constexpr FuzzTarget kFuzzTargets[] = {
    {"command_line", FuzzCommandLine},       {"reg_file", FuzzRegFile},
    {"mci_command", FuzzMciCommand},         {"res_file", FuzzResFile},
    {"dialog_template", FuzzDialogTemplate},
};

[[noreturn]] inline void FuzzFailed(const char* file, int line, const char* property) {
  std::fprintf(stderr, "%s:%d: fuzz check failed: %s\n", file, line, property);
  std::abort();
}

// Abort rather than return: libFuzzer keeps the input, and the replay sees the child die.
#define FUZZ_CHECK(property) ((property) ? static_cast<void>(0) : FuzzFailed(__FILE__, __LINE__, #property))

// Runs a program to its end, as a user would start it, and keeps what it said.
#pragma once

#include <string>
#include <vector>

struct ProgramResult {
  int exitCode = -1;  // -1 when it did not exit normally
  std::string out;
  std::string err;
};

// environment: "NAME=value" entries set on top of this process's environment;
// "NAME=" with nothing after the sign removes NAME.
ProgramResult RunProgram(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {},
                         const std::string& input = "");

std::vector<std::string> SplitLines(const std::string& text);

// Applies "NAME=value" entries to this process's environment ("NAME=" removes
// NAME), as a child does before it execs the program.
void ApplyEnvironment(const std::vector<std::string>& environment);

// In a forked child: execs program with these arguments after its name, or
// ends the child with 127 when it cannot.
[[noreturn]] void ExecProgram(const std::string& program, const std::vector<std::string>& arguments);

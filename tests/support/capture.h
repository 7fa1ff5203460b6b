// Runs code with the layer's trace on and returns what it wrote on stderr.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../../platform/linux/test_controls.h"
#include "run_program.h"

inline std::string CaptureStderrOf(const std::function<void()>& action, bool trace = true) {
  LayerTestSetTrace(trace);
  testing::internal::CaptureStderr();
  action();
  std::string err = testing::internal::GetCapturedStderr();
  LayerTestSetTrace(false);
  return err;
}

// The function names of the trace lines, in order.
inline std::vector<std::string> TracedCalls(const std::string& err) {
  std::vector<std::string> names;
  for (const std::string& line : SplitLines(err)) {
    std::size_t paren = line.find('(');
    if (paren == std::string::npos || line.rfind("dralin:", 0) == 0) continue;
    names.push_back(line.substr(0, paren));
  }
  return names;
}

// Runs code with the layer's trace on and returns what it wrote on stderr.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../../platform/linux/test_controls.h"
#include "run_program.h"
#include "trace.h"

inline std::string CaptureStderrOf(const std::function<void()>& action, bool trace = true) {
  LayerTestSetTrace(trace);
  testing::internal::CaptureStderr();
  action();
  std::string err = testing::internal::GetCapturedStderr();
  LayerTestSetTrace(false);
  return err;
}

// The function names of the traced calls, in order; a line that is not a call
// shows whole, so a comparison fails on it.
inline std::vector<std::string> TracedCalls(const std::string& err) {
  std::vector<std::string> names;
  for (const TraceCall& call : ParseTrace(err)) names.push_back(call.name.empty() ? call.call : call.name);
  return names;
}

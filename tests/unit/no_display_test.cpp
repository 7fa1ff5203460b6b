// The layer without an X display: calls that need one answer zero and say why once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "../../platform/win32.h"
#include "../support/capture.h"

namespace {

TEST(NoDisplay, ForegroundWindowIsZeroAndSaidOnce) {
  unsetenv("DISPLAY");
  HWND first = reinterpret_cast<HWND>(1), second = reinterpret_cast<HWND>(1);
  std::string err = CaptureStderrOf(
      [&] {
        first = GetForegroundWindow();
        second = GetForegroundWindow();
      },
      false);
  EXPECT_EQ(first, nullptr);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(err, "dralin: cannot open the X display (DISPLAY is not set)\n");
}

}  // namespace

// The foreground window as the layer reads it from a real X server.
#include <gtest/gtest.h>

#include "../../platform/win32.h"
#include "../support/active_window.h"

namespace {

TEST(Foreground, ZeroUntilAWindowIsActive) {
  EXPECT_EQ(GetForegroundWindow(), nullptr);
  unsigned long window = MakeActiveWindow();
  EXPECT_EQ(reinterpret_cast<UINT_PTR>(GetForegroundWindow()), window);
}

}  // namespace

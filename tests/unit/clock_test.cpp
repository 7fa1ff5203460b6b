// The layer's clocks: performance counter, tick count and timeGetTime all read the monotonic clock.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "../../platform/win32.h"
#include "../support/capture.h"

namespace {

TEST(Clocks, AllFollowTheMonotonicClock) {
  LARGE_INTEGER frequency, before, after;
  ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
  EXPECT_EQ(frequency.QuadPart, 1000000000LL);
  ASSERT_TRUE(QueryPerformanceCounter(&before));
  DWORD tick = GetTickCount();
  DWORD time = timeGetTime();
  ASSERT_TRUE(QueryPerformanceCounter(&after));
  EXPECT_GE(after.QuadPart, before.QuadPart);
  DWORD low = static_cast<DWORD>(before.QuadPart / 1000000);
  DWORD high = static_cast<DWORD>(after.QuadPart / 1000000);
  // Unsigned differences, so the wrap of the 32-bit count is no exception.
  EXPECT_LE(tick - low, high - low);
  EXPECT_LE(time - low, high - low);
  timespec pause = {0, 20000000};
  nanosleep(&pause, nullptr);
  EXPECT_GE(GetTickCount() - tick, 19u);
  EXPECT_FALSE(QueryPerformanceCounter(nullptr));
}

// The busy wait's reading takes the short way only while nothing watches it:
// traced, each reading is its line, with the value it gave.
TEST(Clocks, TheCounterIsTracedOnlyWithTheTraceOn) {
  for (bool trace : {false, true}) {
    LARGE_INTEGER counter = {};
    std::string err = CaptureStderrOf([&] { ASSERT_TRUE(QueryPerformanceCounter(&counter)); }, trace);
    EXPECT_EQ(err, trace ? "QueryPerformanceCounter(" + std::to_string(counter.QuadPart) + ") = 1\n" : "");
  }
  // A test clock takes the long way with the trace off too.
  LayerTestSetClock(TRUE, 1000, 41, 0);
  LayerTestSetClockStep(1);
  LARGE_INTEGER counter = {};
  ASSERT_TRUE(QueryPerformanceCounter(&counter));
  EXPECT_EQ(counter.QuadPart, 41);
  ASSERT_TRUE(QueryPerformanceCounter(&counter));
  EXPECT_EQ(counter.QuadPart, 42);
  LayerTestUseRealClock();
}

}  // namespace

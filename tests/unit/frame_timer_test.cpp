// The frame timer on both of its sources, driven by the layer's test clock.
#include <gtest/gtest.h>

#include <cstddef>

#include "../../display/frame_timer.h"
#include "../../platform/linux/test_controls.h"

namespace {

// The test clock outlives a single test, so each one hands the real clock back even after a failed
// assertion.
class FrameTimerTest : public testing::Test {
 protected:
  void TearDown() override { LayerTestUseRealClock(); }
};

TEST_F(FrameTimerTest, RecordFieldsInOrder) {
  EXPECT_LT(offsetof(FrameTimerRecord, frequency), offsetof(FrameTimerRecord, tickLength));
  EXPECT_LT(offsetof(FrameTimerRecord, tickLength), offsetof(FrameTimerRecord, systemTimeStart));
  EXPECT_LT(offsetof(FrameTimerRecord, systemTimeStart), offsetof(FrameTimerRecord, hasPerformanceCounter));
  EXPECT_LT(offsetof(FrameTimerRecord, hasPerformanceCounter), offsetof(FrameTimerRecord, counterStart));
  EXPECT_EQ(sizeof(FrameTimer.tickLength), 4u);
  EXPECT_EQ(sizeof(FrameTimer.hasPerformanceCounter), 1u);
}

TEST_F(FrameTimerTest, PerformanceCounterSource) {
  for (long long frequency : {3579545LL, 1000000000LL}) {
    SCOPED_TRACE(frequency);
    const long long start = 123456789012LL;
    // The system time of 777 is a decoy: it must not turn up in systemTimeStart while the counter
    // is in use.
    LayerTestSetClock(TRUE, frequency, start, 777);
    StartFrameTimer();
    EXPECT_TRUE(FrameTimer.hasPerformanceCounter);
    EXPECT_EQ(FrameTimer.frequency, frequency);
    EXPECT_EQ(FrameTimer.counterStart, start);
    EXPECT_EQ(FrameTimer.systemTimeStart, 0u) << "the other source's fields stay clear";
    // The tick length is rounded to float before use, so the expected readings below are built
    // from the rounded value and can be compared exactly. Rounding shifts one second by at most
    // about 0.00006 ms, inside the tolerance of 0.0001.
    const float tick = static_cast<float>(1.0 / static_cast<double>(frequency));
    EXPECT_EQ(FrameTimer.tickLength, tick);
    EXPECT_EQ(FrameTimerNow(), 0.0);

    // One second of ticks, multiplied as ticks x tickLength x 1000 in double.
    LayerTestSetClock(TRUE, frequency, start + frequency, 0);
    EXPECT_EQ(FrameTimerNow(), static_cast<double>(frequency) * static_cast<double>(tick) * 1000.0);
    EXPECT_NEAR(FrameTimerNow(), 1000.0, 1e-4);
    // A signed difference: a counter behind the start reads negative.
    LayerTestSetClock(TRUE, frequency, start - 35795, 0);
    // 35795 ticks back is about -10 ms at the lower frequency and about -0.036 ms at the higher.
    EXPECT_EQ(FrameTimerNow(), -35795.0 * static_cast<double>(tick) * 1000.0);
    EXPECT_LT(FrameTimerNow(), 0.0);
  }
}

TEST_F(FrameTimerTest, SystemTimeFallbackAcrossItsWrap) {
  // The start is 6 below 2^32, so the later reading of 5 lies 6 + 5 = 11 ticks on, across the
  // wrap.
  LayerTestSetClock(FALSE, 0, 0, 4294967290u);
  StartFrameTimer();
  EXPECT_FALSE(FrameTimer.hasPerformanceCounter);
  EXPECT_EQ(FrameTimer.frequency, 1000);
  EXPECT_EQ(FrameTimer.systemTimeStart, 4294967290u);
  EXPECT_EQ(FrameTimer.counterStart, 0);
  // This is 0.001 rounded to float and widened again.
  EXPECT_EQ(static_cast<double>(FrameTimer.tickLength), 0.0010000000474974513);
  EXPECT_EQ(FrameTimerNow(), 0.0);
  LayerTestSetClock(FALSE, 0, 0, 5);
  // 11 ticks, each slightly more than a millisecond.
  EXPECT_EQ(FrameTimerNow(), 11.0 * 0.0010000000474974513 * 1000.0);
  EXPECT_NEAR(FrameTimerNow(), 11.0000005, 1e-7);
  // One tick before the start, which the unsigned difference turns into 2^32 - 1 ticks.
  LayerTestSetClock(FALSE, 0, 0, 4294967289u);
  EXPECT_NEAR(FrameTimerNow(), 4294967295.0 * 1.0000000474974513, 1e-3) << "unsigned, never negative";
}

TEST_F(FrameTimerTest, RealClockStartsNearZeroAndGrows) {
  StartFrameTimer();
  // Time counts from StartFrameTimer, so a reading taken straight after it must be close to zero.
  double first = FrameTimerNow();
  EXPECT_GE(first, 0.0);
  EXPECT_LT(first, 5.0);
  double later = first;
  while (later < first + 2.0) later = FrameTimerNow();
  EXPECT_GE(later, first + 2.0);
}

}  // namespace

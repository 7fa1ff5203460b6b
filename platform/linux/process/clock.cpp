/*
 * Answers the Windows timing calls from CLOCK_MONOTONIC, or from one shared test clock once a test
 * has set it. Test time stands still, except that a successful or unavailable counter read moves
 * the counter on by the step. Setting the clock puts the step back to 0, so a step has to be set
 * after the clock.
 */
#include "../layer.h"
#include "../test_controls.h"

#include <ctime>

namespace {

struct TestClock {
  bool active;
  BOOL available;
  long long frequency;
  long long counter;
  DWORD milliseconds;
  long long step;
};
TestClock testClock = {};

long long MonotonicNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// After 4294967296 ms, about 49.7 days, the result is 0 again, so intervals need unsigned
// subtraction.
DWORD MonotonicMilliseconds() {
  // Modulo 2^32, as the system tick count wraps.
  return static_cast<DWORD>(static_cast<unsigned long long>(MonotonicNanoseconds() / 1000000));
}

}  // namespace

void LayerTestSetClock(BOOL available, long long frequency, long long counter, DWORD milliseconds) {
  testClock = TestClock{true, available, frequency, counter, milliseconds, 0};
}

void LayerTestSetClockStep(long long step) { testClock.step = step; }

void LayerTestUseRealClock() { testClock = TestClock{}; }

DWORD LayerTickCount() { return testClock.active ? testClock.milliseconds : MonotonicMilliseconds(); }

DWORD WINAPI GetTickCount() {
  DWORD ticks = LayerTickCount();
  LayerTrace("GetTickCount() = %u", ticks);
  return ticks;
}

DWORD WINAPI timeGetTime() {
  DWORD ticks = LayerTickCount();
  LayerTrace("timeGetTime() = %u", ticks);
  return ticks;
}

// The real counter counts nanoseconds, hence its frequency of 1000000000: a difference of 16000000
// is 0.016 seconds. Both must change together.
BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  if (frequency == nullptr) {
    LayerTrace("QueryPerformanceFrequency(NULL) = 0");
    return FALSE;
  }
  BOOL available = testClock.active ? testClock.available : TRUE;
  // Windows reports a frequency of 0 where there is no counter.
  frequency->QuadPart = testClock.active ? (available ? testClock.frequency : 0) : 1000000000LL;
  LayerTrace("QueryPerformanceFrequency(%lld) = %d", frequency->QuadPart, available);
  return available;
}

BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* count) {
  // The frame loop's busy wait reads it thousands of times a frame: without a
  // test clock or the trace it is the monotonic clock and nothing else.
  if (!testClock.active && count != nullptr && !LayerTracing()) [[likely]] {
    count->QuadPart = MonotonicNanoseconds();
    return TRUE;
  }
  if (count == nullptr) {
    LayerTrace("QueryPerformanceCounter(NULL) = 0");
    return FALSE;
  }
  BOOL available = testClock.active ? testClock.available : TRUE;
  count->QuadPart = testClock.active ? (available ? testClock.counter : 0) : MonotonicNanoseconds();
  // The step is added after the value is given out: from 1000 with a step of 10, reads give 1000,
  // 1010, 1020.
  if (testClock.active) testClock.counter += testClock.step;
  LayerTrace("QueryPerformanceCounter(%lld) = %d", count->QuadPart, available);
  return available;
}

/*
 * Answers four Windows timing calls from one monotonic clock, so ticks and performance counts
 * advance together and setting the wall clock moves neither.
 */
#include "layer.h"

#include <ctime>

namespace {

long long MonotonicNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// The division drops the fraction: 1,999,999 ns gives 1. After 4,294,967,295 comes 0, so only
// unsigned differences between two ticks stay right across the wrap.
DWORD MonotonicMilliseconds() {
  // Modulo 2^32, as the system tick count wraps.
  return static_cast<DWORD>(static_cast<unsigned long long>(MonotonicNanoseconds() / 1000000));
}

}  // namespace

DWORD WINAPI GetTickCount() {
  DWORD ticks = MonotonicMilliseconds();
  LayerTrace("GetTickCount() = %u", ticks);
  return ticks;
}

DWORD WINAPI timeGetTime() {
  DWORD ticks = MonotonicMilliseconds();
  LayerTrace("timeGetTime() = %u", ticks);
  return ticks;
}

BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  if (frequency == nullptr) {
    LayerTrace("QueryPerformanceFrequency(NULL) = 0");
    return FALSE;
  }
  // Must match the nanoseconds QueryPerformanceCounter stores: a difference of 16,000,000 over
  // this is 0.016 s.
  frequency->QuadPart = 1000000000LL;
  LayerTrace("QueryPerformanceFrequency(%lld) = 1", frequency->QuadPart);
  return TRUE;
}

BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* count) {
  if (count == nullptr) {
    LayerTrace("QueryPerformanceCounter(NULL) = 0");
    return FALSE;
  }
  count->QuadPart = MonotonicNanoseconds();
  LayerTrace("QueryPerformanceCounter(%lld) = 1", count->QuadPart);
  return TRUE;
}

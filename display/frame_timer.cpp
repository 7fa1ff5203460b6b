/*
 * StartFrameTimer picks the clock once and records its start and tick length; FrameTimerNow scales
 * the ticks since then. Until it has run, the tick length is zero and the time stays at 0.
 */
#include "frame_timer.h"

FrameTimerRecord FrameTimer;

void StartFrameTimer() {
  FrameTimer = FrameTimerRecord{};
  LARGE_INTEGER value;
  value.QuadPart = 0;
  BOOL hasCounter = QueryPerformanceFrequency(&value);
  FrameTimer.frequency = value.QuadPart;
  if (hasCounter) {
    QueryPerformanceCounter(&value);
    FrameTimer.counterStart = value.QuadPart;
    FrameTimer.tickLength = static_cast<float>(1.0 / static_cast<double>(FrameTimer.frequency));
    FrameTimer.hasPerformanceCounter = true;
  } else {
    FrameTimer.hasPerformanceCounter = false;
    FrameTimer.systemTimeStart = timeGetTime();
    FrameTimer.tickLength = 0.001f;
    FrameTimer.frequency = 1000;
  }
}

double FrameTimerNow() {
  double ticks;
  if (FrameTimer.hasPerformanceCounter) {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    ticks = static_cast<double>(now.QuadPart - FrameTimer.counterStart);
  } else {
    // Unsigned: the system time's wrap gives a small difference, not a huge one.
    DWORD elapsed = timeGetTime() - FrameTimer.systemTimeStart;
    ticks = static_cast<double>(elapsed);
  }
  // Ticks times seconds per tick, then to milliseconds: at 10,000,000 ticks per second, 50,000
  // ticks give 5 ms.
  return ticks * static_cast<double>(FrameTimer.tickLength) * 1000.0;
}

// Milliseconds since the frame timer was started, from the performance counter
// when there is one and from the multimedia system time otherwise.
#pragma once

#include "../platform/win32.h"

struct FrameTimerRecord {
  long long frequency;  // ticks per second
  float tickLength;     // seconds per tick, single precision
  DWORD systemTimeStart;
  bool hasPerformanceCounter;
  long long counterStart;
};

extern FrameTimerRecord FrameTimer;

void StartFrameTimer();
double FrameTimerNow();

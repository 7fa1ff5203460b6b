// Controls for the layer's own tests and the saver's tests on Linux. Nothing in
// the saver calls them.
#pragma once

#include "../win32.h"

// Turns the per-call trace on or off regardless of DRALIN_TRACE.
void LayerTestSetTrace(bool on);
// The platform id that GetVersionExA reports from now on.
void LayerTestSetPlatformId(DWORD platformId);

// A clock of the test's own for the four clock functions: the performance
// counter (absent when available is FALSE) and the system time in milliseconds.
void LayerTestSetClock(BOOL available, long long frequency, long long counter, DWORD milliseconds);
// Back to the monotonic clock.
void LayerTestUseRealClock();
// Each QueryPerformanceCounter reading of the test clock advances it by step.
void LayerTestSetClockStep(long long step);
// After that many PeekMessageA calls that found the queue empty, WM_QUIT is queued.
void LayerTestQuitAfterIdlePeeks(int peeks);

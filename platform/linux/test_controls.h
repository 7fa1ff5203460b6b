// Controls for the layer's own tests and the saver's tests on Linux. Nothing in
// the saver calls them, and a user sets none of their variables. The in-process
// ones live beside the state they change; the environment ones in
// test_controls.cpp. docs/internals.md lists them all.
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

// Without an X server (on) or with one (off, as at start): windows then live in
// the window table only, nothing is shown or drawn, and no connection is tried,
// so the queue and window procedures can be tested without a display. The
// pointer is then at (512, 384) until LayerTestSetCursorPos moves it.
void LayerTestSetNoServer(bool on);
bool LayerTestNoServer();
// Where GetCursorPos says the pointer is, from now on.
void LayerTestSetCursorPos(int x, int y);
// The test pointer's place; false when none was set.
bool LayerTestCursorPos(POINT* point);

// What the layer asks of the environment's test controls.
// DRALIN_TEST_FAIL=NAME,NAME...: those functions fail as if the system refused.
bool LayerTestFails(const char* function);
// DRALIN_TEST_CAPTURE=PREFIX with DRALIN_TEST_CAPTURE_FRAMES=N,N...: called
// before each buffer swap of that X window, with the current context's back
// buffer; writes the listed frames to PREFIX-N.ppm and, after the last of them,
// ends the run as SIGTERM would.
void LayerTestBeforeSwap(unsigned long window);
// DRALIN_TEST_FRAME_LOG=FILE, with DRALIN_TEST_FRAME_LOG_FRAMES=N (500 when not
// given): the times of the first N frames of the run, for the benchmarks. A
// frame starts where PeekMessageA finds the queue empty and ends when the swap
// returns; after the Nth the log is written to FILE and the run ends as SIGTERM
// would. docs/internals.md describes the file.
void LayerTestIdlePeek();
void LayerTestAfterSwap();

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

// Without a server (on) or with one (off, as at start): the layer then runs on
// the null window system, which keeps windows in the window table only; nothing
// is shown or drawn and no connection is tried, so the queue and window
// procedures can be tested without a display. The pointer is then at
// (512, 384) until LayerTestSetCursorPos moves it.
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
// given): the times of the first N frames of the run, for the benchmarks, and
// what became of each: handed to the X server or compositor (shown), dropped
// by the window system, or the compositor's account of it (presented, with its
// time, or discarded). A frame starts where PeekMessageA finds the queue empty
// and ends when the swap returns; after the Nth, and the accounts that follow
// (half a second at most), the log is written to FILE and the run ends as
// SIGTERM would. docs/internals.md describes the file.
void LayerTestIdlePeek();
// During a swap, by a window system whose compositor accounts for frames: the
// frame being swapped waits for that account; its number, for the account,
// or -1 when it is not logged.
long LayerTestAccountFollows();
// After each swap: whether the frame was handed over.
void LayerTestAfterSwap(bool handedOver);
// The compositor's account of a logged frame: shown at that CLOCK_MONOTONIC
// time, or replaced before it was shown.
void LayerTestFramePresented(long frame, long long monotonicNs);
void LayerTestFrameDiscarded(long frame);

// Controls for the layer's own tests and the saver's tests on Linux. Nothing in
// the saver calls them.
#pragma once

#include "../win32.h"

// Turns the per-call trace on or off regardless of DRALIN_TRACE.
void LayerTestSetTrace(bool on);
// The platform id that GetVersionExA reports from now on.
void LayerTestSetPlatformId(DWORD platformId);

// The window systems the chooser picks from (window_system.cpp).
#pragma once

#include "window_system.h"

// Those this build has, best first: written by the build from its options
// (window_system_list.cpp.in).
int LayerWindowSystemCount();
const WindowSystem& LayerWindowSystemAt(int index);

// The null window system (null/): nothing is shown and it never connects.
// Keeping windows (the tests' no-server mode), a window lives in the window
// table alone; without, none can be made: there is nothing to show on.
const WindowSystem& LayerNullWindowSystem(bool keepsWindows);

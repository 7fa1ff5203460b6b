#pragma once

#include "../platform/win32.h"

extern HWND saverWindow;

// The preview (a child of parent) or the full-screen run, until its window ends.
void RunSaver(HWND parent, int showCommand);

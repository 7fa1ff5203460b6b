// The Windows 9x screen-saver password components, loaded for each call.
#pragma once

#include "../platform/win32.h"

// Nonzero: the saver may close.
BOOL VerifySaverPassword(HWND window);
void ChangeSaverPassword(HWND parent);

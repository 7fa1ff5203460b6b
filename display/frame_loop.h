#pragma once

#include "../platform/win32.h"

extern const int FrameSpacing;  // half the minimum frame period, in ms
extern float frameStart;

// Pumps messages and draws a frame whenever the queue is empty, until WM_QUIT.
void RunFrameLoop(HDC deviceContext);

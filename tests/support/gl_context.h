// A real GLX rendering context on the test's X server, made current, for the
// code that draws without the saver window.
#pragma once

// Opens a small double-buffered RGBA window with a compatibility context.
// Returns false, and says why on stderr, when no context could be had.
bool MakeTestGlContext(int width = 64, int height = 64);
void SwapTestGlBuffers();
void DestroyTestGlContext();

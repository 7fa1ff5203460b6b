#include "run_saver.h"

// The saver window, its context and the frame loop come with the display work.
void RunSaver(HWND, int) {}

// A component that loads but lacks the entry point the saver asks for.
#include "../../platform/win32.h"

extern "C" BOOL WINAPI SomethingElse(HWND) { return 0; }

/*
 * Holds the process-wide mode and instance handle, empty until WinMain runs.
 */
#include "run_mode.h"

SaverMode runMode = ModeNone;
HINSTANCE moduleInstance = nullptr;

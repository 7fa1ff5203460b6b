// The run mode chosen from the command line, and the process-wide values the
// entry routine sets.
#pragma once

#include "../platform/win32.h"

enum SaverMode {
  ModeNone = 0,
  ModeConfigure = 1,
  ModeChangePassword = 2,
  ModePreview = 3,
  ModeSaver = 4,
};

extern SaverMode runMode;
extern HINSTANCE moduleInstance;

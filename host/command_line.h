#pragma once

#include "run_mode.h"

struct CommandLineChoice {
  SaverMode mode;
  HWND parentWindow;
};

// Reads the whole process command line, program name included.
CommandLineChoice ParseCommandLine(const char* commandLine);

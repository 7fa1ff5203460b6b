// MCI string commands, as far as the saver speaks them: open, play, stop, close.
#pragma once

#include <string>

#include "../../win32.h"

enum class MciVerb { Open, Play, Stop, Close };

struct MciCommand {
  MciVerb verb;
  std::string device;  // the element (a path) for open, else the alias or name
  std::string type;    // open: lower-cased, "" when not given
  std::string alias;   // open: as given, "" when not given
  bool hasFrom = false;
  DWORD from = 0;  // play: milliseconds
  bool repeat = false;
};

// 0, or the MCI error code that names what is wrong with the text.
MCIERROR ParseMciCommand(const char* text, MciCommand& command);

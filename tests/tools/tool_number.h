// A whole number of a tool's command line (decimal, or 0x hexadecimal):
// false when the word is empty, has more after the number, or is out of range.
#pragma once

#include <cerrno>
#include <cstdlib>

inline bool ToolNumber(const char* text, long& value) {
  if (text == nullptr || *text == '\0') return false;
  char* end = nullptr;
  errno = 0;
  value = std::strtol(text, &end, 0);
  return errno == 0 && *end == '\0';
}

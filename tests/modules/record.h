// Test stand-ins for the system's password components write what they were
// called with to the file named by DRALIN_TEST_RECORD, one line a call.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

inline void RecordCall(const char* format, ...) {
  const char* path = std::getenv("DRALIN_TEST_RECORD");
  if (path == nullptr) return;
  std::FILE* out = std::fopen(path, "a");
  if (out == nullptr) return;
  va_list arguments;
  va_start(arguments, format);
  std::vfprintf(out, format, arguments);
  va_end(arguments);
  std::fputc('\n', out);
  std::fclose(out);
}

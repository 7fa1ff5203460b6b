// Tracing (DRALIN_TRACE=1): one stderr line per call of the layer
// (trace.cpp). Any of the layer's files may trace, the window systems too.
#pragma once

#include <string>

#include "../../win32.h"

bool LayerTracing();
void LayerTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A string argument as the trace shows it: in double quotes, or NULL.
std::string TraceText(const char* text);
// A resource name: its number when it is one, else the quoted text.
std::string TraceResourceName(const char* name);
// A handle or pointer as the number the trace shows.
inline unsigned long HandleNumber(const void* handle) {
  return static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(handle));
}

// Shared between the layer's own files; the saver never includes this.
#pragma once

#include "../win32.h"

#include <string>

// Tracing (DRALIN_TRACE=1): one stderr line per call of the layer.
bool LayerTracing();
void LayerTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A string argument as the trace shows it: in double quotes, or NULL.
std::string TraceText(const char* text);
// A resource name: its number when it is one, else the quoted text.
std::string TraceResourceName(const char* name);

// Process.
void LayerStartProcess(int argc, char** argv);
LPSTR LayerArguments();
HINSTANCE LayerModuleInstance();
const std::string& LayerExecutableFolder();

// Per-user folders of the XDG base directory rules: the variable's value when it
// is an absolute path, else the fallback below the home folder.
std::string LayerUserFolder(const char* variable, const char* homeFallback);

// The X display connection, opened at first use; null when there is none.
struct _XDisplay* LayerDisplay();

// Shared between the layer's own files; the saver never includes this.
#pragma once

#include "../win32.h"

#include <string>
#include <vector>

// Tracing (DRALIN_TRACE=1): one stderr line per call of the layer.
bool LayerTracing();
void LayerTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A string argument as the trace shows it: in double quotes, or NULL.
std::string TraceText(const char* text);
// A resource name: its number when it is one, else the quoted text.
std::string TraceResourceName(const char* name);

// The tick count as GetTickCount gives it (test clock included), for the
// layer's own use: not traced.
DWORD LayerTickCount();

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
// X protocol errors seen so far; compare around a call, after an XSync.
unsigned long LayerXErrors();

// A failure forced by DRALIN_TEST_FAIL (a comma-separated list of function names).
bool LayerTestFails(const char* function);

// A resource of the program's own, for the layer's own use (not traced).
const BYTE* LayerResource(LPCSTR name, LPCSTR type, DWORD* size);

// Windows of ours, by handle.
struct LayerWindow {
  HWND handle;
  WNDPROC procedure;
  bool topLevel;
};
LayerWindow* LayerFindWindow(HWND window);
std::vector<HWND> LayerWindows();
// The window went away without DestroyWindow: tell its procedure and forget it.
void LayerWindowVanished(HWND window);
// The double-buffered RGBA visual every window of ours is created with.
// An XVisualInfo*, kept opaque here so this header needs no X headers.
void* LayerGlVisual();

unsigned long LayerWindowId(HWND window);
HWND LayerHandle(unsigned long windowId);

// Makes the next PeekMessageA destroy our windows (SIGTERM, SIGINT, SIGHUP).
void LayerInstallSignalHandlers();

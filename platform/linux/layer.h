// What the layer's Win32 side shares between its files; the saver never
// includes this, nor does a window system (which has window_events.h and the
// process's headers in process/).
#pragma once

#include "../win32.h"

#include <string>
#include <vector>

#include "process/clock.h"
#include "process/rasterizer_threads.h"
#include "process/signals.h"
#include "process/trace.h"

// What GetLastError gives this thread next; not traced.
void LayerSetLastError(DWORD error);
// The system error code for an errno value; FormatMessageA gives its text in
// the words of strerror.
DWORD LayerErrorOfErrno(int error);

// Process.
void LayerStartProcess(int argc, char** argv);
LPSTR LayerArguments();
HINSTANCE LayerModuleInstance();
const std::string& LayerExecutableFolder();
// The number on a line of /proc/self/status ("Threads:", "VmRSS:" in kB);
// -1 when there is none.
long LayerProcessStatus(const char* field);

// Per-user folders of the XDG base directory rules: the variable's value when it
// is an absolute path, else the fallback below the home folder.
std::string LayerUserFolder(const char* variable, const char* homeFallback);

// A resource of the program (module null or the program's instance) or of a
// module loaded with LoadLibraryA, for the layer's own use (not traced).
const BYTE* LayerResource(HMODULE module, LPCSTR name, LPCSTR type, DWORD* size);
// Modules (modules.cpp): whether LoadLibraryA gave that handle and FreeLibrary
// has not yet let go of it as often.
bool LayerIsLoadedModule(HMODULE module);
// The module is about to go: its parsed resources with it (resources.cpp).
void LayerForgetModuleResources(HMODULE module);

// Window classes and windows of ours, by handle (window_table.cpp).
struct LayerWindow {
  HWND handle;
  WNDPROC procedure;
  bool topLevel;
};
// The procedure of a registered class, or null.
WNDPROC LayerClassProcedure(LPCSTR className);
void LayerAddWindow(const LayerWindow& window);
void LayerForgetWindow(HWND window);
LayerWindow* LayerFindWindow(HWND window);
std::vector<HWND> LayerWindows();
// The window system's windows of the dialogs being shown, innermost last (dialog.cpp).
std::vector<unsigned long> LayerDialogWindows();

// Freed memory at the top of the heap kept for the next frame rather than
// given back to the kernel (heap_trim.cpp), unless the user set glibc's trim
// threshold. True when the layer set it.
bool LayerKeepFreedHeap();

// HWND carries the window system's window id in its low 32 bits.
unsigned long LayerWindowId(HWND window);
HWND LayerHandle(unsigned long windowId);

// The message queue (message_queue.cpp). A mouse move from input replaces the
// one still waiting for its window, as on Windows.
void LayerPost(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool pointerInput = false);

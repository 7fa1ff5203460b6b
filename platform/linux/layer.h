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
// A handle or pointer as the number the trace shows.
inline unsigned long HandleNumber(const void* handle) {
  return static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(handle));
}

// The tick count as GetTickCount gives it (test clock included), for the
// layer's own use: not traced.
DWORD LayerTickCount();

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
// The window went away without DestroyWindow: tell its procedure and forget it.
void LayerWindowVanished(HWND window);
// A top-level window of ours became the active one, or stopped being it: its
// procedure hears WM_NCACTIVATE, WM_ACTIVATE and WM_ACTIVATEAPP (window.cpp).
void LayerActivated(HWND window, bool active);
// The window system's windows of the dialogs being shown, innermost last (dialog.cpp).
std::vector<unsigned long> LayerDialogWindows();

// Freed memory at the top of the heap kept for the next frame rather than
// given back to the kernel (heap_trim.cpp), unless the user set glibc's trim
// threshold. True when the layer set it.
bool LayerKeepFreedHeap();

// Mesa's llvmpipe thread count (rasterizer_threads.cpp): LP_NUM_THREADS set,
// unless the user did, just before the first GLX call on the display, and taken
// out of the environment again right after it, from the size of the window that
// call is made for and the CPUs the process may use. The value the screen was
// made with, or empty when Mesa chose.
void LayerRasterizerWindowSize(int width, int height);
int LayerRasterizerThreadsFor(long pixels, int cpus);
void LayerChooseRasterizerThreads();
void LayerForgetRasterizerThreads();
const std::string& LayerRasterizerThreads();

// HWND carries the window system's window id in its low 32 bits.
unsigned long LayerWindowId(HWND window);
HWND LayerHandle(unsigned long windowId);

// The message queue (message_queue.cpp). A mouse move from input replaces the
// one still waiting for its window, as on Windows.
void LayerPost(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool pointerInput = false);

// Signals (signals.cpp): SIGTERM, SIGINT and SIGHUP ask for the end, which the
// next pump carries out by destroying our windows.
void LayerInstallSignalHandlers();
bool LayerEndRequested();
// The same end asked for by the layer itself, as an end signal asks for it.
void LayerRequestEnd();
// Readable once the end is requested: for loops that wait in poll.
int LayerEndRequestFd();

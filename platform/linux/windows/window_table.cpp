// Window classes and the windows of ours, by handle: what the message queue
// needs to know of windows, without X.
#include <map>
#include <string>
#include <vector>

#include "../ascii.h"
#include "../layer.h"
#include "../test_controls.h"
#include "../win32_names.h"

namespace {

// Keeps two process-wide tables: registered classes, searched by lower-cased name, and window
// records keyed by the id that LayerWindowId makes from a handle. RegisterClassA fills the first
// and LayerClassProcedure reads it. Adding, finding, forgetting and listing windows all work on
// the second.
struct WindowClass {
  std::string name;  // lower-cased: class names compare without regard to case
  WNDPROC procedure;
};
std::vector<WindowClass> classes;
std::map<unsigned long, LayerWindow> windows;

const WindowClass* FindClass(LPCSTR name) {
  // An atom in place of a name is no string pointer, so it must be turned away before AsciiLowered
  // reads it.
  if (name == nullptr || IS_INTRESOURCE(name)) return nullptr;
  for (const WindowClass& c : classes)
    if (c.name == AsciiLowered(name)) return &c;
  return nullptr;
}

}  // namespace

WNDPROC LayerClassProcedure(LPCSTR className) {
  const WindowClass* found = FindClass(className);
  return found != nullptr ? found->procedure : nullptr;
}

void LayerAddWindow(const LayerWindow& window) { windows[LayerWindowId(window.handle)] = window; }

void LayerForgetWindow(HWND window) { windows.erase(LayerWindowId(window)); }

// The pointer leads into the map: adding or forgetting other windows leaves it valid, forgetting
// this one ends it.
LayerWindow* LayerFindWindow(HWND window) {
  auto found = windows.find(LayerWindowId(window));
  return found == windows.end() ? nullptr : &found->second;
}

// A copy in ascending id order, so a caller may forget windows while walking it.
std::vector<HWND> LayerWindows() {
  std::vector<HWND> all;
  for (const auto& entry : windows) all.push_back(entry.second.handle);
  return all;
}

// Only the low 32 bits count: 0xFFFFFFFF80000001 and 0x80000001 give the same id.
unsigned long LayerWindowId(HWND window) { return HandleNumber(window) & 0xFFFFFFFFul; }

HWND LayerHandle(unsigned long windowId) { return reinterpret_cast<HWND>(static_cast<ULONG_PTR>(windowId)); }

ATOM WINAPI RegisterClassA(const WNDCLASSA* windowClass) {
  ATOM atom = 0;
  if (windowClass != nullptr && windowClass->lpfnWndProc != nullptr && windowClass->lpszClassName != nullptr &&
      !IS_INTRESOURCE(windowClass->lpszClassName) && FindClass(windowClass->lpszClassName) == nullptr &&
      !LayerTestFails("RegisterClassA")) {
    classes.push_back(WindowClass{AsciiLowered(windowClass->lpszClassName), windowClass->lpfnWndProc});
    // Counted after the push, so the first class gets 0xC001; 0 stays the answer for failure.
    atom = static_cast<ATOM>(MAXINTATOM + classes.size());
  }
  LayerTrace("RegisterClassA(%s, style %#x) = %u",
             windowClass != nullptr ? TraceText(windowClass->lpszClassName).c_str() : "NULL",
             windowClass != nullptr ? windowClass->style : 0, atom);
  return atom;
}

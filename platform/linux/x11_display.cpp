// The one connection to the X server, and what is read from it directly.
#include "layer.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

Display* display = nullptr;
// Set before the attempt, so a display that cannot be opened is tried, and complained about, only
// once.
bool displayTried = false;
unsigned long errorCount = 0;

// Xlib's own handler would end the process. Returning lets the run go on, with the error left in
// the count; Xlib ignores the value returned.
int CountError(Display*, XErrorEvent*) {
  ++errorCount;
  return 0;
}

}  // namespace

Display* LayerDisplay() {
  if (!displayTried) {
    displayTried = true;
    display = XOpenDisplay(nullptr);
    if (display == nullptr) {
      const char* name = std::getenv("DISPLAY");
      std::fprintf(stderr, "dralin: cannot open the X display %s\n",
                   name != nullptr && name[0] != '\0' ? name : "(DISPLAY is not set)");
    } else {
      // A protocol error is a failed call, never the end of the process.
      XSetErrorHandler(CountError);
    }
  }
  return display;
}

// Errors arrive later than the requests that caused them, so the count covers a request only once
// the server's answers have been read, as after XSync.
unsigned long LayerXErrors() { return errorCount; }

unsigned long LayerWindowId(HWND window) {
  return static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(window) & 0xFFFFFFFFu);
}

HWND LayerHandle(unsigned long windowId) { return reinterpret_cast<HWND>(static_cast<ULONG_PTR>(windowId)); }

bool LayerTestFails(const char* function) {
  const char* list = std::getenv("DRALIN_TEST_FAIL");
  if (list == nullptr) return false;
  // Commas at both ends make whole names match: "GetDC,ShowWindow" becomes ",GetDC,ShowWindow,",
  // which contains ",GetDC," but not ",Show,". Spaces in the list are not trimmed.
  std::string names = std::string(",") + list + ",";
  return names.find(std::string(",") + function + ",") != std::string::npos;
}

HWND WINAPI GetForegroundWindow() {
  unsigned long window = 0;
  Display* d = LayerDisplay();
  if (d != nullptr) {
    // True asks for an existing atom only; None means that nobody has interned the name, and the
    // result stays 0.
    Atom active = XInternAtom(d, "_NET_ACTIVE_WINDOW", True);
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* value = nullptr;
    if (active != None &&
        XGetWindowProperty(d, DefaultRootWindow(d), active, 0, 1, False, AnyPropertyType, &actualType, &actualFormat,
                           &count, &remaining, &value) == Success &&
        value != nullptr && actualFormat == 32 && count == 1)
      window = *reinterpret_cast<unsigned long*>(value) & 0xFFFFFFFFul;
    if (value != nullptr) XFree(value);
  }
  LayerTrace("GetForegroundWindow() = %lu", window);
  return reinterpret_cast<HWND>(static_cast<ULONG_PTR>(window));
}

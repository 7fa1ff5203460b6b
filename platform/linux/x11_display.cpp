// The one connection to the X server, and what is read from it directly.
#include "layer.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

namespace {

Display* display = nullptr;
bool displayTried = false;

int IgnoreError(Display*, XErrorEvent*) { return 0; }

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
      XSetErrorHandler(IgnoreError);
    }
  }
  return display;
}

HWND WINAPI GetForegroundWindow() {
  unsigned long window = 0;
  Display* d = LayerDisplay();
  if (d != nullptr) {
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

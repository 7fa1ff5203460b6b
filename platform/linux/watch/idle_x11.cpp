// Idle time on an X display from the MIT-SCREEN-SAVER extension (any X server,
// Xvfb and Xwayland too): the server's count since the last input, asked when
// the wait could be over.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "watch.h"

namespace {

Display* d = nullptr;
XScreenSaverInfo* info = nullptr;

unsigned long ServerIdleMs() {
  if (!XScreenSaverQueryInfo(d, DefaultRootWindow(d), info)) return 0;
  return info->idle;
}

// A window gone between the listing and the look is no error to end on.
int OnError(Display*, XErrorEvent*) { return 0; }

int OnIoError(Display*) {
  LayerWatchLost("its X display");
  std::fflush(stderr);
  _exit(0);
}

}  // namespace

const IdleSource* LayerWatchX11Idle() {
  d = XOpenDisplay(nullptr);
  if (d == nullptr) return nullptr;
  int event = 0, error = 0;
  if (!XScreenSaverQueryExtension(d, &event, &error)) {
    LayerTrace("[watch: the X display has no MIT-SCREEN-SAVER]");
    XCloseDisplay(d);
    d = nullptr;
    return nullptr;
  }
  info = XScreenSaverAllocInfo();
  XSetErrorHandler(OnError);
  XSetIOErrorHandler(OnIoError);
  return LayerWatchPolled("MIT-SCREEN-SAVER", ServerIdleMs);
}

// XScreenSaver marks its daemon's window with _SCREENSAVER_VERSION (older
// versions the root window itself).
std::string LayerWatchOtherSaver() {
  Display* display = d != nullptr ? d : XOpenDisplay(nullptr);
  if (display == nullptr) return "";
  Atom version = XInternAtom(display, "_SCREENSAVER_VERSION", True);
  std::string found;
  if (version != None) {
    Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
    unsigned count = 0;
    auto marked = [&](Window window) {
      Atom type = None;
      int format = 0;
      unsigned long items = 0, after = 0;
      unsigned char* data = nullptr;
      int got =
          XGetWindowProperty(display, window, version, 0, 64, False, XA_STRING, &type, &format, &items, &after, &data);
      bool is = got == Success && type != None;
      if (is) found = std::string("XScreenSaver ") + (data != nullptr ? reinterpret_cast<char*>(data) : "");
      if (data != nullptr) XFree(data);
      return is;
    };
    if (!marked(root) && XQueryTree(display, root, &root, &parent, &children, &count)) {
      for (unsigned i = 0; i < count && !marked(children[i]); ++i) {
      }
      if (children != nullptr) XFree(children);
    }
  }
  if (display != d) XCloseDisplay(display);
  while (!found.empty() && found.back() == ' ') found.pop_back();
  return found;
}

// The one connection to the X server and what belongs to it: the atoms, the
// protocol errors it has answered with.
#include "connection.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct XState {
  Display* display = nullptr;
  bool opened = false;  // tried, whether or not it worked
  InternedAtoms atoms = {};
  unsigned long errors = 0;
  XErrorEvent lastError = {};
};
XState x;

int KeepError(Display*, XErrorEvent* error) {
  ++x.errors;
  x.lastError = *error;
  return 0;
}

// The server went away or closed our connection (xkill): there is nothing left
// to tear down on it, and the display guardian puts the mode back. Xlib's state
// is unusable now, so the process ends here, without exit handlers.
int ConnectionLost(Display*) {
  const char line[] = "dralin: the connection to the X display was lost\n";
  ssize_t ignored = write(2, line, sizeof line - 1);
  (void)ignored;
  _exit(0);
}

}  // namespace

Display* LayerXDisplay() {
  if (!x.opened) {
    x.opened = true;
    x.display = XOpenDisplay(nullptr);
    if (x.display == nullptr) {
      const char* name = std::getenv("DISPLAY");
      std::fprintf(stderr, "dralin: cannot open the X display %s\n",
                   name != nullptr && name[0] != '\0' ? name : "(DISPLAY is not set)");
    } else {
      // A protocol error is a failed call, never the end of the process.
      XSetErrorHandler(KeepError);
      XSetIOErrorHandler(ConnectionLost);
      char names[][32] = {"WM_DELETE_WINDOW",    "_NET_ACTIVE_WINDOW",         "_DRALIN_FULL_SCREEN",
                          "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DIALOG", "_NET_CLIENT_LIST"};
      const int count = sizeof names / sizeof names[0];
      char* list[count];
      for (int i = 0; i < count; ++i) list[i] = names[i];
      Atom atoms[count] = {};
      XInternAtoms(x.display, list, count, False, atoms);
      x.atoms = InternedAtoms{atoms[0], atoms[1], atoms[2], atoms[3], atoms[4], atoms[5]};
    }
  }
  return x.display;
}

bool LayerXConnected() { return LayerXDisplay() != nullptr; }

const InternedAtoms& LayerXAtoms() {
  LayerXDisplay();
  return x.atoms;
}

XErrorTrap::XErrorTrap(Display* display) : display_(display), errorsBefore_(x.errors) {}

bool XErrorTrap::Failed() {
  if (display_ != nullptr) XSync(display_, False);
  if (x.errors == errorsBefore_) return false;
  char words[160] = "";
  XGetErrorText(display_, x.lastError.error_code, words, sizeof words);
  char note[256];
  std::snprintf(note, sizeof note, " [X error: %s, request %u, id %#lx]", words, x.lastError.request_code,
                x.lastError.resourceid);
  note_ = note;
  return true;
}

void LayerXTakeCloseRequests(Window window) {
  Atom closeRequest = LayerXAtoms().wmDeleteWindow;
  XSetWMProtocols(x.display, window, &closeRequest, 1);
}

bool LayerXIsCloseRequest(const XClientMessageEvent& message) {
  return static_cast<Atom>(message.data.l[0]) == x.atoms.wmDeleteWindow;
}

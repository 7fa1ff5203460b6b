// Makes a window of the test's own the active one on the test's X server.
#pragma once

#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) would break its templates.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

// Marks a new window as the active one, as a window manager would, and returns its id.
inline unsigned long MakeActiveWindow() {
  // One connection for the test process, kept open so the window lives for the
  // whole test (and kept, so the leak check sees it held, not lost).
  static Display* display = XOpenDisplay(nullptr);
  EXPECT_NE(display, nullptr);
  Window root = DefaultRootWindow(display);
  Window window = XCreateSimpleWindow(display, root, 0, 0, 10, 10, 0, 0, 0);
  Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
  unsigned long value = window;
  XChangeProperty(display, root, active, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&value), 1);
  XSync(display, False);
  return window;
}

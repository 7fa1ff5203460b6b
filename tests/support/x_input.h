// Input a user gives, sent to the test's X server: keys through XTest and the
// window manager's close request.
#pragma once

// Include after gtest: Xlib's macros would break its templates.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

inline void SendKey(Display* display, KeySym sym, bool press) {
  XTestFakeKeyEvent(display, XKeysymToKeycode(display, sym), press, 0);
  XFlush(display);
}

inline void TapKey(Display* display, KeySym sym) {
  SendKey(display, sym, true);
  SendKey(display, sym, false);
}

// What a window manager sends when the close box of that window is clicked.
inline void SendCloseRequest(Display* display, Window window) {
  XEvent event = {};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
}

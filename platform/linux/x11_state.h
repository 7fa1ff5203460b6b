// The layer's X side: the one connection, the atoms it uses, and the trap that
// turns protocol errors into failed results. Only the layer's X files include it.
#pragma once

#include <X11/Xlib.h>

#include <string>

#include "layer.h"

// Interned once, when the connection opens.
struct LayerAtoms {
  Atom wmDeleteWindow;
  Atom netActiveWindow;
};
const LayerAtoms& LayerXAtoms();

// Catches the protocol errors of the requests made while it lives, so that a
// wrong window id is a failed call, and names the error for the call's trace.
class XErrorTrap {
 public:
  explicit XErrorTrap(Display* display);
  // Waits for the server's answers: true when a request since the trap failed.
  bool Failed();
  // " [X error: ...]" with XGetErrorText's words once Failed() saw an error, else "".
  const std::string& TraceNote() const { return note_; }

 private:
  Display* display_;
  unsigned long errorsBefore_;
  std::string note_;
};

// Sets that window's WM_PROTOCOLS to the close request alone.
void LayerTakeCloseRequests(Window window);
// Whether a client message is the window manager's close request.
bool LayerIsCloseRequest(const XClientMessageEvent& message);

// Key events of our windows as key messages (x11_keyboard.cpp).
void LayerTranslateKey(HWND window, XKeyEvent& key, bool press);

// What a window system tells the layer's Win32 side: the way back across the
// boundary that window_system.h crosses the other way. A backend reports what
// happened to a window of its own, by its id, in its own terms (keysyms, XKB
// keycodes, X's button numbers); windows/window_events.cpp turns that into
// messages or dialog events and applies Win32's rules: while a dialog runs,
// keys go to the innermost dialog and the owner's input to nobody; a move is
// WM_SETCURSOR and WM_MOUSEMOVE; Alt and F10 make system keys. A backend
// posts no message and reads no window table. No call is traced. Outputs
// that come, change and go are each backend's own affair: no window of ours
// hears of them.
#pragma once

#include <cstdint>

#include "window_system.h"

// A key that went down or up on a window or dialog of ours (the one with the
// keyboard). firstSym is the key's own keysym, whatever the modifiers; sym and
// typed (length bytes, no end mark) what the layout made of it with them.
// wholeKeyboard: every key comes to us, whichever window of ours the event
// names (a full-screen run's keyboard grab; on Wayland always, as a dialog
// over our surface is part of it), so a dialog's keys may arrive on its
// owner. repeat: a held key typed again by the backend (Wayland's client-side
// repeat); only a dialog takes those.
struct KeyReport {
  unsigned long window = 0;
  std::uint32_t firstSym = 0, sym = 0;
  unsigned keycode = 0;
  bool press = false, repeat = false;
  const char* typed = nullptr;
  int length = 0;
  bool shift = false, control = false, alt = false;
  bool wholeKeyboard = false;
};
// True when a dialog took the key (a backend that repeats keys repeats it).
bool LayerReportKey(const KeyReport& key);

// A button pressed or let go at x, y in the window: 1 the left one, 2 the
// middle, 3 the right, other numbers the others (X's numbering).
void LayerReportButton(unsigned long window, int button, bool press, int x, int y);
// The pointer arrived at x, y in the window (moved, or entered it).
void LayerReportPointer(unsigned long window, int x, int y);
// The wheel turned a notch: up, or right when horizontal, is positive.
void LayerReportWheel(unsigned long window, bool horizontal, int notches, int x, int y);

// The window became the one that has the keyboard, or stopped being it.
void LayerReportActivation(unsigned long window, bool active);
// The window manager's or compositor's close box.
void LayerReportCloseRequest(unsigned long window);
// The window went away without our asking (another client destroyed it, or
// the compositor took a dialog's surface for good).
void LayerReportWindowGone(unsigned long window);
// A dialog's window wants its picture again.
void LayerReportExposed(unsigned long window);

// The dialog events reported so far, oldest first, for a backend's
// NextDialogEvent; waiting: whether there is one.
bool LayerTakeDialogEvent(DialogEvent& event);
bool LayerDialogEventWaiting();

// X events of our windows and dialogs, reported to the Win32 side.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <map>
#include <vector>

#include "connection.h"

namespace {

// For each window of ours, the last request serial whose focus events were
// answered already by LayerXReportActivation.
std::map<Window, unsigned long> answeredFocus;
// The same for all our windows: the requests of mapping them again.
unsigned long passedOver = 0;

bool AlreadyAnswered(const XFocusChangeEvent& focus) {
  if (focus.serial <= passedOver) return true;
  auto found = answeredFocus.find(focus.window);
  return found != answeredFocus.end() && focus.serial <= found->second;
}

// Whether a focus event of a top-level window of ours is news of its
// activation. The focus moving into a window of ours or following the pointer
// is not, nor are the events of a grab's start and end. While the saver holds
// the keyboard grab, every key comes to it wherever the X focus is, so the
// focus leaving then (X says NotifyWhileGrabbed) loses nothing: Xwayland's
// window manager, for one, puts the focus back to None at once when the saver
// takes it. Another program's grab, or none, makes it a real loss.
bool ChangesActivation(const XFocusChangeEvent& focus) {
  if (focus.detail == NotifyInferior || focus.detail == NotifyPointer) return false;
  if (focus.mode == NotifyNormal) return true;
  if (focus.mode != NotifyWhileGrabbed) return false;
  return focus.type == FocusIn || !LayerXHoldsKeyboardGrab();
}

// X tells a wheel's notch as a press and release of buttons 4 to 7: buttons
// for a dialog, the wheel for a window.
void Button(const XButtonEvent& button, bool press) {
  LayerReportButton(button.window, static_cast<int>(button.button), press, button.x, button.y);
  if (press && button.button >= 4 && button.button <= 7)
    LayerReportWheel(button.window, button.button > 5, (button.button == 4 || button.button == 7) ? 1 : -1, button.x,
                     button.y);
}

}  // namespace

void LayerXReportActivation(Window window, bool active, unsigned long serial) {
  unsigned long& answered = answeredFocus[window];
  if (serial > answered) answered = serial;
  LayerReportActivation(window, active);
}

void LayerXPassOverFocusEvents(unsigned long serial) {
  if (serial > passedOver) passedOver = serial;
}

void LayerXReportEvent(XEvent& event, bool dialogRuns) {
  Window window = event.type == DestroyNotify ? event.xdestroywindow.window : event.xany.window;
  const std::vector<Window>& dialogs = LayerXDialogWindows();
  bool dialog = std::find(dialogs.begin(), dialogs.end(), window) != dialogs.end();
  if (!dialog && !LayerXIsOurs(window)) return;
  // The full-screen run's keyboard grab reports keys on its window whenever
  // the X focus is on none of ours (under Xwayland the focus goes back to
  // None as soon as a dialog takes it): they may be the dialog's.
  if (dialogRuns && !dialog && event.type != KeyPress) return;
  switch (event.type) {
    case Expose:
      if (event.xexpose.count == 0) LayerReportExposed(window);
      break;
    case MotionNotify: LayerReportPointer(window, event.xmotion.x, event.xmotion.y); break;
    case EnterNotify:
      // Entering because of a grab is no movement.
      if (event.xcrossing.mode == NotifyNormal) LayerReportPointer(window, event.xcrossing.x, event.xcrossing.y);
      break;
    case KeyPress:
    case KeyRelease: LayerXReportKey(event.xkey, event.type == KeyPress, !dialog && LayerXHoldsKeyboardGrab()); break;
    case ButtonPress:
    case ButtonRelease: Button(event.xbutton, event.type == ButtonPress); break;
    case FocusIn:
    case FocusOut:
      if (LayerXIsOurTopLevel(window) && ChangesActivation(event.xfocus) && !AlreadyAnswered(event.xfocus))
        LayerReportActivation(window, event.type == FocusIn);
      break;
    case ClientMessage:
      // The window manager's close box.
      if (LayerXIsCloseRequest(event.xclient)) LayerReportCloseRequest(window);
      break;
    case DestroyNotify:
      LayerXForgetWindow(window);
      LayerReportWindowGone(window);
      break;
    default: break;
  }
}

void LayerXPumpEvents() {
  Display* d = LayerXDisplay();
  if (d == nullptr) return;
  LayerXRetryGrabs();
  LayerXWatchDisplayGuardian();
  while (XPending(d) > 0) {
    XEvent event;
    XNextEvent(d, &event);
    // The keyboard's layout changed: the key lookups must see the new one.
    if (event.type == MappingNotify)
      XRefreshKeyboardMapping(&event.xmapping);
    else if (!LayerXCoverEvent(event))
      LayerXReportEvent(event, false);
  }
}

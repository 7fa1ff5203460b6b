// X events of our windows as the messages Windows would give for them.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <map>

#include "../layer.h"
#include "../win32_names.h"
#include "connection.h"

namespace {

// For each window of ours, the last request serial whose focus events were
// answered already by LayerSendActivation.
std::map<Window, unsigned long> answeredFocus;

bool AlreadyAnswered(const XFocusChangeEvent& focus) {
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
  return focus.type == FocusIn || !LayerHoldsKeyboardGrab();
}

void PointerArrived(HWND window, int x, int y) {
  SendMessageA(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  LayerPost(window, WM_MOUSEMOVE, 0, MAKELPARAM(x, y), true);
}

void Button(HWND window, const XButtonEvent& button, bool press) {
  LPARAM at = MAKELPARAM(button.x, button.y);
  switch (button.button) {
    case Button1: LayerPost(window, press ? WM_LBUTTONDOWN : WM_LBUTTONUP, 0, at); break;
    case Button2: LayerPost(window, press ? WM_MBUTTONDOWN : WM_MBUTTONUP, 0, at); break;
    case Button3: LayerPost(window, press ? WM_RBUTTONDOWN : WM_RBUTTONUP, 0, at); break;
    default:
      // Buttons 4 to 7 are the wheels; a turn is one press.
      if (press && button.button <= 7) {
        short delta = (button.button == 4 || button.button == 7) ? WHEEL_DELTA : -WHEEL_DELTA;
        LayerPost(window, button.button <= 5 ? WM_MOUSEWHEEL : WM_MOUSEHWHEEL, MAKEWPARAM(0, delta), at);
      }
      break;
  }
}

void Translate(XEvent& event) {
  HWND window = LayerHandle(event.type == DestroyNotify ? event.xdestroywindow.window : event.xany.window);
  LayerWindow* ours = LayerFindWindow(window);
  if (ours == nullptr) return;
  switch (event.type) {
    case MotionNotify: PointerArrived(window, event.xmotion.x, event.xmotion.y); break;
    case EnterNotify:
      // Entering because of a grab is no movement.
      if (event.xcrossing.mode == NotifyNormal) PointerArrived(window, event.xcrossing.x, event.xcrossing.y);
      break;
    case KeyPress:
    case KeyRelease: LayerTranslateKey(window, event.xkey, event.type == KeyPress); break;
    case ButtonPress:
    case ButtonRelease: Button(window, event.xbutton, event.type == ButtonPress); break;
    case FocusIn:
    case FocusOut:
      if (ours->topLevel && ChangesActivation(event.xfocus) && !AlreadyAnswered(event.xfocus))
        LayerActivated(window, event.type == FocusIn);
      break;
    case ClientMessage:
      // The window manager's close box.
      if (LayerIsCloseRequest(event.xclient)) LayerPost(window, WM_SYSCOMMAND, SC_CLOSE, 0);
      break;
    case DestroyNotify: LayerWindowVanished(window); break;
    default: break;
  }
}

}  // namespace

void LayerSendActivation(Window window, bool active, unsigned long serial) {
  unsigned long& answered = answeredFocus[window];
  if (serial > answered) answered = serial;
  LayerActivated(LayerHandle(window), active);
}

void LayerXPumpEvents() {
  Display* d = LayerDisplay();
  if (d == nullptr) return;
  LayerRetryGrabs();
  LayerWatchDisplayGuardian();
  while (XPending(d) > 0) {
    XEvent event;
    XNextEvent(d, &event);
    // The keyboard's layout changed: the key lookups must see the new one.
    if (event.type == MappingNotify)
      XRefreshKeyboardMapping(&event.xmapping);
    else if (!LayerCoverEvent(event))
      Translate(event);
  }
}

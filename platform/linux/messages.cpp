// The thread's message queue, fed by what it posts and by X events.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <csignal>
#include <deque>

#include "layer.h"
#include "test_controls.h"

namespace {

std::deque<MSG> queue;
// Written in a signal handler and read in Pump; volatile sig_atomic_t is the plain type the
// language allows for that.
volatile std::sig_atomic_t endRequested = 0;
bool endHandled = false;
int quitAfterIdlePeeks = 0;

// Only notes the request. Destroying windows calls Xlib and window procedures, which must not run
// inside a signal handler, so Pump does that at the next peek.
void OnEndSignal(int) { endRequested = 1; }

void Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool pointerInput = false) {
  // As on Windows, a window has at most one mouse move from input waiting: the latest.
  if (pointerInput) {
    // The search runs over the whole queue, and a move that is found changes in place. Its
    // position among the keys and buttons stays that of the first move, while its point and time
    // are those of the last.
    for (MSG& waiting : queue) {
      if (waiting.hwnd == window && waiting.message == WM_MOUSEMOVE) {
        waiting.wParam = wParam;
        waiting.lParam = lParam;
        waiting.time = LayerTickCount();
        return;
      }
    }
  }
  MSG m = {};
  m.hwnd = window;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = LayerTickCount();
  queue.push_back(m);
}

// Windows numbers letter and digit keys by their upper-case ASCII codes, so XK_a and XK_A both
// give 'A'. Left and right modifiers fall together, and a key without an entry gives 0xFF rather
// than being dropped.
WPARAM VirtualKey(KeySym sym) {
  if (sym >= XK_a && sym <= XK_z) return static_cast<WPARAM>('A' + (sym - XK_a));
  if (sym >= XK_A && sym <= XK_Z) return static_cast<WPARAM>('A' + (sym - XK_A));
  if (sym >= XK_0 && sym <= XK_9) return static_cast<WPARAM>('0' + (sym - XK_0));
  // The function keys are consecutive on both sides: XK_F4 gives 0x70 + 3 = 0x73, the VK_F4 that
  // DefWindowProcA looks for.
  if (sym >= XK_F1 && sym <= XK_F24) return static_cast<WPARAM>(0x70 + (sym - XK_F1));
  switch (sym) {
    case XK_BackSpace: return 0x08;
    case XK_Tab: return 0x09;
    case XK_Return: case XK_KP_Enter: return VK_RETURN;
    case XK_Shift_L: case XK_Shift_R: return 0x10;
    case XK_Control_L: case XK_Control_R: return 0x11;
    case XK_Alt_L: case XK_Alt_R: case XK_Meta_L: case XK_Meta_R: return VK_MENU;
    case XK_Escape: return VK_ESCAPE;
    case XK_space: return 0x20;
    case XK_Left: return 0x25;
    case XK_Up: return 0x26;
    case XK_Right: return 0x27;
    case XK_Down: return 0x28;
    case XK_Delete: return 0x2E;
    default: return 0xFF;
  }
}

void TranslateKey(HWND window, XKeyEvent& key, bool press) {
  // Index 0 is the symbol without Shift, so Shift+1 is still the key '1', as a virtual key must
  // be.
  KeySym sym = XLookupKeysym(&key, 0);
  WPARAM vk = VirtualKey(sym);
  // X reports the modifiers as they were just before the event, so pressing Alt itself does not
  // show in state; the test of vk covers that.
  bool alt = (key.state & Mod1Mask) != 0 || vk == VK_MENU;
  // lParam: repeat count 1, the scan code, and the context bit while Alt is down.
  LPARAM lParam = static_cast<LPARAM>(1 | ((key.keycode & 0xFF) << 16) | (alt ? (1u << 29) : 0u) |
                                      (press ? 0u : (3u << 30)));
  UINT message = alt ? (press ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (press ? WM_KEYDOWN : WM_KEYUP);
  // Alt+F4 pressed on keycode 70 (0x46) posts WM_SYSKEYDOWN with lParam 0x20460001. Its release
  // has bits 30 and 31 set as well, which mark a key that was down and is now going up.
  Post(window, message, vk, lParam);
}

void PointerArrived(HWND window, int x, int y) {
  // Sent at once for each pointer event, while the move below is queued and may merge with one
  // that is waiting; a window can thus see more WM_SETCURSOR than WM_MOUSEMOVE.
  SendMessageA(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  Post(window, WM_MOUSEMOVE, 0, MAKELPARAM(x, y), true);
}

// All three are sent, not posted, so the window procedure runs inside the PeekMessageA call that
// pumped the event, before that call searches the queue.
void Activation(HWND window, WORD active) {
  SendMessageA(window, WM_NCACTIVATE, active, 0);
  SendMessageA(window, WM_ACTIVATE, active != 0 ? WA_ACTIVE : WA_INACTIVE, 0);
  SendMessageA(window, WM_ACTIVATEAPP, active, 0);
}

void Translate(XEvent& event) {
  HWND window = LayerHandle(event.xany.window);
  // xany.window is the window the event was reported to, which can be the parent; the destroyed
  // window has its own field.
  if (event.type == DestroyNotify) window = LayerHandle(event.xdestroywindow.window);
  LayerWindow* ours = LayerFindWindow(window);
  // Events for windows the layer does not know, such as one already destroyed with events still on
  // their way, end here.
  if (ours == nullptr) return;
  switch (event.type) {
    case MotionNotify:
      PointerArrived(window, event.xmotion.x, event.xmotion.y);
      break;
    case EnterNotify:
      // Entering because of a grab is no movement.
      if (event.xcrossing.mode == NotifyNormal) PointerArrived(window, event.xcrossing.x, event.xcrossing.y);
      break;
    case KeyPress:
    case KeyRelease:
      TranslateKey(window, event.xkey, event.type == KeyPress);
      break;
    case ButtonPress:
    case ButtonRelease: {
      bool press = event.type == ButtonPress;
      LPARAM at = MAKELPARAM(event.xbutton.x, event.xbutton.y);
      switch (event.xbutton.button) {
        case Button1: Post(window, press ? WM_LBUTTONDOWN : WM_LBUTTONUP, 0, at); break;
        case Button2: Post(window, press ? WM_MBUTTONDOWN : WM_MBUTTONUP, 0, at); break;
        case Button3: Post(window, press ? WM_RBUTTONDOWN : WM_RBUTTONUP, 0, at); break;
        default:
          // Buttons 4 to 7 are the wheels; a turn is one press.
          if (press && event.xbutton.button <= 7) {
            unsigned button = event.xbutton.button;
            // Buttons 4 and 7 turn up and right, 5 and 6 down and left. One notch is 120, carried
            // in the high word of wParam, where -120 reads as 0xFF88.
            short delta = (button == 4 || button == 7) ? 120 : -120;
            Post(window, button <= 5 ? WM_MOUSEWHEEL : WM_MOUSEHWHEEL, MAKEWPARAM(0, delta), at);
          }
          break;
      }
      break;
    }
    case FocusIn:
    case FocusOut: {
      int mode = event.xfocus.mode, detail = event.xfocus.detail;
      // Focus events caused by a grab starting or ending, by a move to or from a child window, or
      // by the pointer's position alone do not change which window is active.
      bool real = (mode == NotifyNormal || mode == NotifyWhileGrabbed) && detail != NotifyInferior &&
                  detail != NotifyPointer;
      if (real && ours->topLevel) Activation(window, event.type == FocusIn ? 1 : 0);
      break;
    }
    // Queued as a system command, so the close box takes the same way through the window procedure
    // as Alt+F4.
    case ClientMessage:
      // The window manager's close box.
      if (static_cast<Atom>(event.xclient.data.l[0]) == XInternAtom(event.xany.display, "WM_DELETE_WINDOW", False))
        Post(window, WM_SYSCOMMAND, SC_CLOSE, 0);
      break;
    case DestroyNotify:
      // The X window no longer exists at this point, so the layer is told of the loss instead of
      // DestroyWindow being called.
      LayerWindowVanished(window);
      break;
    default:
      break;
  }
}

void Pump() {
  if (endRequested && !endHandled) {
    // Raised first, since destroying a window can run code that peeks and so enters Pump again.
    endHandled = true;
    for (HWND window : LayerWindows()) DestroyWindow(window);
  }
  Display* d = LayerDisplay();
  // Without a display the queue still serves posted messages.
  if (d == nullptr) return;
  // XNextEvent blocks when there is nothing to read; asking XPending first keeps a peek from
  // waiting.
  while (XPending(d) > 0) {
    XEvent event;
    XNextEvent(d, &event);
    Translate(event);
  }
}

}  // namespace

void LayerTestQuitAfterIdlePeeks(int peeks) { quitAfterIdlePeeks = peeks; }

void LayerInstallSignalHandlers() {
  struct sigaction action = {};
  action.sa_handler = OnEndSignal;
  sigemptyset(&action.sa_mask);
  // System calls that a signal interrupts are resumed where the system can do so, instead of
  // failing with EINTR in code that does not expect it.
  action.sa_flags = SA_RESTART;
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
}

BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  BOOL ok = window == nullptr || LayerFindWindow(window) != nullptr ? TRUE : FALSE;
  if (ok) Post(window, message, wParam, lParam);
  LayerTrace("PostMessageA(%lu, %#x, %lu, %ld) = %d", LayerWindowId(window), message, static_cast<unsigned long>(wParam),
             static_cast<long>(lParam), ok);
  return ok;
}

LRESULT WINAPI SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  LayerWindow* ours = LayerFindWindow(window);
  LayerTrace("SendMessageA(%lu, %#x, %lu, %ld)", LayerWindowId(window), message, static_cast<unsigned long>(wParam),
             static_cast<long>(lParam));
  return ours != nullptr ? ours->procedure(window, message, wParam, lParam) : 0;
}

BOOL WINAPI PeekMessageA(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT removeMessage) {
  Pump();
  BOOL found = FALSE;
  for (auto it = queue.begin(); it != queue.end(); ++it) {
    bool windowMatches = window == nullptr || it->hwnd == window;
    bool rangeMatches = (filterMin == 0 && filterMax == 0) || (it->message >= filterMin && it->message <= filterMax);
    // A message that is passed over stays queued in its place for a later peek with another
    // filter.
    if (!windowMatches || !rangeMatches) continue;
    *message = *it;
    // The copy has been made by now, and the break below must follow because the iterator is no
    // longer valid after the erase.
    if ((removeMessage & PM_REMOVE) != 0) queue.erase(it);
    found = TRUE;
    break;
  }
  if (found) {
    LayerTrace("PeekMessageA(%lu, %#x, %#x, %u) = 1 [%lu, %#x, %lu, %ld]", LayerWindowId(window), filterMin, filterMax,
               removeMessage, LayerWindowId(message->hwnd), message->message,
               static_cast<unsigned long>(message->wParam), static_cast<long>(message->lParam));
  } else {
    LayerTrace("PeekMessageA(%lu, %#x, %#x, %u) = 0", LayerWindowId(window), filterMin, filterMax, removeMessage);
    // Counts peeks that found nothing under their own filter, even if other messages wait. The
    // WM_QUIT posted here is seen by a later peek, since this one has finished its search.
    if (quitAfterIdlePeeks > 0 && --quitAfterIdlePeeks == 0) Post(nullptr, WM_QUIT, 0, 0);
  }
  return found;
}

BOOL WINAPI TranslateMessage(const MSG* message) {
  // Key messages would also make character messages; the saver reads none.
  BOOL key = message != nullptr && (message->message == WM_KEYDOWN || message->message == WM_SYSKEYDOWN ||
                                    message->message == WM_KEYUP || message->message == WM_SYSKEYUP)
                 ? TRUE
                 : FALSE;
  LayerTrace("TranslateMessage(%#x) = %d", message != nullptr ? message->message : 0, key);
  return key;
}

LRESULT WINAPI DispatchMessageA(const MSG* message) {
  LRESULT result = 0;
  LayerWindow* ours = message != nullptr ? LayerFindWindow(message->hwnd) : nullptr;
  LayerTrace("DispatchMessageA(%lu, %#x, %lu, %ld)", message != nullptr ? LayerWindowId(message->hwnd) : 0,
             message != nullptr ? message->message : 0, message != nullptr ? static_cast<unsigned long>(message->wParam) : 0,
             message != nullptr ? static_cast<long>(message->lParam) : 0);
  // The procedure gets the four fields alone; the time stays in the message. A null message or an
  // unknown window gives 0.
  if (ours != nullptr) result = ours->procedure(message->hwnd, message->message, message->wParam, message->lParam);
  return result;
}

void WINAPI PostQuitMessage(int exitCode) {
  LayerTrace("PostQuitMessage(%d)", exitCode);
  Post(nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0);
}

LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (message == WM_CLOSE) {
    DestroyWindow(window);
  } else if (message == WM_SYSKEYDOWN && wParam == VK_F4 && (lParam & (1L << 29)) != 0) {
    SendMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  } else if (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_CLOSE) {
    SendMessageA(window, WM_CLOSE, 0, 0);
  }
  LayerTrace("DefWindowProcA(%lu, %#x, %lu, %ld) = %ld", LayerWindowId(window), message,
             static_cast<unsigned long>(wParam), static_cast<long>(lParam), static_cast<long>(result));
  return result;
}

// The thread's message queue: what it posts, what the window system turns
// events into, sent and dispatched messages, and the default window procedure.
#include <deque>

#include "../layer.h"
#include "../test_controls.h"
#include "../win32_names.h"
#include "../window_system.h"

namespace {

// Messages wait here in the order they were posted. WM_QUIT is an ordinary entry with a null
// window, so it is read only after what was queued before it.
std::deque<MSG> queue;
// Empty peeks still to come before WM_QUIT is posted; at 0 the countdown is off.
int quitAfterIdlePeeks = 0;
bool endHandled = false;

// The low four bits of a system command are the system's own.
const WPARAM systemCommandMask = 0xFFF0;

void Pump() {
  if (LayerEndRequested() && !endHandled) {
    // Set before the loop, because DestroyWindow runs window procedures, and one that peeks comes
    // back into Pump and would start the destruction again.
    endHandled = true;
    for (HWND window : LayerWindows()) DestroyWindow(window);
  }
  if (LayerWindowSystem().Connected()) LayerWindowSystem().PumpEvents();
}

}  // namespace

// With pointerInput, a move already waiting for the same window takes the new position and time
// but keeps its place. Moves to (10, 10) and then (12, 15) with a key between them leave one move,
// to (12, 15), ahead of the key. The message argument is not looked at when merging, so the flag
// belongs with WM_MOUSEMOVE alone.
void LayerPost(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool pointerInput) {
  if (pointerInput) {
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

// With 3, the third peek that finds nothing posts WM_QUIT, and a later peek reads it.
void LayerTestQuitAfterIdlePeeks(int peeks) { quitAfterIdlePeeks = peeks; }

// A null window is allowed and queues a message for the thread; a handle not in the window table
// queues nothing and gives FALSE.
BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  BOOL ok = window == nullptr || LayerFindWindow(window) != nullptr ? TRUE : FALSE;
  if (ok) LayerPost(window, message, wParam, lParam);
  LayerTrace("PostMessageA(%lu, %#x, %lu, %ld) = %d", LayerWindowId(window), message,
             static_cast<unsigned long>(wParam), static_cast<long>(lParam), ok);
  return ok;
}

// Calls the procedure directly, ahead of everything queued, and gives 0 for an unknown window. The
// trace comes first, so calls nested in the procedure are logged after it. The table entry is not
// touched after the call, since the procedure may have destroyed the window.
LRESULT WINAPI SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  LayerWindow* ours = LayerFindWindow(window);
  LayerTrace("SendMessageA(%lu, %#x, %lu, %ld)", LayerWindowId(window), message, static_cast<unsigned long>(wParam),
             static_cast<long>(lParam));
  return ours != nullptr ? ours->procedure(window, message, wParam, lParam) : 0;
}

BOOL WINAPI PeekMessageA(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT removeMessage) {
  // Events are taken in before the search, so a message they make can be found by this same peek.
  Pump();
  BOOL found = FALSE;
  for (auto it = queue.begin(); it != queue.end(); ++it) {
    bool windowMatches = window == nullptr || it->hwnd == window;
    // Both limits at 0 mean no filter. WM_QUIT has no exemption from either test: its window is
    // null, so a peek for one given window passes it over.
    bool rangeMatches = (filterMin == 0 && filterMax == 0) || (it->message >= filterMin && it->message <= filterMax);
    if (!windowMatches || !rangeMatches) continue;
    *message = *it;
    // Erasing invalidates the iterator, so the copy has to be made before and the loop left right
    // after.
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
    // Counted after the search, so this peek still returns FALSE even when it posts WM_QUIT. A
    // peek whose filter matched nothing counts as idle too.
    if (quitAfterIdlePeeks > 0 && --quitAfterIdlePeeks == 0) LayerPost(nullptr, WM_QUIT, 0, 0);
    LayerTestIdlePeek();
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

// The window is looked up again here, as it may have been destroyed while the message waited; the
// message is then dropped with result 0.
LRESULT WINAPI DispatchMessageA(const MSG* message) {
  LRESULT result = 0;
  LayerWindow* ours = message != nullptr ? LayerFindWindow(message->hwnd) : nullptr;
  LayerTrace("DispatchMessageA(%lu, %#x, %lu, %ld)", message != nullptr ? LayerWindowId(message->hwnd) : 0,
             message != nullptr ? message->message : 0,
             message != nullptr ? static_cast<unsigned long>(message->wParam) : 0,
             message != nullptr ? static_cast<long>(message->lParam) : 0);
  if (ours != nullptr) result = ours->procedure(message->hwnd, message->message, message->wParam, message->lParam);
  return result;
}

void WINAPI PostQuitMessage(int exitCode) {
  LayerTrace("PostQuitMessage(%d)", exitCode);
  LayerPost(nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0);
}

// Alt+F4 closes in steps: WM_SYSKEYDOWN sends WM_SYSCOMMAND with SC_CLOSE, that sends WM_CLOSE,
// and that destroys the window. Each step goes through the window's own procedure, which can stop
// it by not passing the message on. Nothing here posts WM_QUIT; that is left to the procedure.
LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (message == WM_CLOSE) {
    DestroyWindow(window);
  } else if (message == WM_SYSKEYDOWN && wParam == VK_F4 && (HIWORD(lParam) & KF_ALTDOWN) != 0) {
    SendMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  } else if (message == WM_SYSKEYUP &&
             (wParam == VK_MENU || (wParam == VK_F10 && (HIWORD(lParam) & KF_ALTDOWN) == 0))) {
    // Alt let go alone (a system key only then) or F10 opens the window's
    // menu; ours have none, so that does nothing.
    SendMessageA(window, WM_SYSCOMMAND, SC_KEYMENU, 0);
  } else if (message == WM_SYSCOMMAND && (wParam & systemCommandMask) == SC_CLOSE) {
    SendMessageA(window, WM_CLOSE, 0, 0);
  }
  LayerTrace("DefWindowProcA(%lu, %#x, %lu, %ld) = %ld", LayerWindowId(window), message,
             static_cast<unsigned long>(wParam), static_cast<long>(lParam), static_cast<long>(result));
  return result;
}

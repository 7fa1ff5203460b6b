// What the window system reports, as Windows would tell it: messages to our
// windows, or while a dialog runs the dialog manager's events, the owner's
// input going to nobody as a disabled window's does.
#include "../window_events.h"

#include <cstring>
#include <deque>
#include <vector>

#include "../layer.h"
#include "../win32_names.h"
#include "keys.h"

namespace {

// Dialog events not yet taken, in the order they came.
std::deque<DialogEvent> dialogEvents;

void QueueDialogEvent(const DialogEvent& event) { dialogEvents.push_back(event); }

void QueueDialogEvent(unsigned long window, DialogEventKind kind) {
  DialogEvent event;
  event.kind = kind;
  event.window = window;
  QueueDialogEvent(event);
}

bool DialogRuns() { return !LayerDialogWindows().empty(); }

// A window of the window table, or null: any other id is a dialog's.
LayerWindow* Ours(unsigned long window) { return LayerFindWindow(LayerHandle(window)); }

// The dialog that hears a key, or 0: the one it came to, else the innermost
// one when the whole keyboard is ours.
unsigned long KeysDialog(const KeyReport& key) {
  if (!DialogRuns()) return 0;
  if (Ours(key.window) == nullptr) return key.window;
  return key.wholeKeyboard ? LayerDialogWindows().back() : 0;
}

void PointerArrived(HWND window, int x, int y) {
  SendMessageA(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  LayerPost(window, WM_MOUSEMOVE, 0, MAKELPARAM(x, y), true);
}

}  // namespace

bool LayerReportKey(const KeyReport& key) {
  if (unsigned long dialog = KeysDialog(key)) {
    if (!key.press) return false;
    DialogEvent event;
    event.kind = DialogEventKind::key;
    event.window = dialog;
    event.key = LayerDialogKey(key.firstSym, key.sym, key.typed, key.length, key.shift, key.control, key.alt);
    QueueDialogEvent(event);
    // What was typed may be a password's: no copy stays behind.
    explicit_bzero(&event, sizeof event);
    return true;
  }
  if (DialogRuns() || key.repeat || Ours(key.window) == nullptr) return false;
  LayerPostKey(LayerHandle(key.window), key.firstSym, key.keycode, key.press, key.alt);
  return false;
}

void LayerReportButton(unsigned long window, int button, bool press, int x, int y) {
  if (Ours(window) == nullptr) {
    QueueDialogEvent(DialogEvent{press ? DialogEventKind::buttonDown : DialogEventKind::buttonUp, window, x, y, button,
                                 DialogKey{}});
    return;
  }
  if (DialogRuns()) return;
  HWND handle = LayerHandle(window);
  LPARAM at = MAKELPARAM(x, y);
  switch (button) {
    case 1: LayerPost(handle, press ? WM_LBUTTONDOWN : WM_LBUTTONUP, 0, at); break;
    case 2: LayerPost(handle, press ? WM_MBUTTONDOWN : WM_MBUTTONUP, 0, at); break;
    case 3: LayerPost(handle, press ? WM_RBUTTONDOWN : WM_RBUTTONUP, 0, at); break;
    default: break;
  }
}

void LayerReportPointer(unsigned long window, int x, int y) {
  if (Ours(window) != nullptr && !DialogRuns()) PointerArrived(LayerHandle(window), x, y);
}

void LayerReportWheel(unsigned long window, bool horizontal, int notches, int x, int y) {
  if (Ours(window) == nullptr || DialogRuns() || notches == 0) return;
  short delta = static_cast<short>(notches * WHEEL_DELTA);
  LayerPost(LayerHandle(window), horizontal ? WM_MOUSEHWHEEL : WM_MOUSEWHEEL, MAKEWPARAM(0, delta), MAKELPARAM(x, y));
}

void LayerReportActivation(unsigned long window, bool active) {
  LayerWindow* ours = Ours(window);
  if (ours == nullptr || !ours->topLevel) return;
  HWND handle = LayerHandle(window);
  WORD on = active ? 1 : 0;
  SendMessageA(handle, WM_NCACTIVATE, on, 0);
  SendMessageA(handle, WM_ACTIVATE, active ? WA_ACTIVE : WA_INACTIVE, 0);
  SendMessageA(handle, WM_ACTIVATEAPP, on, 0);
}

void LayerReportCloseRequest(unsigned long window) {
  if (Ours(window) == nullptr)
    QueueDialogEvent(window, DialogEventKind::close);
  else if (!DialogRuns())
    LayerPost(LayerHandle(window), WM_SYSCOMMAND, SC_CLOSE, 0);
}

void LayerReportWindowGone(unsigned long window) {
  if (Ours(window) == nullptr) {
    QueueDialogEvent(window, DialogEventKind::destroyed);
    return;
  }
  HWND handle = LayerHandle(window);
  SendMessageA(handle, WM_DESTROY, 0, 0);
  LayerForgetWindow(handle);
}

void LayerReportExposed(unsigned long window) {
  if (Ours(window) == nullptr) QueueDialogEvent(window, DialogEventKind::expose);
}

bool LayerTakeDialogEvent(DialogEvent& event) {
  if (dialogEvents.empty()) return false;
  event = dialogEvents.front();
  // A key may be a password's: no copy stays behind.
  explicit_bzero(&dialogEvents.front(), sizeof(DialogEvent));
  dialogEvents.pop_front();
  return true;
}

bool LayerDialogEventWaiting() { return !dialogEvents.empty(); }

// Keys: X key events as Win32 key messages with virtual-key codes.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include "../win32_names.h"
#include "connection.h"

namespace {

// What a key without a virtual-key code of its own reports.
const WPARAM unmappedKey = 0xFF;

WPARAM VirtualKey(KeySym sym) {
  if (sym >= XK_a && sym <= XK_z) return static_cast<WPARAM>('A' + (sym - XK_a));
  if (sym >= XK_A && sym <= XK_Z) return static_cast<WPARAM>('A' + (sym - XK_A));
  if (sym >= XK_0 && sym <= XK_9) return static_cast<WPARAM>('0' + (sym - XK_0));
  if (sym >= XK_F1 && sym <= XK_F24) return static_cast<WPARAM>(VK_F1 + (sym - XK_F1));
  switch (sym) {
    case XK_BackSpace: return VK_BACK;
    case XK_Tab: return VK_TAB;
    case XK_Return:
    case XK_KP_Enter: return VK_RETURN;
    case XK_Shift_L:
    case XK_Shift_R: return VK_SHIFT;
    case XK_Control_L:
    case XK_Control_R: return VK_CONTROL;
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L:
    case XK_Meta_R: return VK_MENU;
    case XK_Escape: return VK_ESCAPE;
    case XK_space: return VK_SPACE;
    case XK_Left: return VK_LEFT;
    case XK_Up: return VK_UP;
    case XK_Right: return VK_RIGHT;
    case XK_Down: return VK_DOWN;
    case XK_Delete: return VK_DELETE;
    default: return unmappedKey;
  }
}

// The key's scan code (the PC keyboard's set 1) as Windows gives it: X
// keycodes of the main block and the keypad are those plus 8, with evdev's
// keycodes and XFree86's alike; the keys Windows calls extended go by their
// keysym, with the extended flag.
WORD ScanCode(KeySym sym, unsigned keycode) {
  switch (sym) {
    case XK_Alt_R: return 0x38 | KF_EXTENDED;
    case XK_Control_R: return 0x1D | KF_EXTENDED;
    case XK_KP_Enter: return 0x1C | KF_EXTENDED;
    case XK_Home: return 0x47 | KF_EXTENDED;
    case XK_Up: return 0x48 | KF_EXTENDED;
    case XK_Prior: return 0x49 | KF_EXTENDED;
    case XK_Left: return 0x4B | KF_EXTENDED;
    case XK_Right: return 0x4D | KF_EXTENDED;
    case XK_End: return 0x4F | KF_EXTENDED;
    case XK_Down: return 0x50 | KF_EXTENDED;
    case XK_Next: return 0x51 | KF_EXTENDED;
    case XK_Insert: return 0x52 | KF_EXTENDED;
    case XK_Delete: return 0x53 | KF_EXTENDED;
    default: return static_cast<WORD>(keycode >= 9 && keycode <= 0x58 + 8 ? keycode - 8 : 0);
  }
}

// Alt went down and no other key since: its release is a system key then, and
// a plain key's after Alt and a key, as on Windows.
bool altAlone = false;

}  // namespace

void LayerTranslateKey(HWND window, XKeyEvent& key, bool press) {
  KeySym sym = XLookupKeysym(&key, 0);
  WPARAM vk = VirtualKey(sym);
  bool menuKey = vk == VK_MENU;
  // The Alt flag says whether Alt is down with the key: Alt's own release is
  // made with it up.
  bool alt = menuKey ? press : (key.state & Mod1Mask) != 0;
  // F10 is the menu key: a system key alone too, as Alt and a key are.
  bool system = alt || vk == VK_F10;
  if (menuKey && !press) system = altAlone;
  if (press) altAlone = menuKey;
  if (menuKey && !press) altAlone = false;
  // lParam: repeat count 1, the scan code, and in the high word the Alt flag
  // and, for a release, the previous-state and transition flags.
  WORD flags = static_cast<WORD>(ScanCode(sym, key.keycode) | (alt ? KF_ALTDOWN : 0) | (press ? 0 : KF_REPEAT | KF_UP));
  LPARAM lParam = MAKELPARAM(1, flags);
  UINT message = system ? (press ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (press ? WM_KEYDOWN : WM_KEYUP);
  LayerPost(window, message, vk, lParam);
}

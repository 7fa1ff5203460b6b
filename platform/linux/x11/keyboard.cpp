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

}  // namespace

void LayerTranslateKey(HWND window, XKeyEvent& key, bool press) {
  KeySym sym = XLookupKeysym(&key, 0);
  WPARAM vk = VirtualKey(sym);
  bool alt = (key.state & Mod1Mask) != 0 || vk == VK_MENU;
  // F10 is the menu key: a system key alone too, as Alt and a key are.
  bool system = alt || vk == VK_F10;
  // lParam: repeat count 1, the scan code, and in the high word the Alt flag
  // and, for a release, the previous-state and transition flags.
  WORD flags = static_cast<WORD>((key.keycode & 0xFF) | (alt ? KF_ALTDOWN : 0) | (press ? 0 : KF_REPEAT | KF_UP));
  LPARAM lParam = MAKELPARAM(1, flags);
  UINT message = system ? (press ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (press ? WM_KEYDOWN : WM_KEYUP);
  LayerPost(window, message, vk, lParam);
}

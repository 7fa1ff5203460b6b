// Keys as the layer's two window systems both give them: a key by its keysym
// (X11's and xkbcommon's are the same numbers) and its XKB keycode (evdev's
// plus 8), as Win32 key messages, and as what the dialog manager needs.
#include "keys.h"

// xkbcommon's names for the keysyms: the whole list, with no X header.
#include <xkbcommon/xkbcommon-keysyms.h>

#include <cstring>

#include "../layer.h"
#include "../win32_names.h"

namespace {

// What a key without a virtual-key code of its own reports.
const WPARAM unmappedKey = 0xFF;

WPARAM VirtualKey(std::uint32_t sym) {
  if (sym >= XKB_KEY_a && sym <= XKB_KEY_z) return static_cast<WPARAM>('A' + (sym - XKB_KEY_a));
  if (sym >= XKB_KEY_A && sym <= XKB_KEY_Z) return static_cast<WPARAM>('A' + (sym - XKB_KEY_A));
  if (sym >= XKB_KEY_0 && sym <= XKB_KEY_9) return static_cast<WPARAM>('0' + (sym - XKB_KEY_0));
  if (sym >= XKB_KEY_F1 && sym <= XKB_KEY_F24) return static_cast<WPARAM>(VK_F1 + (sym - XKB_KEY_F1));
  switch (sym) {
    case XKB_KEY_BackSpace: return VK_BACK;
    case XKB_KEY_Tab: return VK_TAB;
    case XKB_KEY_Return:
    case XKB_KEY_KP_Enter: return VK_RETURN;
    case XKB_KEY_Shift_L:
    case XKB_KEY_Shift_R: return VK_SHIFT;
    case XKB_KEY_Control_L:
    case XKB_KEY_Control_R: return VK_CONTROL;
    case XKB_KEY_Alt_L:
    case XKB_KEY_Alt_R:
    case XKB_KEY_Meta_L:
    case XKB_KEY_Meta_R: return VK_MENU;
    case XKB_KEY_Escape: return VK_ESCAPE;
    case XKB_KEY_space: return VK_SPACE;
    case XKB_KEY_Left: return VK_LEFT;
    case XKB_KEY_Up: return VK_UP;
    case XKB_KEY_Right: return VK_RIGHT;
    case XKB_KEY_Down: return VK_DOWN;
    case XKB_KEY_Delete: return VK_DELETE;
    default: return unmappedKey;
  }
}

// The key's scan code (the PC keyboard's set 1) as Windows gives it: X
// keycodes of the main block and the keypad are those plus 8, with evdev's
// keycodes and XFree86's alike; the keys Windows calls extended go by their
// keysym, with the extended flag.
WORD ScanCode(std::uint32_t sym, unsigned keycode) {
  switch (sym) {
    case XKB_KEY_Alt_R: return 0x38 | KF_EXTENDED;
    case XKB_KEY_Control_R: return 0x1D | KF_EXTENDED;
    case XKB_KEY_KP_Enter: return 0x1C | KF_EXTENDED;
    case XKB_KEY_Home: return 0x47 | KF_EXTENDED;
    case XKB_KEY_Up: return 0x48 | KF_EXTENDED;
    case XKB_KEY_Prior: return 0x49 | KF_EXTENDED;
    case XKB_KEY_Left: return 0x4B | KF_EXTENDED;
    case XKB_KEY_Right: return 0x4D | KF_EXTENDED;
    case XKB_KEY_End: return 0x4F | KF_EXTENDED;
    case XKB_KEY_Down: return 0x50 | KF_EXTENDED;
    case XKB_KEY_Next: return 0x51 | KF_EXTENDED;
    case XKB_KEY_Insert: return 0x52 | KF_EXTENDED;
    case XKB_KEY_Delete: return 0x53 | KF_EXTENDED;
    default: return static_cast<WORD>(keycode >= 9 && keycode <= 0x58 + 8 ? keycode - 8 : 0);
  }
}

// Alt went down and no other key since: its release is a system key then, and
// a plain key's after Alt and a key, as on Windows.
bool altAlone = false;

// The characters Windows-1252 has at 0x80 to 0x9F, by the keysyms (neither
// Latin-1 nor Unicode ones) that layouts give them.
struct LegacyKeysym {
  std::uint32_t sym;
  std::uint32_t code;
};
const LegacyKeysym legacyKeysyms[] = {
    {XKB_KEY_EuroSign, 0x20AC},
    {XKB_KEY_singlelowquotemark, 0x201A},
    {XKB_KEY_function, 0x0192},
    {XKB_KEY_doublelowquotemark, 0x201E},
    {XKB_KEY_ellipsis, 0x2026},
    {XKB_KEY_dagger, 0x2020},
    {XKB_KEY_doubledagger, 0x2021},
    {XKB_KEY_permille, 0x2030},
    {XKB_KEY_Scaron, 0x0160},
    {XKB_KEY_OE, 0x0152},
    {XKB_KEY_Zcaron, 0x017D},
    {XKB_KEY_leftsinglequotemark, 0x2018},
    {XKB_KEY_rightsinglequotemark, 0x2019},
    {XKB_KEY_leftdoublequotemark, 0x201C},
    {XKB_KEY_rightdoublequotemark, 0x201D},
    {XKB_KEY_enfilledcircbullet, 0x2022},
    {XKB_KEY_endash, 0x2013},
    {XKB_KEY_emdash, 0x2014},
    {XKB_KEY_trademark, 0x2122},
    {XKB_KEY_scaron, 0x0161},
    {XKB_KEY_oe, 0x0153},
    {XKB_KEY_zcaron, 0x017E},
    {XKB_KEY_Ydiaeresis, 0x0178},
};

// The character of a keysym the layout gave (XLookupString's, so Shift, AltGr
// and Num Lock are applied), not XLookupString's text, which is Latin-1 only.
std::uint32_t CharacterOf(std::uint32_t sym, const char* looked, int count) {
  if ((sym >= 0x20 && sym <= 0x7E) || (sym >= 0xA0 && sym <= 0xFF)) return static_cast<std::uint32_t>(sym);
  if (sym >= 0x1000000 && sym <= 0x110FFFF) return static_cast<std::uint32_t>(sym - 0x1000000);
  if (sym >= 0xFF00 && sym <= 0xFFFF) {
    // Function and keypad keys: the keypad's digits and signs type ASCII.
    if (count != 1 || looked[0] < 0x20 || looked[0] >= 0x7F) return 0;
    return static_cast<std::uint32_t>(looked[0]);
  }
  for (const LegacyKeysym& legacy : legacyKeysyms)
    if (legacy.sym == sym) return legacy.code;
  // The other keysyms below the dead keys and the 3270 keys are characters of other scripts.
  return sym >= 0x100 && sym < 0xFD00 ? 0xFFFD : 0;
}

DialogKeyName NameOf(std::uint32_t sym) {
  switch (sym) {
    case XKB_KEY_Return:
    case XKB_KEY_KP_Enter: return DialogKeyName::enter;
    case XKB_KEY_Escape: return DialogKeyName::escape;
    case XKB_KEY_Tab: return DialogKeyName::tab;
    case XKB_KEY_ISO_Left_Tab: return DialogKeyName::backTab;
    case XKB_KEY_space: return DialogKeyName::space;
    case XKB_KEY_F4: return DialogKeyName::f4;
    default: return DialogKeyName::other;
  }
}

DialogKeyName EditNameOf(std::uint32_t sym) {
  switch (sym) {
    case XKB_KEY_Left:
    case XKB_KEY_KP_Left: return DialogKeyName::left;
    case XKB_KEY_Right:
    case XKB_KEY_KP_Right: return DialogKeyName::right;
    case XKB_KEY_Home:
    case XKB_KEY_KP_Home: return DialogKeyName::home;
    case XKB_KEY_End:
    case XKB_KEY_KP_End: return DialogKeyName::end;
    case XKB_KEY_BackSpace: return DialogKeyName::backspace;
    case XKB_KEY_Delete:
    case XKB_KEY_KP_Delete: return DialogKeyName::del;
    default: return DialogKeyName::other;
  }
}

}  // namespace

void LayerPostKey(HWND window, std::uint32_t sym, unsigned keycode, bool press, bool altDown) {
  WPARAM vk = VirtualKey(sym);
  bool menuKey = vk == VK_MENU;
  // The Alt flag says whether Alt is down with the key: Alt's own release is
  // made with it up.
  bool alt = menuKey ? press : altDown;
  // F10 is the menu key: a system key alone too, as Alt and a key are.
  bool system = alt || vk == VK_F10;
  if (menuKey && !press) system = altAlone;
  if (press) altAlone = menuKey;
  if (menuKey && !press) altAlone = false;
  // lParam: repeat count 1, the scan code, and in the high word the Alt flag
  // and, for a release, the previous-state and transition flags.
  WORD flags = static_cast<WORD>(ScanCode(sym, keycode) | (alt ? KF_ALTDOWN : 0) | (press ? 0 : KF_REPEAT | KF_UP));
  LPARAM lParam = MAKELPARAM(1, flags);
  UINT message = system ? (press ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (press ? WM_KEYDOWN : WM_KEYUP);
  LayerPost(window, message, vk, lParam);
}

DialogKey LayerDialogKey(std::uint32_t firstSym, std::uint32_t sym, const char* typed, int count, bool shift,
                         bool control, bool alt) {
  DialogKey key;
  key.key = NameOf(firstSym);
  key.edit = EditNameOf(sym);
  if (key.edit == DialogKeyName::other) key.character = CharacterOf(sym, typed, count);
  key.shift = shift;
  key.control = control;
  key.alt = alt;
  return key;
}

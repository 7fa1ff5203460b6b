// Keys as the layer's two window systems both give them: a key by its keysym
// (X11's and xkbcommon's are the same numbers) and its XKB keycode (evdev's
// plus 8), as Win32 key messages, and as what the dialog manager needs.
#include "keys.h"

#include <X11/keysym.h>
// keysym.h leaves out the sections of the typographic marks Windows-1252 has.
#define XK_PUBLISHING
#define XK_TECHNICAL
#include <X11/keysymdef.h>

#include <cstring>

#include "layer.h"
#include "win32_names.h"

namespace {

// What a key without a virtual-key code of its own reports.
const WPARAM unmappedKey = 0xFF;

WPARAM VirtualKey(std::uint32_t sym) {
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
WORD ScanCode(std::uint32_t sym, unsigned keycode) {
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

// The characters Windows-1252 has at 0x80 to 0x9F, by the keysyms (neither
// Latin-1 nor Unicode ones) that layouts give them.
struct LegacyKeysym {
  std::uint32_t sym;
  std::uint32_t code;
};
const LegacyKeysym legacyKeysyms[] = {
    {XK_EuroSign, 0x20AC},
    {XK_singlelowquotemark, 0x201A},
    {XK_function, 0x0192},
    {XK_doublelowquotemark, 0x201E},
    {XK_ellipsis, 0x2026},
    {XK_dagger, 0x2020},
    {XK_doubledagger, 0x2021},
    {XK_permille, 0x2030},
    {XK_Scaron, 0x0160},
    {XK_OE, 0x0152},
    {XK_Zcaron, 0x017D},
    {XK_leftsinglequotemark, 0x2018},
    {XK_rightsinglequotemark, 0x2019},
    {XK_leftdoublequotemark, 0x201C},
    {XK_rightdoublequotemark, 0x201D},
    {XK_enfilledcircbullet, 0x2022},
    {XK_endash, 0x2013},
    {XK_emdash, 0x2014},
    {XK_trademark, 0x2122},
    {XK_scaron, 0x0161},
    {XK_oe, 0x0153},
    {XK_zcaron, 0x017E},
    {XK_Ydiaeresis, 0x0178},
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
    case XK_Return:
    case XK_KP_Enter: return DialogKeyName::enter;
    case XK_Escape: return DialogKeyName::escape;
    case XK_Tab: return DialogKeyName::tab;
    case XK_ISO_Left_Tab: return DialogKeyName::backTab;
    case XK_space: return DialogKeyName::space;
    case XK_F4: return DialogKeyName::f4;
    default: return DialogKeyName::other;
  }
}

DialogKeyName EditNameOf(std::uint32_t sym) {
  switch (sym) {
    case XK_Left:
    case XK_KP_Left: return DialogKeyName::left;
    case XK_Right:
    case XK_KP_Right: return DialogKeyName::right;
    case XK_Home:
    case XK_KP_Home: return DialogKeyName::home;
    case XK_End:
    case XK_KP_End: return DialogKeyName::end;
    case XK_BackSpace: return DialogKeyName::backspace;
    case XK_Delete:
    case XK_KP_Delete: return DialogKeyName::del;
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

// Modal dialogs from dialog templates, drawn on X11 with Xft: push buttons,
// single-line edit controls, static text and icons laid out in dialog units of
// the template's font, with the dialog functions, focus and timers of Win32.
// Texts are Windows-1252, as the A functions have them.
#include <X11/Xatom.h>
#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
// keysym.h leaves out the sections of the typographic marks Windows-1252 has.
#define XK_PUBLISHING
#define XK_TECHNICAL
#include <X11/keysymdef.h>

#include <poll.h>
#include <sys/prctl.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "code_page.h"
#include "dialog_template.h"
#include "layer.h"
#include "little_endian.h"
#include "win32_names.h"
#include "x11/connection.h"

namespace {

// An edit control's text, its NUL included, in a buffer of fixed size that is
// wiped when the dialog ends: it may hold a password.
const int editCapacity = 256;
const char passwordMask = '*';
// What the trace shows for the text of an ES_PASSWORD control, and for its length.
const char hiddenText[] = "\"***\"";
const char hiddenNumber[] = "***";
// Pixels of an edit control's sunken border, and of room between it and the text.
const int editBorder = 2, editMargin = 1;
// The note under an edit control that refused a key, as Windows' balloon tip:
// it goes with the next key or click, or after this long.
const char refusedNote[] = "This character cannot be typed here.";
const DWORD noteMs = 5000;
const int notePadding = 4, noteStem = 5;

// Control handles have the top bit set, which no X resource id has (ids are 29
// bits), so they never name an X window nor a window of the window table.
const unsigned long controlHandleBit = 0x80000000ul;
unsigned long lastControlSerial = 0;

struct Control {
  HWND handle = nullptr;
  bool enabled = true;
  // Edit controls only: the text as typed, in the A functions' code page.
  char text[editCapacity] = {};
  int length = 0;
  int caret = 0;
  int limit = editCapacity - 1;
  int scroll = 0;  // pixels of text hidden left of the control
};

struct Dialog {
  Window window = 0;
  HINSTANCE instance = nullptr;
  HWND owner = nullptr;
  DialogTemplate layout;
  std::vector<Control> controls;  // one for each item; never resized once made
  DLGPROC procedure = nullptr;
  int baseX = 6, baseY = 13;
  int focus = -1;    // item index
  int pressed = -1;  // item index under a held mouse button
  bool ended = false;
  bool destroyed = false;   // by another client
  bool shown = false;       // mapped
  bool focusTaken = false;  // the X focus moved to it
  Window focusBefore = 0;   // the X focus when it did
  int noteFor = -1;         // the edit control showing the refused-key note
  DWORD noteUntil = 0;      // tick count
  INT_PTR result = 0;
  XftFont* font = nullptr;
};
std::vector<Dialog*> open;  // innermost last

struct Timer {
  HWND window;
  UINT_PTR id;
  UINT interval;
  DWORD due;  // tick count
  TIMERPROC procedure;
};
std::vector<Timer> timers;

// The refused-key note goes with the next key or click, and after a while.
void ShowNote(Dialog& dialog, int index) {
  dialog.noteFor = index;
  dialog.noteUntil = LayerTickCount() + noteMs;
}
bool HideNote(Dialog& dialog) {
  bool shown = dialog.noteFor >= 0;
  dialog.noteFor = -1;
  return shown;
}

// Dialog units to pixels.
int Px(const Dialog& dialog, int x) { return (x * dialog.baseX + 2) / 4; }
int Py(const Dialog& dialog, int y) { return (y * dialog.baseY + 4) / 8; }

bool IsButton(const DialogItem& item) { return item.classOrdinal == buttonClass; }
bool IsEdit(const DialogItem& item) { return item.classOrdinal == editClass; }
bool IsPushButton(const DialogItem& item) {
  DWORD kind = item.style & BS_TYPEMASK;
  return IsButton(item) && (kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON);
}
bool IsDefaultButton(const DialogItem& item) {
  return IsButton(item) && (item.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
}
bool IsPassword(const DialogItem& item) { return IsEdit(item) && (item.style & ES_PASSWORD) != 0; }

const DialogItem& Item(const Dialog& dialog, int index) { return dialog.layout.items[static_cast<std::size_t>(index)]; }
Control& ControlAt(Dialog& dialog, int index) { return dialog.controls[static_cast<std::size_t>(index)]; }
int Count(const Dialog& dialog) { return static_cast<int>(dialog.layout.items.size()); }

bool CanFocus(const Dialog& dialog, int index) {
  const DialogItem& item = Item(dialog, index);
  return (IsButton(item) || IsEdit(item)) && dialog.controls[static_cast<std::size_t>(index)].enabled;
}
bool IsTabStop(const Dialog& dialog, int index) {
  return CanFocus(dialog, index) && (Item(dialog, index).style & WS_TABSTOP) != 0;
}

HWND DialogHandle(const Dialog& dialog) { return LayerHandle(dialog.window); }

Dialog* FindDialog(HWND handle) {
  for (Dialog* running : open)
    if (handle != nullptr && DialogHandle(*running) == handle) return running;
  return nullptr;
}

// The first control of that id, or -1.
int ItemWithId(const Dialog& dialog, int id) {
  for (int i = 0; i < Count(dialog); ++i)
    if (Item(dialog, i).id == static_cast<WORD>(id)) return i;
  return -1;
}

bool FindControl(HWND handle, Dialog*& dialog, int& index) {
  if ((HandleNumber(handle) & controlHandleBit) == 0) return false;
  for (Dialog* running : open) {
    for (int i = 0; i < Count(*running); ++i) {
      if (ControlAt(*running, i).handle == handle) {
        dialog = running;
        index = i;
        return true;
      }
    }
  }
  return false;
}

HWND NewControlHandle() {
  lastControlSerial = (lastControlSerial + 1) & ~controlHandleBit;
  if (lastControlSerial == 0) lastControlSerial = 1;
  return LayerHandle(controlHandleBit | lastControlSerial);
}

XRectangle ItemRect(const Dialog& dialog, const DialogItem& item) {
  return XRectangle{static_cast<short>(Px(dialog, item.x)), static_cast<short>(Py(dialog, item.y)),
                    static_cast<unsigned short>(Px(dialog, item.cx)), static_cast<unsigned short>(Py(dialog, item.cy))};
}

// The text area inside an edit control's border.
XRectangle EditInside(const Dialog& dialog, const DialogItem& item) {
  XRectangle r = ItemRect(dialog, item);
  int width = std::max(0, r.width - 2 * editBorder), height = std::max(0, r.height - 2 * editBorder);
  return XRectangle{static_cast<short>(r.x + editBorder), static_cast<short>(r.y + editBorder),
                    static_cast<unsigned short>(width), static_cast<unsigned short>(height)};
}

unsigned long Colour(Display* d, const char* name) {
  XColor colour, exact;
  XAllocNamedColor(d, DefaultColormap(d, DefaultScreen(d)), name, &colour, &exact);
  return colour.pixel;
}

// Text in the A functions' code page, one byte a character, as Xft's UTF-8.
int TextWidth(Display* d, XftFont* font, const char* text, int length) {
  std::string utf8 = Windows1252ToUtf8(std::string_view(text, static_cast<std::size_t>(length)));
  XGlyphInfo extents;
  XftTextExtentsUtf8(d, font, reinterpret_cast<const FcChar8*>(utf8.data()), static_cast<int>(utf8.size()), &extents);
  return extents.xOff;
}
int TextWidth(Display* d, XftFont* font, const std::string& text) {
  return TextWidth(d, font, text.data(), static_cast<int>(text.size()));
}
void DrawText(XftDraw* draw, XftColor& ink, XftFont* font, int x, int y, const char* text, int length) {
  std::string utf8 = Windows1252ToUtf8(std::string_view(text, static_cast<std::size_t>(length)));
  XftDrawStringUtf8(draw, &ink, font, x, y, reinterpret_cast<const FcChar8*>(utf8.data()),
                    static_cast<int>(utf8.size()));
}
void DrawText(XftDraw* draw, XftColor& ink, XftFont* font, int x, int y, const std::string& text) {
  DrawText(draw, ink, font, x, y, text.data(), static_cast<int>(text.size()));
}

// What an edit control shows: its text, or as many masks.
const char* ShownText(const DialogItem& item, const Control& control, char* mask) {
  if (!IsPassword(item)) return control.text;
  std::memset(mask, passwordMask, static_cast<std::size_t>(control.length));
  return mask;
}

// The icon resource named by number, drawn with its mask: 32 x 32 4-bit images only.
void DrawIcon(Display* d, Window w, GC gc, HINSTANCE instance, WORD groupId, int left, int top) {
  DWORD size = 0;
  // The group's directory: a 6-byte header, then 14-byte entries ending in the image's id.
  const BYTE* group = LayerResource(instance, MAKEINTRESOURCEA(groupId), RT_GROUP_ICON, &size);
  if (group == nullptr || size < 20) return;
  WORD imageId = ReadLe16(group + 18);
  const BYTE* image = LayerResource(instance, MAKEINTRESOURCEA(imageId), RT_ICON, &size);
  if (image == nullptr || size < 40 + 64 + 512 + 128) return;
  if (ReadLe16(image + 14) != 4 || ReadLe32(image + 4) != 32) return;
  const BYTE* palette = image + 40;
  const BYTE* colours = palette + 64;
  const BYTE* mask = colours + 512;
  for (int row = 0; row < 32; ++row) {
    for (int col = 0; col < 32; ++col) {
      int stored = 31 - row;  // bottom row first
      if ((mask[stored * 4 + col / 8] >> (7 - col % 8)) & 1) continue;
      BYTE pair = colours[stored * 16 + col / 2];
      int index = col % 2 == 0 ? pair >> 4 : pair & 0xF;
      const BYTE* entry = palette + 4 * index;
      XSetForeground(d, gc, static_cast<unsigned long>(entry[2]) << 16 | entry[1] << 8 | entry[0]);
      XDrawPoint(d, w, gc, left + col, top + row);
    }
  }
}

// Shadow above and left, light below and right.
void DrawEdge(Display* d, Window w, GC gc, int x, int y, int width, int height, const char* shadow, const char* light) {
  XSetLineAttributes(d, gc, 1, LineSolid, CapButt, JoinMiter);
  XSetForeground(d, gc, Colour(d, shadow));
  XDrawLine(d, w, gc, x, y, x + width - 1, y);
  XDrawLine(d, w, gc, x, y, x, y + height - 1);
  XSetForeground(d, gc, Colour(d, light));
  XDrawLine(d, w, gc, x, y + height - 1, x + width - 1, y + height - 1);
  XDrawLine(d, w, gc, x + width - 1, y, x + width - 1, y + height - 1);
}

// The push button that Enter presses: the one with the focus, else the default one.
int DefaultButton(const Dialog& dialog) {
  if (dialog.focus >= 0 && IsPushButton(Item(dialog, dialog.focus))) return dialog.focus;
  for (int i = 0; i < Count(dialog); ++i)
    if (IsDefaultButton(Item(dialog, i))) return i;
  return -1;
}

void DrawEditControl(Display* d, Dialog& dialog, int index, GC gc, XftDraw* draw, XftColor& ink) {
  const DialogItem& item = Item(dialog, index);
  const Control& control = ControlAt(dialog, index);
  XRectangle r = ItemRect(dialog, item);
  XRectangle inside = EditInside(dialog, item);
  XSetForeground(d, gc, Colour(d, control.enabled ? "white" : "#d4d0c8"));
  XFillRectangle(d, dialog.window, gc, inside.x, inside.y, inside.width, inside.height);
  if ((item.style & WS_BORDER) != 0 || (item.exStyle & WS_EX_CLIENTEDGE) != 0) {
    DrawEdge(d, dialog.window, gc, r.x, r.y, r.width, r.height, "gray50", "white");
    DrawEdge(d, dialog.window, gc, r.x + 1, r.y + 1, r.width - 2, r.height - 2, "#404040", "#d4d0c8");
  }
  char mask[editCapacity];
  const char* shown = ShownText(item, control, mask);
  int textX = inside.x + editMargin - control.scroll;
  int baseline = inside.y + (inside.height + dialog.font->ascent - dialog.font->descent) / 2;
  XftDrawSetClipRectangles(draw, 0, 0, &inside, 1);
  DrawText(draw, ink, dialog.font, textX, baseline, shown, control.length);
  XftDrawSetClip(draw, nullptr);
  if (index == dialog.focus && control.enabled) {
    int caretX = textX + TextWidth(d, dialog.font, shown, control.caret);
    if (caretX >= inside.x && caretX < inside.x + inside.width) {
      XSetForeground(d, gc, Colour(d, "black"));
      XSetLineAttributes(d, gc, 1, LineSolid, CapButt, JoinMiter);
      XDrawLine(d, dialog.window, gc, caretX, baseline - dialog.font->ascent, caretX, baseline + dialog.font->descent);
    }
  }
}

// The refused-key note: a box of the tooltip colour below its control (above
// it where the dialog ends first), with a stem pointing at the control.
void DrawNote(Display* d, Dialog& dialog, GC gc, XftDraw* draw, XftColor& ink) {
  XRectangle r = ItemRect(dialog, Item(dialog, dialog.noteFor));
  int dialogWidth = Px(dialog, dialog.layout.cx), dialogHeight = Py(dialog, dialog.layout.cy);
  int width = std::min(TextWidth(d, dialog.font, refusedNote) + 2 * notePadding, dialogWidth - 2);
  int height = dialog.font->ascent + dialog.font->descent + 2 * notePadding;
  int x = std::max(1, std::min(r.x + 4, dialogWidth - 1 - width));
  bool below = r.y + r.height + noteStem + height < dialogHeight;
  int y = below ? r.y + r.height + noteStem : std::max(1, r.y - noteStem - height);
  int stemX = std::min(std::max(r.x + 4, x + 2), x + width - 3 - 2 * noteStem);  // under the control
  XPoint stem[3] = {
      {static_cast<short>(stemX), static_cast<short>(below ? y : y + height - 1)},
      {static_cast<short>(stemX + noteStem), static_cast<short>(below ? y - noteStem : y + height - 1 + noteStem)},
      {static_cast<short>(stemX + 2 * noteStem), static_cast<short>(below ? y : y + height - 1)}};
  XSetForeground(d, gc, Colour(d, "#ffffe1"));
  XFillRectangle(d, dialog.window, gc, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XFillPolygon(d, dialog.window, gc, stem, 3, Convex, CoordModeOrigin);
  XSetForeground(d, gc, Colour(d, "black"));
  XSetLineAttributes(d, gc, 1, LineSolid, CapButt, JoinMiter);
  XDrawRectangle(d, dialog.window, gc, x, y, static_cast<unsigned>(width - 1), static_cast<unsigned>(height - 1));
  XDrawLines(d, dialog.window, gc, stem, 3, CoordModeOrigin);
  XSetForeground(d, gc, Colour(d, "#ffffe1"));
  XDrawLine(d, dialog.window, gc, stemX + 1, stem[0].y, stemX + 2 * noteStem - 1, stem[0].y);
  XRectangle clip = {static_cast<short>(x + 1), static_cast<short>(y + 1), static_cast<unsigned short>(width - 2),
                     static_cast<unsigned short>(height - 2)};
  XftDrawSetClipRectangles(draw, 0, 0, &clip, 1);
  DrawText(draw, ink, dialog.font, x + notePadding, y + notePadding + dialog.font->ascent, refusedNote);
  XftDrawSetClip(draw, nullptr);
}

void Draw(Display* d, Dialog& dialog) {
  if (!dialog.shown || dialog.ended || dialog.destroyed) return;
  int screen = DefaultScreen(d);
  GC gc = XCreateGC(d, dialog.window, 0, nullptr);
  XftDraw* draw = XftDrawCreate(d, dialog.window, DefaultVisual(d, screen), DefaultColormap(d, screen));
  XftColor black, grey;
  XftColorAllocName(d, DefaultVisual(d, screen), DefaultColormap(d, screen), "black", &black);
  XftColorAllocName(d, DefaultVisual(d, screen), DefaultColormap(d, screen), "gray50", &grey);
  XClearWindow(d, dialog.window);
  int pressedByEnter = DefaultButton(dialog);
  for (int i = 0; i < Count(dialog); ++i) {
    const DialogItem& item = Item(dialog, i);
    bool enabled = ControlAt(dialog, i).enabled;
    XftColor& ink = enabled ? black : grey;
    XRectangle r = ItemRect(dialog, item);
    if (IsButton(item)) {
      XSetForeground(d, gc, Colour(d, enabled ? "black" : "gray50"));
      XSetLineAttributes(d, gc, i == pressedByEnter ? 2 : 1, LineSolid, CapButt, JoinMiter);
      XDrawRectangle(d, dialog.window, gc, r.x, r.y, r.width - 1u, r.height - 1u);
      if (i == dialog.focus) {
        XSetLineAttributes(d, gc, 1, LineOnOffDash, CapButt, JoinMiter);
        XDrawRectangle(d, dialog.window, gc, r.x + 3, r.y + 3, r.width - 7u, r.height - 7u);
      }
      int width = TextWidth(d, dialog.font, item.text);
      int textX = r.x + (r.width - width) / 2;
      int textY = r.y + (r.height + dialog.font->ascent - dialog.font->descent) / 2;
      DrawText(draw, ink, dialog.font, textX, textY, item.text);
    } else if (IsEdit(item)) {
      DrawEditControl(d, dialog, i, gc, draw, ink);
    } else if ((item.style & SS_TYPEMASK) == SS_ICON) {
      if ((item.style & SS_SUNKEN) != 0) DrawEdge(d, dialog.window, gc, r.x, r.y, r.width, r.height, "gray50", "white");
      if (item.textIsOrdinal) DrawIcon(d, dialog.window, gc, dialog.instance, item.textOrdinal, r.x + 1, r.y + 1);
    } else {
      DrawText(draw, ink, dialog.font, r.x, r.y + dialog.font->ascent, item.text);
    }
  }
  if (dialog.noteFor >= 0) DrawNote(d, dialog, gc, draw, black);
  XftColorFree(d, DefaultVisual(d, screen), DefaultColormap(d, screen), &black);
  XftColorFree(d, DefaultVisual(d, screen), DefaultColormap(d, screen), &grey);
  XftDrawDestroy(draw);
  XFreeGC(d, gc);
  XFlush(d);
}

void End(Dialog& dialog, INT_PTR result) {
  if (dialog.ended) return;
  dialog.ended = true;
  dialog.result = result;
}

// Waits for X, for an end request from a signal, or for the time-out (-1: none).
void WaitForEvents(Display* d, int timeout) {
  pollfd waits[2] = {{ConnectionNumber(d), POLLIN, 0}, {LayerEndRequestFd(), POLLIN, 0}};
  poll(waits, waits[1].fd >= 0 ? 2 : 1, timeout);
}

// WM_COMMAND to the procedure, from the control of that id where there is one.
void Command(Dialog& dialog, WORD id, WORD code = BN_CLICKED) {
  int index = ItemWithId(dialog, id);
  HWND control = index >= 0 ? ControlAt(dialog, index).handle : nullptr;
  dialog.procedure(DialogHandle(dialog), WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(control));
}

void Press(Dialog& dialog, int index) {
  if (index >= 0 && ControlAt(dialog, index).enabled) Command(dialog, Item(dialog, index).id);
}

void FocusItem(Display* d, Dialog& dialog, int index) {
  if (index != dialog.noteFor) HideNote(dialog);
  dialog.focus = index;
  Draw(d, dialog);
}

// Tab and Shift+Tab: the next or previous tab stop, round the end.
void MoveFocus(Display* d, Dialog& dialog, int step) {
  int count = Count(dialog);
  for (int k = 1; k <= count; ++k) {
    int i = ((dialog.focus < 0 ? (step > 0 ? -1 : 0) : dialog.focus) + step * k + count * 2) % count;
    if (IsTabStop(dialog, i)) {
      FocusItem(d, dialog, i);
      return;
    }
  }
}

int FirstTabStop(const Dialog& dialog) {
  for (int i = 0; i < Count(dialog); ++i)
    if (IsTabStop(dialog, i)) return i;
  return -1;
}

// Keeps the caret inside the control: ES_AUTOHSCROLL scrolls the text under it.
void ScrollToCaret(Display* d, Dialog& dialog, int index) {
  const DialogItem& item = Item(dialog, index);
  Control& control = ControlAt(dialog, index);
  char mask[editCapacity];
  const char* shown = ShownText(item, control, mask);
  int room = std::max(1, EditInside(dialog, item).width - 2 * editMargin - 1);
  int caretX = TextWidth(d, dialog.font, shown, control.caret);
  int textWidth = TextWidth(d, dialog.font, shown, control.length);
  if (caretX - control.scroll > room) control.scroll = caretX - room;
  if (caretX < control.scroll) control.scroll = caretX;
  if (textWidth - control.scroll < room) control.scroll = std::max(0, textWidth - room);
}

// Whether the text would still fit the control with one more character.
bool FitsOneMore(Display* d, const Dialog& dialog, int index, char added) {
  const DialogItem& item = Item(dialog, index);
  if ((item.style & ES_AUTOHSCROLL) != 0) return true;
  const Control& control = dialog.controls[static_cast<std::size_t>(index)];
  char shown[editCapacity];
  if (IsPassword(item)) {
    std::memset(shown, passwordMask, static_cast<std::size_t>(control.length + 1));
  } else {
    std::memcpy(shown, control.text, static_cast<std::size_t>(control.length));
    shown[control.length] = added;
  }
  bool fits =
      TextWidth(d, dialog.font, shown, control.length + 1) <= EditInside(dialog, item).width - 2 * editMargin - 1;
  explicit_bzero(shown, sizeof shown);
  return fits;
}

// The characters Windows-1252 has at 0x80 to 0x9F, by the keysyms (neither
// Latin-1 nor Unicode ones) that layouts give them.
struct LegacyKeysym {
  KeySym sym;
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

// What a key gives an edit control: nothing (a key that is no character), a
// character of the code page, or a character the code page cannot hold.
enum class Typed { nothing, character, foreign };

// By the keysym the layout gives (XLookupString's, so Shift, AltGr and Num
// Lock are applied), not by XLookupString's text, which is Latin-1 only.
Typed TypedCharacter(KeySym sym, const char* looked, int count, char& byte) {
  std::uint32_t code = 0;
  if ((sym >= 0x20 && sym <= 0x7E) || (sym >= 0xA0 && sym <= 0xFF)) {
    code = static_cast<std::uint32_t>(sym);
  } else if (sym >= 0x1000000 && sym <= 0x110FFFF) {
    code = static_cast<std::uint32_t>(sym - 0x1000000);
  } else if (sym >= 0xFF00 && sym <= 0xFFFF) {
    // Function and keypad keys: the keypad's digits and signs type ASCII.
    if (count != 1 || looked[0] < 0x20 || looked[0] >= 0x7F) return Typed::nothing;
    byte = looked[0];
    return Typed::character;
  } else {
    for (const LegacyKeysym& legacy : legacyKeysyms)
      if (legacy.sym == sym) code = legacy.code;
    // The other keysyms below the dead keys and the 3270 keys are characters of other scripts.
    if (code == 0) return sym >= 0x100 && sym < 0xFD00 ? Typed::foreign : Typed::nothing;
  }
  if (code < 0x20 || code == 0x7F || (code >= 0x80 && code < 0xA0)) return Typed::nothing;
  return Windows1252Byte(code, byte) ? Typed::character : Typed::foreign;
}

void Edited(Display* d, Dialog& dialog, int index, bool changed) {
  ScrollToCaret(d, dialog, index);
  Draw(d, dialog);
  // After the screen shows it, as on Windows.
  if (changed) Command(dialog, Item(dialog, index).id, EN_CHANGE);
}

// The editing keys and typed characters of the focused edit control, by the
// keysym and text of the keyboard layout.
void EditKey(Display* d, Dialog& dialog, int index, XKeyEvent& key) {
  Control& control = ControlAt(dialog, index);
  char typed[16];
  KeySym sym = NoSymbol;
  int count = XLookupString(&key, typed, sizeof typed, &sym, nullptr);
  bool changed = false, handled = true;
  switch (sym) {
    case XK_Left:
    case XK_KP_Left:
      if (control.caret > 0) --control.caret;
      break;
    case XK_Right:
    case XK_KP_Right:
      if (control.caret < control.length) ++control.caret;
      break;
    case XK_Home:
    case XK_KP_Home: control.caret = 0; break;
    case XK_End:
    case XK_KP_End: control.caret = control.length; break;
    case XK_BackSpace:
      if (control.caret > 0) {
        std::memmove(control.text + control.caret - 1, control.text + control.caret,
                     static_cast<std::size_t>(control.length - control.caret + 1));
        --control.caret;
        --control.length;
        changed = true;
      }
      break;
    case XK_Delete:
    case XK_KP_Delete:
      if (control.caret < control.length) {
        std::memmove(control.text + control.caret, control.text + control.caret + 1,
                     static_cast<std::size_t>(control.length - control.caret));
        --control.length;
        changed = true;
      }
      break;
    default: {
      handled = false;
      // Ctrl and Alt combinations are commands, not text; this control has none.
      if ((key.state & (ControlMask | Mod1Mask)) != 0) break;
      char byte = 0;
      Typed kind = TypedCharacter(sym, typed, count, byte);
      if (kind == Typed::foreign) {
        // Not taken, and said so: a password must not lose a character unseen.
        ShowNote(dialog, index);
        handled = true;
      } else if (kind == Typed::character) {
        handled = true;
        if (control.length >= control.limit || !FitsOneMore(d, dialog, index, byte)) break;
        std::memmove(control.text + control.caret + 1, control.text + control.caret,
                     static_cast<std::size_t>(control.length - control.caret + 1));
        control.text[control.caret++] = byte;
        ++control.length;
        changed = true;
      }
      explicit_bzero(&byte, sizeof byte);
      break;
    }
  }
  explicit_bzero(typed, sizeof typed);
  if (handled) Edited(d, dialog, index, changed);
}

// The character boundary of an edit control nearest to a point.
int CaretAt(Display* d, Dialog& dialog, int index, int x) {
  const DialogItem& item = Item(dialog, index);
  const Control& control = ControlAt(dialog, index);
  char mask[editCapacity];
  const char* shown = ShownText(item, control, mask);
  int origin = EditInside(dialog, item).x + editMargin - control.scroll;
  int best = 0, bestDistance = -1;
  for (int i = 0; i <= control.length; ++i) {
    int distance = std::abs(origin + TextWidth(d, dialog.font, shown, i) - x);
    if (bestDistance < 0 || distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return best;
}

// The enabled button or edit control under a point of the dialog, or -1.
int ItemAt(const Dialog& dialog, int px, int py) {
  for (int i = 0; i < Count(dialog); ++i) {
    XRectangle r = ItemRect(dialog, Item(dialog, i));
    if (CanFocus(dialog, i) && px >= r.x && px < r.x + r.width && py >= r.y && py < r.y + r.height) return i;
  }
  return -1;
}

bool IsOurTopLevel(Window id) {
  LayerWindow* ours = id != 0 ? LayerFindWindow(LayerHandle(id)) : nullptr;
  return ours != nullptr && ours->topLevel;
}

// The X focus moves to the dialog. A window of ours that loses it hears so at
// once, while the caller of DialogBoxParamA still waits for it, and not again
// from X.
void TakeFocus(Display* d, Dialog& dialog) {
  Window before = 0;
  int revert = 0;
  XGetInputFocus(d, &before, &revert);
  XErrorTrap trap(d);
  unsigned long serial = NextRequest(d);
  XSetInputFocus(d, dialog.window, RevertToParent, CurrentTime);
  // Not viewable yet (a window manager maps it): tried again at MapNotify.
  if (trap.Failed()) return;
  dialog.focusTaken = true;
  dialog.focusBefore = before;
  if (IsOurTopLevel(before)) LayerSendActivation(before, false, serial);
}

// The focus goes back to the owner, else to the window of ours that had it;
// returns the window of ours to tell, with the serial of the focus request.
Window GiveBackFocus(Display* d, const Dialog& dialog, unsigned long& serial) {
  if (!dialog.focusTaken) return 0;
  Window target = dialog.owner != nullptr             ? LayerWindowId(dialog.owner)
                  : IsOurTopLevel(dialog.focusBefore) ? dialog.focusBefore
                                                      : 0;
  if (target == 0) return 0;
  XErrorTrap trap(d);
  serial = NextRequest(d);
  XSetInputFocus(d, target, RevertToParent, CurrentTime);
  if (trap.Failed()) return 0;
  return IsOurTopLevel(target) ? target : 0;
}

// SC_CLOSE on a dialog, from the close box or Alt+F4: IDCANCEL, as Esc gives.
void SystemClose(Dialog& dialog) { Command(dialog, IDCANCEL); }

void HandleKey(Display* d, Dialog& dialog, XKeyEvent& key) {
  KeySym sym = XLookupKeysym(&key, 0);
  bool editFocused = dialog.focus >= 0 && IsEdit(Item(dialog, dialog.focus));
  if (sym == XK_F4 && (key.state & Mod1Mask) != 0) {
    // Alt+F4 is the window's close command, also in an edit control.
    SystemClose(dialog);
  } else if (sym == XK_Return || sym == XK_KP_Enter) {
    int button = DefaultButton(dialog);
    // Without a default button Enter still means OK; a disabled one does nothing.
    if (button >= 0)
      Press(dialog, button);
    else
      Command(dialog, IDOK);
  } else if (sym == XK_Escape) {
    Command(dialog, IDCANCEL);
  } else if (sym == XK_Tab || sym == XK_ISO_Left_Tab) {
    MoveFocus(d, dialog, (key.state & ShiftMask) != 0 || sym == XK_ISO_Left_Tab ? -1 : 1);
  } else if (editFocused) {
    EditKey(d, dialog, dialog.focus, key);
  } else if (sym == XK_space && dialog.focus >= 0 && IsPushButton(Item(dialog, dialog.focus))) {
    Press(dialog, dialog.focus);
  }
}

void HandleDialogEvent(Display* d, Dialog& dialog, XEvent& event) {
  switch (event.type) {
    case Expose:
      if (event.xexpose.count == 0) Draw(d, dialog);
      break;
    case MapNotify:
      if (!dialog.focusTaken) TakeFocus(d, dialog);
      break;
    case KeyPress: {
      bool noted = HideNote(dialog);
      HandleKey(d, dialog, event.xkey);
      if (noted && dialog.noteFor < 0) Draw(d, dialog);
      break;
    }
    case ButtonPress:
      if (HideNote(dialog)) Draw(d, dialog);
      if (event.xbutton.button == Button1) {
        int index = ItemAt(dialog, event.xbutton.x, event.xbutton.y);
        if (index >= 0 && IsEdit(Item(dialog, index))) {
          ControlAt(dialog, index).caret = CaretAt(d, dialog, index, event.xbutton.x);
          FocusItem(d, dialog, index);
        } else {
          dialog.pressed = index;
        }
      }
      break;
    case ButtonRelease:
      if (event.xbutton.button == Button1 && dialog.pressed >= 0 &&
          ItemAt(dialog, event.xbutton.x, event.xbutton.y) == dialog.pressed) {
        int pressed = dialog.pressed;
        dialog.pressed = -1;
        FocusItem(d, dialog, pressed);
        Press(dialog, pressed);
      }
      dialog.pressed = -1;
      break;
    case ClientMessage:
      // The close box.
      if (LayerIsCloseRequest(event.xclient)) SystemClose(dialog);
      break;
    case DestroyNotify:
      // Gone from under us: nothing is left to answer with.
      dialog.destroyed = true;
      End(dialog, IDCANCEL);
      break;
    default: break;
  }
}

// While a dialog runs, the innermost one takes input; the dialogs under it
// still draw, the cover still restacks, and our other windows' input is dropped
// as a disabled owner's would be.
void DispatchEvent(Display* d, XEvent& event) {
  if (event.type == MappingNotify) {
    XRefreshKeyboardMapping(&event.xmapping);
    return;
  }
  if (LayerCoverEvent(event)) return;
  // The full-screen run's keyboard grab reports keys on its window whenever the
  // X focus is on none of ours (under Xwayland the focus goes back to None as
  // soon as the dialog takes it): they are the innermost dialog's.
  if (event.type == KeyPress && !open.empty() && LayerHoldsKeyboardGrab() &&
      LayerFindWindow(LayerHandle(event.xkey.window)) != nullptr)
    event.xkey.window = open.back()->window;
  for (Dialog* running : open) {
    if (event.xany.window != running->window) continue;
    if (running == open.back()) {
      HandleDialogEvent(d, *running, event);
    } else if (event.type == Expose && event.xexpose.count == 0) {
      Draw(d, *running);
    } else if (event.type == DestroyNotify) {
      running->destroyed = true;
      End(*running, IDCANCEL);
    }
    return;
  }
}

long TicksUntil(DWORD due, DWORD now) { return static_cast<std::int32_t>(due - now); }

// Calls the first timer that is due, if any; WM_TIMER waits for the X events,
// as it comes after input on Windows.
bool FireDueTimer() {
  DWORD now = LayerTickCount();
  for (Timer& timer : timers) {
    if (TicksUntil(timer.due, now) > 0) continue;
    timer.due = now + timer.interval;
    // A copy: the procedure may set or kill timers.
    Timer fired = timer;
    if (fired.procedure != nullptr) {
      fired.procedure(fired.window, WM_TIMER, fired.id, now);
    } else if (Dialog* dialog = FindDialog(fired.window)) {
      dialog->procedure(fired.window, WM_TIMER, fired.id, 0);
    }
    return true;
  }
  return false;
}

// Takes away the notes whose time is up; true when one went.
bool ExpireNotes(Display* d) {
  DWORD now = LayerTickCount();
  for (Dialog* running : open) {
    if (running->noteFor < 0 || TicksUntil(running->noteUntil, now) > 0) continue;
    HideNote(*running);
    Draw(d, *running);
    return true;
  }
  return false;
}

// Milliseconds until the nearest timer or note is due, or -1 without one.
int NextTimerWait() {
  DWORD now = LayerTickCount();
  long wait = -1;
  auto nearer = [&](DWORD due) {
    long until = std::max(0L, TicksUntil(due, now));
    if (wait < 0 || until < wait) wait = until;
  };
  for (const Timer& timer : timers) nearer(timer.due);
  for (const Dialog* running : open)
    if (running->noteFor >= 0) nearer(running->noteUntil);
  return static_cast<int>(wait);
}

void ForgetTimers(HWND window) {
  timers.erase(std::remove_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.window == window; }),
               timers.end());
}

// Centred on the owner, else on the screen, and kept on the screen. An owner
// that no window manager handles (the full-screen saver) makes its dialog so
// too: a managed frame would open below the owner and its cover.
void Place(Display* d, HWND owner, int width, int height, int& x, int& y, bool& unmanaged) {
  unmanaged = false;
  int screen = DefaultScreen(d);
  Window root = RootWindow(d, screen);
  int areaX = 0, areaY = 0, areaWidth = DisplayWidth(d, screen), areaHeight = DisplayHeight(d, screen);
  if (owner != nullptr) {
    XErrorTrap trap(d);
    XWindowAttributes a;
    int rootX = 0, rootY = 0;
    Window child;
    if (XGetWindowAttributes(d, LayerWindowId(owner), &a) != 0 &&
        XTranslateCoordinates(d, LayerWindowId(owner), root, 0, 0, &rootX, &rootY, &child) && !trap.Failed()) {
      areaX = rootX;
      areaY = rootY;
      areaWidth = a.width;
      areaHeight = a.height;
      unmanaged = a.override_redirect != 0;
    }
  }
  x = std::max(0, std::min(areaX + (areaWidth - width) / 2, DisplayWidth(d, screen) - width));
  y = std::max(0, std::min(areaY + (areaHeight - height) / 2, DisplayHeight(d, screen) - height));
}

// What window managers go by: the type keeps a dialog above its owner and out
// of task bars, the class groups it with the program's other windows.
void MarkAsDialog(Display* d, Window window) {
  char name[] = "dralin", className[] = "Dralin";
  XClassHint hint = {name, className};
  XSetClassHint(d, window, &hint);
  Atom type = LayerXAtoms().netWmWindowTypeDialog;
  XChangeProperty(d, window, LayerXAtoms().netWmWindowType, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&type), 1);
}

void MakeControls(Dialog& dialog) {
  dialog.controls.resize(dialog.layout.items.size());
  for (int i = 0; i < Count(dialog); ++i) {
    DialogItem& item = dialog.layout.items[static_cast<std::size_t>(i)];
    Control& control = ControlAt(dialog, i);
    control.handle = NewControlHandle();
    control.enabled = (item.style & WS_DISABLED) == 0;
    if (IsEdit(item)) {
      // The template's text moves into the buffer, so it lives in one place.
      std::size_t length = std::min(item.text.size(), static_cast<std::size_t>(editCapacity - 1));
      std::memcpy(control.text, item.text.data(), length);
      control.length = static_cast<int>(length);
      item.text.clear();
    }
  }
}

bool HasPasswordField(const DialogTemplate& layout) {
  return std::any_of(layout.items.begin(), layout.items.end(), [](const DialogItem& item) { return IsPassword(item); });
}

// While a password can be typed, no other process of the user may trace this
// one or read its memory, nor a core dump show it.
class NotDumpable {
 public:
  explicit NotDumpable(bool secret) {
    if (!secret) return;
    was_ = prctl(PR_GET_DUMPABLE, 0, 0, 0, 0);
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  }
  // 1 is the only other value prctl may set; 2 (suid_dumpable) is the kernel's.
  ~NotDumpable() {
    if (was_ == 1) prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
  }
  NotDumpable(const NotDumpable&) = delete;
  NotDumpable& operator=(const NotDumpable&) = delete;

 private:
  int was_ = -1;
};

// The font of the template's size. Fontconfig reports nothing of its failures,
// but errno still holds what its last open met (too many open files, say).
XftFont* OpenFont(Display* d, int pointSize, std::string& reason) {
  std::string pattern = "sans-serif:size=" + std::to_string(pointSize != 0 ? pointSize : 8);
  errno = 0;
  XftFont* font = XftFontOpenName(d, DefaultScreen(d), pattern.c_str());
  int error = errno;
  if (font == nullptr)
    reason = error != 0 ? std::string("fontconfig cannot open a font: ") + std::strerror(error)
                        : "fontconfig has no sans-serif font";
  return font;
}

// Shows the dialog and runs it until EndDialog; -1 and the reason when it cannot be shown.
INT_PTR RunDialog(const DialogTemplate& layout, HINSTANCE instance, HWND owner, DLGPROC procedure, LPARAM initParam,
                  std::string& reason) {
  Display* d = LayerDisplay();
  if (d == nullptr) {
    reason = "no X display";
    return -1;
  }
  NotDumpable secret(HasPasswordField(layout));
  Dialog dialog;
  dialog.layout = layout;
  dialog.instance = instance;
  dialog.owner = owner;
  dialog.procedure = procedure;
  int screen = DefaultScreen(d);
  dialog.font = OpenFont(d, layout.pointSize, reason);
  if (dialog.font == nullptr) return -1;
  // The dialog base units of the font: average letter width and line height.
  const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  dialog.baseX = (TextWidth(d, dialog.font, letters) / 26 + 1) / 2;
  dialog.baseY = dialog.font->ascent + dialog.font->descent;

  int width = std::max(1, Px(dialog, layout.cx)), height = std::max(1, Py(dialog, layout.cy));
  int x = 0, y = 0;
  bool unmanaged = false;
  Place(d, owner, width, height, x, y, unmanaged);
  Window root = RootWindow(d, screen);
  dialog.window = XCreateSimpleWindow(d, root, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height), 0, 0,
                                      Colour(d, "#d4d0c8"));
  if (unmanaged) {
    XSetWindowAttributes set = {};
    set.override_redirect = True;
    XChangeWindowAttributes(d, dialog.window, CWOverrideRedirect, &set);
  }
  XSelectInput(d, dialog.window,
               ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask);
  XStoreName(d, dialog.window, layout.caption.c_str());
  MarkAsDialog(d, dialog.window);
  LayerTakeCloseRequests(dialog.window);
  XErrorTrap trap(d);
  if (owner != nullptr) XSetTransientForHint(d, dialog.window, LayerWindowId(owner));
  XSizeHints hints = {};
  hints.flags = PPosition | PMinSize | PMaxSize;
  hints.x = x;
  hints.y = y;
  hints.min_width = hints.max_width = width;
  hints.min_height = hints.max_height = height;
  XSetWMNormalHints(d, dialog.window, &hints);
  if (trap.Failed()) XDeleteProperty(d, dialog.window, XA_WM_TRANSIENT_FOR);  // no such owner
  MakeControls(dialog);

  open.push_back(&dialog);
  // As on Windows the dialog shows only after WM_INITDIALOG, and not at all
  // when that already ended it; TRUE gives the focus to the first tab stop.
  int first = FirstTabStop(dialog);
  HWND firstHandle = first >= 0 ? ControlAt(dialog, first).handle : nullptr;
  if (procedure(DialogHandle(dialog), WM_INITDIALOG, reinterpret_cast<WPARAM>(firstHandle), initParam) != 0)
    dialog.focus = FirstTabStop(dialog);
  if (!dialog.ended) {
    // The focus request follows the map at once, so no one sees the one without the other.
    XMapRaised(d, dialog.window);
    dialog.shown = true;
    TakeFocus(d, dialog);
    Draw(d, dialog);
  }
  while (!dialog.ended) {
    if (LayerEndRequested()) {
      // As the close box would; a procedure that ignores it is ended all the same.
      Command(dialog, IDCANCEL);
      End(dialog, IDCANCEL);
      break;
    }
    if (XPending(d) > 0) {
      XEvent event;
      XNextEvent(d, &event);
      DispatchEvent(d, event);
      continue;
    }
    if (FireDueTimer() || ExpireNotes(d)) continue;
    WaitForEvents(d, NextTimerWait());
  }
  open.pop_back();
  ForgetTimers(DialogHandle(dialog));
  unsigned long serial = 0;
  Window activated = dialog.destroyed ? 0 : GiveBackFocus(d, dialog, serial);
  if (!dialog.destroyed) XDestroyWindow(d, dialog.window);
  XSync(d, False);
  if (activated != 0) LayerSendActivation(activated, true, serial);
  for (Control& control : dialog.controls) explicit_bzero(control.text, sizeof control.text);
  XftFontClose(d, dialog.font);
  return dialog.result;
}

INT_PTR CALLBACK MessageBoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) return TRUE;
  if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) EndDialog(dialog, IDOK);
  return FALSE;
}

// The text of a control as the trace shows it.
std::string TraceControlText(const DialogItem& item, const char* text) {
  return IsPassword(item) ? std::string(hiddenText) : TraceText(text);
}
std::string TraceControlNumber(const DialogItem* item, long number) {
  return item != nullptr && IsPassword(*item) ? std::string(hiddenNumber) : std::to_string(number);
}

int TextLength(const Dialog& dialog, int index) {
  const DialogItem& item = Item(dialog, index);
  return IsEdit(item) ? dialog.controls[static_cast<std::size_t>(index)].length : static_cast<int>(item.text.size());
}

// WM_GETTEXT: up to room - 1 characters and a NUL; the count copied.
int CopyText(const Dialog& dialog, int index, char* out, int room) {
  if (out == nullptr || room <= 0) return 0;
  const DialogItem& item = Item(dialog, index);
  const char* text = IsEdit(item) ? dialog.controls[static_cast<std::size_t>(index)].text : item.text.c_str();
  int count = std::min(TextLength(dialog, index), room - 1);
  std::memcpy(out, text, static_cast<std::size_t>(count));
  out[count] = '\0';
  return count;
}

// WM_SETTEXT: false when an edit control has no room for it; the text is then unchanged.
bool ReplaceText(Dialog& dialog, int index, const char* text) {
  if (text == nullptr) text = "";
  DialogItem& item = dialog.layout.items[static_cast<std::size_t>(index)];
  if (!IsEdit(item)) {
    item.text = text;
    Draw(LayerDisplay(), dialog);
    return true;
  }
  std::size_t length = std::strlen(text);
  if (length > static_cast<std::size_t>(editCapacity - 1)) return false;
  Control& control = ControlAt(dialog, index);
  explicit_bzero(control.text, sizeof control.text);
  std::memcpy(control.text, text, length);
  control.length = static_cast<int>(length);
  control.caret = 0;
  control.scroll = 0;
  Edited(LayerDisplay(), dialog, index, true);
  return true;
}

// The messages a control answers; the trace's view of lParam and of what was
// written back go to lParamShown and written.
LRESULT ControlMessage(Dialog& dialog, int index, UINT message, WPARAM wParam, LPARAM lParam, std::string& lParamShown,
                       std::string& written) {
  const DialogItem& item = Item(dialog, index);
  Control& control = ControlAt(dialog, index);
  switch (message) {
    case WM_SETTEXT: {
      const char* text = reinterpret_cast<const char*>(lParam);
      lParamShown = TraceControlText(item, text != nullptr ? text : "");
      return ReplaceText(dialog, index, text) ? TRUE : FALSE;
    }
    case WM_GETTEXT: {
      char* out = reinterpret_cast<char*>(lParam);
      int count = CopyText(dialog, index, out, static_cast<int>(std::min<WPARAM>(wParam, 0x7FFFFFFF)));
      written = " [" + TraceControlText(item, out != nullptr && wParam > 0 ? out : "") + "]";
      return count;
    }
    case WM_GETTEXTLENGTH: return TextLength(dialog, index);
    case EM_LIMITTEXT:
      if (!IsEdit(item)) return 0;
      // 0 is the most there is room for; the text already there stays.
      control.limit =
          wParam == 0 || wParam > static_cast<WPARAM>(editCapacity - 1) ? editCapacity - 1 : static_cast<int>(wParam);
      return 0;
    case EM_GETLIMITTEXT: return IsEdit(item) ? control.limit : 0;
    default: return 0;
  }
}

// As on Windows, a dialog's owner is NULL or a window, of any client or a
// control of ours. Without a display RunDialog says why instead.
bool OwnerExists(HWND owner, std::string& xError) {
  Display* d = LayerDisplay();
  Dialog* dialog = nullptr;
  int index = -1;
  if (owner == nullptr || d == nullptr || FindControl(owner, dialog, index)) return true;
  XErrorTrap trap(d);
  XWindowAttributes attributes;
  Status ok = XGetWindowAttributes(d, LayerWindowId(owner), &attributes);
  if (trap.Failed()) {
    xError = trap.TraceNote();
    return false;
  }
  return ok != 0;
}

// A dialog as its user knows it, by its caption; by its resource name when
// it has none.
std::string DialogName(const DialogTemplate* layout, LPCSTR templateName) {
  if (layout == nullptr || layout->caption.empty()) return "dialog " + TraceResourceName(templateName);
  return std::string(HasPasswordField(*layout) ? "the password dialog \"" : "the dialog \"") +
         Windows1252ToUtf8(layout->caption) + "\"";
}

}  // namespace

std::vector<unsigned long> LayerDialogWindows() {
  std::vector<unsigned long> windows;
  for (const Dialog* running : open) windows.push_back(running->window);
  return windows;
}

INT_PTR WINAPI DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC dialogProc,
                               LPARAM initParam) {
  INT_PTR result = -1;
  std::string reason, xError;
  DWORD size = 0;
  const BYTE* data = LayerResource(instance, templateName, RT_DIALOG, &size);
  DialogTemplate layout;
  bool parsed = false;
  if (data == nullptr) {
    reason = "there is no such dialog template";
  } else if (dialogProc == nullptr) {
    reason = "no dialog procedure";
  } else if (ParseDialogTemplate(data, size, layout, reason)) {
    parsed = true;
    if (!OwnerExists(owner, xError))
      reason = "its owner " + std::to_string(LayerWindowId(owner)) + " is not a window";
    else
      result = RunDialog(layout, instance, owner, dialogProc, initParam, reason);
  }
  // -1 with no reason is the procedure's own result.
  if (result == -1 && !reason.empty())
    std::fprintf(stderr, "dralin: cannot show %s: %s\n", DialogName(parsed ? &layout : nullptr, templateName).c_str(),
                 reason.c_str());
  LayerTrace("DialogBoxParamA(%#lx, %s, %lu, ..., %ld) = %ld%s", HandleNumber(instance),
             TraceResourceName(templateName).c_str(), LayerWindowId(owner), static_cast<long>(initParam),
             static_cast<long>(result), xError.c_str());
  return result;
}

BOOL WINAPI EndDialog(HWND dialog, INT_PTR result) {
  Dialog* running = FindDialog(dialog);
  BOOL ok = running != nullptr && !running->ended ? TRUE : FALSE;
  if (ok) End(*running, result);
  LayerTrace("EndDialog(%lu, %ld) = %d", LayerWindowId(dialog), static_cast<long>(result), ok);
  return ok;
}

HWND WINAPI GetDlgItem(HWND dialog, int id) {
  Dialog* running = FindDialog(dialog);
  int index = running != nullptr ? ItemWithId(*running, id) : -1;
  HWND control = index >= 0 ? ControlAt(*running, index).handle : nullptr;
  LayerTrace("GetDlgItem(%lu, %d) = %lu", LayerWindowId(dialog), id, LayerWindowId(control));
  return control;
}

UINT WINAPI GetDlgItemTextA(HWND dialog, int id, LPSTR text, int maxCount) {
  Dialog* running = FindDialog(dialog);
  int index = running != nullptr ? ItemWithId(*running, id) : -1;
  int count = 0;
  if (index >= 0) {
    count = CopyText(*running, index, text, maxCount);
  } else if (text != nullptr && maxCount > 0) {
    text[0] = '\0';
  }
  const DialogItem* item = index >= 0 ? &Item(*running, index) : nullptr;
  std::string shown = text != nullptr && maxCount > 0
                          ? (item != nullptr ? TraceControlText(*item, text) : TraceText(text))
                          : std::string("NULL");
  LayerTrace("GetDlgItemTextA(%lu, %d, ..., %d) = %s [%s]", LayerWindowId(dialog), id, maxCount,
             TraceControlNumber(item, count).c_str(), shown.c_str());
  return static_cast<UINT>(count);
}

BOOL WINAPI SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
  Dialog* running = FindDialog(dialog);
  int index = running != nullptr ? ItemWithId(*running, id) : -1;
  std::string shown =
      index >= 0 ? TraceControlText(Item(*running, index), text != nullptr ? text : "") : TraceText(text);
  BOOL ok = index >= 0 && ReplaceText(*running, index, text) ? TRUE : FALSE;
  LayerTrace("SetDlgItemTextA(%lu, %d, %s) = %d", LayerWindowId(dialog), id, shown.c_str(), ok);
  return ok;
}

LRESULT WINAPI SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  Dialog* running = FindDialog(dialog);
  int index = running != nullptr ? ItemWithId(*running, id) : -1;
  std::string lParamShown = std::to_string(static_cast<long>(lParam)), written;
  LRESULT result = 0;
  if (index >= 0) result = ControlMessage(*running, index, message, wParam, lParam, lParamShown, written);
  const DialogItem* item = index >= 0 ? &Item(*running, index) : nullptr;
  bool length = message == WM_GETTEXT || message == WM_GETTEXTLENGTH;
  LayerTrace("SendDlgItemMessageA(%lu, %d, %#x, %lu, %s) = %s%s", LayerWindowId(dialog), id, message,
             static_cast<unsigned long>(wParam), lParamShown.c_str(),
             (length ? TraceControlNumber(item, static_cast<long>(result)) : std::to_string(result)).c_str(),
             written.c_str());
  return result;
}

BOOL WINAPI MapDialogRect(HWND dialog, RECT* rect) {
  Dialog* running = FindDialog(dialog);
  BOOL ok = running != nullptr && rect != nullptr ? TRUE : FALSE;
  if (ok) {
    rect->left = Px(*running, rect->left);
    rect->right = Px(*running, rect->right);
    rect->top = Py(*running, rect->top);
    rect->bottom = Py(*running, rect->bottom);
  }
  LayerTrace("MapDialogRect(%lu, ...) = %d [%ld, %ld, %ld, %ld]", LayerWindowId(dialog), ok,
             ok ? static_cast<long>(rect->left) : 0L, ok ? static_cast<long>(rect->top) : 0L,
             ok ? static_cast<long>(rect->right) : 0L, ok ? static_cast<long>(rect->bottom) : 0L);
  return ok;
}

HWND WINAPI SetFocus(HWND window) {
  HWND previous = nullptr;
  Dialog* dialog = nullptr;
  int index = -1;
  if (FindControl(window, dialog, index)) {
    previous = dialog->focus >= 0 ? ControlAt(*dialog, dialog->focus).handle : DialogHandle(*dialog);
    // A disabled control cannot take the focus.
    if (CanFocus(*dialog, index)) {
      if (IsEdit(Item(*dialog, index))) ScrollToCaret(LayerDisplay(), *dialog, index);
      FocusItem(LayerDisplay(), *dialog, index);
    } else {
      previous = nullptr;
    }
  } else if ((dialog = FindDialog(window)) != nullptr) {
    // The dialog itself passes the focus on to its control that had it, or its first tab stop.
    previous = dialog->focus >= 0 ? ControlAt(*dialog, dialog->focus).handle : window;
    if (dialog->focus < 0) FocusItem(LayerDisplay(), *dialog, FirstTabStop(*dialog));
  }
  LayerTrace("SetFocus(%lu) = %lu", LayerWindowId(window), LayerWindowId(previous));
  return previous;
}

BOOL WINAPI EnableWindow(HWND window, BOOL enable) {
  BOOL wasDisabled = FALSE;
  Dialog* dialog = nullptr;
  int index = -1;
  if (FindControl(window, dialog, index)) {
    Control& control = ControlAt(*dialog, index);
    wasDisabled = control.enabled ? FALSE : TRUE;
    control.enabled = enable != FALSE;
    if (!control.enabled && dialog->focus == index) dialog->focus = -1;
    if (dialog->pressed == index) dialog->pressed = -1;
    Draw(LayerDisplay(), *dialog);
  }
  LayerTrace("EnableWindow(%lu, %d) = %d", LayerWindowId(window), enable, wasDisabled);
  return wasDisabled;
}

UINT_PTR WINAPI SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC timerProc) {
  UINT_PTR result = 0;
  // Timers belong to running dialogs: only their loops deliver WM_TIMER.
  if (FindDialog(window) != nullptr) {
    UINT interval = std::min<UINT>(std::max<UINT>(elapse, USER_TIMER_MINIMUM), USER_TIMER_MAXIMUM);
    Timer timer{window, id, interval, LayerTickCount() + interval, timerProc};
    auto same =
        std::find_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.window == window && t.id == id; });
    // The same window and id: replaced, and counted from now.
    if (same != timers.end())
      *same = timer;
    else
      timers.push_back(timer);
    result = id != 0 ? id : 1;
  }
  LayerTrace("SetTimer(%lu, %lu, %u, %#lx) = %lu", LayerWindowId(window), static_cast<unsigned long>(id), elapse,
             static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(timerProc)), static_cast<unsigned long>(result));
  return result;
}

BOOL WINAPI KillTimer(HWND window, UINT_PTR id) {
  auto same =
      std::find_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.window == window && t.id == id; });
  BOOL ok = same != timers.end() ? TRUE : FALSE;
  if (ok) timers.erase(same);
  LayerTrace("KillTimer(%lu, %lu) = %d", LayerWindowId(window), static_cast<unsigned long>(id), ok);
  return ok;
}

int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  const char* shownCaption = caption != nullptr ? caption : "Error";
  const char* shownText = text != nullptr ? text : "";
  std::fprintf(stderr, "dralin: %s: %s\n", shownCaption, shownText);
  // The text over an OK button, in dialog units of an 8-point font.
  DialogTemplate layout = {};
  layout.caption = shownCaption;
  layout.pointSize = 8;
  short width = static_cast<short>(std::max<std::size_t>(std::string(shownText).size() * 4 + 20, 80));
  layout.cx = width;
  layout.cy = 50;
  layout.items.push_back(DialogItem{WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT, 0, 10, 8,
                                    static_cast<short>(width - 20), 10, static_cast<WORD>(IDC_STATIC), staticClass,
                                    shownText, false, 0});
  layout.items.push_back(DialogItem{WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0,
                                    static_cast<short>((width - 50) / 2), 28, 50, 14, IDOK, buttonClass, "OK", false,
                                    0});
  std::string reason;
  if (LayerDisplay() != nullptr && RunDialog(layout, LayerModuleInstance(), owner, MessageBoxProc, 0, reason) == -1)
    std::fprintf(stderr, "dralin: cannot show the message box: %s\n", reason.c_str());
  LayerTrace("MessageBoxA(%lu, %s, %s, %#x) = %d", LayerWindowId(owner), TraceText(text).c_str(),
             TraceText(caption).c_str(), type, IDOK);
  return IDOK;
}

// What the dialog manager's files share (dialog.cpp, edit_control.cpp,
// dialog_drawing.cpp): a running dialog, its controls, and the template's
// items by index. No window system and no drawing library here.
#pragma once

#include <string>
#include <vector>

#include "../../win32.h"
#include "canvas.h"
#include "dialog_template.h"
#include "../window_system.h"

// An edit control's text, its NUL included, in a buffer of fixed size that is
// wiped when the dialog ends: it may hold a password.
const int editCapacity = 256;
const char passwordMask = '*';
// Pixels of an edit control's sunken border, and of room between it and the text.
const int editBorder = 2, editMargin = 1;
// The note an edit control shows when it refused a key, as Windows' balloon tip.
extern const char refusedNote[];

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
  unsigned long window = 0;  // the window system's
  HINSTANCE instance = nullptr;
  HWND owner = nullptr;
  DialogTemplate layout;
  std::vector<Control> controls;  // one for each item; never resized once made
  DLGPROC procedure = nullptr;
  int baseX = 6, baseY = 13;
  int focus = -1;    // item index
  int pressed = -1;  // item index under a held mouse button
  bool ended = false;
  bool destroyed = false;  // by another client
  bool shown = false;      // mapped
  int noteFor = -1;        // the edit control showing the refused-key note
  DWORD noteUntil = 0;     // tick count
  INT_PTR result = 0;
  CanvasFont* font = nullptr;
  Canvas* canvas = nullptr;
};

// Dialog units to pixels.
inline int Px(const Dialog& dialog, int x) { return (x * dialog.baseX + 2) / 4; }
inline int Py(const Dialog& dialog, int y) { return (y * dialog.baseY + 4) / 8; }

inline bool IsButton(const DialogItem& item) { return item.classOrdinal == buttonClass; }
inline bool IsEdit(const DialogItem& item) { return item.classOrdinal == editClass; }
bool IsPushButton(const DialogItem& item);
bool IsDefaultButton(const DialogItem& item);
bool IsPassword(const DialogItem& item);

inline const DialogItem& Item(const Dialog& dialog, int index) {
  return dialog.layout.items[static_cast<std::size_t>(index)];
}
inline Control& ControlAt(Dialog& dialog, int index) { return dialog.controls[static_cast<std::size_t>(index)]; }
inline const Control& ControlAt(const Dialog& dialog, int index) {
  return dialog.controls[static_cast<std::size_t>(index)];
}
inline int Count(const Dialog& dialog) { return static_cast<int>(dialog.layout.items.size()); }

// A control's place in the dialog's pixels, and an edit control's text area
// inside its border.
CanvasRect ItemRect(const Dialog& dialog, const DialogItem& item);
CanvasRect EditInside(const Dialog& dialog, const DialogItem& item);

// The push button that Enter presses: the one with the focus, else the default one.
int DefaultButton(const Dialog& dialog);

// WM_COMMAND to the procedure, from the control of that id where there is one.
void Command(Dialog& dialog, WORD id, WORD code = BN_CLICKED);

// The refused-key note goes with the next key or click, and after a while.
void ShowNote(Dialog& dialog, int index);
bool HideNote(Dialog& dialog);

// The dialog drawn and shown anew (dialog_drawing.cpp), when it is shown.
void Draw(Dialog& dialog);

// The edit control (edit_control.cpp). What it shows: its text, or as many masks.
const char* ShownText(const DialogItem& item, const Control& control, char* mask);
// Keeps the caret inside the control: ES_AUTOHSCROLL scrolls the text under it.
void ScrollToCaret(Dialog& dialog, int index);
// Redrawn after a change of its text or caret; EN_CHANGE once it shows a changed text.
void Edited(Dialog& dialog, int index, bool changed);
// The editing keys and typed characters of the focused edit control; false
// for a key it does not take.
void EditKey(Dialog& dialog, int index, const DialogKey& key);
// The character boundary nearest to a point.
int CaretAt(Dialog& dialog, int index, int x);
// WM_SETTEXT of an edit control: false when it has no room for it; the text is then unchanged.
bool ReplaceEditText(Dialog& dialog, int index, const char* text);

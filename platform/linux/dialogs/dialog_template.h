// Standard (not extended) dialog templates, as the resource compiler writes
// them: the dialog's header, then one item per control on four-byte bounds.
#pragma once

#include <string>
#include <vector>

#include "../../win32.h"

// The predefined control classes, as a template names them by number.
const WORD buttonClass = 0x0080, editClass = 0x0081, staticClass = 0x0082;
struct DialogItem {
  DWORD style;
  DWORD exStyle;
  short x, y, cx, cy;
  WORD id;
  WORD classOrdinal;  // buttonClass, editClass or staticClass, also when the template names it
  std::string text;   // in the A functions' code page; "" when textOrdinal is used
  bool textIsOrdinal;
  WORD textOrdinal;
};

struct DialogTemplate {
  DWORD style;
  short x, y, cx, cy;
  std::string caption;
  WORD pointSize;  // 0 without DS_SETFONT
  std::string typeface;
  std::vector<DialogItem> items;
};

// False, with the reason, for anything but a whole standard template of
// buttons, edit and static controls; nothing past size is read.
bool ParseDialogTemplate(const BYTE* data, std::size_t size, DialogTemplate& dialog, std::string& reason);

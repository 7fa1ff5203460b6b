/*
 * Turns the bytes of a dialog resource into a DialogTemplate, front to back through one Reader.
 * Strings, names and double words are all read through Word, which tests the bound and clears a
 * flag that is not set again, so the parser can read many fields in a row and test the flag later.
 * A kind it refuses returns at once with its reason, a template cut short at the end. After false
 * the output may be partly filled.
 */
#include "dialog_template.h"
#include "../ascii.h"
#include "../little_endian.h"
#include "../resources/res_file.h"
#include "../win32_names.h"

namespace {

struct Reader {
  const BYTE* data;
  std::size_t size;
  std::size_t at = 0;
  bool ok = true;

  WORD Word() {
    if (at + 2 > size) {
      ok = false;
      return 0;
    }
    WORD w = ReadLe16(data + at);
    at += 2;
    return w;
  }
  DWORD Dword() {
    // Read in a statement of its own: the operands of | have no fixed order, and the low half
    // comes first.
    DWORD low = Word();
    return low | static_cast<DWORD>(Word()) << 16;
  }
  // A zero-terminated UTF-16 string, narrowed to Latin-1, the code page of
  // the A functions here; what it cannot hold becomes '?'.
  std::string Text() {
    std::string text;
    // One byte for each UTF-16 unit, so a surrogate pair gives two question marks. A failed read
    // also ends the loop.
    for (WORD c = Word(); ok && c != 0; c = Word())
      text += c < 0x80 || (c >= 0xA0 && c <= 0xFF) ? static_cast<char>(c) : '?';
    return text;
  }
  // 0 (none), the ordinal marker then a number, or a string.
  void Name(bool& isOrdinal, WORD& ordinal, std::string& text) {
    WORD first = Word();
    isOrdinal = false;
    ordinal = 0;
    if (first == ordinalMarker) {
      isOrdinal = true;
      ordinal = Word();
    } else if (first != 0) {
      // The word was the string's first character, so it is read again; a failed read gave 0 and
      // does not get here.
      at -= 2;
      text = Text();
    }
  }
  // Counts from the template's start, not from a memory address: 22 becomes 24, and 24 stays.
  void Align() { at = (at + 3) & ~static_cast<std::size_t>(3); }
};

}  // namespace

bool ParseDialogTemplate(const BYTE* data, std::size_t size, DialogTemplate& dialog, std::string& reason) {
  Reader r{data, size};
  dialog = DialogTemplate{};
  // An extended template starts with version 1 and the ordinal marker.
  if (size >= 4 && ReadLe16(data) == 1 && ReadLe16(data + 2) == ordinalMarker) {
    reason = "extended dialog templates are not supported";
    return false;
  }
  dialog.style = r.Dword();
  r.Dword();  // extended style
  WORD count = r.Word();
  dialog.x = static_cast<short>(r.Word());
  dialog.y = static_cast<short>(r.Word());
  dialog.cx = static_cast<short>(r.Word());
  dialog.cy = static_cast<short>(r.Word());
  bool isOrdinal = false;
  WORD ordinal = 0;
  std::string menu, windowClass;
  r.Name(isOrdinal, ordinal, menu);
  if (isOrdinal || !menu.empty()) {
    reason = "dialogs with menus are not supported";
    return false;
  }
  r.Name(isOrdinal, ordinal, windowClass);
  if (isOrdinal || !windowClass.empty()) {
    reason = "dialogs of their own window class are not supported";
    return false;
  }
  dialog.caption = r.Text();
  if ((dialog.style & DS_SETFONT) != 0) {
    dialog.pointSize = r.Word();
    dialog.typeface = r.Text();
  }
  for (WORD i = 0; i < count && r.ok; ++i) {
    r.Align();
    DialogItem item = {};
    item.style = r.Dword();
    item.exStyle = r.Dword();
    item.x = static_cast<short>(r.Word());
    item.y = static_cast<short>(r.Word());
    item.cx = static_cast<short>(r.Word());
    item.cy = static_cast<short>(r.Word());
    item.id = r.Word();
    bool classIsOrdinal = false;
    std::string className;
    r.Name(classIsOrdinal, item.classOrdinal, className);
    if (!classIsOrdinal) {
      std::string upper = AsciiUppered(className);
      item.classOrdinal = upper == "BUTTON"   ? buttonClass
                          : upper == "EDIT"   ? editClass
                          : upper == "STATIC" ? staticClass
                                              : 0;
    }
    // A class cut off by the end reads as 0; testing ok first leaves that to the reason after the
    // loop.
    if (r.ok && item.classOrdinal != buttonClass && item.classOrdinal != editClass &&
        item.classOrdinal != staticClass) {
      reason = "control " + std::to_string(i) + " is of a class the dialog manager does not know";
      return false;
    }
    r.Name(item.textIsOrdinal, item.textOrdinal, item.text);
    WORD extra = r.Word();
    r.at += extra;  // creation data: skipped, and checked by the next read
    // After the last control no read follows to notice data running past the end.
    if (r.at > size) r.ok = false;
    dialog.items.push_back(item);
  }
  if (!r.ok) {
    reason = "the template ends before its last control";
    return false;
  }
  return true;
}

// The single-line edit control of dialogs: its caret, its keys, the characters
// typed into it in the A functions' code page, and its scrolling. A password's
// text is wiped wherever it passed.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "../code_page.h"
#include "dialog.h"
#include "../win32_names.h"

namespace {

// What a key gives an edit control: nothing (a key that is no character), a
// character of the code page, or a character the code page cannot hold.
enum class Typed { nothing, character, foreign };

Typed TypedCharacter(std::uint32_t code, char& byte) {
  if (code < 0x20 || code == 0x7F || (code >= 0x80 && code < 0xA0)) return Typed::nothing;
  return Windows1252Byte(code, byte) ? Typed::character : Typed::foreign;
}

// Whether the text would still fit the control with one more character.
bool FitsOneMore(Dialog& dialog, int index, char added) {
  const DialogItem& item = Item(dialog, index);
  if ((item.style & ES_AUTOHSCROLL) != 0) return true;
  const Control& control = ControlAt(dialog, index);
  char shown[editCapacity];
  if (IsPassword(item)) {
    std::memset(shown, passwordMask, static_cast<std::size_t>(control.length + 1));
  } else {
    std::memcpy(shown, control.text, static_cast<std::size_t>(control.length));
    shown[control.length] = added;
  }
  bool fits =
      CanvasTextWidth(dialog.font, shown, control.length + 1) <= EditInside(dialog, item).width - 2 * editMargin - 1;
  explicit_bzero(shown, sizeof shown);
  return fits;
}

}  // namespace

const char* ShownText(const DialogItem& item, const Control& control, char* mask) {
  if (!IsPassword(item)) return control.text;
  std::memset(mask, passwordMask, static_cast<std::size_t>(control.length));
  return mask;
}

void ScrollToCaret(Dialog& dialog, int index) {
  const DialogItem& item = Item(dialog, index);
  Control& control = ControlAt(dialog, index);
  char mask[editCapacity];
  const char* shown = ShownText(item, control, mask);
  int room = std::max(1, EditInside(dialog, item).width - 2 * editMargin - 1);
  int caretX = CanvasTextWidth(dialog.font, shown, control.caret);
  int textWidth = CanvasTextWidth(dialog.font, shown, control.length);
  if (caretX - control.scroll > room) control.scroll = caretX - room;
  if (caretX < control.scroll) control.scroll = caretX;
  if (textWidth - control.scroll < room) control.scroll = std::max(0, textWidth - room);
}

void Edited(Dialog& dialog, int index, bool changed) {
  ScrollToCaret(dialog, index);
  Draw(dialog);
  // After the screen shows it, as on Windows.
  if (changed) Command(dialog, Item(dialog, index).id, EN_CHANGE);
}

void EditKey(Dialog& dialog, int index, const DialogKey& key) {
  Control& control = ControlAt(dialog, index);
  bool changed = false, handled = true;
  switch (key.edit) {
    case DialogKeyName::left:
      if (control.caret > 0) --control.caret;
      break;
    case DialogKeyName::right:
      if (control.caret < control.length) ++control.caret;
      break;
    case DialogKeyName::home: control.caret = 0; break;
    case DialogKeyName::end: control.caret = control.length; break;
    case DialogKeyName::backspace:
      if (control.caret > 0) {
        std::memmove(control.text + control.caret - 1, control.text + control.caret,
                     static_cast<std::size_t>(control.length - control.caret + 1));
        --control.caret;
        --control.length;
        changed = true;
      }
      break;
    case DialogKeyName::del:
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
      if (key.control || key.alt || key.character == 0) break;
      char byte = 0;
      Typed kind = TypedCharacter(key.character, byte);
      if (kind == Typed::foreign) {
        // Not taken, and said so: a password must not lose a character unseen.
        ShowNote(dialog, index);
        handled = true;
      } else if (kind == Typed::character) {
        handled = true;
        if (control.length >= control.limit || !FitsOneMore(dialog, index, byte)) break;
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
  if (handled) Edited(dialog, index, changed);
}

int CaretAt(Dialog& dialog, int index, int x) {
  const DialogItem& item = Item(dialog, index);
  const Control& control = ControlAt(dialog, index);
  char mask[editCapacity];
  const char* shown = ShownText(item, control, mask);
  int origin = EditInside(dialog, item).x + editMargin - control.scroll;
  int best = 0, bestDistance = -1;
  for (int i = 0; i <= control.length; ++i) {
    int distance = std::abs(origin + CanvasTextWidth(dialog.font, shown, i) - x);
    if (bestDistance < 0 || distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return best;
}

bool ReplaceEditText(Dialog& dialog, int index, const char* text) {
  std::size_t length = std::strlen(text);
  if (length > static_cast<std::size_t>(editCapacity - 1)) return false;
  Control& control = ControlAt(dialog, index);
  explicit_bzero(control.text, sizeof control.text);
  std::memcpy(control.text, text, length);
  control.length = static_cast<int>(length);
  control.caret = 0;
  control.scroll = 0;
  Edited(dialog, index, true);
  return true;
}

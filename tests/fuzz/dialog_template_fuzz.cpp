// Any bytes as a dialog template, read from a buffer of exactly their size so
// AddressSanitizer sees any read past it. A refusal gives its reason; an
// accepted template has every control its header counts, each of a class the
// dialog manager draws.
#include <string>
#include <vector>

#include "../../platform/linux/dialogs/dialog_template.h"
#include "fuzz_targets.h"

namespace {

bool SameItem(const DialogItem& a, const DialogItem& b) {
  return a.style == b.style && a.exStyle == b.exStyle && a.x == b.x && a.y == b.y && a.cx == b.cx && a.cy == b.cy &&
         a.id == b.id && a.classOrdinal == b.classOrdinal && a.text == b.text && a.textIsOrdinal == b.textIsOrdinal &&
         a.textOrdinal == b.textOrdinal;
}

bool HasZero(const std::string& text) { return text.find('\0') != std::string::npos; }

}  // namespace

int FuzzDialogTemplate(const std::uint8_t* data, std::size_t size) {
  std::vector<BYTE> bytes(data, data + size);
  DialogTemplate dialog;
  std::string reason;
  if (!ParseDialogTemplate(bytes.data(), bytes.size(), dialog, reason)) {
    FUZZ_CHECK(!reason.empty());
    return 0;
  }

  // Style, extended style, count, position, size, no menu, no class, a caption.
  FUZZ_CHECK(size >= 24);
  FUZZ_CHECK(!(data[0] == 1 && data[1] == 0 && data[2] == 0xFF && data[3] == 0xFF));
  DWORD style = data[0] | data[1] << 8 | data[2] << 16 | static_cast<DWORD>(data[3]) << 24;
  FUZZ_CHECK(dialog.style == style);
  FUZZ_CHECK(dialog.items.size() == static_cast<std::size_t>(data[8] | data[9] << 8));
  if ((style & 0x40) == 0) FUZZ_CHECK(dialog.pointSize == 0 && dialog.typeface.empty());
  FUZZ_CHECK(!HasZero(dialog.caption) && !HasZero(dialog.typeface));
  for (const DialogItem& item : dialog.items) {
    FUZZ_CHECK(item.classOrdinal == 0x80 || item.classOrdinal == 0x81 || item.classOrdinal == 0x82);
    FUZZ_CHECK(!HasZero(item.text));
    if (item.textIsOrdinal) FUZZ_CHECK(item.text.empty());
  }

  // Nothing after the last control counts.
  bytes.insert(bytes.end(), {0xFF, 0xFF, 0x00, 0x00});
  DialogTemplate longer;
  FUZZ_CHECK(ParseDialogTemplate(bytes.data(), bytes.size(), longer, reason));
  FUZZ_CHECK(longer.caption == dialog.caption && longer.typeface == dialog.typeface &&
             longer.pointSize == dialog.pointSize && longer.items.size() == dialog.items.size());
  for (std::size_t i = 0; i < dialog.items.size(); ++i) FUZZ_CHECK(SameItem(longer.items[i], dialog.items[i]));
  return 0;
}

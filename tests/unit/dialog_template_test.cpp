// The dialog manager's reading of templates: the credits dialog, the test
// verifier's edit controls, and what it refuses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../../platform/linux/dialogs/dialog_template.h"
#include "../../platform/linux/win32_names.h"
#include "../../resources/resource_ids.h"

namespace {

// The tests take template bytes from a module's resources, pass them to ParseDialogTemplate, and
// check either the DialogTemplate it fills or the reason it gives for refusing. CreditsTemplate
// copies the running module's credits dialog into a vector, so a test can cut or patch its own
// copy and leave the resource alone. The later tests build their inputs that way, and so depend on
// where fields lie in that template.
std::vector<BYTE> CreditsTemplate() {
  HMODULE module = GetModuleHandleA(nullptr);
  HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(CreditsDialogId), RT_DIALOG);
  const BYTE* data = static_cast<const BYTE*>(LockResource(LoadResource(module, found)));
  return std::vector<BYTE>(data, data + SizeofResource(module, found));
}

TEST(DialogTemplate, TheCreditsDialog) {
  std::vector<BYTE> bytes = CreditsTemplate();
  DialogTemplate dialog;
  std::string reason;
  ASSERT_TRUE(ParseDialogTemplate(bytes.data(), bytes.size(), dialog, reason)) << reason;
  // The 0x40 bit in this value is DS_SETFONT, without which a template carries no point size or
  // typeface to check below.
  EXPECT_EQ(dialog.style, 0x80C800C0u);
  EXPECT_EQ(dialog.cx, 191);
  EXPECT_EQ(dialog.cy, 79);
  EXPECT_EQ(dialog.caption, "Credits");
  EXPECT_EQ(dialog.pointSize, 8);
  EXPECT_EQ(dialog.typeface, "MS Sans Serif");
  ASSERT_EQ(dialog.items.size(), 5u);
  EXPECT_EQ(dialog.items[0].text, "OK");
  EXPECT_EQ(dialog.items[0].classOrdinal, 0x80);
  EXPECT_EQ(dialog.items[2].text, "Author: Dralin Project");
  // A control's text can be a number in place of a string; here it is 1, so the parser has to
  // report it apart from text.
  EXPECT_TRUE(dialog.items[4].textIsOrdinal);
  EXPECT_EQ(dialog.items[4].textOrdinal, 1);
}

// Edit controls named by number (EDITTEXT) and by the class's name (CONTROL
// "Edit"), from the test verifier's own resources.
TEST(DialogTemplate, EditControlsByNumberAndByName) {
  setenv("DRALIN_COMPONENTS", DRALIN_TEST_COMPONENTS "/dialog", 1);
  HMODULE module = LoadLibraryA("PASSWORD.CPL");
  ASSERT_NE(module, nullptr);
  HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(110), RT_DIALOG);
  ASSERT_NE(found, nullptr);
  const BYTE* data = static_cast<const BYTE*>(LockResource(LoadResource(module, found)));
  // Copied before FreeLibrary, since the resource's memory belongs to the module and need not
  // outlive it.
  std::vector<BYTE> bytes(data, data + SizeofResource(module, found));
  FreeLibrary(module);
  unsetenv("DRALIN_COMPONENTS");
  DialogTemplate dialog;
  std::string reason;
  ASSERT_TRUE(ParseDialogTemplate(bytes.data(), bytes.size(), dialog, reason)) << reason;
  ASSERT_EQ(dialog.items.size(), 6u);
  struct Case {
    std::size_t item;
    WORD id;
    DWORD style;
  } cases[] = {
      {1, 112, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL},
      {2, 113, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | ES_PASSWORD},
      {3, 114, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const DialogItem& item = dialog.items[c.item];
    // An item whose class is given by name must come out with the same ordinal as one given by
    // number.
    EXPECT_EQ(item.classOrdinal, editClass);
    EXPECT_EQ(item.id, c.id);
    EXPECT_EQ(item.style, static_cast<DWORD>(c.style));
    EXPECT_EQ(item.exStyle, 0u);
    EXPECT_EQ(item.text, "");
  }
  EXPECT_EQ(dialog.items[0].classOrdinal, staticClass);
  EXPECT_EQ(dialog.items[4].classOrdinal, buttonClass);
}

// Text is kept in Latin-1, the A functions' code page; what it lacks is '?'.
TEST(DialogTemplate, TextInLatin1) {
  std::vector<BYTE> good = CreditsTemplate();
  const std::string caption = "Credits";
  std::size_t at = 0;
  // The template holds its strings in UTF-16LE, so the search is for each letter followed by a
  // zero byte: "C" is 43 00. It tries every byte offset and leaves at on the caption's first byte.
  for (; at + caption.size() * 2 <= good.size(); ++at) {
    bool same = true;
    for (std::size_t i = 0; i < caption.size() && same; ++i)
      same = good[at + 2 * i] == static_cast<BYTE>(caption[i]) && good[at + 2 * i + 1] == 0;
    if (same) break;
  }
  // When nothing matches, the loop ends with at + 14 past the template's size, and the test stops
  // here instead of patching a wrong place.
  ASSERT_LT(at + caption.size() * 2, good.size());
  struct Case {
    WORD character;
    const char* read;
  } cases[] = {{0x00E9, "\xe9"}, {0x00A0, "\xa0"}, {0x0085, "?"}, {0x20AC, "?"}, {0x007E, "~"}};
  // The cases sit around the edges of what is kept: 0x7E and 0xA0 lie on either side of the
  // control range that holds 0x85, and 0x20AC does not fit in a byte.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.character);
    std::vector<BYTE> bytes = good;
    // Low byte first: 0x20AC is written as AC 20 over the 43 00 of "C". One unit replaces another,
    // so the length and all later offsets stay valid.
    bytes[at] = static_cast<BYTE>(c.character & 0xFF);
    bytes[at + 1] = static_cast<BYTE>(c.character >> 8);
    DialogTemplate dialog;
    std::string reason;
    ASSERT_TRUE(ParseDialogTemplate(bytes.data(), bytes.size(), dialog, reason)) << reason;
    EXPECT_EQ(dialog.caption, std::string(c.read) + "redits");
  }
}

TEST(DialogTemplate, RefusedNeverMisread) {
  std::vector<BYTE> good = CreditsTemplate();
  // Every shorter prefix is refused, read from a buffer of exactly its size.
  for (std::size_t size = 0; size < good.size(); ++size) {
    // A copy of its own keeps a read past the cut from landing on the good bytes that follow. At
    // size 0 data() may be null. The longest prefix lacks a single byte, so the test also relies
    // on the resource having no padding at its end.
    std::vector<BYTE> cut(good.begin(), good.begin() + static_cast<long>(size));
    DialogTemplate dialog;
    std::string reason;
    EXPECT_FALSE(ParseDialogTemplate(cut.data(), cut.size(), dialog, reason)) << size;
  }
  // Offsets into the classic template: the style and extended style take bytes 0 to 7, the control
  // count is at 8, and the menu field follows the 18-byte header. The count goes from 5 to 6 with
  // no sixth control behind it; 1 and 0xFFFF at the start mark the extended form; 0xFFFF and 1 at
  // 18 name a menu by number.
  struct Case {
    const char* what;
    std::size_t at;
    std::vector<BYTE> bytes;
  } cases[] = {
      {"a control count that overruns the template", 8, {6, 0}},
      {"an extended template", 0, {1, 0, 0xFF, 0xFF}},
      {"a menu", 18, {0xFF, 0xFF, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<BYTE> bytes = good;
    for (std::size_t i = 0; i < c.bytes.size(); ++i) bytes[c.at + i] = c.bytes[i];
    DialogTemplate dialog;
    std::string reason;
    EXPECT_FALSE(ParseDialogTemplate(bytes.data(), bytes.size(), dialog, reason));
    EXPECT_FALSE(reason.empty());
  }
  // A control class the manager does not know (0x83, a list box) in place of a button.
  std::vector<BYTE> bytes = good;
  // FF FF 80 00 is a class given as ordinal 0x80, a button. Only the first one found is changed,
  // and i + 3 < size keeps all four reads inside the vector.
  for (std::size_t i = 0; i + 3 < bytes.size(); ++i) {
    if (bytes[i] == 0xFF && bytes[i + 1] == 0xFF && bytes[i + 2] == 0x80 && bytes[i + 3] == 0) {
      bytes[i + 2] = 0x83;
      break;
    }
  }
  DialogTemplate dialog;
  std::string reason;
  EXPECT_FALSE(ParseDialogTemplate(bytes.data(), bytes.size(), dialog, reason));
  // The reason has to speak of the class, which shows that the changed ordinal was refused and not
  // some other part of the template.
  EXPECT_NE(reason.find("class"), std::string::npos) << reason;
}

}  // namespace

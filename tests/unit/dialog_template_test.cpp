// The dialog manager's reading of templates: the credits dialog, and what it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../platform/linux/dialog_template.h"
#include "../../resources/resource_ids.h"

namespace {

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
  EXPECT_TRUE(dialog.items[4].textIsOrdinal);
  EXPECT_EQ(dialog.items[4].textOrdinal, 1);
}

TEST(DialogTemplate, RefusedNeverMisread) {
  std::vector<BYTE> good = CreditsTemplate();
  // Every shorter prefix is refused, read from a buffer of exactly its size.
  for (std::size_t size = 0; size < good.size(); ++size) {
    std::vector<BYTE> cut(good.begin(), good.begin() + static_cast<long>(size));
    DialogTemplate dialog;
    std::string reason;
    EXPECT_FALSE(ParseDialogTemplate(cut.data(), cut.size(), dialog, reason)) << size;
  }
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
  // A control class the manager does not know (0x81, an edit box) in place of a button.
  std::vector<BYTE> bytes = good;
  for (std::size_t i = 0; i + 3 < bytes.size(); ++i) {
    if (bytes[i] == 0xFF && bytes[i + 1] == 0xFF && bytes[i + 2] == 0x80 && bytes[i + 3] == 0) {
      bytes[i + 2] = 0x81;
      break;
    }
  }
  DialogTemplate dialog;
  std::string reason;
  EXPECT_FALSE(ParseDialogTemplate(bytes.data(), bytes.size(), dialog, reason));
  EXPECT_NE(reason.find("class"), std::string::npos) << reason;
}

}  // namespace

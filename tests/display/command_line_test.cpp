// The command-line parser on every fixture line and on odd input; the
// configure switch reads the foreground window, so this runs under X.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "../../host/command_line.h"
#include "../support/active_window.h"

namespace {

// Feeds ParseCommandLine the rows of a table and a few extreme strings. A row is "mode
// parent|line", split at its first bar, so the line itself may hold more bars. The active window
// is made before any parsing, and its handle, which can differ between runs, is compared under the
// name "foreground".
TEST(CommandLine, EveryFixtureLineSelectsItsModeAndParent) {
  unsigned long foreground = MakeActiveWindow();
  std::ifstream table(DRALIN_COMMAND_LINES);
  ASSERT_TRUE(table);
  std::string row;
  int checked = 0;
  while (std::getline(table, row)) {
    if (row.empty() || row[0] == '#') continue;
    std::size_t bar = row.find('|');
    ASSERT_NE(bar, std::string::npos) << row;
    std::string expected = row.substr(0, bar), line = row.substr(bar + 1);
    SCOPED_TRACE("command line [" + line + "]");
    CommandLineChoice choice = ParseCommandLine(line.c_str());
    std::string parent = std::to_string(reinterpret_cast<UINT_PTR>(choice.parentWindow));
    if (reinterpret_cast<UINT_PTR>(choice.parentWindow) == foreground) parent = "foreground";
    EXPECT_EQ(std::to_string(choice.mode) + " " + parent, expected);
    ++checked;
  }
  // A table of nothing but comments would otherwise pass.
  EXPECT_GT(checked, 0);
}

// Only the mode is checked: 100000 nines fit no integer, so no parent is expected of them.
TEST(CommandLine, LongAndOddLinesAreReadSafely) {
  std::string longName(100000, 'x');
  EXPECT_EQ(ParseCommandLine(longName.c_str()).mode, ModeConfigure);
  std::string digits = "d /p " + std::string(100000, '9');
  EXPECT_EQ(ParseCommandLine(digits.c_str()).mode, ModePreview);
  EXPECT_EQ(ParseCommandLine("d \xff\xfe").mode, ModeNone);
  EXPECT_EQ(ParseCommandLine(nullptr).mode, ModeConfigure);
}

}  // namespace

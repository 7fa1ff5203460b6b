// Static text broken into lines as a Windows static control breaks it, measured
// with a font of the test's own: every character 10 pixels wide, so each case
// shows exactly where a line must end.
#include "../../platform/linux/dialogs/static_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

int Monospaced(std::string_view text) { return static_cast<int>(text.size()) * 10; }

// The lines with the ellipsis shown as "~", to read the cases.
std::vector<std::string> Lines(std::string_view text, int width, int maxLines, bool wrap = true) {
  std::vector<std::string> lines = BreakText(text, width, maxLines, wrap, Monospaced);
  for (std::string& line : lines)
    for (char& c : line)
      if (c == textEllipsis) c = '~';
  return lines;
}

TEST(StaticText, BreaksAtWordsAndCutsOnlyWithAnEllipsis) {
  struct Case {
    const char* what;
    const char* text;
    int width, maxLines;
    std::vector<std::string> lines;
  } cases[] = {
      {"fits on one line", "short text", 100, 2, {"short text"}},
      {"exactly the width", "abcde fghij", 110, 2, {"abcde fghij"}},
      {"at the last space that fits", "the settings file cannot be written", 160, 4,
       {"the settings", "file cannot be", "written"}},
      {"spaces at a break go, others stay", "  lead  two   spaces", 110, 4, {"  lead  two", "spaces"}},
      {"a word wider than the line at the character", "a verylongwordindeed b", 60, 5,
       {"a", "verylo", "ngword", "indeed", "b"}},
      {"line feeds break, empty lines kept", "one\r\ntwo\n\nthree\rfour", 100, 5, {"one", "two", "", "three", "four"}},
      {"no room for the rest: the last line ends in the ellipsis", "aaa bbb ccc ddd eee", 80, 2, {"aaa bbb", "ccc ddd~"}},
      {"the ellipsis takes a word's place", "aaa bbb ccc ddd", 70, 1, {"aaa~"}},
      {"one long word cut with the ellipsis", "abcdefghijkl", 50, 1, {"abcd~"}},
      {"a hidden paragraph is marked too", "first\nsecond", 100, 1, {"first~"}},
      {"a control lower than a line shows one", "aaa bbb", 30, 0, {"aa~"}},
      {"empty text", "", 100, 2, {""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> lines = Lines(c.text, c.width, c.maxLines);
    EXPECT_EQ(lines, c.lines);
    for (const std::string& line : lines) EXPECT_LE(Monospaced(line), std::max(c.width, 10)) << line;
  }
}

TEST(StaticText, WithoutWrappingOnlyLineFeedsBreakAndAWideLineEndsInTheEllipsis) {
  EXPECT_EQ(Lines("one two three\nfour", 80, 3, false), (std::vector<std::string>{"one two~", "four"}));
  EXPECT_EQ(Lines("one two", 80, 3, false), (std::vector<std::string>{"one two"}));
}

// A text of any length is broken only as far as its control shows it.
TEST(StaticText, AHugeTextIsMeasuredOnlyAsFarAsItShows) {
  std::string huge;
  for (int i = 0; i < 100000; ++i) huge += "word ";
  int measured = 0;
  std::vector<std::string> lines = BreakText(huge, 100, 2, true, [&](std::string_view text) {
    ++measured;
    return Monospaced(text);
  });
  EXPECT_EQ(lines.size(), 2u);
  EXPECT_LT(measured, 100);
}

}  // namespace

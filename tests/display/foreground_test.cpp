// The foreground window read from a real X server, and the command-line cases
// (the configure switch asks for it).
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) would break its templates.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <fstream>
#include <string>

#include "../../host/command_line.h"

namespace {

// Marks a new window of the test's own as the active one, as a window manager would.
unsigned long MakeActiveWindow() {
  Display* display = XOpenDisplay(nullptr);
  EXPECT_NE(display, nullptr);
  Window root = DefaultRootWindow(display);
  Window window = XCreateSimpleWindow(display, root, 0, 0, 10, 10, 0, 0, 0);
  Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
  unsigned long value = window;
  XChangeProperty(display, root, active, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&value), 1);
  XSync(display, False);
  // The connection stays open so the window lives for the whole test.
  return window;
}

TEST(Foreground, ZeroUntilAWindowIsActive) {
  EXPECT_EQ(GetForegroundWindow(), nullptr);
  unsigned long window = MakeActiveWindow();
  EXPECT_EQ(reinterpret_cast<UINT_PTR>(GetForegroundWindow()), window);
}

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
  EXPECT_GT(checked, 0);
}

TEST(CommandLine, LongAndOddLinesAreReadSafely) {
  std::string longName(100000, 'x');
  EXPECT_EQ(ParseCommandLine(longName.c_str()).mode, ModeConfigure);
  std::string digits = "d /p " + std::string(100000, '9');
  EXPECT_EQ(ParseCommandLine(digits.c_str()).mode, ModePreview);
  EXPECT_EQ(ParseCommandLine("d \xff\xfe").mode, ModeNone);
  EXPECT_EQ(ParseCommandLine(nullptr).mode, ModeConfigure);
}

}  // namespace

// The layer's process start: the command line GetCommandLineA gives and the arguments after the name.
#include <gtest/gtest.h>

#include "../../host/command_line.h"
#include "../../platform/linux/layer.h"

namespace {

TEST(Process, CommandLineIsTheQuotedNameAndTheArgumentsAsGiven) {
  char name[] = "/usr/bin/dralin", a[] = "/p", b[] = "12 34", c[] = "";
  char* argv[] = {name, a, b, c, nullptr};
  LayerStartProcess(4, argv);
  EXPECT_STREQ(GetCommandLineA(), "\"/usr/bin/dralin\" /p 12 34 ");
  EXPECT_STREQ(LayerArguments(), "/p 12 34 ");
  char* alone[] = {name, nullptr};
  LayerStartProcess(1, alone);
  EXPECT_STREQ(GetCommandLineA(), "\"/usr/bin/dralin\"");
}

// A double quote in the name must not end it: the saver's parse would then take
// the rest of the name for switches ("x\" /s" started the full-screen saver).
TEST(Process, ANameWithDoubleQuotesEndsWhereTheNameEnds) {
  char name[] = "x\" /s \"y/dralin", p[] = "/p", number[] = "5";
  char* argv[] = {name, p, number, nullptr};
  LayerStartProcess(3, argv);
  EXPECT_STREQ(GetCommandLineA(), "\"x /s y/dralin\" /p 5");
  CommandLineChoice choice = ParseCommandLine(GetCommandLineA());
  EXPECT_EQ(choice.mode, ModePreview);
  EXPECT_EQ(choice.parentWindow, reinterpret_cast<HWND>(5));
}

}  // namespace

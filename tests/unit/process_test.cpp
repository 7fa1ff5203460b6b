// The layer's process start: the command line GetCommandLineA gives and the arguments after the name.
#include <gtest/gtest.h>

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

}  // namespace

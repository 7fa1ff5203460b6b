// main of the display tests: each test process gets its own X server.
#include <gtest/gtest.h>

#include "xvfb.h"

namespace {

class PrivateDisplay : public testing::Environment {
 public:
  void SetUp() override { ASSERT_TRUE(StartPrivateXvfb()); }
  void TearDown() override { StopPrivateXvfb(); }
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::AddGlobalTestEnvironment(new PrivateDisplay);
  return RUN_ALL_TESTS();
}

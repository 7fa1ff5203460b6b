// The password services with test components loaded through the real dlopen path.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "../../host/password.h"
#include "../support/capture.h"
#include "../support/temp_folder.h"

namespace {

// Runs VerifySaverPassword and ChangeSaverPassword against small component libraries picked by
// folder. A test can watch three things: the returned answer, the record file in which the
// components note their calls, and the trace of layer calls on standard error. The fixture names a
// new record file for each test and afterwards undoes the variables and the platform id.
const std::string components = DRALIN_TEST_COMPONENTS;

class PasswordTest : public testing::Test {
 protected:
  void SetUp() override { setenv("DRALIN_TEST_RECORD", record.c_str(), 1); }
  void TearDown() override {
    unsetenv("DRALIN_TEST_RECORD");
    unsetenv("DRALIN_COMPONENTS");
    // The platform id outlives a test, so without this reset the NT tests would change the answers
    // of those that follow.
    LayerTestSetPlatformId(VER_PLATFORM_WIN32_WINDOWS);
  }
  void UseComponents(const std::string& folderName) {
    setenv("DRALIN_COMPONENTS", (components + "/" + folderName).c_str(), 1);
  }
  std::string Recorded() { return ReadFileBytes(record); }

  TempFolder folder;
  // Built from folder, which therefore has to be declared first.
  std::string record = folder.path() + "/calls.txt";
};

TEST_F(PasswordTest, VerifierAnswersAndFallbacks) {
  // 0x2a0001 is 2752513 in decimal, the number expected in the record, so the handle must arrive
  // unchanged.
  HWND window = reinterpret_cast<HWND>(static_cast<UINT_PTR>(0x2a0001));
  // Without the entry the answer is 1 and the module is still freed; without a module the calls
  // stop after LoadLibraryA and the answer is again 1.
  struct Case {
    const char* components;
    BOOL result;
    const char* recorded;
    std::vector<std::string> calls;
  } cases[] = {
      {"verify_0",
       0,
       "VerifyScreenSavePwd 2752513 loaded-calls=1\n",
       {"GetVersionExA", "LoadLibraryA", "GetProcAddress", "FreeLibrary"}},
      {"verify_1",
       1,
       "VerifyScreenSavePwd 2752513 loaded-calls=1\n",
       {"GetVersionExA", "LoadLibraryA", "GetProcAddress", "FreeLibrary"}},
      // Any nonzero answer is consent and is handed on unchanged.
      {"verify_7",
       7,
       "VerifyScreenSavePwd 2752513 loaded-calls=1\n",
       {"GetVersionExA", "LoadLibraryA", "GetProcAddress", "FreeLibrary"}},
      {"no_entry", 1, "", {"GetVersionExA", "LoadLibraryA", "GetProcAddress", "FreeLibrary"}},
      {"empty", 1, "", {"GetVersionExA", "LoadLibraryA"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.components);
    // Components add to the record, so the file must go before each row or the earlier lines would
    // be compared too.
    std::remove(record.c_str());
    UseComponents(c.components);
    BOOL result = -1;
    std::string err = CaptureStderrOf([&] { result = VerifySaverPassword(window); });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(Recorded(), c.recorded);
    EXPECT_EQ(TracedCalls(err), c.calls);
    EXPECT_NE(err.find("LoadLibraryA(\"PASSWORD.CPL\")"), std::string::npos) << err;
  }
}

TEST_F(PasswordTest, VerifierIsLoadedAnewForEveryCall) {
  UseComponents("verify_0");
  // Both lines must say loaded-calls=1; a library that stayed in memory between the calls would
  // carry its count on to 2.
  EXPECT_EQ(VerifySaverPassword(nullptr), 0);
  EXPECT_EQ(VerifySaverPassword(nullptr), 0);
  EXPECT_EQ(Recorded(), "VerifyScreenSavePwd 0 loaded-calls=1\nVerifyScreenSavePwd 0 loaded-calls=1\n");
}

TEST_F(PasswordTest, NtFamilyClosesWithoutLoadingAnything) {
  LayerTestSetPlatformId(VER_PLATFORM_WIN32_NT);
  // verify_0 would answer 0, so the 1 expected below cannot have come from the component.
  UseComponents("verify_0");
  BOOL result = 0;
  std::string err = CaptureStderrOf([&] { result = VerifySaverPassword(nullptr); });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(TracedCalls(err), std::vector<std::string>{"GetVersionExA"});
  EXPECT_EQ(Recorded(), "");
}

TEST_F(PasswordTest, ChangePassesItsFourArguments) {
  UseComponents("changer");
  std::string err = CaptureStderrOf([] {
    ChangeSaverPassword(reinterpret_cast<HWND>(static_cast<UINT_PTR>(42)));
    ChangeSaverPassword(nullptr);
  });
  // The handle is written in decimal and a null one as 0; the last two arguments are 0 in both
  // calls.
  EXPECT_EQ(Recorded(), "PwdChangePasswordA \"SCRSAVE\" 42 0 0\nPwdChangePasswordA \"SCRSAVE\" 0 0 0\n");
  EXPECT_NE(err.find("LoadLibraryA(\"MPR.DLL\")"), std::string::npos) << err;
}

TEST_F(PasswordTest, ChangeMakesNoPlatformTestAndFallsBackQuietly) {
  LayerTestSetPlatformId(VER_PLATFORM_WIN32_NT);
  UseComponents("changer");
  // The NT id is still set, yet the component is reached, unlike in VerifySaverPassword.
  ChangeSaverPassword(nullptr);
  EXPECT_EQ(Recorded(), "PwdChangePasswordA \"SCRSAVE\" 0 0 0\n");

  struct Case {
    const char* components;
    std::vector<std::string> calls;
  } cases[] = {
      {"no_entry", {"LoadLibraryA", "GetProcAddress", "FreeLibrary"}},
      {"empty", {"LoadLibraryA"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.components);
    UseComponents(c.components);
    std::string err = CaptureStderrOf([] { ChangeSaverPassword(nullptr); });
    EXPECT_EQ(TracedCalls(err), c.calls);
  }
}

}  // namespace

// The layer's LoadLibraryA: where password components are looked for, and what a broken one says.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "../../platform/win32.h"
#include "../support/capture.h"

namespace {

// Checks where LoadLibraryA looks for components, telling the copies apart by the number their
// VerifyScreenSavePwd entry returns. With DRALIN_COMPONENTS set, only that folder counts; without
// it, the lib folder is searched before the program's own. The variable belongs to the whole
// process, so each test sets or clears it before its first load.
typedef BOOL(WINAPI* VerifyProc)(HWND);

// Returns -1 for a missing entry, a number none of the tests expects.
BOOL CallVerifier(HMODULE module) {
  FARPROC entry = GetProcAddress(module, "VerifyScreenSavePwd");
  if (entry == nullptr) return -1;
  return reinterpret_cast<VerifyProc>(reinterpret_cast<void (*)()>(entry))(nullptr);
}

TEST(Modules, ChosenFolderIsTheOnlyPlaceLooked) {
  setenv("DRALIN_COMPONENTS", DRALIN_TEST_COMPONENTS "/verify_7", 1);
  for (const char* name : {"PASSWORD.CPL", "password.cpl", "Password.Cpl"}) {
    SCOPED_TRACE(name);
    HMODULE module = LoadLibraryA(name);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(CallVerifier(module), 7);
    EXPECT_EQ(GetProcAddress(module, "NoSuchEntry"), nullptr);
    EXPECT_TRUE(FreeLibrary(module));
  }
  // Found beside the test program, but the chosen folder hides it.
  EXPECT_EQ(LoadLibraryA("ORDER.DLL"), nullptr);
  // Path separators of either kind are refused, so a name cannot lead out of the chosen folder.
  for (const char* name : {"", "../verify_0/password.cpl", "x\\password.cpl", "MPR.DLL"})
    EXPECT_EQ(LoadLibraryA(name), nullptr) << name;
  EXPECT_EQ(LoadLibraryA(nullptr), nullptr);
  EXPECT_FALSE(FreeLibrary(nullptr));
  unsetenv("DRALIN_COMPONENTS");
}

TEST(Modules, LibFolderBeforeTheProgramsOwnFolder) {
  unsetenv("DRALIN_COMPONENTS");
  // order.dll.so answers 1 in ../lib/dralin and 2 beside the program.
  HMODULE module = LoadLibraryA("ORDER.DLL");
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(CallVerifier(module), 1);
  FreeLibrary(module);
  // This one is answered by the copy beside the program, which shows that the search goes on past
  // the lib folder.
  module = LoadLibraryA("BESIDE.DLL");
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(CallVerifier(module), 2);
  FreeLibrary(module);
}

TEST(Modules, ABrokenModuleIsSaid) {
  setenv("DRALIN_COMPONENTS", DRALIN_TEST_COMPONENTS "/broken", 1);
  HMODULE module = reinterpret_cast<HMODULE>(1);
  std::string err = CaptureStderrOf([&] { module = LoadLibraryA("PASSWORD.CPL"); }, false);
  EXPECT_EQ(module, nullptr);
  EXPECT_NE(err.find("dralin: cannot load "), std::string::npos) << err;
  unsetenv("DRALIN_COMPONENTS");
}

}  // namespace

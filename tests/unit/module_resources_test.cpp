// Resources of a module that LoadLibraryA loaded, found through its handle as
// a DLL's are on Windows, and GetModuleHandleA's view of what is loaded.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <string>

#include "../../platform/win32.h"
#include "../../resources/resource_ids.h"

namespace {

const char verifierPath[] = DRALIN_TEST_COMPONENTS "/dialog/password.cpl.so";

class ModuleResources : public testing::Test {
 protected:
  void SetUp() override { setenv("DRALIN_COMPONENTS", DRALIN_TEST_COMPONENTS "/dialog", 1); }
  void TearDown() override { unsetenv("DRALIN_COMPONENTS"); }
  // Whether the dynamic loader holds the test verifier, asked without loading it.
  static bool LoaderHoldsVerifier() {
    void* handle = dlopen(verifierPath, RTLD_LAZY | RTLD_NOLOAD);
    if (handle != nullptr) dlclose(handle);
    return handle != nullptr;
  }
};

TEST_F(ModuleResources, EachHandleFindsItsOwnImagesResources) {
  HMODULE module = LoadLibraryA("PASSWORD.CPL");
  ASSERT_NE(module, nullptr);
  HMODULE program = GetModuleHandleA(nullptr);
  struct Case {
    const char* what;
    HMODULE module;
    int id;
    bool found;
  } cases[] = {
      {"the module's dialog", module, 100, true},
      {"its second dialog", module, 110, true},
      {"the program's dialog, through the module", module, CreditsDialogId, false},
      {"the module's dialog, through the program", program, 100, false},
      {"the module's dialog, through no module", nullptr, 100, false},
      {"the program's dialog", program, CreditsDialogId, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HRSRC found = FindResourceA(c.module, MAKEINTRESOURCEA(c.id), RT_DIALOG);
    EXPECT_EQ(found != nullptr, c.found);
  }
  HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(100), RT_DIALOG);
  const BYTE* data = static_cast<const BYTE*>(LockResource(LoadResource(module, found)));
  ASSERT_NE(data, nullptr);
  EXPECT_GT(SizeofResource(module, found), 100u);
  // DS_MODALFRAME | DS_CENTER | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU, then the four controls.
  EXPECT_EQ(data[0] | data[1] << 8 | data[2] << 16 | static_cast<DWORD>(data[3]) << 24, 0x80C808C0u);
  EXPECT_EQ(data[8], 4);
  // Named as LoadLibraryA names it.
  for (const char* name : {"PASSWORD.CPL", "password.cpl", "Password.Cpl"}) EXPECT_EQ(GetModuleHandleA(name), module);
  for (const char* name : {"MPR.DLL", "", "dialog/password.cpl", "PASSWORD"})
    EXPECT_EQ(GetModuleHandleA(name), nullptr) << name;
  EXPECT_TRUE(FreeLibrary(module));
}

TEST_F(ModuleResources, KeptWhileHeldForgottenAfterTheLastFreeLibrary) {
  HMODULE module = LoadLibraryA("PASSWORD.CPL");
  ASSERT_NE(module, nullptr);
  ASSERT_EQ(LoadLibraryA("PASSWORD.CPL"), module);
  HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(100), RT_DIALOG);
  ASSERT_NE(found, nullptr);
  const void* data = LoadResource(module, found);
  // GetModuleHandleA asks the loader without adding a hold of its own.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(GetModuleHandleA("PASSWORD.CPL"), module);

  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_EQ(GetModuleHandleA("PASSWORD.CPL"), module);
  EXPECT_EQ(FindResourceA(module, MAKEINTRESOURCEA(100), RT_DIALOG), found);
  EXPECT_EQ(LoadResource(module, found), data);

  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_FALSE(LoaderHoldsVerifier());
  EXPECT_EQ(GetModuleHandleA("PASSWORD.CPL"), nullptr);
  // The old handles name nothing now, and nothing of the unloaded image is read.
  EXPECT_EQ(FindResourceA(module, MAKEINTRESOURCEA(100), RT_DIALOG), nullptr);
  EXPECT_EQ(LoadResource(module, found), nullptr);
  EXPECT_EQ(SizeofResource(module, found), 0u);
  EXPECT_FALSE(FreeLibrary(module));

  // Loaded again, it is read again.
  module = LoadLibraryA("PASSWORD.CPL");
  ASSERT_NE(module, nullptr);
  EXPECT_NE(FindResourceA(module, MAKEINTRESOURCEA(110), RT_DIALOG), nullptr);
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_FALSE(LoaderHoldsVerifier());
}

TEST_F(ModuleResources, NoneWithoutABlobAndNoneForAHandleThatIsNoModule) {
  // verify_1 has no resources; the program's, exported to it, do not stand in.
  setenv("DRALIN_COMPONENTS", DRALIN_TEST_COMPONENTS "/verify_1", 1);
  HMODULE plain = LoadLibraryA("PASSWORD.CPL");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(FindResourceA(plain, MAKEINTRESOURCEA(CreditsDialogId), RT_DIALOG), nullptr);
  EXPECT_NE(GetProcAddress(plain, "VerifyScreenSavePwd"), nullptr);
  EXPECT_TRUE(FreeLibrary(plain));

  HMODULE stranger = reinterpret_cast<HMODULE>(static_cast<ULONG_PTR>(0x1234));
  EXPECT_EQ(FindResourceA(stranger, MAKEINTRESOURCEA(CreditsDialogId), RT_DIALOG), nullptr);
  EXPECT_EQ(GetProcAddress(stranger, "VerifyScreenSavePwd"), nullptr);
  EXPECT_FALSE(FreeLibrary(stranger));
  EXPECT_EQ(DialogBoxParamA(stranger, MAKEINTRESOURCEA(CreditsDialogId), nullptr, nullptr, 0), -1);
}

}  // namespace

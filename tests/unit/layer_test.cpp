// The layer's modules, version, clocks and its answer without a display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "../../platform/linux/layer.h"
#include "../support/capture.h"

namespace {

// Calls the layer's Windows-style functions directly and checks what they return, print or leave
// untouched. The module tests steer LoadLibraryA through DRALIN_COMPONENTS and tell one library
// from another by the number its VerifyScreenSavePwd entry answers. The remaining tests cover the
// version record, the clocks, the answer without a display and the stored command line.
// Environment variables and the command line belong to the whole process, so what one test leaves
// behind is visible to the next.
typedef BOOL(WINAPI* VerifyProc)(HWND);

// A missing entry gives -1, which is none of the 7, 1 and 2 the tests expect, so it fails the
// comparison instead of crashing.
BOOL CallVerifier(HMODULE module) {
  FARPROC entry = GetProcAddress(module, "VerifyScreenSavePwd");
  if (entry == nullptr) return -1;
  // The step through void (*)() keeps GCC's cast-function-type warning quiet, as that type is
  // accepted as a match for any function pointer.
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
  // An empty name, a path in either slash style and a name the folder has no component for must
  // all give null.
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
  module = LoadLibraryA("BESIDE.DLL");
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(CallVerifier(module), 2);
  FreeLibrary(module);
}

TEST(Modules, ABrokenModuleIsSaid) {
  setenv("DRALIN_COMPONENTS", DRALIN_TEST_COMPONENTS "/broken", 1);
  // Starts non-null, so the null check below proves that the call inside the capture stored its
  // answer.
  HMODULE module = reinterpret_cast<HMODULE>(1);
  std::string err = CaptureStderrOf([&] { module = LoadLibraryA("PASSWORD.CPL"); }, false);
  EXPECT_EQ(module, nullptr);
  EXPECT_NE(err.find("dralin: cannot load "), std::string::npos) << err;
  unsetenv("DRALIN_COMPONENTS");
}

TEST(Version, NineXFamilyAndTheSizeCheck) {
  OSVERSIONINFOA info = {};
  info.dwOSVersionInfoSize = sizeof info;
  ASSERT_TRUE(GetVersionExA(&info));
  EXPECT_EQ(info.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_WINDOWS));
  EXPECT_EQ(info.dwMajorVersion, 4u);
  // 20 is less than the 148 bytes of the record, so the call must fail and leave the 99 in place.
  info.dwOSVersionInfoSize = 20;
  info.dwPlatformId = 99;
  EXPECT_FALSE(GetVersionExA(&info));
  EXPECT_EQ(info.dwPlatformId, 99u);
  EXPECT_FALSE(GetVersionExA(nullptr));
}

TEST(Clocks, AllFollowTheMonotonicClock) {
  LARGE_INTEGER frequency, before, after;
  ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
  EXPECT_EQ(frequency.QuadPart, 1000000000LL);
  ASSERT_TRUE(QueryPerformanceCounter(&before));
  DWORD tick = GetTickCount();
  DWORD time = timeGetTime();
  ASSERT_TRUE(QueryPerformanceCounter(&after));
  EXPECT_GE(after.QuadPart, before.QuadPart);
  // At 1,000,000,000 counts a second, dividing by 1,000,000 gives milliseconds, cut down to 32
  // bits like the tick counts.
  DWORD low = static_cast<DWORD>(before.QuadPart / 1000000);
  DWORD high = static_cast<DWORD>(after.QuadPart / 1000000);
  // Unsigned differences, so the wrap of the 32-bit count is no exception.
  EXPECT_LE(tick - low, high - low);
  // With low 0xFFFFFFFE and high 1, a time of 0 gives 2 <= 3 and passes across the wrap.
  EXPECT_LE(time - low, high - low);
  timespec pause = {0, 20000000};
  nanosleep(&pause, nullptr);
  // The pause is 20 ms, so the bound of 19 leaves one millisecond of slack.
  EXPECT_GE(GetTickCount() - tick, 19u);
  EXPECT_FALSE(QueryPerformanceCounter(nullptr));
}

TEST(NoDisplay, ForegroundWindowIsZeroAndSaidOnce) {
  unsetenv("DISPLAY");
  HWND first = reinterpret_cast<HWND>(1), second = reinterpret_cast<HWND>(1);
  std::string err = CaptureStderrOf([&] {
    first = GetForegroundWindow();
    second = GetForegroundWindow();
  }, false);
  EXPECT_EQ(first, nullptr);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(err, "dralin: cannot open the X display (DISPLAY is not set)\n");
}

TEST(Process, CommandLineIsTheQuotedNameAndTheArgumentsAsGiven) {
  char name[] = "/usr/bin/dralin", a[] = "/p", b[] = "12 34", c[] = "";
  char* argv[] = {name, a, b, c, nullptr};
  LayerStartProcess(4, argv);
  // The blank inside "12 34" gets no quotes, and the empty last argument adds only its separator,
  // hence the trailing blank.
  EXPECT_STREQ(GetCommandLineA(), "\"/usr/bin/dralin\" /p 12 34 ");
  EXPECT_STREQ(LayerArguments(), "/p 12 34 ");
  char* alone[] = {name, nullptr};
  LayerStartProcess(1, alone);
  EXPECT_STREQ(GetCommandLineA(), "\"/usr/bin/dralin\"");
}

}  // namespace

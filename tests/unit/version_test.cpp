// The layer's GetVersionExA: the Windows 9x family, and the size check on the caller's record.
#include <gtest/gtest.h>

#include "../../platform/win32.h"

namespace {

TEST(Version, NineXFamilyAndTheSizeCheck) {
  OSVERSIONINFOA info = {};
  info.dwOSVersionInfoSize = sizeof info;
  ASSERT_TRUE(GetVersionExA(&info));
  EXPECT_EQ(info.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_WINDOWS));
  EXPECT_EQ(info.dwMajorVersion, 4u);
  info.dwOSVersionInfoSize = 20;
  info.dwPlatformId = 99;
  EXPECT_FALSE(GetVersionExA(&info));
  EXPECT_EQ(info.dwPlatformId, 99u);
  EXPECT_FALSE(GetVersionExA(nullptr));
}

}  // namespace

// The saver sees the Windows 9x family, so it guards its own close through the
// password components.
#include "../layer.h"
#include "../test_controls.h"

#include <cstring>

namespace {

DWORD platformId = VER_PLATFORM_WIN32_WINDOWS;

}  // namespace

void LayerTestSetPlatformId(DWORD id) { platformId = id; }

BOOL WINAPI GetVersionExA(OSVERSIONINFOA* info) {
  BOOL ok = info != nullptr && info->dwOSVersionInfoSize >= sizeof(OSVERSIONINFOA) ? TRUE : FALSE;
  if (ok) {
    // Windows 98: 4.10, build 1998.
    info->dwMajorVersion = 4;
    info->dwMinorVersion = 10;
    info->dwBuildNumber = 1998;
    info->dwPlatformId = platformId;
    std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
  }
  LayerTrace("GetVersionExA(%u) = %d [platform %u]", info != nullptr ? info->dwOSVersionInfoSize : 0, ok,
             ok ? platformId : 0);
  return ok;
}

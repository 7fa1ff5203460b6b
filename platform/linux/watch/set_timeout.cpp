// dralin --watch-timeout SECONDS: the wait written to the settings file as
// Windows' control panel writes it, through the registry's own writer.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../../win32.h"
#include "watch.h"

int LayerWatchSetTimeout(const char* seconds) {
  std::size_t length = std::strlen(seconds);
  if (length == 0 || length > 5 || std::strspn(seconds, "0123456789") != length ||
      std::strtoul(seconds, nullptr, 10) == 0 || std::strtoul(seconds, nullptr, 10) > 24 * 60 * 60) {
    std::fprintf(stderr, "dralin: --watch-timeout takes a number of seconds from 1 to 86400, not \"%s\"\n", seconds);
    return 2;
  }
  std::string text = std::to_string(std::strtoul(seconds, nullptr, 10));
  HKEY key = nullptr;
  DWORD disposition = 0;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                      &disposition) != ERROR_SUCCESS)
    return 1;  // the registry said why
  LSTATUS status = RegSetValueExA(key, "ScreenSaveTimeOut", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                  static_cast<DWORD>(text.size() + 1));
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return 1;
  std::printf("The saver starts after %s s without input (ScreenSaveTimeOut in the settings file).\n", text.c_str());
  return 0;
}

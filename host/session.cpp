#include "session.h"

#include <new>

SaverSession* currentSession = nullptr;

namespace {

const char* const screenSaversKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Screen Savers";
const char* const saverOwnKey = "Software\\Qe\\Skelmor Saver";

// Any value type is taken as long as its data fits in four bytes; a shorter one
// fills the low-order bytes.
void ReadFourByteValue(HKEY key, const char* name, LONG* field) {
  BYTE buffer[4] = {0, 0, 0, 0};
  DWORD size = 4;
  DWORD type = 0;
  if (RegQueryValueExA(key, name, nullptr, &type, buffer, &size) == ERROR_SUCCESS)
    *field = static_cast<LONG>(static_cast<DWORD>(buffer[0]) | static_cast<DWORD>(buffer[1]) << 8 |
                               static_cast<DWORD>(buffer[2]) << 16 | static_cast<DWORD>(buffer[3]) << 24);
}

}  // namespace

SaverSession* CreateSaverSession() {
  // Value-initialised: window null and closeRequested 0, the rest zero until set.
  return new (std::nothrow) SaverSession{};
}

void DestroySaverSession(SaverSession* session) { delete session; }

void ReadSaverSettings(SaverSession* session) {
  session->passwordDelay = 15;
  session->mouseThreshold = 50;
  session->verifyingPassword = 0;

  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, screenSaversKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
  ReadFourByteValue(key, "Password Delay", &session->passwordDelay);
  ReadFourByteValue(key, "Mouse Threshold", &session->mouseThreshold);
  ReadFourByteValue(key, "Mute Sound", &session->muteSound);
  RegCloseKey(key);
}

void TouchSaverOwnKey() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, saverOwnKey, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) RegCloseKey(key);
}

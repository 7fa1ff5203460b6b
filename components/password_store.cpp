/*
 * Keeps the password's flag and hash in the registry and carries typed text from dialog fields
 * into self-wiping buffers. ReadStoredPassword reads the two values independently, so a set flag
 * can come with an empty hash, and callers test the hash before relying on it. StorePassword
 * hashes first and then writes both values through one key handle.
 */
#include "password_store.h"

#include <sodium.h>

#include <cstring>
#include <vector>

namespace {

const char* const desktopKey = "Control Panel\\desktop";

}  // namespace

// sodium_memzero is used because a compiler may drop a plain memset on memory that is about to go
// away.
PasswordText::~PasswordText() { sodium_memzero(text, sizeof text); }

void ReadPasswordField(HWND dialog, int id, PasswordText& out) {
  // Zero means an empty field or a failed read; either way the buffer ends up as a terminated
  // empty string.
  if (GetDlgItemTextA(dialog, id, out.text, static_cast<int>(sizeof out.text)) == 0) out.text[0] = '\0';
}

StoredPassword ReadStoredPassword() {
  // These defaults are what the caller gets when the key or a value is absent or has the wrong
  // type.
  StoredPassword stored = {false, ""};
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, desktopKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return stored;
  DWORD flag = 0, type = 0, size = sizeof flag;
  if (RegQueryValueExA(key, "ScreenSaveUsePassword", nullptr, &type, reinterpret_cast<BYTE*>(&flag), &size) ==
          ERROR_SUCCESS &&
      type == REG_DWORD && size == sizeof flag)
    stored.inUse = flag == 1;
  // The first query only asks for the size, the second fetches the data.
  size = 0;
  if (RegQueryValueExA(key, "ScreenSave_Data", nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ &&
      size > 0) {
    // A registry string may be stored without its terminator; the extra zero byte ends it in that
    // case.
    std::vector<char> data(size + 1, '\0');
    if (RegQueryValueExA(key, "ScreenSave_Data", nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) ==
        ERROR_SUCCESS)
      stored.hash = data.data();
  }
  RegCloseKey(key);
  return stored;
}

LSTATUS StorePassword(const char* password) {
  HKEY key = nullptr;
  LSTATUS status = RegCreateKeyExA(HKEY_CURRENT_USER, desktopKey, 0, nullptr, 0, KEY_SET_VALUE | KEY_QUERY_VALUE,
                                   nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) return status;
  DWORD inUse = password[0] != '\0' ? 1 : 0;
  if (inUse) {
    std::string hash = HashPassword(password);
    if (hash.empty()) {
      RegCloseKey(key);
      return ERROR_NOT_ENOUGH_MEMORY;
    }
    status = RegSetValueExA(key, "ScreenSave_Data", 0, REG_SZ, reinterpret_cast<const BYTE*>(hash.c_str()),
                            static_cast<DWORD>(hash.size() + 1));
  } else {
    status = RegDeleteValueA(key, "ScreenSave_Data");
    // Removing a password that was never set counts as success, so the flag is still written as 0.
    if (status == ERROR_FILE_NOT_FOUND) status = ERROR_SUCCESS;
  }
  // The flag after the hash: a half-done change never protects with no hash.
  if (status == ERROR_SUCCESS)
    status =
        RegSetValueExA(key, "ScreenSaveUsePassword", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&inUse), sizeof inUse);
  RegCloseKey(key);
  return status;
}

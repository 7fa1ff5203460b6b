#include "password_store.h"

#include <sodium.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

const char* const desktopKey = "Control Panel\\desktop";

}  // namespace

PasswordText::~PasswordText() { sodium_memzero(text, sizeof text); }

void ReadPasswordField(HWND dialog, int id, PasswordText& out) {
  if (GetDlgItemTextA(dialog, id, out.text, static_cast<int>(sizeof out.text)) == 0) out.text[0] = '\0';
}

StoredPassword ReadStoredPassword() {
  StoredPassword stored = {false, ""};
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, desktopKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return stored;
  DWORD flag = 0, type = 0, size = sizeof flag;
  if (RegQueryValueExA(key, "ScreenSaveUsePassword", nullptr, &type, reinterpret_cast<BYTE*>(&flag), &size) ==
          ERROR_SUCCESS &&
      type == REG_DWORD && size == sizeof flag)
    stored.inUse = flag == 1;
  size = 0;
  if (RegQueryValueExA(key, "ScreenSave_Data", nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ &&
      size > 0) {
    std::vector<char> data(size + 1, '\0');
    if (RegQueryValueExA(key, "ScreenSave_Data", nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) ==
        ERROR_SUCCESS)
      stored.hash = data.data();
  }
  RegCloseKey(key);
  return stored;
}

LSTATUS StorePassword(const char* password) {
  DWORD inUse = password[0] != '\0' ? 1 : 0;
  std::string hash;
  if (inUse) {
    hash = HashPassword(password);
    if (hash.empty()) {
      std::fprintf(stderr, "dralin: the password's hash cannot be made: not enough memory\n");
      return ERROR_NOT_ENOUGH_MEMORY;
    }
  }
  // The hash and the flag change together or not at all: a half-done change
  // would protect with no hash, or keep a hash that no longer protects.
  HANDLE transaction = CreateTransaction(nullptr, nullptr, 0, 0, 0, 0, nullptr);
  if (transaction == INVALID_HANDLE_VALUE) return static_cast<LSTATUS>(GetLastError());
  HKEY key = nullptr;
  LSTATUS status = RegCreateKeyTransactedA(HKEY_CURRENT_USER, desktopKey, 0, nullptr, 0,
                                           KEY_SET_VALUE | KEY_QUERY_VALUE, nullptr, &key, nullptr, transaction, nullptr);
  if (status == ERROR_SUCCESS) {
    if (inUse) {
      status = RegSetValueExA(key, "ScreenSave_Data", 0, REG_SZ, reinterpret_cast<const BYTE*>(hash.c_str()),
                              static_cast<DWORD>(hash.size() + 1));
    } else {
      status = RegDeleteValueA(key, "ScreenSave_Data");
      if (status == ERROR_FILE_NOT_FOUND) status = ERROR_SUCCESS;
    }
    if (status == ERROR_SUCCESS)
      status = RegSetValueExA(key, "ScreenSaveUsePassword", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&inUse),
                              sizeof inUse);
    RegCloseKey(key);
  }
  if (status == ERROR_SUCCESS && !CommitTransaction(transaction)) status = static_cast<LSTATUS>(GetLastError());
  CloseHandle(transaction);  // drops what was not committed
  return status;
}

#include "password_store.h"

#include <sodium.h>

#include <cstdio>
#include <cstring>
#include <string>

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

namespace {

// A value's type and bytes as stored; false when it is not there.
bool ReadValue(HKEY key, const char* name, DWORD& type, std::string& bytes) {
  DWORD size = 0;
  bytes.clear();
  if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
  bytes.resize(size);
  if (size > 0 &&
      RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(bytes.data()), &size) != ERROR_SUCCESS)
    return false;
  bytes.resize(size);
  return true;
}

StoredPassword ReadFrom(HKEY key) {
  StoredPassword stored = {false, "", ""};
  DWORD type = 0;
  std::string bytes;
  for (bool flagValue : {true, false}) {
    bool found = ReadValue(key, flagValue ? "ScreenSaveUsePassword" : "ScreenSave_Data", type, bytes);
    stored.exact += found ? std::to_string(type) + ":" + std::to_string(bytes.size()) + ":" + bytes + ";" : "-;";
    if (!found) continue;
    if (flagValue) {
      DWORD flag = 0;
      if (type == REG_DWORD && bytes.size() == sizeof flag) std::memcpy(&flag, bytes.data(), sizeof flag);
      stored.inUse = flag == 1;
    } else if (type == REG_SZ) {
      // The string without its one NUL: anything after another is no hash.
      stored.hash = bytes;
      if (!stored.hash.empty() && stored.hash.back() == '\0') stored.hash.pop_back();
    }
  }
  return stored;
}

}  // namespace

StoredPassword ReadStoredPassword() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, desktopKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return {false, "", "-;-;"};
  StoredPassword stored = ReadFrom(key);
  RegCloseKey(key);
  return stored;
}

LSTATUS StorePassword(const char* password, const StoredPassword& before) {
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
  // would protect with no hash, or keep a hash that no longer protects. Both
  // are read in the transaction first, so that its commit writes only while
  // the file still holds what the old password was checked against.
  HANDLE transaction = CreateTransaction(nullptr, nullptr, 0, 0, 0, 0, nullptr);
  if (transaction == INVALID_HANDLE_VALUE) return static_cast<LSTATUS>(GetLastError());
  HKEY key = nullptr;
  LSTATUS status =
      RegCreateKeyTransactedA(HKEY_CURRENT_USER, desktopKey, 0, nullptr, 0, KEY_SET_VALUE | KEY_QUERY_VALUE, nullptr,
                              &key, nullptr, transaction, nullptr);
  if (status == ERROR_SUCCESS) {
    if (ReadFrom(key).exact != before.exact) status = ERROR_TRANSACTIONAL_CONFLICT;
    if (status == ERROR_SUCCESS && inUse) {
      status = RegSetValueExA(key, "ScreenSave_Data", 0, REG_SZ, reinterpret_cast<const BYTE*>(hash.c_str()),
                              static_cast<DWORD>(hash.size() + 1));
    } else if (status == ERROR_SUCCESS) {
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

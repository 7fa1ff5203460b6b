// HKEY_CURRENT_USER as a .reg file: the registry functions and the handles of
// open keys. Reading the file is settings_read.cpp's, writing it (under a
// lock, as one edit renamed over it) settings_rewrite.cpp's, and gathering a
// transaction's changes until its commit transactions.cpp's.
#include "../ascii.h"
#include "../layer.h"
#include "reg_file.h"
#include "../win32_names.h"
#include "settings_read.h"
#include "settings_rewrite.h"
#include "transactions.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* const currentUserRoot = "HKEY_CURRENT_USER";

// Access rights that change a key; opening with any of them needs a writable file.
const REGSAM writeRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | DELETE | WRITE_DAC | WRITE_OWNER |
                           GENERIC_WRITE | GENERIC_ALL;

struct OpenKey {
  std::string name;  // the key's path without empty names, as opened; "" once closed
  REGSAM access;
  unsigned transaction = 0;  // the id of the one it was opened in; 0 for none
};

std::vector<OpenKey> openKeys;  // handle n is openKeys[n - 1]
const OpenKey currentUser = {currentUserRoot, KEY_ALL_ACCESS};

// The open or predefined key of a handle, or null for one that is not open.
const OpenKey* FindKey(HKEY key) {
  if (key == HKEY_CURRENT_USER) return &currentUser;
  ULONG_PTR handle = reinterpret_cast<ULONG_PTR>(key);
  if (handle == 0 || handle > openKeys.size() || openKeys[handle - 1].name.empty()) return nullptr;
  return &openKeys[handle - 1];
}

// The rights a handle opened with that access holds; the generic ones stand
// for the key rights they map to.
REGSAM Granted(REGSAM desired) {
  if ((desired & GENERIC_ALL) != 0) desired |= KEY_ALL_ACCESS;
  if ((desired & GENERIC_WRITE) != 0) desired |= KEY_WRITE;
  return desired;
}

HKEY NewHandle(const std::string& name, REGSAM desired, unsigned transaction = 0) {
  OpenKey opened{name, Granted(desired), transaction};
  for (std::size_t i = 0; i < openKeys.size(); ++i) {
    if (openKeys[i].name.empty()) {
      openKeys[i] = opened;
      return reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(i + 1));
    }
  }
  openKeys.push_back(opened);
  return reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(openKeys.size()));
}

bool IsRoot(const std::string& name) { return RegKeyIndex(name) == RegKeyIndex(currentUserRoot); }

// A key that exists may be opened with rights to change it only when the file
// can be written: 0, or the errno that says why not.
int CannotOpen(REGSAM desired) {
  const LoadedFile& file = LoadedSettings();
  if ((desired & writeRights) == 0 || file.state != FileState::Read || access(file.path.c_str(), W_OK) == 0) return 0;
  return errno;
}

LSTATUS OpenKeyAt(HKEY key, LPCSTR subKey, REGSAM desired, PHKEY result) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  const OpenKey* parent = FindKey(key);
  if (parent == nullptr) return ERROR_INVALID_HANDLE;
  std::string name = RegKeyName(subKey != nullptr ? parent->name + "\\" + subKey : parent->name);
  RefreshSettings();
  if (LoadedSettings().state == FileState::Unreadable) return ERROR_ACCESS_DENIED;
  if (!IsRoot(name) && RegFindKey(LoadedSettings().tree, RegKeyIndex(name)) == nullptr) return ERROR_FILE_NOT_FOUND;
  if (int error = CannotOpen(desired); error != 0) return LayerErrorOfErrno(error);
  *result = NewHandle(name, desired);
  return ERROR_SUCCESS;
}

LSTATUS QueryValue(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD dataSize) {
  if (reserved != nullptr || (data != nullptr && dataSize == nullptr)) return ERROR_INVALID_PARAMETER;
  const OpenKey* opened = FindKey(key);
  if (opened == nullptr) return ERROR_INVALID_HANDLE;
  std::string name = valueName != nullptr ? valueName : "";
  DWORD foundType = REG_NONE;
  const std::string* foundData = nullptr;
  if (const RegChange* pending = PendingChange(opened->transaction, opened->name, name)) {
    if (pending->kind == RegChange::DeleteValue) return ERROR_FILE_NOT_FOUND;
    foundType = pending->type;
    foundData = &pending->data;
  } else {
    const RegKey* found = RegFindKey(LoadedSettings().tree, RegKeyIndex(opened->name));
    const RegValue* value = found != nullptr ? RegFindValue(*found, name) : nullptr;
    // What a transaction reads, its commit expects to find still.
    if (Transaction* t = opened->transaction != 0 ? FindTransaction(opened->transaction) : nullptr;
        t != nullptr && TransactionActive(*t))
      t->reads.push_back({opened->name, name, value != nullptr, value != nullptr ? value->type : REG_NONE,
                          value != nullptr ? value->data : std::string()});
    if (value == nullptr) return ERROR_FILE_NOT_FOUND;
    foundType = value->type;
    foundData = &value->data;
  }
  if (type != nullptr) *type = foundType;
  DWORD size = static_cast<DWORD>(foundData->size());
  if (dataSize == nullptr) return ERROR_SUCCESS;
  bool fits = *dataSize >= size;
  *dataSize = size;
  if (data == nullptr) return ERROR_SUCCESS;
  if (!fits) return ERROR_MORE_DATA;
  std::memcpy(data, foundData->data(), size);
  return ERROR_SUCCESS;
}

// A key opened, or made when missing: at once, or in the transaction t.
LSTATUS CreateKey(HKEY key, LPCSTR subKey, DWORD options, REGSAM desired, PHKEY result, LPDWORD disposition,
                  Transaction* t) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  const OpenKey* parent = FindKey(key);
  if (parent == nullptr) return ERROR_INVALID_HANDLE;
  // Volatile keys would need a registry that outlives no session: none here.
  if (subKey == nullptr || options != REG_OPTION_NON_VOLATILE) return ERROR_INVALID_PARAMETER;
  std::string name = RegKeyName(parent->name + "\\" + subKey);
  if (name.find_first_of("\r\n") != std::string::npos) return ERROR_INVALID_PARAMETER;
  REGSAM parentAccess = parent->access;  // the parent's slot may move when the handle is made
  RefreshSettings();
  if (LoadedSettings().state == FileState::Unreadable) return ERROR_ACCESS_DENIED;
  DWORD how = REG_OPENED_EXISTING_KEY;
  if (IsRoot(name) || RegFindKey(LoadedSettings().tree, RegKeyIndex(name)) != nullptr) {
    // Creating is asking to write, so a file that cannot be is said, as a
    // write would say it (an open for reading rights stays silent).
    if (int error = CannotOpen(desired); error != 0) return CannotWrite(LoadedSettings().path, error);
  } else if (t == nullptr || !CreatedIn(*t, RegKeyIndex(name))) {
    if ((parentAccess & KEY_CREATE_SUB_KEY) == 0) return ERROR_ACCESS_DENIED;
    RegChange change{RegChange::CreateKey, name, "", REG_NONE, ""};
    if (t != nullptr) {
      t->changes.push_back(change);
      how = REG_CREATED_NEW_KEY;
    } else {
      RegEditResult outcome;
      LSTATUS status = WriteChange(change, outcome);
      if (status != ERROR_SUCCESS) return status;
      if (outcome == RegEditResult::Changed) how = REG_CREATED_NEW_KEY;
    }
  }
  if (disposition != nullptr) *disposition = how;
  *result = NewHandle(name, desired, t != nullptr ? t->id : 0);
  return ERROR_SUCCESS;
}

LSTATUS SetValue(HKEY key, LPCSTR valueName, DWORD type, const BYTE* data, DWORD dataSize) {
  const OpenKey* opened = FindKey(key);
  if (opened == nullptr) return ERROR_INVALID_HANDLE;
  if ((opened->access & KEY_SET_VALUE) == 0) return ERROR_ACCESS_DENIED;
  if (data == nullptr && dataSize != 0) return ERROR_INVALID_PARAMETER;
  Transaction* t = nullptr;
  if (LSTATUS status = TransactionOf(opened->transaction, t); status != ERROR_SUCCESS) return status;
  RegChange change{RegChange::SetValue, opened->name, valueName != nullptr ? valueName : "", type,
                   std::string(reinterpret_cast<const char*>(data), data != nullptr ? dataSize : 0)};
  if (t != nullptr) {
    t->changes.push_back(std::move(change));
    return ERROR_SUCCESS;
  }
  RegEditResult outcome;
  return WriteChange(change, outcome);
}

LSTATUS DeleteValue(HKEY key, LPCSTR valueName) {
  const OpenKey* opened = FindKey(key);
  if (opened == nullptr) return ERROR_INVALID_HANDLE;
  if ((opened->access & KEY_SET_VALUE) == 0) return ERROR_ACCESS_DENIED;
  Transaction* t = nullptr;
  if (LSTATUS status = TransactionOf(opened->transaction, t); status != ERROR_SUCCESS) return status;
  std::string name = valueName != nullptr ? valueName : "";
  // What the file holds now (and the transaction's own changes) decides, but a
  // value it lacks needs no lock.
  RefreshSettings();
  const RegChange* pending = PendingChange(opened->transaction, opened->name, name);
  if (pending != nullptr) {
    if (pending->kind == RegChange::DeleteValue) return ERROR_FILE_NOT_FOUND;
  } else if (LoadedSettings().state != FileState::Unreadable) {
    const RegKey* found = RegFindKey(LoadedSettings().tree, RegKeyIndex(opened->name));
    if (found == nullptr || RegFindValue(*found, name) == nullptr) return ERROR_FILE_NOT_FOUND;
  }
  RegChange change{RegChange::DeleteValue, opened->name, name, REG_NONE, ""};
  if (t != nullptr) {
    t->changes.push_back(std::move(change));
    return ERROR_SUCCESS;
  }
  RegEditResult outcome;
  return WriteChange(change, outcome);
}

}  // namespace

LSTATUS WINAPI RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM desired, PHKEY result) {
  LSTATUS status = OpenKeyAt(key, subKey, desired, result);
  LayerTrace("RegOpenKeyExA(%#lx, %s, %u, %#x, ...) = %d [%#lx]", HandleNumber(key), TraceText(subKey).c_str(), options,
             desired, status, result != nullptr ? HandleNumber(*result) : 0);
  return status;
}

LSTATUS WINAPI RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR className, DWORD options, REGSAM desired,
                               const LPSECURITY_ATTRIBUTES securityAttributes, PHKEY result, LPDWORD disposition) {
  // The class and the security descriptor have no place in a .reg file.
  LSTATUS status = CreateKey(key, subKey, options, desired, result, disposition, nullptr);
  LayerTrace("RegCreateKeyExA(%#lx, %s, %u, %s, %u, %#x, %#lx, ..., %s) = %d [%#lx, disposition %u]", HandleNumber(key),
             TraceText(subKey).c_str(), reserved, TraceText(className).c_str(), options, desired,
             HandleNumber(securityAttributes), disposition != nullptr ? "..." : "NULL", status,
             result != nullptr ? HandleNumber(*result) : 0,
             disposition != nullptr && status == ERROR_SUCCESS ? *disposition : 0);
  return status;
}

LSTATUS WINAPI RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                LPDWORD dataSize) {
  DWORD sizeIn = dataSize != nullptr ? *dataSize : 0;
  LSTATUS status = QueryValue(key, valueName, reserved, type, data, dataSize);
  LayerTrace("RegQueryValueExA(%#lx, %s, ..., %u) = %d [type %u, size %u]", HandleNumber(key),
             TraceText(valueName).c_str(), sizeIn, status, type != nullptr ? *type : 0,
             dataSize != nullptr ? *dataSize : 0);
  return status;
}

LSTATUS WINAPI RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                              DWORD dataSize) {
  LSTATUS status = SetValue(key, valueName, type, data, dataSize);
  // The data may be a password's hash: its type and size only.
  LayerTrace("RegSetValueExA(%#lx, %s, %u, %u, %s, %u) = %d", HandleNumber(key), TraceText(valueName).c_str(), reserved,
             type, data != nullptr ? "..." : "NULL", dataSize, status);
  return status;
}

LSTATUS WINAPI RegDeleteValueA(HKEY key, LPCSTR valueName) {
  LSTATUS status = DeleteValue(key, valueName);
  LayerTrace("RegDeleteValueA(%#lx, %s) = %d", HandleNumber(key), TraceText(valueName).c_str(), status);
  return status;
}

LSTATUS WINAPI RegCloseKey(HKEY key) {
  LSTATUS status = ERROR_SUCCESS;
  if (key != HKEY_CURRENT_USER) {
    ULONG_PTR handle = reinterpret_cast<ULONG_PTR>(key);
    if (FindKey(key) != nullptr)
      openKeys[handle - 1].name.clear();
    else
      status = ERROR_INVALID_HANDLE;
  }
  LayerTrace("RegCloseKey(%#lx) = %d", HandleNumber(key), status);
  return status;
}

LSTATUS WINAPI RegCreateKeyTransactedA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR className, DWORD options,
                                       REGSAM desired, const LPSECURITY_ATTRIBUTES securityAttributes, PHKEY result,
                                       LPDWORD disposition, HANDLE transaction, PVOID extendedParameter) {
  Transaction* t = TransactionFromHandle(transaction);
  LSTATUS status = t == nullptr             ? ERROR_INVALID_HANDLE
                   : !TransactionActive(*t) ? ERROR_TRANSACTION_NOT_ACTIVE
                   : extendedParameter      ? ERROR_INVALID_PARAMETER
                                            : CreateKey(key, subKey, options, desired, result, disposition, t);
  if (status != ERROR_SUCCESS && result != nullptr) *result = nullptr;
  LayerTrace("RegCreateKeyTransactedA(%#lx, %s, %u, %s, %u, %#x, %#lx, ..., %s, %#lx, %#lx) = %d [%#lx, disposition %u]",
             HandleNumber(key), TraceText(subKey).c_str(), reserved, TraceText(className).c_str(), options, desired,
             HandleNumber(securityAttributes), disposition != nullptr ? "..." : "NULL", HandleNumber(transaction),
             HandleNumber(extendedParameter), status, result != nullptr ? HandleNumber(*result) : 0,
             disposition != nullptr && status == ERROR_SUCCESS ? *disposition : 0);
  return status;
}

// Transactions are the only kernel objects the layer hands out.

HANDLE WINAPI CreateTransaction(LPSECURITY_ATTRIBUTES attributes, LPGUID unitOfWork, DWORD options,
                                DWORD isolationLevel, DWORD isolationFlags, DWORD timeout, LPWSTR description) {
  // The security descriptor has no place here; the description is for tools that list transactions.
  HANDLE made = INVALID_HANDLE_VALUE;
  LSTATUS status = MakeTransaction(unitOfWork, options, isolationLevel, isolationFlags, timeout, made);
  if (status != ERROR_SUCCESS) LayerSetLastError(status);
  LayerTrace("CreateTransaction(%#lx, %#lx, %u, %u, %u, %u, %s) = %#lx", HandleNumber(attributes),
             HandleNumber(unitOfWork), options, isolationLevel, isolationFlags, timeout,
             description != nullptr ? "..." : "NULL", HandleNumber(made));
  return made;
}

BOOL WINAPI CommitTransaction(HANDLE transaction) {
  std::size_t changes = 0;
  LSTATUS status = CommitChanges(transaction, changes);
  if (status != ERROR_SUCCESS) LayerSetLastError(status);
  LayerTrace("CommitTransaction(%#lx) = %d [%zu changes, error %d]", HandleNumber(transaction),
             status == ERROR_SUCCESS, changes, status);
  return status == ERROR_SUCCESS ? TRUE : FALSE;
}

BOOL WINAPI CloseHandle(HANDLE object) {
  // Changes not committed are dropped with it.
  bool closed = CloseTransaction(object);
  if (!closed) LayerSetLastError(ERROR_INVALID_HANDLE);
  LayerTrace("CloseHandle(%#lx) = %d", HandleNumber(object), closed);
  return closed ? TRUE : FALSE;
}

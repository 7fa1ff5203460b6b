// HKEY_CURRENT_USER as a .reg file. Reading never changes the file.
#include "layer.h"
#include "reg_file.h"
#include "win32_names.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* const currentUserRoot = "HKEY_CURRENT_USER";

// Access rights that change a key; opening with any of them needs a writable file.
const REGSAM writeRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | DELETE | WRITE_DAC | WRITE_OWNER |
                           GENERIC_WRITE | GENERIC_ALL;

struct LoadedFile {
  std::string path;
  bool exists = false;
  bool readable = true;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  RegTree tree;
  bool loaded = false;
};

LoadedFile file;
std::vector<std::string> openKeys;  // handle n is openKeys[n - 1]; "" once closed

std::string RegistryPath() {
  const char* chosen = std::getenv("DRALIN_REGISTRY");
  if (chosen != nullptr && chosen[0] != '\0') return chosen;
  return LayerUserFolder("XDG_CONFIG_HOME", ".config") + "/dralin/user.reg";
}

// Reads the file again only when it is another file or has changed since.
void Refresh() {
  std::string path = RegistryPath();
  struct stat info {};
  bool exists = stat(path.c_str(), &info) == 0;
  if (file.loaded && path == file.path && exists == file.exists &&
      (!exists || (info.st_dev == file.device && info.st_ino == file.inode && info.st_size == file.size &&
                   info.st_mtim.tv_sec == file.modified.tv_sec && info.st_mtim.tv_nsec == file.modified.tv_nsec)))
    return;

  file = LoadedFile{};
  file.path = path;
  file.loaded = true;
  file.exists = exists;
  if (!exists) return;
  file.device = info.st_dev;
  file.inode = info.st_ino;
  file.size = info.st_size;
  file.modified = info.st_mtim;

  std::ifstream in(path, std::ios::binary);
  if (!in) {
    file.readable = false;
    std::fprintf(stderr, "dralin: cannot read the settings file %s: %s\n", path.c_str(), std::strerror(errno));
    return;
  }
  std::ostringstream content;
  content << in.rdbuf();
  std::vector<RegWarning> warnings;
  ParseRegText(content.str(), file.tree, warnings);
  for (const RegWarning& w : warnings)
    std::fprintf(stderr, "dralin: %s:%d: line ignored: %s\n", path.c_str(), w.line, w.reason.c_str());
}

// The slot of an open key's handle, or null for one that is not open.
std::string* OpenKeySlot(HKEY key) {
  ULONG_PTR handle = reinterpret_cast<ULONG_PTR>(key);
  if (handle == 0 || handle > openKeys.size() || openKeys[handle - 1].empty()) return nullptr;
  return &openKeys[handle - 1];
}

// The full path of an open or predefined key; false for an unknown handle.
bool KeyPath(HKEY key, std::string& path) {
  if (key == HKEY_CURRENT_USER) {
    path = currentUserRoot;
    return true;
  }
  const std::string* slot = OpenKeySlot(key);
  if (slot == nullptr) return false;
  path = *slot;
  return true;
}

HKEY NewHandle(const std::string& path) {
  for (std::size_t i = 0; i < openKeys.size(); ++i) {
    if (openKeys[i].empty()) {
      openKeys[i] = path;
      return reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(i + 1));
    }
  }
  openKeys.push_back(path);
  return reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(openKeys.size()));
}

LSTATUS OpenKey(HKEY key, LPCSTR subKey, REGSAM desired, PHKEY result) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  std::string path;
  if (!KeyPath(key, path)) return ERROR_INVALID_HANDLE;
  if (subKey != nullptr && subKey[0] != '\0') path = path + "\\" + subKey;
  Refresh();
  if (file.exists && !file.readable) return ERROR_ACCESS_DENIED;
  std::string index = RegKeyIndex(path);
  auto found = file.tree.find(index);
  bool isRoot = index == RegKeyIndex(currentUserRoot);
  if (!isRoot && found == file.tree.end()) return ERROR_FILE_NOT_FOUND;
  if ((desired & writeRights) != 0 && file.exists && access(file.path.c_str(), W_OK) != 0) return ERROR_ACCESS_DENIED;
  *result = NewHandle(found != file.tree.end() ? found->second.path : std::string(currentUserRoot));
  return ERROR_SUCCESS;
}

LSTATUS QueryValue(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD dataSize) {
  if (reserved != nullptr || (data != nullptr && dataSize == nullptr)) return ERROR_INVALID_PARAMETER;
  std::string path;
  if (!KeyPath(key, path)) return ERROR_INVALID_HANDLE;
  auto found = file.tree.find(RegKeyIndex(path));
  if (found == file.tree.end()) return ERROR_FILE_NOT_FOUND;
  const RegValue* value = RegFindValue(found->second, valueName != nullptr ? valueName : "");
  if (value == nullptr) return ERROR_FILE_NOT_FOUND;
  if (type != nullptr) *type = value->type;
  DWORD size = static_cast<DWORD>(value->data.size());
  if (dataSize == nullptr) return ERROR_SUCCESS;
  bool fits = *dataSize >= size;
  *dataSize = size;
  if (data == nullptr) return ERROR_SUCCESS;
  if (!fits) return ERROR_MORE_DATA;
  std::memcpy(data, value->data.data(), size);
  return ERROR_SUCCESS;
}

}  // namespace

LSTATUS WINAPI RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM desired, PHKEY result) {
  LSTATUS status = OpenKey(key, subKey, desired, result);
  LayerTrace("RegOpenKeyExA(%#lx, %s, %u, %#x, ...) = %d [%#lx]", HandleNumber(key), TraceText(subKey).c_str(), options,
             desired, status, result != nullptr ? HandleNumber(*result) : 0);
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

LSTATUS WINAPI RegCloseKey(HKEY key) {
  LSTATUS status = ERROR_SUCCESS;
  if (key != HKEY_CURRENT_USER) {
    std::string* slot = OpenKeySlot(key);
    if (slot != nullptr)
      slot->clear();
    else
      status = ERROR_INVALID_HANDLE;
  }
  LayerTrace("RegCloseKey(%#lx) = %d", HandleNumber(key), status);
  return status;
}

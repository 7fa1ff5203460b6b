// HKEY_CURRENT_USER as a .reg file. Reading never changes the file.
#include "layer.h"
#include "reg_file.h"
#include "win32_names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* const currentUserRoot = "HKEY_CURRENT_USER";

// Access rights that change a key; opening with any of them needs a writable file.
const REGSAM writeRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | DELETE | WRITE_DAC | WRITE_OWNER |
                           GENERIC_WRITE | GENERIC_ALL;

// Past this the file is not read: a settings file is a few hundred bytes.
const std::size_t sizeLimit = 64 * 1024 * 1024;

enum class FileState { Missing, Unreadable, Read };

struct LoadedFile {
  std::string path;
  bool loaded = false;
  bool present = false;  // something is at the path
  struct stat seen {};   // what was there, to notice a change
  FileState state = FileState::Missing;
  RegTree tree;
};

LoadedFile file;
std::vector<std::string> openKeys;  // handle n holds the index of openKeys[n - 1]; "" once closed

std::string RegistryPath() {
  const char* chosen = std::getenv("DRALIN_REGISTRY");
  if (chosen != nullptr && chosen[0] != '\0') return chosen;
  return LayerUserFolder("XDG_CONFIG_HOME", ".config") + "/dralin/user.reg";
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Reads up to limit + 1 bytes, so that a file that grew past the limit since
// fstat shows it. Regular files never make a non-blocking read wait.
bool ReadAtMost(int fd, std::size_t expected, std::size_t limit, std::string& bytes) {
  // One read more than expected sees the end; procfs files say they are empty.
  bytes.resize(std::min(std::max(expected + 1, std::size_t{4096}), limit + 1));
  std::size_t total = 0;
  while (true) {
    if (total == bytes.size()) {
      if (total > limit) break;
      bytes.resize(std::min(2 * total, limit + 1));
    }
    ssize_t got = read(fd, bytes.data() + total, bytes.size() - total);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    total += static_cast<std::size_t>(got);
  }
  bytes.resize(total);
  return true;
}

void SayNotRegular(const std::string& path) {
  std::fprintf(stderr, "dralin: the settings file %s is not a regular file; it is taken as missing\n", path.c_str());
}

void SayTooLarge(const std::string& path) {
  std::fprintf(stderr, "dralin: the settings file %s is larger than 64 MiB; the defaults are used\n", path.c_str());
}

// A file that is there but cannot be read refuses every key, as on Windows.
void TakeAsUnreadable(const std::string& path, int error) {
  file.state = FileState::Unreadable;
  std::fprintf(stderr, "dralin: cannot read the settings file %s: %s\n", path.c_str(), std::strerror(error));
}

// Reads the file at the path that stat found. Opening never waits (a FIFO, a
// device), and only a regular file of at most the limit is read; anything else
// counts as no file, so the saver takes its defaults.
void Load(const std::string& path, const struct stat& found) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    int error = errno;
    if (error == ENOENT) return;  // gone since stat
    if (!S_ISREG(found.st_mode))
      SayNotRegular(path);  // a socket, or a device without a driver
    else
      TakeAsUnreadable(path, error);
    return;
  }
  struct stat opened {};
  if (fstat(fd, &opened) != 0) {
    TakeAsUnreadable(path, errno);
    close(fd);
    return;
  }
  // The next call compares with what was read, should the path have changed since stat.
  file.seen = opened;
  bool regular = S_ISREG(opened.st_mode);
  bool small = static_cast<std::uintmax_t>(opened.st_size) <= sizeLimit;
  std::string bytes;
  bool done = regular && small && ReadAtMost(fd, static_cast<std::size_t>(opened.st_size), sizeLimit, bytes);
  int error = errno;
  close(fd);
  if (!regular) {
    SayNotRegular(path);
    return;
  }
  if (!small) {
    SayTooLarge(path);
    return;
  }
  if (!done) {
    TakeAsUnreadable(path, error);
    return;
  }
  if (bytes.size() > sizeLimit) {
    SayTooLarge(path);
    return;
  }

  file.state = FileState::Read;
  std::vector<RegWarning> warnings;
  ParseRegText(bytes, file.tree, warnings);
  for (const RegWarning& w : warnings)
    std::fprintf(stderr, "dralin: %s:%d: line ignored: %s\n", path.c_str(), w.line, w.reason);
}

// Reads the file again only when it is another file or has changed since, so
// each message about it is said once.
void Refresh() {
  std::string path = RegistryPath();
  struct stat found {};
  bool present = stat(path.c_str(), &found) == 0;
  if (file.loaded && path == file.path && present == file.present && (!present || SameFile(found, file.seen))) return;

  file = LoadedFile{};
  file.path = path;
  file.loaded = true;
  file.present = present;
  file.seen = found;
  if (present) Load(path, found);
}

// The slot of an open key's handle, or null for one that is not open.
std::string* OpenKeySlot(HKEY key) {
  ULONG_PTR handle = reinterpret_cast<ULONG_PTR>(key);
  if (handle == 0 || handle > openKeys.size() || openKeys[handle - 1].empty()) return nullptr;
  return &openKeys[handle - 1];
}

// The path of an open or predefined key (an open key's index); false for an unknown handle.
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
  if (file.state == FileState::Unreadable) return ERROR_ACCESS_DENIED;
  std::string index = RegKeyIndex(path);
  bool isRoot = index == RegKeyIndex(currentUserRoot);
  if (!isRoot && RegFindKey(file.tree, index) == nullptr) return ERROR_FILE_NOT_FOUND;
  if ((desired & writeRights) != 0 && file.state == FileState::Read && access(file.path.c_str(), W_OK) != 0)
    return ERROR_ACCESS_DENIED;
  *result = NewHandle(index);
  return ERROR_SUCCESS;
}

LSTATUS QueryValue(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD dataSize) {
  if (reserved != nullptr || (data != nullptr && dataSize == nullptr)) return ERROR_INVALID_PARAMETER;
  std::string path;
  if (!KeyPath(key, path)) return ERROR_INVALID_HANDLE;
  const RegKey* found = RegFindKey(file.tree, RegKeyIndex(path));
  if (found == nullptr) return ERROR_FILE_NOT_FOUND;
  const RegValue* value = RegFindValue(*found, valueName != nullptr ? valueName : "");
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

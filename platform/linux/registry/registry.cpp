// HKEY_CURRENT_USER as a .reg file. Reading never changes the file. A write
// replaces it whole: under a lock, the file is read afresh, the change made as
// an edit of its text, and the result renamed over it. A transaction gathers
// the changes made through its keys and writes them so, all in one edit.
#include "../ascii.h"
#include "../layer.h"
#include "reg_file.h"
#include "reg_writer.h"
#include "../win32_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

const char* const currentUserRoot = "HKEY_CURRENT_USER";

// Access rights that change a key; opening with any of them needs a writable file.
const REGSAM writeRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | DELETE | WRITE_DAC | WRITE_OWNER |
                           GENERIC_WRITE | GENERIC_ALL;

// Past this the file is not read: a settings file is a few hundred bytes.
const std::size_t sizeLimit = 64 * 1024 * 1024;

// A writer holds the lock for one read and one write of a small file; one that
// holds it longer than this is stuck, and the write fails rather than hang.
const int lockWaitMilliseconds = 5000;

// The lines of a file that are not understood, each said up to this many; the
// rest in one line. A file of nothing else says little and starts fast.
const std::size_t warningsShown = 20;

// Symbolic links followed to the file a write replaces, as the kernel allows.
const int linkDepth = 40;

enum class FileState { Missing, Unreadable, Read };

struct LoadedFile {
  std::string path;
  bool loaded = false;
  bool present = false;  // something is at the path
  struct stat seen {};   // what was there, to notice a change
  FileState state = FileState::Missing;
  RegTree tree;
};

struct OpenKey {
  std::string name;  // the key's path without empty names, as opened; "" once closed
  REGSAM access;
  unsigned transaction = 0;  // the id of the one it was opened in; 0 for none
};

// A value as a transaction read it from the file: its commit writes only
// while the file still holds that.
struct RegRead {
  std::string keyPath, name;
  bool found;
  DWORD type;
  std::string data;
};

// The changes made through its keys, in order, until a commit writes them or
// closing its handle drops them.
struct Transaction {
  unsigned id;
  bool active;          // until committed, failed or timed out
  DWORD start, timeout;  // tick count when made; 0 for no timeout
  std::vector<RegChange> changes;
  std::vector<RegRead> reads;
};

LoadedFile file;
std::vector<OpenKey> openKeys;  // handle n is openKeys[n - 1]
const OpenKey currentUser = {currentUserRoot, KEY_ALL_ACCESS};
unsigned tempFiles = 0;  // for the temporary files' names
std::vector<Transaction> transactions;
unsigned transactionsMade = 0;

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

enum class ReadResult { Missing, NotRegular, TooLarge, Failed, Read };

// Opening never waits (a FIFO, a device), and only a regular file of at most
// the limit is read. seen becomes what was opened, once fstat tells it.
ReadResult ReadSettings(const std::string& path, std::string& bytes, struct stat& seen, int& error) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    error = errno;
    struct stat found {};
    if (error == ENOENT) return ReadResult::Missing;
    // A socket, or a device without a driver.
    if (stat(path.c_str(), &found) == 0 && !S_ISREG(found.st_mode)) return ReadResult::NotRegular;
    return ReadResult::Failed;
  }
  struct stat opened {};
  ReadResult result = ReadResult::Read;
  if (fstat(fd, &opened) != 0) {
    error = errno;
    result = ReadResult::Failed;
  } else {
    seen = opened;
    if (!S_ISREG(opened.st_mode)) {
      result = ReadResult::NotRegular;
    } else if (static_cast<std::uintmax_t>(opened.st_size) > sizeLimit) {
      result = ReadResult::TooLarge;
    } else if (!ReadAtMost(fd, static_cast<std::size_t>(opened.st_size), sizeLimit, bytes)) {
      error = errno;
      result = ReadResult::Failed;
    } else if (bytes.size() > sizeLimit) {
      result = ReadResult::TooLarge;
    }
  }
  close(fd);
  return result;
}

// Reads the file at the path that stat found; anything but a regular file of
// at most the limit counts as no file, so the saver takes its defaults. A file
// that is there but cannot be read refuses every key, as on Windows.
void Load(const std::string& path) {
  std::string bytes;
  int error = 0;
  switch (ReadSettings(path, bytes, file.seen, error)) {
    case ReadResult::Missing: return;  // gone since stat
    case ReadResult::NotRegular:
      std::fprintf(stderr, "dralin: the settings file %s is not a regular file; it is taken as missing\n",
                   path.c_str());
      return;
    case ReadResult::TooLarge:
      std::fprintf(stderr, "dralin: the settings file %s is larger than 64 MiB; the defaults are used\n", path.c_str());
      return;
    case ReadResult::Failed:
      file.state = FileState::Unreadable;
      std::fprintf(stderr, "dralin: cannot read the settings file %s: %s\n", path.c_str(), std::strerror(error));
      return;
    case ReadResult::Read: break;
  }
  file.state = FileState::Read;
  std::vector<RegWarning> warnings;
  ParseRegText(bytes, file.tree, warnings);
  for (std::size_t i = 0; i < warnings.size() && i < warningsShown; ++i)
    std::fprintf(stderr, "dralin: %s:%d: line ignored: %s\n", path.c_str(), warnings[i].line, warnings[i].reason);
  if (warnings.size() > warningsShown)
    std::fprintf(stderr, "dralin: %s: %zu more lines ignored\n", path.c_str(), warnings.size() - warningsShown);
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
  if (present) Load(path);
}

// The open or predefined key of a handle, or null for one that is not open.
const OpenKey* FindKey(HKEY key) {
  if (key == HKEY_CURRENT_USER) return &currentUser;
  ULONG_PTR handle = reinterpret_cast<ULONG_PTR>(key);
  if (handle == 0 || handle > openKeys.size() || openKeys[handle - 1].name.empty()) return nullptr;
  return &openKeys[handle - 1];
}

// Transactions' handles are multiples of 4, as the kernel's are.
HANDLE TransactionHandle(unsigned id) { return reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(id) * 4); }

// The transaction of that id, or null once its handle is closed.
Transaction* FindTransaction(unsigned id) {
  for (Transaction& t : transactions)
    if (t.id == id) return &t;
  return nullptr;
}

Transaction* FromHandle(HANDLE handle) {
  ULONG_PTR value = reinterpret_cast<ULONG_PTR>(handle);
  if (value == 0 || value % 4 != 0 || value / 4 > UINT_MAX) return nullptr;
  return FindTransaction(static_cast<unsigned>(value / 4));
}

// Past its timeout a transaction is rolled back.
bool Active(Transaction& t) {
  if (t.active && t.timeout != 0 && LayerTickCount() - t.start >= t.timeout) {
    t.active = false;
    t.changes.clear();
  }
  return t.active;
}

// The transaction a key's changes go to, null for a key opened in none; a key
// whose transaction has ended takes no more changes.
LSTATUS TransactionOf(const OpenKey& key, Transaction*& t) {
  t = nullptr;
  if (key.transaction == 0) return ERROR_SUCCESS;
  t = FindTransaction(key.transaction);
  return t != nullptr && Active(*t) ? ERROR_SUCCESS : ERROR_TRANSACTION_NOT_ACTIVE;
}

// The last change a key's transaction made to that value, or null: what reads
// through the key see before the file.
const RegChange* Pending(const OpenKey& key, const std::string& valueName) {
  const Transaction* t = key.transaction != 0 ? FindTransaction(key.transaction) : nullptr;
  if (t == nullptr) return nullptr;
  std::string index = RegKeyIndex(key.name), lowered = AsciiLowered(valueName);
  for (auto change = t->changes.rbegin(); change != t->changes.rend(); ++change)
    if (change->kind != RegChange::CreateKey && RegKeyIndex(change->keyPath) == index &&
        AsciiLowered(change->name) == lowered)
      return &*change;
  return nullptr;
}

bool CreatedIn(const Transaction& t, const std::string& index) {
  for (const RegChange& change : t.changes)
    if (change.kind == RegChange::CreateKey && RegKeyIndex(change.keyPath) == index) return true;
  return false;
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
  if ((desired & writeRights) == 0 || file.state != FileState::Read || access(file.path.c_str(), W_OK) == 0) return 0;
  return errno;
}

LSTATUS OpenKeyAt(HKEY key, LPCSTR subKey, REGSAM desired, PHKEY result) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  const OpenKey* parent = FindKey(key);
  if (parent == nullptr) return ERROR_INVALID_HANDLE;
  std::string name = RegKeyName(subKey != nullptr ? parent->name + "\\" + subKey : parent->name);
  Refresh();
  if (file.state == FileState::Unreadable) return ERROR_ACCESS_DENIED;
  if (!IsRoot(name) && RegFindKey(file.tree, RegKeyIndex(name)) == nullptr) return ERROR_FILE_NOT_FOUND;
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
  if (const RegChange* pending = Pending(*opened, name)) {
    if (pending->kind == RegChange::DeleteValue) return ERROR_FILE_NOT_FOUND;
    foundType = pending->type;
    foundData = &pending->data;
  } else {
    const RegKey* found = RegFindKey(file.tree, RegKeyIndex(opened->name));
    const RegValue* value = found != nullptr ? RegFindValue(*found, name) : nullptr;
    // What a transaction reads, its commit expects to find still.
    if (Transaction* t = opened->transaction != 0 ? FindTransaction(opened->transaction) : nullptr;
        t != nullptr && Active(*t))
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

// Writing.

// A write that failed, said in one line with its cause; the file is left as
// it was. The status names the same cause.
LSTATUS CannotWriteFor(const std::string& path, const char* reason, LSTATUS status) {
  std::fprintf(stderr, "dralin: cannot write the settings file %s: %s\n", path.c_str(), reason);
  return status;
}
LSTATUS CannotWrite(const std::string& path, int error) {
  return CannotWriteFor(path, std::strerror(error), static_cast<LSTATUS>(LayerErrorOfErrno(error)));
}

std::string FolderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The folder and those missing above it, for the user alone.
bool MakeFolders(const std::string& folder) {
  for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    std::string part = folder.substr(0, slash);
    if (mkdir(part.c_str(), 0700) == 0) {
      if (chmod(part.c_str(), 0700) != 0) return false;  // whatever the umask took
    } else if (errno != EEXIST) {
      return false;
    }
    if (slash == std::string::npos) return true;
  }
}

bool WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

void PauseMilliseconds(long milliseconds) {
  timespec pause{0, milliseconds * 1000000L};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

// The lock beside the file, held from the fresh read to the rename so that two
// writers cannot lose each other's change. It stays: removing it would race
// with a writer that has just opened it. A symbolic link there is refused, so
// that nothing is made where it points. Null reason on success; else the
// reason, and status the code for it.
int TakeLock(const std::string& target, const char*& reason, LSTATUS& status) {
  std::string path = target + ".lock";
  int fd = open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600);
  if (fd < 0) {
    int error = errno;
    struct stat link {};
    bool isLink = error == ELOOP && lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
    reason = isLink ? "its lock file is a symbolic link" : std::strerror(error);
    status = isLink ? ERROR_BAD_FILE_TYPE : static_cast<LSTATUS>(LayerErrorOfErrno(error));
    return -1;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    reason = "its lock file is not a regular file";
    status = ERROR_BAD_FILE_TYPE;
    close(fd);
    return -1;
  }
  for (int waited = 0;; waited += 2) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK || waited >= lockWaitMilliseconds) {
      bool held = errno == EWOULDBLOCK;
      reason = held ? "another program holds its lock" : std::strerror(errno);
      status = held ? ERROR_LOCK_VIOLATION : static_cast<LSTATUS>(LayerErrorOfErrno(errno));
      close(fd);
      return -1;
    }
    PauseMilliseconds(2);
  }
}

// The file the rename replaces: the settings file, or the end of the chain of
// symbolic links from it, so that the links stay. The end need not exist yet
// (a link into a folder of dotfiles), so each link is read, not resolved.
bool WriteTarget(const std::string& path, std::string& target) {
  target = path;
  for (int depth = 0; depth <= linkDepth; ++depth) {
    struct stat link {};
    if (lstat(target.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return true;
    if (depth == linkDepth) break;
    char to[PATH_MAX];
    ssize_t length = readlink(target.c_str(), to, sizeof to);
    if (length < 0) return false;
    if (static_cast<std::size_t>(length) == sizeof to || length == 0) {
      errno = length == 0 ? ENOENT : ENAMETOOLONG;
      return false;
    }
    std::string next(to, static_cast<std::size_t>(length));
    target = next[0] == '/' ? next : FolderOf(target) + "/" + next;
  }
  errno = ELOOP;
  return false;
}

// The new files of writers that died between writing one and renaming it
// (name.new-PID-N beside the file): they may hold a password's hash.
void RemoveLeftovers(const std::string& target) {
  std::string folder = FolderOf(target);
  std::size_t slash = target.rfind('/');
  std::string prefix = (slash == std::string::npos ? target : target.substr(slash + 1)) + ".new-";
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = readdir(dir)) {
    std::string_view name = entry->d_name;
    if (!name.starts_with(prefix)) continue;
    // PID-N, both in digits.
    std::string_view rest = name.substr(prefix.size());
    std::size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash + 1 == rest.size() || dash > 9 ||
        rest.find_first_not_of("0123456789-") != std::string_view::npos || rest.find('-', dash + 1) != rest.npos)
      continue;
    pid_t pid = static_cast<pid_t>(std::strtol(std::string(rest.substr(0, dash)).c_str(), nullptr, 10));
    // A process that is there, ours or another user's (EPERM), may still rename it.
    if (pid <= 0 || pid == getpid() || kill(pid, 0) == 0 || errno != ESRCH) continue;
    struct stat info {};
    if (fstatat(dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode))
      unlinkat(dirfd(dir), entry->d_name, 0);
  }
  closedir(dir);
}

// Whether the file's text, read under the lock, still holds each value as the
// transaction read it (or still lacks it).
bool StillAsRead(const std::string& text, const std::vector<RegRead>& reads) {
  if (reads.empty()) return true;
  RegTree tree;
  std::vector<RegWarning> warnings;
  ParseRegText(text, tree, warnings);
  for (const RegRead& read : reads) {
    const RegKey* key = RegFindKey(tree, RegKeyIndex(read.keyPath));
    const RegValue* value = key != nullptr ? RegFindValue(*key, read.name) : nullptr;
    if ((value != nullptr) != read.found) return false;
    if (value != nullptr && (value->type != read.type || value->data != read.data)) return false;
  }
  return true;
}

// The changes made to the file as it is now, under the lock, as one edit; the
// outcome of each in outcomes. The new text goes to a new file beside it, for
// the user alone (0600) whatever the old file's mode, since it may hold a
// password's hash, as HKEY_CURRENT_USER is the user's alone on Windows. It is
// synced and then renamed over the old one; on any failure the old file stays
// and the new one goes.
LSTATUS WriteLocked(const std::string& path, const std::string& target, const std::vector<RegChange>& changes,
                    const std::vector<RegRead>& reads, std::vector<RegEditResult>& outcomes) {
  std::string old;
  struct stat seen {};
  int error = 0;
  switch (ReadSettings(target, old, seen, error)) {
    case ReadResult::Missing: break;
    case ReadResult::NotRegular: return CannotWriteFor(path, "it is not a regular file", ERROR_BAD_FILE_TYPE);
    case ReadResult::TooLarge: return CannotWriteFor(path, "it is larger than 64 MiB", ERROR_FILE_TOO_LARGE);
    case ReadResult::Failed: return CannotWrite(path, error);
    case ReadResult::Read:
      if (access(target.c_str(), W_OK) != 0) return CannotWrite(path, errno);
      break;
  }
  if (!StillAsRead(old, reads)) return ERROR_TRANSACTIONAL_CONFLICT;
  std::string edited = old;
  bool changed = false;
  outcomes.clear();
  for (const RegChange& change : changes) {
    std::string next;
    outcomes.push_back(RegEditText(edited, change, next));
    if (outcomes.back() == RegEditResult::CannotWrite) return ERROR_INVALID_PARAMETER;
    if (outcomes.back() != RegEditResult::Changed) continue;
    edited = std::move(next);
    changed = true;
  }
  if (!changed) return ERROR_SUCCESS;
  if (edited.size() > sizeLimit) return CannotWriteFor(path, "it would be larger than 64 MiB", ERROR_FILE_TOO_LARGE);

  std::string temp;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temp = target + ".new-" + std::to_string(getpid()) + "-" + std::to_string(++tempFiles);
    fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return CannotWrite(path, errno);
  struct stat made {};
  // Past a file size limit the write fails with EFBIG instead of the process
  // being ended by SIGXFSZ.
  struct sigaction ignore {}, before {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &before);
  bool written = fchmod(fd, 0600) == 0 && WriteAll(fd, edited) && fsync(fd) == 0 && fstat(fd, &made) == 0;
  error = errno;
  sigaction(SIGXFSZ, &before, nullptr);
  if (close(fd) != 0 && written) {
    written = false;
    error = errno;
  }
  if (written && rename(temp.c_str(), target.c_str()) != 0) {
    written = false;
    error = errno;
  }
  if (!written) {
    unlink(temp.c_str());
    return CannotWrite(path, error);
  }
  // The rename lasts once the folder is synced; a folder that cannot be
  // synced (some file systems) does not undo it, nor does a leftover that
  // cannot be removed.
  int folder = open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    fsync(folder);
    close(folder);
  }
  RemoveLeftovers(target);

  // The reader takes the new text, and the next stat finds the file it came from.
  file = LoadedFile{};
  file.path = path;
  file.loaded = true;
  file.present = true;
  file.seen = made;
  file.state = FileState::Read;
  std::vector<RegWarning> warnings;  // said when the file was read, or not the saver's
  ParseRegText(edited, file.tree, warnings);
  return ERROR_SUCCESS;
}

LSTATUS WriteChanges(const std::vector<RegChange>& changes, const std::vector<RegRead>& reads,
                     std::vector<RegEditResult>& outcomes) {
  outcomes.assign(changes.size(), RegEditResult::KeyExists);
  std::string path = RegistryPath();
  std::string target;
  if (!WriteTarget(path, target)) return CannotWrite(path, errno);
  // No lock file beside what is not a settings file (a FIFO, /dev/null): the
  // fresh read under the lock checks again.
  struct stat info {};
  if (stat(target.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
    return CannotWriteFor(path, "it is not a regular file", ERROR_BAD_FILE_TYPE);
  std::string folder = FolderOf(target);
  if (stat(folder.c_str(), &info) != 0 && errno == ENOENT && !MakeFolders(folder))
    return CannotWrite(path, errno);
  const char* reason = nullptr;
  LSTATUS lockStatus = ERROR_SUCCESS;
  int lock = TakeLock(target, reason, lockStatus);
  if (lock < 0) return CannotWriteFor(path, reason, lockStatus);
  LSTATUS status = WriteLocked(path, target, changes, reads, outcomes);
  close(lock);
  return status;
}

LSTATUS WriteChange(const RegChange& change, RegEditResult& outcome) {
  std::vector<RegEditResult> outcomes;
  LSTATUS status = WriteChanges({change}, {}, outcomes);
  outcome = outcomes.empty() ? RegEditResult::KeyExists : outcomes[0];
  if (status == ERROR_SUCCESS && outcome == RegEditResult::ValueNotFound) return ERROR_FILE_NOT_FOUND;
  return status;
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
  Refresh();
  if (file.state == FileState::Unreadable) return ERROR_ACCESS_DENIED;
  DWORD how = REG_OPENED_EXISTING_KEY;
  if (IsRoot(name) || RegFindKey(file.tree, RegKeyIndex(name)) != nullptr) {
    // Creating is asking to write, so a file that cannot be is said, as a
    // write would say it (an open for reading rights stays silent).
    if (int error = CannotOpen(desired); error != 0) return CannotWrite(file.path, error);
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
  if (LSTATUS status = TransactionOf(*opened, t); status != ERROR_SUCCESS) return status;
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
  if (LSTATUS status = TransactionOf(*opened, t); status != ERROR_SUCCESS) return status;
  std::string name = valueName != nullptr ? valueName : "";
  // What the file holds now (and the transaction's own changes) decides, but a
  // value it lacks needs no lock.
  Refresh();
  const RegChange* pending = Pending(*opened, name);
  if (pending != nullptr) {
    if (pending->kind == RegChange::DeleteValue) return ERROR_FILE_NOT_FOUND;
  } else if (file.state != FileState::Unreadable) {
    const RegKey* found = RegFindKey(file.tree, RegKeyIndex(opened->name));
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

LSTATUS MakeTransaction(LPGUID unitOfWork, DWORD options, DWORD isolationLevel, DWORD isolationFlags, DWORD timeout,
                        HANDLE& made) {
  made = INVALID_HANDLE_VALUE;
  // The unit of work and the isolation are reserved; promotion (bit 0 of the
  // options) means nothing without a distributed coordinator.
  if (unitOfWork != nullptr || (options & ~DWORD{1}) != 0 || isolationLevel != 0 || isolationFlags != 0)
    return ERROR_INVALID_PARAMETER;
  Transaction t{++transactionsMade, true, LayerTickCount(), timeout == 0xFFFFFFFFu ? 0 : timeout, {}, {}};
  transactions.push_back(std::move(t));
  made = TransactionHandle(transactionsMade);
  return ERROR_SUCCESS;
}

// One edit of the file for all the transaction's changes, or none; its handle
// stays open, its keys take no more changes.
LSTATUS Commit(HANDLE handle, std::size_t& count) {
  count = 0;
  Transaction* t = FromHandle(handle);
  if (t == nullptr) return ERROR_INVALID_HANDLE;
  if (!Active(*t)) return ERROR_TRANSACTION_NOT_ACTIVE;
  t->active = false;
  std::vector<RegChange> changes = std::move(t->changes);
  std::vector<RegRead> reads = std::move(t->reads);
  t->changes.clear();
  t->reads.clear();
  count = changes.size();
  if (changes.empty()) return ERROR_SUCCESS;
  std::vector<RegEditResult> outcomes;
  // A value deleted meanwhile by another writer is as the transaction wants
  // it; one it read and another changed meanwhile fails the commit.
  return WriteChanges(changes, reads, outcomes);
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
  Transaction* t = FromHandle(transaction);
  LSTATUS status = t == nullptr        ? ERROR_INVALID_HANDLE
                   : !Active(*t)       ? ERROR_TRANSACTION_NOT_ACTIVE
                   : extendedParameter ? ERROR_INVALID_PARAMETER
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
  LSTATUS status = Commit(transaction, changes);
  if (status != ERROR_SUCCESS) LayerSetLastError(status);
  LayerTrace("CommitTransaction(%#lx) = %d [%zu changes, error %d]", HandleNumber(transaction),
             status == ERROR_SUCCESS, changes, status);
  return status == ERROR_SUCCESS ? TRUE : FALSE;
}

BOOL WINAPI CloseHandle(HANDLE object) {
  // Changes not committed are dropped with it.
  Transaction* t = FromHandle(object);
  if (t != nullptr)
    transactions.erase(transactions.begin() + (t - transactions.data()));
  else
    LayerSetLastError(ERROR_INVALID_HANDLE);
  LayerTrace("CloseHandle(%#lx) = %d", HandleNumber(object), t != nullptr);
  return t != nullptr ? TRUE : FALSE;
}

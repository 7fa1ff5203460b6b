// The locked, atomic rewrite of the settings file. Two writers never lose each
// other's change, a reader never sees half a file, and a failure leaves the
// old file as it was.
#include "settings_rewrite.h"

#include "../layer.h"
#include "settings_read.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

// A writer holds the lock for one read and one write of a small file; one that
// holds it longer than this is stuck, and the write fails rather than hang.
const int lockWaitMilliseconds = 5000;

// Symbolic links followed to the file a write replaces, as the kernel allows.
const int linkDepth = 40;

unsigned tempFiles = 0;  // for the temporary files' names

// A write that failed for that reason, said in one line; the status names it.
LSTATUS CannotWriteFor(const std::string& path, const char* reason, LSTATUS status) {
  std::fprintf(stderr, "dralin: cannot write the settings file %s: %s\n", path.c_str(), reason);
  return status;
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
  if (edited.size() > settingsSizeLimit)
    return CannotWriteFor(path, "it would be larger than 64 MiB", ERROR_FILE_TOO_LARGE);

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

  TakeWrittenSettings(path, made, edited);
  return ERROR_SUCCESS;
}

}  // namespace

LSTATUS CannotWrite(const std::string& path, int error) {
  return CannotWriteFor(path, std::strerror(error), static_cast<LSTATUS>(LayerErrorOfErrno(error)));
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

// Reading the settings file: only a regular file of a sane size, never
// waiting, each complaint about it said once.
#include "settings_read.h"

#include "../layer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The lines of a file that are not understood, each said up to this many; the
// rest in one line. A file of nothing else says little and starts fast.
const std::size_t warningsShown = 20;

LoadedFile file;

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

}  // namespace

std::string RegistryPath() {
  const char* chosen = std::getenv("DRALIN_REGISTRY");
  if (chosen != nullptr && chosen[0] != '\0') return chosen;
  return LayerUserFolder("XDG_CONFIG_HOME", ".config") + "/dralin/user.reg";
}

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
    } else if (static_cast<std::uintmax_t>(opened.st_size) > settingsSizeLimit) {
      result = ReadResult::TooLarge;
    } else if (!ReadAtMost(fd, static_cast<std::size_t>(opened.st_size), settingsSizeLimit, bytes)) {
      error = errno;
      result = ReadResult::Failed;
    } else if (bytes.size() > settingsSizeLimit) {
      result = ReadResult::TooLarge;
    }
  }
  close(fd);
  return result;
}

namespace {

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

}  // namespace

void RefreshSettings() {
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

const LoadedFile& LoadedSettings() { return file; }

void TakeWrittenSettings(const std::string& path, const struct stat& made, const std::string& text) {
  file = LoadedFile{};
  file.path = path;
  file.loaded = true;
  file.present = true;
  file.seen = made;
  file.state = FileState::Read;
  std::vector<RegWarning> warnings;  // said when the file was read, or not the saver's
  ParseRegText(text, file.tree, warnings);
}

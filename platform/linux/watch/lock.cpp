// One watcher per display: an flock on a file named after the display, in the
// user's runtime folder, which the kernel frees with the process. The saver
// has its own lock; this one is the watchers'.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "watch.h"

namespace {

// The display's name as a file name: what is no letter or digit becomes '_'.
std::string FileName(const std::string& display) {
  std::string name = "dralin-watch-";
  for (char c : display) name += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.') ? c : '_';
  return name + ".lock";
}

int lockFd = -1;

}  // namespace

bool LayerWatchLock(const std::string& display) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string folder = runtime != nullptr && runtime[0] == '/' ? runtime : "/tmp";
  std::string name = FileName(display);
  // /tmp is everyone's: the user's number keeps two users' watchers apart.
  if (folder == "/tmp") name = "dralin-" + std::to_string(getuid()) + "-" + name.substr(7);
  std::string path = folder + "/" + name;
  lockFd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
  if (lockFd < 0) {
    std::fprintf(stderr, "dralin: cannot open the watcher's lock %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  if (flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK)
      std::fprintf(stderr, "dralin: a watcher already runs for this display (%s); this one ends\n", display.c_str());
    else
      std::fprintf(stderr, "dralin: cannot lock %s: %s\n", path.c_str(), std::strerror(errno));
    close(lockFd);
    lockFd = -1;
    return false;
  }
  return true;
}

// The display guardian. The saver keeps the write end of a pipe; the watcher
// reads it. A byte means the mode is back and the watcher ends; the end of the
// pipe without one means the saver is gone without restoring, and the watcher
// opens a connection of its own and puts the mode back. Grabs need no such
// care: the server drops them with the saver's connection.
#include "display_guardian.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

pid_t guardian = -1;
int toGuardian = -1;

[[noreturn]] void Watch(int fromSaver, const std::string& displayName, const LayerCrtcSetting& restore) {
  // Ctrl+C in a terminal reaches the whole process group; the watcher must
  // outlive the saver to do its work. It ends when the pipe says so.
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM})
    std::signal(signal, SIG_IGN);
  alarm(0);
  char byte = 0;
  ssize_t got;
  do {
    got = read(fromSaver, &byte, 1);
  } while (got < 0 && errno == EINTR);
  if (got == 1) _exit(0);
  if (Display* d = XOpenDisplay(displayName.c_str())) {
    LayerApplyCrtcSetting(d, restore);
    XCloseDisplay(d);
  }
  _exit(0);
}

}  // namespace

bool LayerApplyCrtcSetting(Display* d, const LayerCrtcSetting& setting) {
  XRRScreenResources* resources = XRRGetScreenResourcesCurrent(d, DefaultRootWindow(d));
  if (resources == nullptr) return false;
  std::vector<RROutput> outputs = setting.outputs;
  bool ok = XRRSetCrtcConfig(d, resources, setting.crtc, CurrentTime, 0, 0, setting.mode, setting.rotation,
                             outputs.data(), static_cast<int>(outputs.size())) == RRSetConfigSuccess;
  XRRFreeScreenResources(resources);
  XSync(d, False);
  return ok;
}

void LayerStartDisplayGuardian(Display* d, const LayerCrtcSetting& restore) {
  if (guardian > 0) return;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    std::fprintf(stderr, "dralin: cannot start the display guardian: %s\n", std::strerror(errno));
    return;
  }
  std::string displayName = DisplayString(d);
  std::fflush(stderr);
  pid_t child = fork();
  if (child == 0) {
    // Nothing of the saver's may stay open here: above all not its X
    // connection, whose end is what frees the grabs.
    int fromSaver = dup2(fds[0], 3) == 3 ? 3 : fds[0];
    if (fromSaver == 3) close_range(4, ~0u, 0);
    Watch(fromSaver, displayName, restore);
  }
  close(fds[0]);
  if (child < 0) {
    std::fprintf(stderr, "dralin: cannot start the display guardian: %s\n", std::strerror(errno));
    close(fds[1]);
    return;
  }
  guardian = child;
  toGuardian = fds[1];
}

void LayerDismissDisplayGuardian() {
  if (guardian <= 0) return;
  char byte = 1;
  ssize_t ignored = write(toGuardian, &byte, 1);
  (void)ignored;
  close(toGuardian);
  waitpid(guardian, nullptr, 0);
  guardian = -1;
  toGuardian = -1;
}

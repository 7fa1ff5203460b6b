// The display guardian. The saver keeps the write end of a pipe; the watcher
// reads it. A byte means the mode is back and the watcher ends; the end of the
// pipe without one means the saver is gone without restoring, and the watcher
// opens a connection of its own and puts the mode back. Grabs need no such
// care: the server drops them with the saver's connection, so the watcher must
// hold no copy of it. The saver sees the watcher's end as an error on its
// write end (LayerXDisplayGuardianLost).
//
// Once the saver is gone the watcher waits as long as the server lives: a
// server grabbed by another client answers no one else, for as long as that
// client likes, and the mode must still come back after it. Xlib blocks in a
// read meanwhile, so the wait costs nothing; the server's end ends it.
#include "display_guardian.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

pid_t guardian = -1;
int toGuardian = -1;

// How long a start may take until the watcher stands in its own session.
const int startMs = 2000;

void Pause(long ns) {
  timespec pause = {0, ns};
  nanosleep(&pause, nullptr);
}

// Every descriptor above the standard ones but keep, with or without
// close_range (kernels before 5.9 lack it, and some sandboxes refuse it). Only
// system calls: this runs in a child forked from a process that may have
// threads.
void CloseAllBut(int keep) {
  if ((keep == 3 || close_range(3, keep - 1, 0) == 0) && close_range(keep + 1, ~0u, 0) == 0) return;
  int folder = open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    alignas(dirent64) char entries[2048];
    ssize_t got;
    while ((got = getdents64(folder, entries, sizeof entries)) > 0) {
      for (ssize_t at = 0; at < got;) {
        const dirent64* entry = reinterpret_cast<const dirent64*>(entries + at);
        at += entry->d_reclen;
        int fd = 0;
        const char* c = entry->d_name;
        for (; *c >= '0' && *c <= '9'; ++c) fd = fd * 10 + (*c - '0');
        if (*c == '\0' && c != entry->d_name && fd > 2 && fd != keep && fd != folder) close(fd);
      }
    }
    close(folder);
    if (got == 0) return;
  }
  // No /proc: every number the limit allows.
  rlimit limit = {};
  rlim_t last = 1024;
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur > last)
    last = limit.rlim_cur;
  if (last > (1u << 20)) last = 1u << 20;
  for (rlim_t fd = 3; fd < last; ++fd)
    if (static_cast<int>(fd) != keep) close(static_cast<int>(fd));
}

// The server went away while the watcher waited for it: nothing is left to
// put back. Xlib's own handler, and the saver's, would say more than that.
int ServerGone(Display*) { _exit(0); }

[[noreturn]] void Watch(int fromSaver, int toGuardianHere, int xFd, const char* displayName,
                        const CrtcSetting& restore) {
  // Our copy of the write end would keep the pipe open for ever, and our copy
  // of the X connection would keep the saver's grabs after its death.
  close(toGuardianHere);
  close(xFd);
  CloseAllBut(fromSaver);
  // The saver's handlers mean nothing here, and a signal for us must work:
  // once the saver is gone nothing else would end this process.
  for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGALRM, SIGPIPE, SIGUSR1, SIGUSR2})
    std::signal(signal, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // A session of its own: a kill of the saver's process group (timeout, a
  // terminal's Ctrl+C, a session manager) leaves the watcher to do its work.
  // The saver waits for this before it switches.
  setsid();
  char byte = 0;
  ssize_t got;
  do {
    got = read(fromSaver, &byte, 1);
  } while (got < 0 && errno == EINTR);
  if (got == 1) _exit(0);
  XSetIOErrorHandler(ServerGone);
  // No connection at all: the server is gone.
  if (Display* d = XOpenDisplay(displayName)) {
    LayerXApplyCrtcSetting(d, restore);
    XCloseDisplay(d);
  }
  _exit(0);
}

// Reaps the watcher, which has ended or is about to; one that does not within
// a second is killed, so nothing here can hang the saver.
void Reap(pid_t child) {
  for (int waited = 0; waited < 1000; ++waited) {
    pid_t result = waitpid(child, nullptr, WNOHANG);
    if (result == child || (result < 0 && errno != EINTR)) return;
    Pause(1000000);
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

}  // namespace

bool LayerXApplyCrtcSetting(Display* d, const CrtcSetting& setting) {
  XRRScreenResources* resources = XRRGetScreenResourcesCurrent(d, DefaultRootWindow(d));
  if (resources == nullptr) return false;
  std::vector<RROutput> outputs = setting.outputs;
  bool ok = XRRSetCrtcConfig(d, resources, setting.crtc, CurrentTime, 0, 0, setting.mode, setting.rotation,
                             outputs.data(), static_cast<int>(outputs.size())) == RRSetConfigSuccess;
  XRRFreeScreenResources(resources);
  XSync(d, False);
  return ok;
}

bool LayerXStartDisplayGuardian(Display* d, const CrtcSetting& restore, std::string& why) {
  if (guardian > 0) return true;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    why = std::strerror(errno);
    return false;
  }
  // Made before the fork: the child calls nothing that allocates until the
  // saver is gone.
  std::string displayName = DisplayString(d);
  std::fflush(stderr);
  pid_t child = fork();
  if (child == 0) Watch(fds[0], fds[1], ConnectionNumber(d), displayName.c_str(), restore);
  int forkError = errno;
  close(fds[0]);
  if (child < 0) {
    close(fds[1]);
    why = std::strerror(forkError);
    return false;
  }
  // It stands once it leads a session of its own (its descriptors are closed
  // by then): before that a kill of our process group would take it too.
  for (int waited = 0; getsid(child) != child; ++waited) {
    pid_t ended = waitpid(child, nullptr, WNOHANG);
    if (ended == child || waited >= startMs) {
      if (ended != child) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
      }
      close(fds[1]);
      why = ended == child ? "it ended as it started" : "it did not start within 2 s";
      return false;
    }
    Pause(1000000);
  }
  guardian = child;
  toGuardian = fds[1];
  return true;
}

bool LayerXDisplayGuardianLost() {
  if (guardian <= 0) return false;
  // The pipe's read end closed: the watcher has ended.
  pollfd end = {toGuardian, 0, 0};
  if (poll(&end, 1, 0) != 1 || (end.revents & (POLLERR | POLLHUP)) == 0) return false;
  close(toGuardian);
  Reap(guardian);
  guardian = -1;
  toGuardian = -1;
  return true;
}

void LayerXDismissDisplayGuardian() {
  if (guardian <= 0) return;
  char byte = 1;
  ssize_t ignored = write(toGuardian, &byte, 1);
  (void)ignored;
  close(toGuardian);
  Reap(guardian);
  guardian = -1;
  toGuardian = -1;
}

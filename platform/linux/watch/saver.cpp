// The full-screen saver as a child process: this same program with /s, so a
// saver that crashes takes nothing with it and the watcher arms again.
#include <glib.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "watch.h"

namespace {

pid_t saver = 0;
double startedAt = 0;

double Now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec + now.tv_nsec / 1e9;
}

void OnSaverEnded(GPid pid, gint status, gpointer) {
  g_spawn_close_pid(pid);
  if (pid != saver) return;
  saver = 0;
  double ran = Now() - startedAt;
  if (WIFEXITED(status))
    LayerTrace("[watch: the saver %d ended, exit code %d, after %.1f s]", pid, WEXITSTATUS(status), ran);
  else
    LayerTrace("[watch: the saver %d ended by signal %d, after %.1f s]", pid, WTERMSIG(status), ran);
  LayerWatchSaverEnded(status, ran);
}

}  // namespace

bool LayerWatchSaverRunning() { return saver != 0; }

bool LayerWatchStartSaver() {
  // The watcher's trace is its own: the saver's would be a line per call of
  // every frame. Made before the fork, since the bus has a thread of its own.
  std::vector<char*> environment;
  for (char** entry = environ; *entry != nullptr; ++entry)
    if (std::strncmp(*entry, "DRALIN_TRACE=", 13) != 0) environment.push_back(*entry);
  environment.push_back(nullptr);
  char name[] = "dralin", full[] = "/s";
  char* argv[] = {name, full, nullptr};
  pid_t pid = fork();
  if (pid < 0) {
    std::fprintf(stderr, "dralin: cannot start the saver: %s\n", std::strerror(errno));
    return false;
  }
  if (pid == 0) {
    // GLib's signal handlers go with exec; the mask does not.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve("/proc/self/exe", argv, environment.data());
    static const char failed[] = "dralin: cannot start the saver\n";
    ssize_t ignored = write(2, failed, sizeof failed - 1);
    (void)ignored;
    _exit(127);
  }
  saver = pid;
  startedAt = Now();
  LayerTrace("[watch: the saver %d started]", pid);
  g_child_watch_add(pid, OnSaverEnded, nullptr);
  return true;
}

// The saver gives the display back itself on SIGTERM; the watcher waits for it
// so that nothing of it outlives the watcher.
void LayerWatchStopSaver() {
  if (saver == 0) return;
  pid_t pid = saver;
  saver = 0;
  kill(pid, SIGTERM);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  LayerTrace("[watch: the saver %d stopped]", pid);
}

#include "xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

pid_t server = -1;

}  // namespace

void LeaveCallersSession() {
  for (const char* name : {"WAYLAND_DISPLAY", "WAYLAND_SOCKET", "XAUTHORITY", "XDG_SESSION_TYPE",
                           "DBUS_SESSION_BUS_ADDRESS", "SWAYSOCK", "I3SOCK", "XDG_RUNTIME_DIR", "DRALIN_WINDOW_SYSTEM"})
    unsetenv(name);
}

bool StartPrivateXvfb(const std::string& screen) {
  LeaveCallersSession();
  int ready[2];
  if (pipe(ready) != 0) return false;
  server = fork();
  if (server == 0) {
    close(ready[0]);
    // The server ends with the test, and holds none of the test's output pipes
    // open, even when the test dies without stopping it.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    int quiet = open("/dev/null", O_RDWR);
    dup2(quiet, 0);
    dup2(quiet, 1);
    dup2(quiet, 2);
    std::string fd = std::to_string(ready[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp", "-noreset",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  close(ready[1]);
  // Xvfb writes its display number once it accepts connections.
  std::string number;
  pollfd wait = {ready[0], POLLIN, 0};
  while (poll(&wait, 1, 20000) > 0) {
    char c;
    if (read(ready[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(ready[0]);
  if (number.empty()) {
    std::fprintf(stderr, "tests: could not start Xvfb (is the xvfb package installed?)\n");
    StopPrivateXvfb();
    return false;
  }
  setenv("DISPLAY", (":" + number).c_str(), 1);
  return true;
}

void StopPrivateXvfb() {
  if (server <= 0) return;
  kill(server, SIGTERM);
  // A terminate that lands just before the server sleeps can wait out its
  // whole timeout; after two seconds it is killed instead.
  for (int waited = 0; waited < 2000; waited += 10) {
    if (waitpid(server, nullptr, WNOHANG) == server) {
      server = -1;
      return;
    }
    usleep(10000);
  }
  kill(server, SIGKILL);
  waitpid(server, nullptr, 0);
  server = -1;
}

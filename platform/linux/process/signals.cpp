// Signals. SIGTERM, SIGINT and SIGHUP ask the program to end: the next message
// pump destroys its windows, so the ordinary tear-down runs, and a modal loop
// waiting for X wakes through a pipe. Should the program be stuck where no loop
// runs (a component that never returns), a watchdog ends it two seconds later;
// the display guardian then puts the mode back. SIGPIPE is ignored: a closed
// stderr reader must not kill a saver holding the screen.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "../layer.h"

namespace {

volatile std::sig_atomic_t endRequested = 0;
int wakeRead = -1, wakeWrite = -1;

// How long an end request may take before the process ends without its tear-down.
const unsigned watchdogSeconds = 2;

void OnEndSignal(int) {
  if (endRequested) return;
  // Only what a signal handler may do: the layer's own request comes here too.
  endRequested = 1;
  if (wakeWrite >= 0) {
    char byte = 1;
    ssize_t ignored = write(wakeWrite, &byte, 1);
    (void)ignored;
  }
  alarm(watchdogSeconds);
}

void OnWatchdog(int) { _exit(0); }

void Handle(int signal, void (*handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signal, &action, nullptr);
}

}  // namespace

void LayerInstallSignalHandlers() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    wakeRead = fds[0];
    wakeWrite = fds[1];
  } else {
    // Without it a modal dialog notices an end signal at its next event only.
    std::fprintf(stderr, "dralin: cannot make the end signals' wake-up pipe: %s\n", std::strerror(errno));
  }
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) Handle(signal, OnEndSignal);
  Handle(SIGALRM, OnWatchdog);
  Handle(SIGPIPE, SIG_IGN);
}

bool LayerEndRequested() { return endRequested != 0; }

void LayerRequestEnd() { OnEndSignal(0); }

int LayerEndRequestFd() { return wakeRead; }

// The end signals: SIGTERM, SIGINT and SIGHUP ask the saver to end, and the
// next message pump destroys its windows, so the ordinary tear-down runs.
#include <csignal>

#include "layer.h"

namespace {

volatile std::sig_atomic_t endRequested = 0;

void OnEndSignal(int) { endRequested = 1; }

}  // namespace

void LayerInstallSignalHandlers() {
  struct sigaction action = {};
  action.sa_handler = OnEndSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
}

bool LayerEndRequested() { return endRequested != 0; }

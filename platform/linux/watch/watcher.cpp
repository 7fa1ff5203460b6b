// The watcher's loop: arm the idle source with the wait, run the saver when it
// fires (unless switched off, inhibited or another saver daemon runs), arm
// again when the saver ends. Everything runs on one GLib main loop, which the
// D-Bus side needs anyway.
#include <glib-unix.h>
#include <glib.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "watch.h"

namespace {

GMainLoop* loop = nullptr;
const IdleSource* source = nullptr;
unsigned armedMs = 0;
int exitCode = 0;
bool ending = false;

// A saver that ends by itself (no input since it started) this soon after its
// start, or with an error, this many times in a row, is failing: it waits for
// the user's next input and the wait after that.
const double failingSeconds = 2.0;
const int failingRuns = 3;
int quickEnds = 0;
bool failureSaid = false;
bool resting = false;

// How often the settings file is looked at while armed: a stat, and the wait
// changes without a restart.
const unsigned settingsCheckMs = 1000;

void Arm() {
  WatchSettings settings = LayerWatchSettings();
  armedMs = settings.timeoutSeconds * 1000;
  resting = false;
  LayerTrace("[watch: armed, %u s]", settings.timeoutSeconds);
  source->Arm(armedMs);
}

gboolean CheckSettings(gpointer) {
  if (LayerWatchSaverRunning() || resting) return G_SOURCE_CONTINUE;
  WatchSettings settings = LayerWatchSettings();
  if (settings.timeoutSeconds * 1000 != armedMs) Arm();
  return G_SOURCE_CONTINUE;
}

gboolean OnEndSignal(gpointer name) {
  LayerTrace("[watch: %s, the end]", static_cast<const char*>(name));
  ending = true;
  LayerWatchStopSaver();
  g_main_loop_quit(loop);
  return G_SOURCE_CONTINUE;
}

}  // namespace

void LayerWatchIdled() {
  if (ending || LayerWatchSaverRunning()) return;
  WatchSettings settings = LayerWatchSettings();
  if (!settings.active) {
    LayerTrace("[watch: idle, but ScreenSaveActive is off]");
    Arm();
    return;
  }
  if (LayerWatchInhibited()) {
    LayerTrace("[watch: idle, but inhibited]");
    Arm();
    return;
  }
  std::string other = LayerWatchOtherSaver();
  if (!other.empty()) {
    std::fprintf(stderr, "dralin: %s runs on this display; the watcher ends so that two savers do not fight\n",
                 other.c_str());
    ending = true;
    g_main_loop_quit(loop);
    return;
  }
  if (!LayerWatchStartSaver()) {
    resting = true;
    source->Rest();
  }
}

void LayerWatchActive() {
  if (ending || LayerWatchSaverRunning()) return;
  LayerTrace("[watch: input]");
  Arm();
}

void LayerWatchRestartWait() {
  if (ending || LayerWatchSaverRunning() || resting) return;
  Arm();
}

void LayerWatchSaverEnded(int status, double seconds) {
  if (ending) return;
  bool abnormal = !WIFEXITED(status) || WEXITSTATUS(status) != 0;
  if ((seconds < failingSeconds || abnormal) && !source->InputSinceIdled())
    ++quickEnds;
  else
    quickEnds = 0;
  if (quickEnds >= failingRuns) {
    if (!failureSaid) {
      if (WIFSIGNALED(status))
        std::fprintf(stderr,
                     "dralin: the saver failed %d times in a row (the last ended by signal %d); "
                     "it starts again after the next input and wait\n",
                     quickEnds, WTERMSIG(status));
      else
        std::fprintf(stderr,
                     "dralin: the saver failed %d times in a row (the last with exit code %d); "
                     "it starts again after the next input and wait\n",
                     quickEnds, WEXITSTATUS(status));
      failureSaid = true;
    }
    quickEnds = 0;
    resting = true;
    source->Rest();
    return;
  }
  if (quickEnds == 0) failureSaid = false;
  Arm();
}

void LayerWatchLost(const char* what) {
  std::fprintf(stderr, "dralin: the watcher lost %s; it ends\n", what);
  ending = true;
  LayerWatchStopSaver();
  if (loop != nullptr) g_main_loop_quit(loop);
}

int LayerWatch() {
  // The chosen idle source decides the display the watcher is for.
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const char* x = std::getenv("DISPLAY");
  std::string display;
#ifdef DRALIN_WATCH_WAYLAND
  if (wayland != nullptr && wayland[0] != '\0') source = LayerWatchWaylandIdle();
#endif
  if (source != nullptr) display = std::string("wayland:") + wayland;
  if (source == nullptr && (source = LayerWatchMutterIdle()) != nullptr)
    display = wayland != nullptr && wayland[0] != '\0' ? std::string("wayland:") + wayland
                                                       : std::string("x:") + (x != nullptr ? x : "");
#ifdef DRALIN_WATCH_X11
  if (source == nullptr && x != nullptr && x[0] != '\0' && (source = LayerWatchX11Idle()) != nullptr)
    display = std::string("x:") + x;
#endif
  if (source == nullptr) {
    std::fprintf(stderr,
                 "dralin: the watcher finds no idle time to watch: no Wayland idle protocol, "
                 "no GNOME IdleMonitor, no X display with MIT-SCREEN-SAVER\n");
    return 1;
  }
  if (!LayerWatchLock(display)) {
    source->Stop();
    return 0;
  }
  LayerTrace("[watch: idle from %s, for %s]", source->name, display.c_str());
  std::string other = LayerWatchOtherSaver();
  if (!other.empty()) {
    std::fprintf(stderr, "dralin: %s runs on this display; the watcher ends so that two savers do not fight\n",
                 other.c_str());
    source->Stop();
    return 0;
  }
  loop = g_main_loop_new(nullptr, FALSE);
  g_unix_signal_add(SIGTERM, OnEndSignal, const_cast<char*>("SIGTERM"));
  g_unix_signal_add(SIGINT, OnEndSignal, const_cast<char*>("SIGINT"));
  g_unix_signal_add(SIGHUP, OnEndSignal, const_cast<char*>("SIGHUP"));
  LayerWatchServeScreenSaver();
  Arm();
  g_timeout_add(settingsCheckMs, CheckSettings, nullptr);
  g_main_loop_run(loop);
  source->Stop();
  return exitCode;
}

#ifndef DRALIN_WATCH_X11
// XScreenSaver is an X program: without X there is none to meet.
std::string LayerWatchOtherSaver() { return ""; }
#endif

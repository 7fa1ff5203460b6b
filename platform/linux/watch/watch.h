// The watcher (dralin --watch): what its files share. It plays the part of
// Windows' own screen-saver timer for a Linux session: after the wait without
// input it runs "dralin /s" as a child, and arms again when that ends.
#pragma once

#include <sys/types.h>

#include <string>

// The layer's trace (process/trace.h, which brings win32.h, whose TRUE and
// FALSE GLib's headers define too): the watcher's lines are its own.
void LayerTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// dralin --watch: the exit code.
int LayerWatch();
// dralin --watch-timeout SECONDS: writes the wait to the settings file.
int LayerWatchSetTimeout(const char* seconds);

// --- settings.cpp: ScreenSaveTimeOut and ScreenSaveActive
struct WatchSettings {
  unsigned timeoutSeconds;
  bool active;
};
// Reads the file again when it changed; a bad value is said once, with the
// default used.
WatchSettings LayerWatchSettings();

// --- lock.cpp: one watcher per display. False (said) when another holds it.
bool LayerWatchLock(const std::string& display);

// --- idle sources, each in its file. A source counts the wait from Arm (or
// from the last input, whichever is later) and calls LayerWatchIdled once the
// user has been idle that long; after Rest it calls LayerWatchActive at the
// next input.
struct IdleSource {
  const char* name;
  void (*Arm)(unsigned milliseconds);
  void (*Rest)();  // wait for the next input instead
  // Whether input came since the source last called LayerWatchIdled: the user
  // ended the saver, rather than the saver ending by itself.
  bool (*InputSinceIdled)();
  void (*Stop)();
};
// Each gives its source when the session offers it, else null.
const IdleSource* LayerWatchWaylandIdle();
const IdleSource* LayerWatchMutterIdle();
const IdleSource* LayerWatchX11Idle();

void LayerWatchIdled();
void LayerWatchActive();
// The idle source lost its display: the watcher ends.
void LayerWatchLost(const char* what);

// --- other_saver.cpp (X11): the name of a saver daemon running on the
// display, or "" when there is none.
std::string LayerWatchOtherSaver();

// --- inhibitors.cpp: org.freedesktop.ScreenSaver answered on the session bus
// and GNOME's session inhibitors.
void LayerWatchServeScreenSaver();
bool LayerWatchInhibited();
// The last inhibition was lifted, or a player asked for activity: the wait
// starts again.
void LayerWatchRestartWait();
bool LayerWatchSaverRunning();

// --- saver.cpp: the full-screen saver as a child process.
bool LayerWatchStartSaver();
void LayerWatchStopSaver();
// The saver ended: its wait status and how long it ran.
void LayerWatchSaverEnded(int status, double seconds);

// --- polled.cpp: a source from a function that tells the idle milliseconds.
const IdleSource* LayerWatchPolled(const char* name, unsigned long (*idleMs)());

// --- inhibitors.cpp: the session bus, or null.
typedef struct _GDBusConnection GDBusConnection;
GDBusConnection* LayerWatchBus();

// A source that tells the idle time when asked (MIT-SCREEN-SAVER, GNOME's
// IdleMonitor): looked at when the wait could be over, and twice a second
// while it waits for the next input.
#include <glib.h>

#include "watch.h"

namespace {

guint timer = 0;
gint64 armedAt = 0;  // g_get_monotonic_time, microseconds
unsigned waitMs = 0;
bool resting = false;
gint64 restingSince = 0;
gint64 idledAt = 0;

// Between two looks while resting, for the next input.
const unsigned restLookMs = 500;

unsigned long (*ServerIdleMs)() = nullptr;

void Schedule(unsigned ms);

gboolean Look(gpointer) {
  timer = 0;
  unsigned long idle = ServerIdleMs();
  unsigned long sinceArm =
      static_cast<unsigned long>((g_get_monotonic_time() - (resting ? restingSince : armedAt)) / 1000);
  if (resting) {
    if (idle < sinceArm) {
      resting = false;
      LayerWatchActive();
    } else {
      Schedule(restLookMs);
    }
    return G_SOURCE_REMOVE;
  }
  // The wait counts from the arming too: from the watcher's start, the saver's
  // end, an inhibition lifted.
  unsigned long idleFor = idle < sinceArm ? idle : sinceArm;
  if (idleFor >= waitMs) {
    idledAt = g_get_monotonic_time();
    LayerWatchIdled();
    return G_SOURCE_REMOVE;
  }
  Schedule(static_cast<unsigned>(waitMs - idleFor));
  return G_SOURCE_REMOVE;
}

void Schedule(unsigned ms) {
  if (timer != 0) g_source_remove(timer);
  timer = g_timeout_add(ms, Look, nullptr);
}

void Arm(unsigned ms) {
  resting = false;
  waitMs = ms;
  armedAt = g_get_monotonic_time();
  Schedule(ms);
}

void Rest() {
  resting = true;
  restingSince = g_get_monotonic_time();
  Schedule(restLookMs);
}

void Stop() {
  if (timer != 0) g_source_remove(timer);
  timer = 0;
}

// A window gone between the listing and the look is no error to end on.
bool InputSinceIdled() {
  return ServerIdleMs() < static_cast<unsigned long>((g_get_monotonic_time() - idledAt) / 1000);
}

IdleSource source = {"", Arm, Rest, InputSinceIdled, Stop};

}  // namespace

const IdleSource* LayerWatchPolled(const char* name, unsigned long (*idleMs)()) {
  source.name = name;
  ServerIdleMs = idleMs;
  return &source;
}

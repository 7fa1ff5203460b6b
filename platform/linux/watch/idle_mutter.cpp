// Idle time on GNOME: mutter offers no Wayland idle protocol, but tells the
// idle time on the session bus (org.gnome.Mutter.IdleMonitor's GetIdletime).
#include <gio/gio.h>

#include "watch.h"

namespace {

const char service[] = "org.gnome.Mutter.IdleMonitor";
const char path[] = "/org/gnome/Mutter/IdleMonitor/Core";

// Milliseconds, or nothing (false) when mutter does not answer.
bool AskIdle(guint64& idle) {
  GDBusConnection* bus = LayerWatchBus();
  if (bus == nullptr) return false;
  GVariant* answer =
      g_dbus_connection_call_sync(bus, service, path, service, "GetIdletime", nullptr, G_VARIANT_TYPE("(t)"),
                                  G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr, nullptr);
  if (answer == nullptr) return false;
  g_variant_get(answer, "(t)", &idle);
  g_variant_unref(answer);
  return true;
}

unsigned long IdleMs() {
  guint64 idle = 0;
  if (!AskIdle(idle)) {
    LayerWatchLost("GNOME's IdleMonitor");
    return 0;
  }
  return static_cast<unsigned long>(idle);
}

}  // namespace

const IdleSource* LayerWatchMutterIdle() {
  guint64 idle = 0;
  if (!AskIdle(idle)) {
    LayerTrace("[watch: no GNOME IdleMonitor on the session bus]");
    return nullptr;
  }
  return LayerWatchPolled("org.gnome.Mutter.IdleMonitor", IdleMs);
}

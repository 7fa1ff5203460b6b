// A player's side of org.freedesktop.ScreenSaver for the watcher's tests: asks
// for an inhibition, prints its cookie, then at each line of stdin
// "uninhibit" lifts it; at the end of stdin it leaves the bus.
#include <gio/gio.h>

#include <cstdio>
#include <cstring>

int main() {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    std::fprintf(stderr, "inhibit_caller: %s\n", error->message);
    return 1;
  }
  GVariant* answer = g_dbus_connection_call_sync(bus, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                                 "org.freedesktop.ScreenSaver", "Inhibit",
                                                 g_variant_new("(ss)", "test player", "a film"), G_VARIANT_TYPE("(u)"),
                                                 G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  if (answer == nullptr) {
    std::fprintf(stderr, "inhibit_caller: Inhibit: %s\n", error->message);
    return 1;
  }
  guint32 cookie = 0;
  g_variant_get(answer, "(u)", &cookie);
  g_variant_unref(answer);
  std::printf("cookie %u\n", cookie);
  std::fflush(stdout);
  char line[64];
  while (std::fgets(line, sizeof line, stdin) != nullptr) {
    if (std::strncmp(line, "uninhibit", 9) != 0) continue;
    answer = g_dbus_connection_call_sync(bus, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                         "org.freedesktop.ScreenSaver", "UnInhibit", g_variant_new("(u)", cookie),
                                         nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (answer == nullptr) {
      std::fprintf(stderr, "inhibit_caller: UnInhibit: %s\n", error->message);
      return 1;
    }
    g_variant_unref(answer);
    std::printf("lifted\n");
    std::fflush(stdout);
  }
  return 0;
}

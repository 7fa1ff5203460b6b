// What keeps the saver off while a film plays, on the session bus: the
// org.freedesktop.ScreenSaver service players call (answered here when no
// other program owns the name), and GNOME's own session inhibitors.
#include <gio/gio.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "watch.h"

namespace {

// Keeps the table of inhibitions that players ask for over D-Bus and answers the watcher's
// question whether the saver must stay off. LayerWatchServeScreenSaver puts OnCall on the bus;
// Inhibit adds an entry and a watch on its caller, and Lift removes an entry, either on UnInhibit
// or when CallerVanished finds the caller gone. LayerWatchInhibited looks at that table first and
// then asks GNOME. The connection comes from LayerWatchBus, which has to run before anything else
// here can use it.
GDBusConnection* bus = nullptr;

struct Inhibition {
  std::string caller;  // the unique name it came from
  std::string app;
};
// Keyed by cookie. While one entry is left, LayerWatchInhibited returns true without a call on the
// bus.
std::map<guint32, Inhibition> inhibitions;
// Each caller's name watch, by unique name.
std::map<std::string, guint> callers;
guint32 nextCookie = 1;

// GDBus checks a call's arguments against these types before OnCall sees it, so OnCall unpacks
// them unchecked. A type changed here must change in its g_variant_get or g_variant_new format
// too.
const char interfaceXml[] =
    "<node>"
    " <interface name='org.freedesktop.ScreenSaver'>"
    "  <method name='Inhibit'>"
    "   <arg name='application_name' type='s' direction='in'/>"
    "   <arg name='reason_for_inhibit' type='s' direction='in'/>"
    "   <arg name='cookie' type='u' direction='out'/>"
    "  </method>"
    "  <method name='UnInhibit'><arg name='cookie' type='u' direction='in'/></method>"
    "  <method name='SimulateUserActivity'/>"
    "  <method name='GetActive'><arg name='active' type='b' direction='out'/></method>"
    " </interface>"
    "</node>";

void Lift(guint32 cookie) {
  auto found = inhibitions.find(cookie);
  if (found == inhibitions.end()) return;
  // A copy, because the erase below destroys the entry while the name is still needed.
  std::string caller = found->second.caller;
  LayerTrace("[watch: inhibition %u of \"%s\" lifted]", cookie, found->second.app.c_str());
  inhibitions.erase(found);
  bool more = false;
  // The name watch is shared by all of a caller's inhibitions and goes with the last. If one
  // caller holds cookies 1 and 3, lifting 1 keeps the watch and lifting 3 ends it.
  for (auto& [kept, inhibition] : inhibitions) more = more || inhibition.caller == caller;
  if (!more) {
    auto watch = callers.find(caller);
    if (watch != callers.end()) {
      g_bus_unwatch_name(watch->second);
      callers.erase(watch);
    }
  }
  // The wait is counted afresh from here, so the saver does not start the moment a film ends.
  if (inhibitions.empty()) LayerWatchRestartWait();
}

void CallerVanished(GDBusConnection*, const gchar* name, gpointer) {
  std::string caller = name;
  LayerTrace("[watch: %s left the bus]", name);
  for (auto it = inhibitions.begin(); it != inhibitions.end();) {
    guint32 cookie = it->first;
    // Stepped on before Lift, which erases the entry; erasing from a std::map leaves iterators to
    // other entries valid.
    ++it;
    if (inhibitions[cookie].caller == caller) Lift(cookie);
  }
}

void OnCall(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
            GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
  std::string name = method;
  if (name == "Inhibit") {
    const gchar *app = nullptr, *reason = nullptr;
    g_variant_get(parameters, "(&s&s)", &app, &reason);
    guint32 cookie = nextCookie++;
    // Cookie 0 is never handed out: after 4294967295 the counter wraps to 0 and is set to 1.
    if (nextCookie == 0) nextCookie = 1;
    inhibitions[cookie] = Inhibition{sender != nullptr ? sender : "", app};
    LayerTrace("[watch: inhibition %u of \"%s\" from %s]", cookie, app, sender != nullptr ? sender : "?");
    // One watch per caller, however many inhibitions it holds. GLib also reports a name that has
    // already left when the watch begins, so a player that quits right after its call leaves no
    // inhibition behind.
    if (sender != nullptr && callers.count(sender) == 0)
      callers[sender] = g_bus_watch_name_on_connection(bus, sender, G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr,
                                                       CallerVanished, nullptr, nullptr);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", cookie));
  } else if (name == "UnInhibit") {
    guint32 cookie = 0;
    g_variant_get(parameters, "(u)", &cookie);
    auto found = inhibitions.find(cookie);
    // A cookie is honoured only from the connection that got it, so one program cannot lift
    // another's inhibition by guessing a number.
    if (found == inhibitions.end() || found->second.caller != (sender != nullptr ? sender : "")) {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.InvalidArgs",
                                                 "no such inhibition of this caller");
      return;
    }
    Lift(cookie);
    g_dbus_method_invocation_return_value(invocation, nullptr);
  } else if (name == "SimulateUserActivity") {
    // Restarts only a wait that is under way: LayerWatchRestartWait does nothing while the saver
    // runs or the watcher rests.
    LayerWatchRestartWait();
    g_dbus_method_invocation_return_value(invocation, nullptr);
  } else if (name == "GetActive") {
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", LayerWatchSaverRunning()));
  } else {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
  }
}

// No property handlers are needed, as the interface declares no properties.
const GDBusInterfaceVTable vtable = {OnCall, nullptr, nullptr, {}};

void NameAcquired(GDBusConnection*, const gchar* name, gpointer) {
  LayerTrace("[watch: answering %s on the session bus]", name);
}

void NameLost(GDBusConnection*, const gchar* name, gpointer) {
  // Owned by another program (a desktop's own service): its inhibitions are
  // its own business.
  LayerTrace("[watch: %s is another program's]", name);
}

}  // namespace

void LayerWatchServeScreenSaver() {
  GError* error = nullptr;
  if (LayerWatchBus() == nullptr) return;
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(interfaceXml, nullptr);
  // OnCall ignores the path, so both share one table of cookies. A path that fails to register is
  // reported and the other is still tried.
  for (const char* path : {"/org/freedesktop/ScreenSaver", "/ScreenSaver"}) {
    if (g_dbus_connection_register_object(bus, path, node->interfaces[0], &vtable, nullptr, nullptr, &error) == 0) {
      std::fprintf(stderr, "dralin: cannot serve %s on the session bus: %s\n", path, error->message);
      g_clear_error(&error);
    }
  }
  g_dbus_node_info_unref(node);
  // Asked for after the objects are registered, so that a player finding the name finds them
  // answering. Without queueing, a name already owned leads to NameLost and is not taken over
  // later.
  g_bus_own_name_on_connection(bus, "org.freedesktop.ScreenSaver", G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, NameAcquired,
                               NameLost, nullptr, nullptr);
}

GDBusConnection* LayerWatchBus() {
  // One attempt per process: a failure is remembered too, and later calls return null without
  // trying again.
  static bool asked = false;
  if (asked) return bus;
  asked = true;
  // Without an address or the runtime folder's bus GLib would launch a bus of
  // its own for the X display: none that a player would find.
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat found {};
  if ((address == nullptr || address[0] == '\0') &&
      (runtime == nullptr || stat((std::string(runtime) + "/bus").c_str(), &found) != 0)) {
    LayerTrace("[watch: no session bus]");
    return nullptr;
  }
  GError* error = nullptr;
  bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    LayerTrace("[watch: no session bus: %s]", error != nullptr ? error->message : "?");
    g_clear_error(&error);
  }
  return bus;
}

bool LayerWatchInhibited() {
  if (!inhibitions.empty()) return true;
  // Also null when LayerWatchBus found no session bus; then there is nobody to ask.
  if (bus == nullptr) return false;
  // GNOME's session inhibitors, with the idle flag (8).
  GVariant* answer = g_dbus_connection_call_sync(
      bus, "org.gnome.SessionManager", "/org/gnome/SessionManager", "org.gnome.SessionManager", "IsInhibited",
      g_variant_new("(u)", 8u), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 1000, nullptr, nullptr);
  // No session manager, an error or no answer within 1000 ms all count as not inhibited. The call
  // blocks the main loop for up to that second.
  if (answer == nullptr) return false;
  gboolean inhibited = FALSE;
  g_variant_get(answer, "(b)", &inhibited);
  g_variant_unref(answer);
  if (inhibited) LayerTrace("[watch: GNOME's session is inhibited]");
  return inhibited;
}

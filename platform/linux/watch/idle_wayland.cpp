// Idle time on Wayland from the compositor's own notification:
// ext_idle_notifier_v1 (whose idle notification honours the compositor's idle
// inhibitors, so a film holds it off) or else KDE's org_kde_kwin_idle, which
// sway 1.7 and KWin offer. A connection of the watcher's own, on its main loop.
#include <glib-unix.h>
#include <glib.h>
#include <wayland-client.h>

#include <cstring>

#include "ext-idle-notify-v1-client.h"
#include "idle-client.h"
#include "watch.h"

namespace {

// Binds a seat and one idle protocol at start, then turns the compositor's idled and resumed
// events into LayerWatchIdled and LayerWatchActive for the watcher. Arm and Rest both replace the
// one live notification through Notify; they differ in its length and in the resting flag, by
// which OnIdled and OnResumed decide what an event means. OnReadable brings those events in from
// the main loop, and Stop closes the connection once that loop is over.
wl_display* display = nullptr;
wl_seat* seat = nullptr;
ext_idle_notifier_v1* notifier = nullptr;
org_kde_kwin_idle* kdeIdle = nullptr;
ext_idle_notification_v1* notification = nullptr;
org_kde_kwin_idle_timeout* kdeTimeout = nullptr;
guint watch = 0;

bool resting = false;
// Set by a resumed event and cleared by an idled event outside rest, so once the saver has ended
// it tells whether input came meanwhile.
bool inputSinceIdled = false;
// While resting, a short notification: its resumed event is the next input.
const unsigned restMs = 1000;

void OnIdled() {
  // At rest, idled only says that restMs passed without input; the resumed event after it is the
  // one waited for.
  if (resting) return;
  // Cleared before the call: the notification stays alive while the saver runs, and its resumed
  // event sets this again.
  inputSinceIdled = false;
  LayerWatchIdled();
}

void OnResumed() {
  inputSinceIdled = true;
  if (!resting) return;
  resting = false;
  LayerWatchActive();
}

void ExtIdled(void*, ext_idle_notification_v1*) { OnIdled(); }
void ExtResumed(void*, ext_idle_notification_v1*) { OnResumed(); }
const ext_idle_notification_v1_listener extListener = {ExtIdled, ExtResumed};
void KdeIdled(void*, org_kde_kwin_idle_timeout*) { OnIdled(); }
void KdeResumed(void*, org_kde_kwin_idle_timeout*) { OnResumed(); }
const org_kde_kwin_idle_timeout_listener kdeListener = {KdeIdled, KdeResumed};

void Drop() {
  if (notification != nullptr) ext_idle_notification_v1_destroy(notification);
  if (kdeTimeout != nullptr) org_kde_kwin_idle_timeout_release(kdeTimeout);
  notification = nullptr;
  kdeTimeout = nullptr;
}

// A new notification counts its timeout from now, or from the last input.
void Notify(unsigned ms) {
  // One notification at a time, or the older one would still fire with its own timeout.
  Drop();
  if (notifier != nullptr) {
    notification = ext_idle_notifier_v1_get_idle_notification(notifier, ms, seat);
    ext_idle_notification_v1_add_listener(notification, &extListener, nullptr);
  } else {
    kdeTimeout = org_kde_kwin_idle_get_idle_timeout(kdeIdle, seat, ms);
    org_kde_kwin_idle_timeout_add_listener(kdeTimeout, &kdeListener, nullptr);
  }
  // Requests stay in the client's buffer until flushed, and Notify can run from a timer or a D-Bus
  // call, when no Wayland event is being handled.
  wl_display_flush(display);
}

void Arm(unsigned ms) {
  resting = false;
  Notify(ms);
}

void Rest() {
  resting = true;
  Notify(restMs);
}

bool InputSinceIdled() { return inputSinceIdled; }

void Stop() {
  if (display == nullptr) return;
  Drop();
  if (watch != 0) g_source_remove(watch);
  watch = 0;
  wl_display_flush(display);
  wl_display_disconnect(display);
  display = nullptr;
}

gboolean OnReadable(gint, GIOCondition condition, gpointer) {
  if ((condition & (G_IO_HUP | G_IO_ERR)) != 0 || wl_display_dispatch(display) < 0) {
    // G_SOURCE_REMOVE already destroys this source, so Stop, called after the loop ends, must not
    // find its id here.
    watch = 0;
    LayerWatchLost("its Wayland display");
    return G_SOURCE_REMOVE;
  }
  wl_display_flush(display);
  return G_SOURCE_CONTINUE;
}

void Global(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  // The first seat announced is kept; input on other seats is not counted.
  if (std::strcmp(interface, wl_seat_interface.name) == 0 && seat == nullptr)
    seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  else if (std::strcmp(interface, ext_idle_notifier_v1_interface.name) == 0)
    notifier = static_cast<ext_idle_notifier_v1*>(wl_registry_bind(registry, name, &ext_idle_notifier_v1_interface, 1));
  else if (std::strcmp(interface, org_kde_kwin_idle_interface.name) == 0)
    kdeIdle = static_cast<org_kde_kwin_idle*>(wl_registry_bind(registry, name, &org_kde_kwin_idle_interface, 1));
}
void GlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener registryListener = {Global, GlobalRemove};

IdleSource source = {"", Arm, Rest, InputSinceIdled, Stop};

}  // namespace

const IdleSource* LayerWatchWaylandIdle() {
  display = wl_display_connect(nullptr);
  if (display == nullptr) {
    LayerTrace("[watch: cannot connect to the Wayland display]");
    return nullptr;
  }
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registryListener, nullptr);
  // The registry announces its globals before it answers the roundtrip, so after this line a
  // pointer still null means that the compositor lacks that interface.
  wl_display_roundtrip(display);
  wl_registry_destroy(registry);
  if (seat == nullptr || (notifier == nullptr && kdeIdle == nullptr)) {
    LayerTrace("[watch: the compositor offers %s]", seat == nullptr ? "no seat" : "no idle protocol");
    // Everything bound is given back before returning null, since LayerWatch then goes on to try
    // the other idle sources.
    if (notifier != nullptr) ext_idle_notifier_v1_destroy(notifier);
    if (kdeIdle != nullptr) org_kde_kwin_idle_destroy(kdeIdle);
    notifier = nullptr;
    kdeIdle = nullptr;
    if (seat != nullptr) wl_seat_destroy(seat);
    seat = nullptr;
    wl_display_disconnect(display);
    display = nullptr;
    return nullptr;
  }
  // The newer protocol where both are offered.
  if (notifier != nullptr && kdeIdle != nullptr) {
    org_kde_kwin_idle_destroy(kdeIdle);
    kdeIdle = nullptr;
  }
  source.name = notifier != nullptr ? "ext_idle_notifier_v1" : "org_kde_kwin_idle";
  watch = g_unix_fd_add(wl_display_get_fd(display), static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                        OnReadable, nullptr);
  return &source;
}

// The one connection to the Wayland compositor and what belongs to it: the
// globals bound from its registry (outputs.cpp follows each output), the
// dispatching of its events, the end of the process when it goes away.
#include "connection.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "keyboard-shortcuts-inhibit-unstable-v1-client.h"
#include "presentation-time-client.h"
#include "viewporter-client.h"
#include "layer_shell.h"
#include "xdg-decoration-unstable-v1-client.h"
#include "xdg-output-unstable-v1-client.h"
#include "xdg-activation-v1-client.h"
#include "xdg-shell-client.h"

namespace {

struct WaylandState {
  WaylandGlobals globals;
  bool opened = false;  // tried, whether or not it worked
  struct Owner {
    SurfaceRole role;
    unsigned long id;
    int x = 0, y = 0;
  };
  std::map<wl_surface*, Owner> surfaces;
  unsigned long nextId = 0x200000;
};
WaylandState connection;

// How a failed connection ended, after "the Wayland compositor".
std::string HowItEnded(wl_display* display) {
  int error = wl_display_get_error(display);
  if (error == EPROTO) {
    const wl_interface* interface = nullptr;
    std::uint32_t id = 0;
    std::uint32_t code = wl_display_get_protocol_error(display, &interface, &id);
    return "ended the connection: protocol error " + std::to_string(code) + " on " +
           (interface != nullptr ? interface->name : "an object") + " " + std::to_string(id);
  }
  if (error == 0 || error == EPIPE || error == ECONNRESET) return "ended the connection";
  return std::string("broke the connection (") + std::strerror(error) + ")";
}

// libwayland's own lines (a protocol error, say) go to the trace: ours says it.
void LibraryLog(const char* format, va_list arguments) {
  char text[512];
  std::vsnprintf(text, sizeof text, format, arguments);
  text[std::strcspn(text, "\n")] = '\0';
  LayerTrace("libwayland: %s", text);
}

wl_display* ConnectQuietly() {
  wl_log_set_handler_client(LibraryLog);
  return wl_display_connect(nullptr);
}

// The compositor went away, closed our connection, or refused a request: there
// is nothing to give back on it (no mode was switched), so the process ends
// here, without exit handlers, as on X.
[[noreturn]] void ConnectionLost() {
  char line[512];
  std::snprintf(line, sizeof line, "dralin: the Wayland compositor %s\n",
                HowItEnded(connection.globals.display).c_str());
  ssize_t ignored = write(2, line, std::strlen(line));
  (void)ignored;
  _exit(0);
}

void PresentationClock(void*, wp_presentation*, uint32_t clock) {
  connection.globals.presentationClock = static_cast<int>(clock);
}
const wp_presentation_listener presentationListener = {PresentationClock};

void Ping(void*, xdg_wm_base* base, uint32_t serial) { xdg_wm_base_pong(base, serial); }
const xdg_wm_base_listener wmBaseListener = {Ping};

template <typename T>
T* Bind(wl_registry* registry, std::uint32_t name, const wl_interface* interface, std::uint32_t offered,
        std::uint32_t wanted) {
  return static_cast<T*>(wl_registry_bind(registry, name, interface, std::min(offered, wanted)));
}

void Global(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
  WaylandGlobals& g = connection.globals;
  std::string_view is(interface);
  if (is == wl_compositor_interface.name) {
    g.compositor = Bind<wl_compositor>(registry, name, &wl_compositor_interface, version, 4);
  } else if (is == wl_subcompositor_interface.name) {
    g.subcompositor = Bind<wl_subcompositor>(registry, name, &wl_subcompositor_interface, version, 1);
  } else if (is == wl_shm_interface.name) {
    g.shm = Bind<wl_shm>(registry, name, &wl_shm_interface, version, 1);
  } else if (is == wl_seat_interface.name) {
    if (g.seat == nullptr) {
      g.seat = Bind<wl_seat>(registry, name, &wl_seat_interface, version, 5);
      LayerWlSeatAdded(g.seat);
    }
  } else if (is == wl_output_interface.name) {
    auto* output = new WaylandOutput;
    output->name = name;
    output->output = Bind<wl_output>(registry, name, &wl_output_interface, version, 2);
    g.outputs.push_back(output);
    LayerWlFollowOutput(output);
  } else if (is == zwlr_layer_shell_v1_interface.name) {
    g.layerShell = Bind<zwlr_layer_shell_v1>(registry, name, &zwlr_layer_shell_v1_interface, version, 4);
  } else if (is == xdg_wm_base_interface.name) {
    g.wmBase = Bind<xdg_wm_base>(registry, name, &xdg_wm_base_interface, version, 2);
    xdg_wm_base_add_listener(g.wmBase, &wmBaseListener, nullptr);
  } else if (is == zxdg_decoration_manager_v1_interface.name) {
    g.decorationManager =
        Bind<zxdg_decoration_manager_v1>(registry, name, &zxdg_decoration_manager_v1_interface, version, 1);
  } else if (is == zxdg_output_manager_v1_interface.name) {
    g.outputManager = Bind<zxdg_output_manager_v1>(registry, name, &zxdg_output_manager_v1_interface, version, 3);
    for (WaylandOutput* output : g.outputs) LayerWlFollowLogicalOutput(output);
  } else if (is == wp_presentation_interface.name) {
    g.presentation = Bind<wp_presentation>(registry, name, &wp_presentation_interface, version, 1);
    wp_presentation_add_listener(g.presentation, &presentationListener, nullptr);
  } else if (is == wp_viewporter_interface.name) {
    g.viewporter = Bind<wp_viewporter>(registry, name, &wp_viewporter_interface, version, 1);
  } else if (is == xdg_activation_v1_interface.name) {
    g.activation = Bind<xdg_activation_v1>(registry, name, &xdg_activation_v1_interface, version, 1);
  } else if (is == zwp_keyboard_shortcuts_inhibit_manager_v1_interface.name) {
    g.inhibitManager = Bind<zwp_keyboard_shortcuts_inhibit_manager_v1>(
        registry, name, &zwp_keyboard_shortcuts_inhibit_manager_v1_interface, version, 1);
  }
}

void GlobalRemove(void*, wl_registry*, uint32_t name) {
  auto& outputs = connection.globals.outputs;
  auto found = std::find_if(outputs.begin(), outputs.end(), [name](WaylandOutput* o) { return o->name == name; });
  if (found == outputs.end()) return;
  WaylandOutput* output = *found;
  outputs.erase(found);
  LayerWlOutputRemoved(output);
}

const wl_registry_listener registryListener = {Global, GlobalRemove};

// One pass over the connection: what is queued dispatched, our requests sent,
// a wait of up to timeoutMs for the compositor or an end request (0: a read
// that does not block, as the saver's loop makes in every frame), and what
// came dispatched. False once the connection has failed.
bool ReadAndDispatch(wl_display* display, int timeoutMs) {
  while (wl_display_prepare_read(display) != 0)
    if (wl_display_dispatch_pending(display) < 0) return false;
  // A full socket buffer is no loss: the rest goes at the next flush.
  if (wl_display_flush(display) < 0 && errno != EAGAIN) {
    wl_display_cancel_read(display);
    return false;
  }
  bool readable = timeoutMs == 0;
  if (!readable) {
    int endFd = LayerEndRequestFd();
    pollfd waits[2] = {{wl_display_get_fd(display), POLLIN, 0}, {endFd, POLLIN, 0}};
    readable = poll(waits, endFd >= 0 ? 2 : 1, timeoutMs) > 0 && (waits[0].revents & (POLLIN | POLLERR | POLLHUP)) != 0;
  }
  if (readable) {
    if (wl_display_read_events(display) < 0) return false;
  } else {
    wl_display_cancel_read(display);
  }
  return wl_display_dispatch_pending(display) >= 0;
}

// How long the compositor has to answer at the start; one that is stopped or
// stuck then must not hold the saver for ever.
const int answerWaitMs = 5000;

// A round trip that gives up: true once the compositor has answered every
// request so far (their events dispatched), false when it does not within
// answerWaitMs, the connection fails, or a signal asks for the end; why then
// says which of the first two it was.
bool RoundTripOrGiveUp(wl_display* display, std::string& why) {
  static const wl_callback_listener answered = {[](void* data, wl_callback* callback, uint32_t) {
    *static_cast<bool*>(data) = true;
    wl_callback_destroy(callback);
  }};
  bool done = false;
  wl_callback* callback = wl_display_sync(display);
  wl_callback_add_listener(callback, &answered, &done);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(answerWaitMs);
  bool failed = false;
  while (!done && !failed && !LayerEndRequested() && std::chrono::steady_clock::now() < deadline)
    failed = !ReadAndDispatch(display, 50);
  if (!done) wl_callback_destroy(callback);
  if (failed) {
    why = HowItEnded(display);
  } else if (!done) {
    why = "does not answer";
  }
  return done;
}

void Connect() {
  connection.opened = true;
  wl_display* display = ConnectQuietly();
  if (display == nullptr) {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    std::fprintf(stderr, "dralin: cannot connect to the Wayland compositor %s: %s\n",
                 name != nullptr && name[0] != '\0' ? name : "wayland-0", std::strerror(errno));
    return;
  }
  connection.globals.display = display;
  connection.globals.registry = wl_display_get_registry(display);
  wl_registry_add_listener(connection.globals.registry, &registryListener, nullptr);
  // The globals, then what the outputs and the seat say of themselves.
  std::string why;
  if (!RoundTripOrGiveUp(display, why) || !RoundTripOrGiveUp(display, why)) {
    if (!LayerEndRequested()) std::fprintf(stderr, "dralin: the Wayland compositor %s\n", why.c_str());
    for (WaylandOutput* output : connection.globals.outputs) delete output;
    wl_display_disconnect(display);
    connection.globals = WaylandGlobals{};
    return;
  }
  LayerWlSettleSeat();
  const char* missing = connection.globals.compositor == nullptr   ? "wl_compositor"
                        : connection.globals.shm == nullptr        ? "wl_shm"
                        : connection.globals.layerShell == nullptr && connection.globals.wmBase == nullptr
                            ? "shell for full-screen surfaces (zwlr_layer_shell_v1 or xdg_wm_base)"
                            : nullptr;
  if (missing != nullptr) std::fprintf(stderr, "dralin: the Wayland compositor offers no %s\n", missing);
}

}  // namespace

const WaylandGlobals& LayerWlGlobals() {
  if (!connection.opened) Connect();
  return connection.globals;
}

bool LayerWlConnected() {
  const WaylandGlobals& g = LayerWlGlobals();
  return g.display != nullptr && g.compositor != nullptr && g.shm != nullptr &&
         (g.layerShell != nullptr || g.wmBase != nullptr);
}

bool LayerWlOffersShell(std::string& why) {
  wl_display* display = ConnectQuietly();
  if (display == nullptr) {
    why = std::string("cannot be reached (") + std::strerror(errno) + ")";
    return false;
  }
  bool offered = false;
  wl_registry* registry = wl_display_get_registry(display);
  static const wl_registry_listener look = {
      [](void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
        if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0 ||
            std::strcmp(interface, xdg_wm_base_interface.name) == 0)
          *static_cast<bool*>(data) = true;
      },
      [](void*, wl_registry*, uint32_t) {}};
  wl_registry_add_listener(registry, &look, &offered);
  bool answered = RoundTripOrGiveUp(display, why);
  if (answered && !offered) why = "offers neither layer-shell (zwlr_layer_shell_v1) nor xdg-shell (xdg_wm_base)";
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  return answered && offered;
}

void LayerWlWaitAndDispatch(int timeoutMs) {
  wl_display* display = connection.globals.display;
  if (display == nullptr) return;
  if (!ReadAndDispatch(display, timeoutMs)) ConnectionLost();
  LayerWlSettleSeat();
  if (wl_display_flush(display) < 0 && errno != EAGAIN) ConnectionLost();
}

void LayerWlPumpEvents() { LayerWlWaitAndDispatch(0); }

unsigned long LayerWlNewId() { return connection.nextId++; }

void LayerWlAddSurface(wl_surface* surface, SurfaceRole role, unsigned long id) {
  connection.surfaces[surface] = WaylandState::Owner{role, id};
}

void LayerWlPlaceSurface(wl_surface* surface, int x, int y) {
  auto found = connection.surfaces.find(surface);
  if (found == connection.surfaces.end()) return;
  found->second.x = x;
  found->second.y = y;
}

bool LayerWlSurfaceOrigin(wl_surface* surface, int& x, int& y) {
  auto found = connection.surfaces.find(surface);
  if (surface == nullptr || found == connection.surfaces.end()) return false;
  x = found->second.x;
  y = found->second.y;
  return true;
}

void LayerWlForgetSurface(wl_surface* surface) {
  connection.surfaces.erase(surface);
  LayerWlSeatForgetSurface(surface);
}

bool LayerWlSurfaceOwner(wl_surface* surface, SurfaceRole& role, unsigned long& id) {
  auto found = connection.surfaces.find(surface);
  if (surface == nullptr || found == connection.surfaces.end()) return false;
  role = found->second.role;
  id = found->second.id;
  return true;
}

zwp_keyboard_shortcuts_inhibitor_v1* LayerWlInhibitShortcuts(wl_surface* surface) {
  const WaylandGlobals& g = connection.globals;
  if (g.inhibitManager == nullptr || g.seat == nullptr || surface == nullptr) return nullptr;
  return zwp_keyboard_shortcuts_inhibit_manager_v1_inhibit_shortcuts(g.inhibitManager, surface, g.seat);
}

void LayerWlStopInhibiting(zwp_keyboard_shortcuts_inhibitor_v1* inhibitor) {
  if (inhibitor != nullptr) zwp_keyboard_shortcuts_inhibitor_v1_destroy(inhibitor);
}

namespace {

wl_buffer* ShmBuffer(int width, int height, std::uint32_t colour, std::uint32_t format) {
  if (connection.globals.shm == nullptr || width <= 0 || height <= 0) return nullptr;
  int stride = width * 4;
  std::size_t size = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
  int fd = memfd_create("dralin-solid", MFD_CLOEXEC);
  if (fd < 0) return nullptr;
  wl_buffer* buffer = nullptr;
  if (ftruncate(fd, static_cast<off_t>(size)) == 0) {
    // A new memfd reads as zeros, which is black: nothing to write then, and
    // its pages cost nothing until written.
    bool filled = colour == 0;
    if (!filled) {
      void* pixels = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
      if (pixels != MAP_FAILED) {
        std::fill_n(static_cast<std::uint32_t*>(pixels), size / 4, colour);
        munmap(pixels, size);
        filled = true;
      }
    }
    if (filled) {
      wl_shm_pool* pool = wl_shm_create_pool(connection.globals.shm, fd, static_cast<int32_t>(size));
      buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, format);
      wl_shm_pool_destroy(pool);
    }
  }
  close(fd);
  return buffer;
}

}  // namespace

wl_buffer* LayerWlSolidBuffer(int width, int height, std::uint32_t colour) {
  return ShmBuffer(width, height, colour, WL_SHM_FORMAT_XRGB8888);
}

// Zeros, which in ARGB are transparent.
wl_buffer* LayerWlClearBuffer(int width, int height) { return ShmBuffer(width, height, 0, WL_SHM_FORMAT_ARGB8888); }

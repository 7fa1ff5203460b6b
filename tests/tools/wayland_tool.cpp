/*
 * ToolConnect's round trips run the caller's registry listener, which hands each global to
 * ToolBind; that takes three interfaces and leaves the others to the caller. The listeners here
 * keep no state of their own: configure and close each set a bool the caller passed as data, which
 * the caller's condition for ToolDispatchUntil can read. Callbacks, the answers to pings among
 * them, run only while the client dispatches events.
 */
#include "wayland_tool.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

void Ping(void*, xdg_wm_base* base, std::uint32_t serial) { xdg_wm_base_pong(base, serial); }
const xdg_wm_base_listener pingListener = {Ping};

void Configure(void* data, xdg_surface* surface, std::uint32_t serial) {
  // The ack goes out before the flag is set, so whatever the caller commits on seeing the flag
  // follows it. Unlike ToplevelClose, this needs data to be non-null.
  xdg_surface_ack_configure(surface, serial);
  *static_cast<bool*>(data) = true;
}
const xdg_surface_listener configureListener = {Configure};

void ToplevelConfigure(void*, xdg_toplevel*, std::int32_t, std::int32_t, wl_array*) {}
void ToplevelClose(void* data, xdg_toplevel*) {
  if (data != nullptr) *static_cast<bool*>(data) = true;
}
// With the shell bound at version 1 neither this event nor the next is sent; the entries only fill
// the listener.
void ToplevelBounds(void*, xdg_toplevel*, std::int32_t, std::int32_t) {}
void ToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}
const xdg_toplevel_listener toplevelListener = {ToplevelConfigure, ToplevelClose, ToplevelBounds, ToplevelCapabilities};

}  // namespace

bool ToolBind(ToolGlobals& globals, wl_registry* registry, std::uint32_t name, const char* interface) {
  if (std::strcmp(interface, wl_compositor_interface.name) == 0) {
    globals.compositor = static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 1));
  } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
    globals.shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
  } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
    globals.wmBase = static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
    // Added right after the bind, before any event of the new object can be dispatched, so no ping
    // is missed.
    xdg_wm_base_add_listener(globals.wmBase, &pingListener, nullptr);
  } else {
    return false;
  }
  return true;
}

void ToolGlobalRemove(void*, wl_registry*, std::uint32_t) {}

wl_display* ToolConnect(const wl_registry_listener* listener, void* data, int roundtrips) {
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) return nullptr;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, listener, data);
  for (int i = 0; i < roundtrips; ++i) wl_display_roundtrip(display);
  return display;
}

const xdg_surface_listener* ToolConfigureListener() { return &configureListener; }

const xdg_toplevel_listener* ToolToplevelListener() { return &toplevelListener; }

wl_buffer* ToolSolidBuffer(wl_shm* shm, int width, int height, std::uint32_t pixel) {
  // Four bytes a pixel: 64 x 64 gives a stride of 256 and a size of 16384.
  const int stride = width * 4, size = stride * height;
  int fd = memfd_create("wayland_tool", MFD_CLOEXEC);
  // A new memfd is empty; writing to mapped pages beyond its end would raise SIGBUS, so it is
  // given its size first.
  if (fd < 0 || ftruncate(fd, size) != 0) {
    std::fprintf(stderr, "%s: no shared memory of %d bytes for a buffer: %s\n", program_invocation_short_name, size,
                 std::strerror(errno));
    if (fd >= 0) close(fd);
    return nullptr;
  }
  // MAP_SHARED makes the writes land in the descriptor's memory, which the compositor maps too;
  // the pixels therefore outlast the munmap.
  void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (mapped == MAP_FAILED) {
    std::fprintf(stderr, "%s: cannot map a buffer's %d bytes: %s\n", program_invocation_short_name, size,
                 std::strerror(errno));
    close(fd);
    return nullptr;
  }
  auto* pixels = static_cast<std::uint32_t*>(mapped);
  for (int i = 0; i < width * height; ++i) pixels[i] = pixel;
  munmap(mapped, size);
  // The buffer keeps the memory: the pool and the descriptor can go.
  wl_shm_pool* pool = wl_shm_create_pool(shm, fd, size);
  wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_XRGB8888);
  wl_shm_pool_destroy(pool);
  close(fd);
  return buffer;
}

bool ToolDispatchUntil(wl_display* display, bool (*done)()) {
  // Tested before each dispatch, so a condition that already holds returns at once instead of
  // blocking for an event that may not come.
  while (!done())
    if (wl_display_dispatch(display) < 0) return false;
  return true;
}

// A player's side of the compositor's idle inhibition for the watcher's tests:
// a small window with a zwp_idle_inhibitor_v1 on its surface, held until the
// process ends. Prints "inhibiting" once the window is shown.
#include <wayland-client.h>

#include <cstdio>
#include <cstring>

#include "idle-inhibit-unstable-v1-client.h"
#include "wayland_tool.h"

namespace {

// Connecting runs Global for each global the compositor announces; it fills the variables below
// through ToolBind and one bind of its own, and main gives up unless all it needs is there. The
// window then takes two commits: one without a buffer, to draw out the configure that sets
// configured, and one with a buffer, which shows it. After that main stays in the event loop until
// the connection fails.
ToolGlobals globals;
zwp_idle_inhibit_manager_v1* inhibitManager = nullptr;
bool configured = false;

void Global(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  if (ToolBind(globals, registry, name, interface)) return;
  if (std::strcmp(interface, zwp_idle_inhibit_manager_v1_interface.name) == 0)
    inhibitManager = static_cast<zwp_idle_inhibit_manager_v1*>(
        wl_registry_bind(registry, name, &zwp_idle_inhibit_manager_v1_interface, 1));
}
const wl_registry_listener registryListener = {Global, ToolGlobalRemove};

}  // namespace

int main() {
  wl_display* display = ToolConnect(&registryListener, nullptr, 1);
  if (display == nullptr) {
    std::fprintf(stderr, "idle_inhibitor: no Wayland display\n");
    return 1;
  }
  if (globals.compositor == nullptr || globals.shm == nullptr || globals.wmBase == nullptr ||
      inhibitManager == nullptr) {
    std::fprintf(stderr, "idle_inhibitor: the compositor lacks a global this needs (idle inhibit: %s)\n",
                 inhibitManager != nullptr ? "yes" : "no");
    return 1;
  }
  wl_surface* surface = wl_compositor_create_surface(globals.compositor);
  xdg_surface* xdgSurface = xdg_wm_base_get_xdg_surface(globals.wmBase, surface);
  xdg_surface_add_listener(xdgSurface, ToolConfigureListener(), &configured);
  xdg_toplevel* toplevel = xdg_surface_get_toplevel(xdgSurface);
  xdg_toplevel_set_title(toplevel, "a film");
  wl_surface_commit(surface);
  // xdg-shell allows no buffer on the surface before its first configure is acked. The listener
  // acks and then sets configured, so past this wait the attach below is legal.
  if (!ToolDispatchUntil(display, [] { return configured; })) {
    std::fprintf(stderr, "idle_inhibitor: lost the Wayland display before the window was configured\n");
    return 1;
  }
  wl_buffer* buffer = ToolSolidBuffer(globals.shm, 64, 64, 0x80808080);
  if (buffer == nullptr) return 1;
  // Requested ahead of the commit that carries the buffer, so the surface has its inhibitor from
  // the moment it is mapped.
  zwp_idle_inhibit_manager_v1_create_inhibitor(inhibitManager, surface);
  wl_surface_attach(surface, buffer, 0, 0);
  wl_surface_commit(surface);
  // Returns once the compositor has handled the requests above; without it the line could be
  // printed while they still sat in the client's queue.
  wl_display_roundtrip(display);
  std::printf("inhibiting\n");
  std::fflush(stdout);
  // The condition never holds, so this ends only on a failed dispatch, which counts as a normal
  // end.
  ToolDispatchUntil(display, [] { return false; });
  return 0;
}

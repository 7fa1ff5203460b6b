// What the Wayland test tools' clients all do the same way: binding the
// compositor, shared memory and the shell, answering the shell's pings, the
// registry's ignored removals, a window's configures, a buffer of one colour,
// dispatching until something has happened. Each tool keeps its own other
// globals, messages and exit codes.
#pragma once

#include <wayland-client.h>

#include <cstdint>

#include "xdg-shell-client.h"

// The globals every tool's window needs, bound at version 1.
struct ToolGlobals {
  wl_compositor* compositor = nullptr;
  wl_shm* shm = nullptr;
  xdg_wm_base* wmBase = nullptr;  // its pings answered
};

// Binds the global when interface is one of those; false when it is none.
bool ToolBind(ToolGlobals& globals, wl_registry* registry, std::uint32_t name, const char* interface);

// A registry listener's global_remove, ignored: no tool lives longer than
// the globals it binds.
void ToolGlobalRemove(void* data, wl_registry* registry, std::uint32_t name);

// The display of $WAYLAND_DISPLAY with listener on its registry (data its
// data) and that many round trips made, so the globals are bound (a second
// brings the events of what the first bound); null when there is no display.
wl_display* ToolConnect(const wl_registry_listener* listener, void* data, int roundtrips);

// Acks each configure; data: a bool, set at the first.
const xdg_surface_listener* ToolConfigureListener();

// Takes no size the compositor offers; data: a bool set when it asks to
// close the window, or null.
const xdg_toplevel_listener* ToolToplevelListener();

// A width x height XRGB8888 buffer every pixel of which is pixel; null (said
// on stderr) when the shared memory cannot be made.
wl_buffer* ToolSolidBuffer(wl_shm* shm, int width, int height, std::uint32_t pixel);

// Dispatches the compositor's events until done() holds; false when the
// connection fails first.
bool ToolDispatchUntil(wl_display* display, bool (*done)());

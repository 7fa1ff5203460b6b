// Windows on Wayland. A window of ours is an overlay layer surface on the
// first output, with the keyboard. While the full-screen mode is set it fills
// the output with its aspect kept, centred by the compositor: the viewporter
// scales its frames to that size, and a black backdrop covers the rest of the
// output. That is X11's temporary mode, with nothing switched. The backdrop is
// a subsurface of the frames' surface, placed below it and reaching out over
// the whole output: one overlay surface tree, so no panel of the top layer
// shows in the margins, and no compositor's order of the surfaces within a
// layer (sway puts the newest lowest, phoc highest) can hide the picture.
// Not the other way round, the frames a child of a black layer surface:
// sway 1.7 does not repaint a layer surface's subsurfaces when they change,
// and the black changes only with the output's size.
//
// A compositor without layer-shell (mutter, cage, weston) gets an xdg
// toplevel made full screen on the output, black, with the frames in a
// subsurface of it, centred and scaled the same way: the toplevel is the one
// surface whose stacking the compositor decides, the frames are above it by
// the subsurface's rule.
#include <wayland-egl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <map>

#include "connection.h"
#include "layer_shell.h"
#include "viewporter-client.h"
#include "xdg-activation-v1-client.h"
#include "xdg-shell-client.h"

namespace {

// A layer surface of a window: the one drawn into, or the black backdrop.
struct WindowSurface {
  wl_surface* surface = nullptr;
  zwlr_layer_surface_v1* role = nullptr;
  wp_viewport* viewport = nullptr;
  bool configured = false;
  int width = 0, height = 0;  // as the compositor configured it
};

struct WlWindow {
  unsigned long id = 0;
  int width = 0, height = 0;  // the window's own size, as drawn
  int x = 0, y = 0;           // where it asked to be, without the mode
  bool scaled = false;        // made while the mode was set: it fills the output
  WindowSurface content, backdrop;
  wl_subsurface* below = nullptr;  // with layer-shell: the backdrop under the content
  wl_buffer* black = nullptr;
  int blackWidth = 0, blackHeight = 0;
  wl_egl_window* egl = nullptr;
  WaylandOutput* output = nullptr;
  // Without layer-shell: the backdrop is a full-screen toplevel, the content its subsurface.
  xdg_surface* xdgSurface = nullptr;
  xdg_toplevel* toplevel = nullptr;
  wl_subsurface* subsurface = nullptr;
  int pendingWidth = 0, pendingHeight = 0;  // the toplevel's configure, until its xdg_surface's
  std::string activationToken;              // a launcher's, handed over once the toplevel shows
  int placedWidth = 0, placedHeight = 0;  // the output's size it was placed for
  bool mapped = false;
  bool homeless = false;  // its output went and no other was there: mapped again on the next
};
std::map<unsigned long, WlWindow*> windows;
int modeWidth = 0, modeHeight = 0;

WlWindow* Find(unsigned long id) {
  auto found = windows.find(id);
  return found != windows.end() ? found->second : nullptr;
}

// Full-screen toplevels where the compositor offers no layer-shell.
bool UsesToplevels() { return LayerWlGlobals().layerShell == nullptr; }

bool HasRole(const WlWindow& window) { return window.content.role != nullptr || window.toplevel != nullptr; }

WlWindow* Owning(const WindowSurface* layer) {
  for (auto& [id, window] : windows)
    if (&window->content == layer || &window->backdrop == layer) return window;
  return nullptr;
}

// The content's size and margins: the largest of its aspect that the output
// holds, in the middle; or its own size where it asked to be.
void Place(WlWindow& window) {
  int outputWidth = 0, outputHeight = 0;
  LayerWlOutputSize(window.output, outputWidth, outputHeight);
  window.placedWidth = outputWidth;
  window.placedHeight = outputHeight;
  zwlr_layer_surface_v1* role = window.content.role;
  if (window.scaled && outputWidth > 0 && outputHeight > 0) {
    double scale = LayerWlGlobals().viewporter == nullptr ? 1.0
                                                          : std::min(static_cast<double>(outputWidth) / window.width,
                                                                     static_cast<double>(outputHeight) / window.height);
    int width = std::min(outputWidth, std::max(1, static_cast<int>(std::lround(window.width * scale))));
    int height = std::min(outputHeight, std::max(1, static_cast<int>(std::lround(window.height * scale))));
    // Anchored to no edge, the compositor centres it. Not margins from the
    // edges: when the output shrinks, margins made for the old size can
    // leave the surface a negative size, which sway 1.7 dies of.
    zwlr_layer_surface_v1_set_anchor(role, 0);
    zwlr_layer_surface_v1_set_size(role, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
    zwlr_layer_surface_v1_set_margin(role, 0, 0, 0, 0);
  } else {
    zwlr_layer_surface_v1_set_anchor(role, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT);
    zwlr_layer_surface_v1_set_size(role, static_cast<std::uint32_t>(window.width),
                                   static_cast<std::uint32_t>(window.height));
    zwlr_layer_surface_v1_set_margin(role, window.y, 0, 0, window.x);
  }
}

// What the configured sizes mean for the surfaces: the frames scaled to the
// content's, the backdrop black.
void ApplyToplevelSizes(WlWindow& window);

void ApplyConfiguredSizes(WlWindow& window) {
  if (window.toplevel != nullptr) {
    ApplyToplevelSizes(window);
    return;
  }
  int originX = window.output != nullptr ? window.output->x : 0;
  int originY = window.output != nullptr ? window.output->y : 0;
  LayerWlPlaceSurface(window.backdrop.surface, originX, originY);
  int outputWidth = 0, outputHeight = 0;
  LayerWlOutputSize(window.output, outputWidth, outputHeight);
  // Where the compositor centres it, by the same rounding.
  int x = (outputWidth - window.content.width) / 2, y = (outputHeight - window.content.height) / 2;
  LayerWlPlaceSurface(window.content.surface, originX + x, originY + y);
  if (window.content.viewport != nullptr && window.content.width > 0 && window.content.height > 0)
    wp_viewport_set_destination(window.content.viewport, window.content.width, window.content.height);
  if (window.below == nullptr || !window.content.configured || outputWidth <= 0 || outputHeight <= 0) return;
  // From the output's corner; the place, as the black, takes effect with
  // the content's next frame.
  wl_subsurface_set_position(window.below, -x, -y);
  int width = outputWidth, height = outputHeight;
  // Of the output's size: one pixel scaled up leaves the last rows unpainted
  // on sway's software renderer.
  if (window.blackWidth != width || window.blackHeight != height) {
    if (window.black != nullptr) wl_buffer_destroy(window.black);
    window.black = LayerWlSolidBuffer(width, height, 0);
    window.blackWidth = width;
    window.blackHeight = height;
  }
  if (window.mapped) {
    wl_surface_attach(window.backdrop.surface, window.black, 0, 0);
    wl_surface_damage(window.backdrop.surface, 0, 0, width, height);
    wl_surface_commit(window.backdrop.surface);
  }
}

// The content's size on an area of that size: the largest of its aspect that
// the area holds (at its own size without the viewporter), else its own size.
void ContentSize(const WlWindow& window, int areaWidth, int areaHeight, int& width, int& height) {
  double scale = 1.0;
  if (window.scaled && LayerWlGlobals().viewporter != nullptr && areaWidth > 0 && areaHeight > 0)
    scale = std::min(static_cast<double>(areaWidth) / window.width, static_cast<double>(areaHeight) / window.height);
  width = std::max(1, static_cast<int>(std::lround(window.width * scale)));
  height = std::max(1, static_cast<int>(std::lround(window.height * scale)));
  if (areaWidth > 0) width = std::min(width, areaWidth);
  if (areaHeight > 0) height = std::min(height, areaHeight);
}

// The toplevel's size: the compositor's (its output's when full screen), or
// the output's where it left the choice to us.
void ApplyToplevelSizes(WlWindow& window) {
  int width = window.backdrop.width, height = window.backdrop.height;
  if (width <= 0 || height <= 0) LayerWlOutputSize(window.output, width, height);
  if (width <= 0 || height <= 0) {
    width = window.width;
    height = window.height;
  }
  window.placedWidth = width;
  window.placedHeight = height;
  int contentWidth = 0, contentHeight = 0;
  ContentSize(window, width, height, contentWidth, contentHeight);
  window.content.width = contentWidth;
  window.content.height = contentHeight;
  int x = window.scaled ? (width - contentWidth) / 2 : std::clamp(window.x, 0, width - contentWidth);
  int y = window.scaled ? (height - contentHeight) / 2 : std::clamp(window.y, 0, height - contentHeight);
  wl_subsurface_set_position(window.subsurface, x, y);
  int originX = window.output != nullptr ? window.output->x : 0;
  int originY = window.output != nullptr ? window.output->y : 0;
  LayerWlPlaceSurface(window.backdrop.surface, originX, originY);
  LayerWlPlaceSurface(window.content.surface, originX + x, originY + y);
  if (window.content.viewport != nullptr)
    wp_viewport_set_destination(window.content.viewport, contentWidth, contentHeight);
  if (window.blackWidth != width || window.blackHeight != height) {
    if (window.black != nullptr) wl_buffer_destroy(window.black);
    window.black = LayerWlSolidBuffer(width, height, 0);
    window.blackWidth = width;
    window.blackHeight = height;
  }
  if (!window.mapped) return;
  // The content's place and size take effect with the toplevel's commit.
  wl_surface_commit(window.content.surface);
  wl_surface_attach(window.backdrop.surface, window.black, 0, 0);
  wl_surface_damage(window.backdrop.surface, 0, 0, width, height);
  wl_surface_commit(window.backdrop.surface);
}

void ToplevelConfigure(void* data, xdg_toplevel*, int32_t width, int32_t height, wl_array*) {
  auto* window = static_cast<WlWindow*>(data);
  window->pendingWidth = width;
  window->pendingHeight = height;
}

// The compositor's close (a keyboard shortcut, a window list): the user's
// own request, as a window manager's close box on X.
void ToplevelClose(void* data, xdg_toplevel*) { LayerReportCloseRequest(static_cast<WlWindow*>(data)->id); }

void ToplevelBounds(void*, xdg_toplevel*, int32_t, int32_t) {}
void ToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}

const xdg_toplevel_listener toplevelListener = {ToplevelConfigure, ToplevelClose, ToplevelBounds,
                                                ToplevelCapabilities};

void ToplevelSurfaceConfigure(void* data, xdg_surface* surface, uint32_t serial) {
  auto* window = static_cast<WlWindow*>(data);
  xdg_surface_ack_configure(surface, serial);
  window->backdrop.configured = true;
  window->backdrop.width = window->pendingWidth;
  window->backdrop.height = window->pendingHeight;
  ApplyToplevelSizes(*window);
}

const xdg_surface_listener toplevelSurfaceListener = {ToplevelSurfaceConfigure};

// The token a launcher gave (XDG_ACTIVATION_TOKEN), taken once: it lets the
// compositor give the keys to a saver that an idle watcher started, which no
// input of the user's started. Children must not reuse it.
std::string TakeActivationToken() {
  static bool taken = false;
  static std::string token;
  if (taken) return "";
  taken = true;
  if (const char* given = std::getenv("XDG_ACTIVATION_TOKEN")) token = given;
  unsetenv("XDG_ACTIVATION_TOKEN");
  return token;
}

void MakeToplevel(WlWindow& window, WaylandOutput* output) {
  const WaylandGlobals& g = LayerWlGlobals();
  window.output = output;
  window.backdrop.configured = false;
  window.xdgSurface = xdg_wm_base_get_xdg_surface(g.wmBase, window.backdrop.surface);
  xdg_surface_add_listener(window.xdgSurface, &toplevelSurfaceListener, &window);
  window.toplevel = xdg_surface_get_toplevel(window.xdgSurface);
  xdg_toplevel_add_listener(window.toplevel, &toplevelListener, &window);
  xdg_toplevel_set_title(window.toplevel, "DRALIN");
  xdg_toplevel_set_app_id(window.toplevel, "dralin");
  xdg_toplevel_set_fullscreen(window.toplevel, output != nullptr ? output->output : nullptr);
  wl_surface_commit(window.backdrop.surface);
  window.activationToken = TakeActivationToken();
}

void MakeRoles(WlWindow& window, WaylandOutput* output);
void MoveTo(WlWindow& window, WaylandOutput* output);

void Configure(void* data, zwlr_layer_surface_v1* role, uint32_t serial, uint32_t width, uint32_t height) {
  auto* layer = static_cast<WindowSurface*>(data);
  zwlr_layer_surface_v1_ack_configure(role, serial);
  layer->configured = true;
  layer->width = static_cast<int>(width);
  layer->height = static_cast<int>(height);
  if (WlWindow* window = Owning(layer)) ApplyConfiguredSizes(*window);
}

void DropRole(WindowSurface& layer) {
  if (layer.role != nullptr) zwlr_layer_surface_v1_destroy(layer.role);
  layer.role = nullptr;
  layer.configured = false;
  if (layer.surface == nullptr) return;
  wl_surface_attach(layer.surface, nullptr, 0, 0);
  wl_surface_commit(layer.surface);
}

// The output went away (its global may go only after): the window moves to
// the first other one, or to the next that comes.
void Closed(void* data, zwlr_layer_surface_v1*) {
  WlWindow* window = Owning(static_cast<WindowSurface*>(data));
  if (window == nullptr || window->content.role == nullptr) return;
  WaylandOutput* gone = window->output;
  window->homeless = window->mapped;
  window->mapped = false;
  LayerWlFramesDropped(window->id);
  DropRole(window->content);
  DropRole(window->backdrop);
  window->output = nullptr;
  for (WaylandOutput* output : LayerWlGlobals().outputs)
    if (output != gone && output->done) {
      MoveTo(*window, output);
      break;
    }
}

const zwlr_layer_surface_v1_listener layerListener = {Configure, Closed};

zwlr_layer_surface_v1* MakeRole(WindowSurface& layer, WaylandOutput* output, std::uint32_t shellLayer) {
  const WaylandGlobals& g = LayerWlGlobals();
  layer.role = zwlr_layer_shell_v1_get_layer_surface(g.layerShell, layer.surface,
                                                     output != nullptr ? output->output : nullptr, shellLayer,
                                                     "dralin");
  zwlr_layer_surface_v1_add_listener(layer.role, &layerListener, &layer);
  // Over panels too, not beside them.
  zwlr_layer_surface_v1_set_exclusive_zone(layer.role, -1);
  return layer.role;
}

void MakeRoles(WlWindow& window, WaylandOutput* output) {
  window.output = output;
  zwlr_layer_surface_v1* content = MakeRole(window.content, window.output, ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY);
  zwlr_layer_surface_v1_set_keyboard_interactivity(content, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE);
  Place(window);
  wl_surface_commit(window.content.surface);
}

// A window of the full-screen run that moves takes the place of that output's
// cover, which would otherwise be above it.
void MoveTo(WlWindow& window, WaylandOutput* output) {
  LayerWlUncoverForWindow(window.id, output);
  if (window.toplevel != nullptr) {
    // The compositor keeps the toplevel: only its output changes.
    window.output = output;
    xdg_toplevel_set_fullscreen(window.toplevel, output != nullptr ? output->output : nullptr);
    wl_surface_commit(window.backdrop.surface);
    return;
  }
  MakeRoles(window, output);
  if (window.homeless) {
    window.homeless = false;
    LayerWlMapWindow(window.id, true, true);
  }
}

bool Configured(const WlWindow& window) {
  // A subsurface has no configure of its own.
  return window.content.configured &&
         (window.backdrop.surface == nullptr || window.below != nullptr || window.backdrop.configured);
}

// The compositor answers the first commits with the sizes; a few seconds at
// most, so that a compositor that does not answer cannot hang the saver.
bool AwaitConfigure(WlWindow& window) {
  // By the clock: other events (the pointer over a cover) end each wait early.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!Configured(window) && !LayerEndRequested() && std::chrono::steady_clock::now() < deadline)
    LayerWlWaitAndDispatch(50);
  return Configured(window);
}

void DestroyWindowSurface(WindowSurface& layer) {
  if (layer.surface == nullptr) return;
  if (WlWindow* window = Owning(&layer); window != nullptr && window->below != nullptr) {
    wl_subsurface_destroy(window->below);
    window->below = nullptr;
  }
  if (WlWindow* window = Owning(&layer); window != nullptr && &layer == &window->content && window->subsurface) {
    wl_subsurface_destroy(window->subsurface);
    window->subsurface = nullptr;
  }
  if (WlWindow* window = Owning(&layer); window != nullptr && &layer == &window->backdrop && window->toplevel) {
    xdg_toplevel_destroy(window->toplevel);
    xdg_surface_destroy(window->xdgSurface);
    window->toplevel = nullptr;
    window->xdgSurface = nullptr;
  }
  if (layer.viewport != nullptr) wp_viewport_destroy(layer.viewport);
  if (layer.role != nullptr) zwlr_layer_surface_v1_destroy(layer.role);
  LayerWlForgetSurface(layer.surface);
  wl_surface_destroy(layer.surface);
}

void Destroy(WlWindow* window) {
  LayerWlDestroyEglSurface(window->id);
  if (window->egl != nullptr) wl_egl_window_destroy(window->egl);
  DestroyWindowSurface(window->content);
  DestroyWindowSurface(window->backdrop);
  if (window->black != nullptr) wl_buffer_destroy(window->black);
  delete window;
}

void MakeSurface(WindowSurface& layer, unsigned long id, bool scaled) {
  const WaylandGlobals& g = LayerWlGlobals();
  layer.surface = wl_compositor_create_surface(g.compositor);
  if (scaled && g.viewporter != nullptr) layer.viewport = wp_viewporter_get_viewport(g.viewporter, layer.surface);
  LayerWlAddSurface(layer.surface, SurfaceRole::window, id);
}

}  // namespace

unsigned long LayerWlCreateWindow(const WindowRequest& request, std::string& error) {
  if (request.kind == WindowKind::child) {
    std::fprintf(stderr,
                 "dralin: cannot draw into window %lu: a preview's window is an X window, and this runs on Wayland\n",
                 request.parent);
    error = " [a child window on Wayland]";
    return 0;
  }
  auto* window = new WlWindow;
  window->id = LayerWlNewId();
  window->width = std::max(request.width, 1);
  window->height = std::max(request.height, 1);
  window->x = request.x;
  window->y = request.y;
  window->scaled = modeWidth > 0 && modeHeight > 0;
  MakeSurface(window->content, window->id, true);
  if (window->scaled || UsesToplevels()) MakeSurface(window->backdrop, window->id, false);
  window->egl = wl_egl_window_create(window->content.surface, window->width, window->height);
  windows[window->id] = window;
  const WaylandGlobals& g = LayerWlGlobals();
  WaylandOutput* first = g.outputs.empty() ? nullptr : g.outputs.front();
  if (UsesToplevels()) {
    window->subsurface =
        wl_subcompositor_get_subsurface(g.subcompositor, window->content.surface, window->backdrop.surface);
    // Its frames show at its own commits, not at the toplevel's.
    wl_subsurface_set_desync(window->subsurface);
    window->content.configured = true;
    MakeToplevel(*window, first);
  } else {
    if (window->backdrop.surface != nullptr) {
      window->below =
          wl_subcompositor_get_subsurface(g.subcompositor, window->backdrop.surface, window->content.surface);
      wl_subsurface_place_below(window->below, window->content.surface);
    }
    MakeRoles(*window, first);
  }
  if (!AwaitConfigure(*window)) {
    // An end asked for by a signal is no fault of the compositor's.
    if (!LayerEndRequested()) std::fprintf(stderr, "dralin: the Wayland compositor did not place the saver's surface\n");
    error = " [no configure from the compositor]";
    windows.erase(window->id);
    Destroy(window);
    return 0;
  }
  return window->id;
}

void LayerWlDestroyWindow(unsigned long id) {
  WlWindow* window = Find(id);
  if (window == nullptr) return;
  windows.erase(id);
  Destroy(window);
  wl_display_flush(LayerWlGlobals().display);
}

bool LayerWlWindowExists(unsigned long id, std::string&) { return Find(id) != nullptr; }

bool LayerWlWindowShowable(unsigned long id) {
  WlWindow* window = Find(id);
  return window != nullptr && window->mapped && HasRole(*window) && Configured(*window);
}

bool LayerWlIsMapped(unsigned long id) {
  WlWindow* window = Find(id);
  return window != nullptr && window->mapped;
}

void LayerWlMapWindow(unsigned long id, bool, bool) {
  WlWindow* window = Find(id);
  if (window == nullptr || window->mapped || !HasRole(*window)) return;
  // An unmapped layer surface starts again from its first commit.
  if (!Configured(*window)) {
    if (window->backdrop.surface != nullptr) wl_surface_commit(window->backdrop.surface);
    wl_surface_commit(window->content.surface);
    if (!AwaitConfigure(*window)) return;
  }
  window->mapped = true;
  ApplyConfiguredSizes(*window);
  // After its first buffer: mutter passes over the activation of a window
  // that is not showing yet.
  if (!window->activationToken.empty() && window->toplevel != nullptr && LayerWlGlobals().activation != nullptr)
    xdg_activation_v1_activate(LayerWlGlobals().activation, window->activationToken.c_str(), window->backdrop.surface);
  window->activationToken.clear();
  wl_display_flush(LayerWlGlobals().display);
}

void LayerWlUnmapWindow(unsigned long id) {
  WlWindow* window = Find(id);
  if (window == nullptr || !window->mapped) return;
  window->mapped = false;
  LayerWlFramesDropped(window->id);
  for (WindowSurface* layer : {&window->content, &window->backdrop}) {
    if (layer->surface == nullptr) continue;
    // A subsurface has no configure: only the toplevel starts again.
    if (layer != &window->backdrop || window->below == nullptr)
      layer->configured = layer == &window->content && window->toplevel != nullptr;
    wl_surface_attach(layer->surface, nullptr, 0, 0);
    wl_surface_commit(layer->surface);
  }
  wl_display_flush(LayerWlGlobals().display);
}

bool LayerWlWindowRect(unsigned long id, RECT& rect, std::string&) {
  WlWindow* window = Find(id);
  if (window == nullptr) return false;
  int x = 0, y = 0;
  LayerWlSurfaceOrigin(window->content.surface, x, y);
  rect = RECT{x, y, x + window->width, y + window->height};
  return true;
}

wl_surface* LayerWlWindowSurface(unsigned long id) {
  WlWindow* window = Find(id);
  return window != nullptr ? window->content.surface : nullptr;
}

wl_surface* LayerWlWindowFocusSurface(unsigned long id) {
  WlWindow* window = Find(id);
  if (window == nullptr) return nullptr;
  return window->toplevel != nullptr ? window->backdrop.surface : window->content.surface;
}

wl_egl_window* LayerWlEglWindow(unsigned long id) {
  WlWindow* window = Find(id);
  return window != nullptr ? window->egl : nullptr;
}

WaylandOutput* LayerWlWindowOutput(unsigned long id) {
  WlWindow* window = Find(id);
  return window != nullptr ? window->output : nullptr;
}

void LayerWlModeChanged(int width, int height) {
  // Windows made from now on fill the output; the mode given back at the end
  // of a run leaves the last frames as they are shown.
  modeWidth = width;
  modeHeight = height;
}

void LayerWlWindowsLeave(WaylandOutput* output) {
  // The compositor closes the layer surfaces on it; until then nothing of
  // the output is read. A toplevel stays: full screen on the first other.
  for (auto& [id, window] : windows) {
    if (window->output != output) continue;
    window->output = nullptr;
    if (window->toplevel == nullptr) continue;
    for (WaylandOutput* other : LayerWlGlobals().outputs)
      if (other != output && other->done) {
        MoveTo(*window, other);
        break;
      }
  }
}

bool LayerWlRehouseWindows(WaylandOutput* output) {
  bool taken = false;
  for (auto& [id, window] : windows)
    if (window->homeless || (window->toplevel != nullptr && window->output == nullptr)) {
      MoveTo(*window, output);
      taken = true;
    }
  return taken;
}

void LayerWlPlaceWindowsOn(WaylandOutput* output) {
  for (auto& [id, window] : windows) {
    // A full-screen toplevel is sized by the compositor's configure.
    if (window->output != output || window->content.role == nullptr) continue;
    int width = 0, height = 0;
    LayerWlOutputSize(output, width, height);
    if (width == window->placedWidth && height == window->placedHeight) continue;
    // A new size; the compositor answers with a configure, and Show follows.
    Place(*window);
    wl_surface_commit(window->content.surface);
  }
}

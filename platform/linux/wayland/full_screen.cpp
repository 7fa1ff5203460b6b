// A full-screen run on Wayland: the claim that one runs on the display (a lock
// in the runtime folder), the temporary mode as a viewport (window.cpp scales
// the saver to it; nothing is switched, so nothing needs restoring), and while
// the saver runs a black overlay on every other output, outputs that come
// during the run at once, and the compositor's key bindings inhibited.
//
// A locker that holds the screen when the saver starts (swaylock left up, and
// the idle watcher's saver started again below it) keeps the keyboard and the
// pointer from it: the compositor gives an exclusive layer surface the
// keyboard as it maps it, unless another client holds the seat. So a saver
// that, a while after its first frame was answered, has had neither while the
// seat has a keyboard is below a locker, unseen and unreachable: it swaps no
// more frames and waits for the compositor instead, which leaves its loop one
// frame a second. When the locker lets go the input comes: the user has just
// unlocked, so the saver ends as at an end signal, without its password, which
// guarded nothing the locker did not.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "connection.h"
#include "layer_shell.h"
#include "xdg-shell-client.h"

namespace {

int claimFd = -1;

// A layer surface, or without layer-shell a full-screen toplevel with its own
// shortcuts inhibitor (the keyboard may come to it).
struct Cover {
  WaylandOutput* output = nullptr;
  wl_surface* surface = nullptr;
  zwlr_layer_surface_v1* layer = nullptr;
  xdg_surface* xdgSurface = nullptr;
  xdg_toplevel* toplevel = nullptr;
  zwp_keyboard_shortcuts_inhibitor_v1* inhibitor = nullptr;
  int width = 0, height = 0;  // the toplevel's configure
  wl_buffer* black = nullptr;
};
std::map<WaylandOutput*, Cover*> covers;

bool held = false;
unsigned long heldWindow = 0;
zwp_keyboard_shortcuts_inhibitor_v1* inhibitor = nullptr;

using Clock = std::chrono::steady_clock;
// Longer than any compositor takes to give a mapped exclusive surface the
// keyboard once it has answered the commit that mapped it.
const Clock::duration reachGrace = std::chrono::seconds(1);
// The wait in place of a swap below a locker: events, or an end signal, end it.
const int unreachableWaitMs = 1000;
struct Reach {
  bool reached = false;             // our input came to the held window
  wl_callback* probe = nullptr;     // a sync after its first showable swap
  bool answered = false;
  Clock::time_point since;          // the probe answered, or a keyboard came, whichever is later
  bool keyboard = false;            // the seat had a keyboard at the last look
  bool below = false;               // judged below a locker
};
Reach reach;

void DestroyCover(Cover* cover) {
  LayerWlForgetSurface(cover->surface);
  if (cover->layer != nullptr) zwlr_layer_surface_v1_destroy(cover->layer);
  LayerWlStopInhibiting(cover->inhibitor);
  if (cover->toplevel != nullptr) xdg_toplevel_destroy(cover->toplevel);
  if (cover->xdgSurface != nullptr) xdg_surface_destroy(cover->xdgSurface);
  wl_surface_destroy(cover->surface);
  if (cover->black != nullptr) wl_buffer_destroy(cover->black);
  delete cover;
}

// Black as soon as the compositor has sized it: of the output's size, as one
// pixel scaled up leaves the last rows unpainted on sway's software renderer.
void PaintCover(Cover* cover, int width, int height) {
  if (width <= 0 || height <= 0) return;
  if (cover->black != nullptr) wl_buffer_destroy(cover->black);
  cover->black = LayerWlSolidBuffer(width, height, 0);
  wl_surface_attach(cover->surface, cover->black, 0, 0);
  wl_surface_damage(cover->surface, 0, 0, width, height);
  wl_surface_commit(cover->surface);
}

void CoverConfigure(void* data, zwlr_layer_surface_v1* layer, uint32_t serial, uint32_t width, uint32_t height) {
  zwlr_layer_surface_v1_ack_configure(layer, serial);
  PaintCover(static_cast<Cover*>(data), static_cast<int>(width), static_cast<int>(height));
}

void CoverToplevelConfigure(void* data, xdg_toplevel*, int32_t width, int32_t height, wl_array*) {
  auto* cover = static_cast<Cover*>(data);
  cover->width = width;
  cover->height = height;
}
// Only the saver's own window answers a close: a cover is part of it.
void CoverToplevelClose(void*, xdg_toplevel*) {}
void CoverToplevelBounds(void*, xdg_toplevel*, int32_t, int32_t) {}
void CoverToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}
const xdg_toplevel_listener coverToplevelListener = {CoverToplevelConfigure, CoverToplevelClose, CoverToplevelBounds,
                                                     CoverToplevelCapabilities};

void CoverSurfaceConfigure(void* data, xdg_surface* surface, uint32_t serial) {
  auto* cover = static_cast<Cover*>(data);
  xdg_surface_ack_configure(surface, serial);
  int width = cover->width, height = cover->height;
  if (width <= 0 || height <= 0) LayerWlOutputSize(cover->output, width, height);
  PaintCover(cover, width, height);
}
const xdg_surface_listener coverSurfaceListener = {CoverSurfaceConfigure};

void CoverClosed(void* data, zwlr_layer_surface_v1*) {
  auto* cover = static_cast<Cover*>(data);
  covers.erase(cover->output);
  DestroyCover(cover);
}

const zwlr_layer_surface_v1_listener coverListener = {CoverConfigure, CoverClosed};

void CoverOutput(WaylandOutput* output) {
  if (covers.count(output) != 0 || output == LayerWlWindowOutput(heldWindow)) return;
  const WaylandGlobals& g = LayerWlGlobals();
  auto* cover = new Cover;
  cover->output = output;
  cover->surface = wl_compositor_create_surface(g.compositor);
  LayerWlAddSurface(cover->surface, SurfaceRole::cover, 0);
  LayerWlPlaceSurface(cover->surface, output->x, output->y);
  covers[output] = cover;
  if (g.layerShell == nullptr) {
    cover->xdgSurface = xdg_wm_base_get_xdg_surface(g.wmBase, cover->surface);
    xdg_surface_add_listener(cover->xdgSurface, &coverSurfaceListener, cover);
    cover->toplevel = xdg_surface_get_toplevel(cover->xdgSurface);
    xdg_toplevel_add_listener(cover->toplevel, &coverToplevelListener, cover);
    xdg_toplevel_set_title(cover->toplevel, "DRALIN");
    xdg_toplevel_set_app_id(cover->toplevel, "dralin");
    xdg_toplevel_set_fullscreen(cover->toplevel, output->output);
    cover->inhibitor = LayerWlInhibitShortcuts(cover->surface);
    wl_surface_commit(cover->surface);
    return;
  }
  cover->layer = zwlr_layer_shell_v1_get_layer_surface(g.layerShell, cover->surface, output->output,
                                                      ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "dralin");
  zwlr_layer_surface_v1_add_listener(cover->layer, &coverListener, cover);
  zwlr_layer_surface_v1_set_anchor(cover->layer,
                                   ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                       ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
  zwlr_layer_surface_v1_set_exclusive_zone(cover->layer, -1);
  // The saver's own surface keeps the keyboard.
  zwlr_layer_surface_v1_set_keyboard_interactivity(cover->layer, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
  wl_surface_commit(cover->surface);
}

// The lock's name: the display socket's, in the folder that holds it, so a
// display named by its path or by its name in XDG_RUNTIME_DIR has one lock.
std::string ClaimPath() {
  const char* display = std::getenv("WAYLAND_DISPLAY");
  std::string socket = display != nullptr && display[0] != '\0' ? display : "wayland-0";
  if (socket[0] != '/') {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || runtime[0] == '\0') return "";  // libwayland finds no such display either
    socket = std::string(runtime) + "/" + socket;
  }
  std::size_t slash = socket.rfind('/');
  return socket.substr(0, slash) + "/dralin-" + socket.substr(slash + 1) + ".lock";
}

void ProbeAnswered(void*, wl_callback* callback, uint32_t) {
  wl_callback_destroy(callback);
  if (callback != reach.probe) return;
  reach.probe = nullptr;
  reach.answered = true;
  reach.since = Clock::now();
}
const wl_callback_listener probeListener = {ProbeAnswered};

// Whether the held window is below a locker now; once judged so, it stays so
// until the input comes.
bool BelowLocker() {
  if (!held || reach.reached || LayerWlGlobals().layerShell == nullptr) return false;
  if (reach.below) return true;
  bool keyboard = LayerWlSeatHasKeyboard();
  if (keyboard && !reach.keyboard && reach.answered) reach.since = Clock::now();
  reach.keyboard = keyboard;
  reach.below = keyboard && reach.answered && Clock::now() - reach.since >= reachGrace;
  if (reach.below) LayerTrace("[the full-screen window has had no input: below a locker, it waits]");
  return reach.below;
}

}  // namespace

bool LayerWlSwapHeld(unsigned long id) {
  if (!held || id != heldWindow) return LayerWlSwapBuffers(id);
  if (BelowLocker()) {
    LayerWlWaitAndDispatch(unreachableWaitMs);
    return false;
  }
  bool handedOver = LayerWlSwapBuffers(id);
  if (!reach.reached && !reach.answered && reach.probe == nullptr && LayerWlWindowShowable(id)) {
    reach.probe = wl_display_sync(LayerWlGlobals().display);
    wl_callback_add_listener(reach.probe, &probeListener, nullptr);
    wl_display_flush(LayerWlGlobals().display);
  }
  return handedOver;
}

void LayerWlInputReached(unsigned long window) {
  if (!held || window != heldWindow || reach.reached) return;
  bool below = BelowLocker();
  reach.reached = true;
  if (!below) return;
  LayerTrace("[the full-screen window's input came after a locker: the end]");
  LayerRequestEnd();
}

void LayerWlClaimFullScreen() {
  if (claimFd >= 0) return;
  std::string path = ClaimPath();
  if (path.empty()) {
    std::fprintf(stderr, "dralin: no XDG_RUNTIME_DIR for the lock, so a second saver cannot be kept off\n");
    return;
  }
  // The lock lasts as long as the process: the kernel frees it with the
  // descriptor, however the process ends.
  claimFd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (claimFd < 0) {
    std::fprintf(stderr, "dralin: cannot open %s, so a second saver cannot be kept off: %m\n", path.c_str());
    return;
  }
  if (flock(claimFd, LOCK_EX | LOCK_NB) != 0) {
    std::fprintf(stderr, "dralin: a full-screen saver already runs on this Wayland display\n");
    std::exit(0);
  }
}

LONG LayerWlSwitchMode(DWORD width, DWORD height) {
  if (width == 0 || height == 0) return DISP_CHANGE_BADMODE;
  LayerWlModeChanged(static_cast<int>(width), static_cast<int>(height));
  return DISP_CHANGE_SUCCESSFUL;
}

LONG LayerWlRestoreMode() {
  LayerWlModeChanged(0, 0);
  return DISP_CHANGE_SUCCESSFUL;
}

void LayerWlHoldScreen(unsigned long fullScreenWindow) {
  if (held || fullScreenWindow == 0) return;
  held = true;
  heldWindow = fullScreenWindow;
  for (WaylandOutput* output : LayerWlGlobals().outputs)
    if (output->done) CoverOutput(output);
  inhibitor = LayerWlInhibitShortcuts(LayerWlWindowFocusSurface(fullScreenWindow));
  wl_display_flush(LayerWlGlobals().display);
}

void LayerWlReleaseScreen() {
  if (!held) return;
  held = false;
  if (reach.probe != nullptr) wl_callback_destroy(reach.probe);
  reach = Reach{};
  LayerWlStopInhibiting(inhibitor);
  inhibitor = nullptr;
  for (auto& [output, cover] : covers) DestroyCover(cover);
  covers.clear();
  heldWindow = 0;
  wl_display_flush(LayerWlGlobals().display);
}

WaylandOutput* LayerWlHeldOutput() { return held ? LayerWlWindowOutput(heldWindow) : nullptr; }

unsigned long LayerWlHeldWindow() { return held ? heldWindow : 0; }

void LayerWlCoverOutput(WaylandOutput* output) {
  if (held) CoverOutput(output);
}

void LayerWlUncoverOutput(WaylandOutput* output) {
  auto found = covers.find(output);
  if (found == covers.end()) return;
  // A toplevel cover is made clear before it goes: mutter has already moved
  // the cover of a gone output onto another, and fades a closed window out
  // where it is, which would dim the picture there for a moment. Only one
  // already painted (configured: a buffer before that is an error).
  Cover* cover = found->second;
  int width = cover->width, height = cover->height;
  if (width <= 0 || height <= 0) LayerWlOutputSize(cover->output, width, height);
  bool painted = cover->toplevel != nullptr && cover->black != nullptr;
  wl_buffer* clear = painted ? LayerWlClearBuffer(width, height) : nullptr;
  if (clear != nullptr) {
    wl_surface_attach(cover->surface, clear, 0, 0);
    wl_surface_damage(cover->surface, 0, 0, width, height);
    wl_surface_commit(cover->surface);
    wl_buffer_destroy(cover->black);
    cover->black = clear;
  }
  DestroyCover(cover);
  covers.erase(found);
}

void LayerWlUncoverForWindow(unsigned long id, WaylandOutput* output) {
  if (held && id == heldWindow) LayerWlUncoverOutput(output);
}

// Dialogs' windows on Wayland: an xdg toplevel of the dialog's fixed size, or,
// while a full-screen run holds the screen, a subsurface of the saver's
// surface, above it; their picture in wl_shm buffers, and what the compositor
// says of them as the dialog manager's events. Keys and buttons on a dialog
// come from the seat (seat.cpp).
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../code_page.h"
#include "connection.h"
#include "xdg-decoration-unstable-v1-client.h"
#include "layer_shell.h"
#include "xdg-shell-client.h"

namespace {

// How long showing waits for the compositor's first configure. A dialog it
// has not configured by then still shows when it does (its expose comes then).
const int configureWaitMs = 5000;
// Buffers a dialog may hold while the compositor still reads the others; a
// picture drawn while all of them are busy waits for the first one released.
const std::size_t maxBuffers = 4;

struct DialogWindow;

// One wl_shm buffer, mapped; busy from its commit until the compositor releases it.
struct ShmBuffer {
  DialogWindow* dialog = nullptr;
  wl_buffer* buffer = nullptr;
  void* data = nullptr;
  std::size_t size = 0;
  int width = 0, height = 0;
  bool busy = false;
};

struct DialogWindow {
  unsigned long id = 0;
  std::string caption;  // UTF-8, for messages
  int width = 0, height = 0;
  wl_surface* surface = nullptr;
  xdg_surface* xdgSurface = nullptr;
  xdg_toplevel* toplevel = nullptr;
  zxdg_toplevel_decoration_v1* decoration = nullptr;
  zwlr_layer_surface_v1* layerSurface = nullptr;
  wl_subsurface* subsurface = nullptr;
  wl_surface* parent = nullptr;  // a subsurface's
  zwp_keyboard_shortcuts_inhibitor_v1* inhibitor = nullptr;
  bool unshowable = false;  // the compositor offers no role for it
  bool shown = false;
  bool configured = false;
  bool gone = false;  // the compositor closed its layer surface for good
  bool saidBuffer = false;
  std::vector<std::unique_ptr<ShmBuffer>> buffers;
  // The last picture that found every buffer busy, shown at the next release.
  std::vector<std::uint32_t> waiting;
  int waitingWidth = 0, waitingHeight = 0;
};

// By id; a map's entries stay where they are, so listeners keep pointers to them.
std::map<unsigned long, DialogWindow> dialogs;

void Flush() { wl_display_flush(LayerWlGlobals().display); }

// A configure acknowledged: the first one makes the dialog drawable, and each
// one gets a fresh picture, which also applies the acknowledged state. The
// sizes a compositor proposes are not taken: a dialog's size is its template's.
void Configured(DialogWindow& dialog) {
  dialog.configured = true;
  LayerReportExposed(dialog.id);
}

void XdgSurfaceConfigure(void* data, xdg_surface* surface, std::uint32_t serial) {
  xdg_surface_ack_configure(surface, serial);
  Configured(*static_cast<DialogWindow*>(data));
}
const xdg_surface_listener xdgSurfaceListener = {XdgSurfaceConfigure};

void ToplevelConfigure(void*, xdg_toplevel*, std::int32_t, std::int32_t, wl_array*) {}
// The close box, or the compositor's close binding.
void ToplevelClose(void* data, xdg_toplevel*) { LayerReportCloseRequest(static_cast<DialogWindow*>(data)->id); }
void ToplevelBounds(void*, xdg_toplevel*, std::int32_t, std::int32_t) {}
void ToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}
const xdg_toplevel_listener toplevelListener = {ToplevelConfigure, ToplevelClose, ToplevelBounds,
                                                ToplevelCapabilities};

void OverlayConfigure(void* data, zwlr_layer_surface_v1* surface, std::uint32_t serial, std::uint32_t, std::uint32_t) {
  zwlr_layer_surface_v1_ack_configure(surface, serial);
  Configured(*static_cast<DialogWindow*>(data));
}
// The compositor took the surface away for good (its output went): no picture
// of the dialog can show any more, so the dialog ends as one whose window was
// destroyed, even with its Cancel button disabled.
void OverlayClosed(void* data, zwlr_layer_surface_v1*) {
  DialogWindow& dialog = *static_cast<DialogWindow*>(data);
  dialog.gone = true;
  LayerReportWindowGone(dialog.id);
}
const zwlr_layer_surface_v1_listener layerSurfaceListener = {OverlayConfigure, OverlayClosed};

void AttachWaitingPicture(DialogWindow& dialog);

void Released(void* data, wl_buffer*) {
  ShmBuffer& buffer = *static_cast<ShmBuffer*>(data);
  buffer.busy = false;
  if (!buffer.dialog->waiting.empty()) AttachWaitingPicture(*buffer.dialog);
}
const wl_buffer_listener bufferListener = {Released};

void FreeBuffer(ShmBuffer& buffer) {
  if (buffer.buffer != nullptr) wl_buffer_destroy(buffer.buffer);
  if (buffer.data != nullptr) munmap(buffer.data, buffer.size);
}

// A new buffer of that size in shared memory; null (said on stderr once for
// the dialog) when the memory or the compositor's pool cannot be had.
ShmBuffer* NewBuffer(DialogWindow& dialog, int width, int height) {
  const WaylandGlobals& globals = LayerWlGlobals();
  const char* why = nullptr;
  int error = 0;
  auto buffer = std::make_unique<ShmBuffer>();
  buffer->dialog = &dialog;
  buffer->width = width;
  buffer->height = height;
  buffer->size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  int fd = -1;
  if (globals.shm == nullptr) {
    why = "the compositor offers no shared memory";
  } else if ((fd = memfd_create("dralin-dialog", MFD_CLOEXEC)) < 0) {
    why = "memfd_create";
    error = errno;
  } else if (ftruncate(fd, static_cast<off_t>(buffer->size)) != 0) {
    why = "ftruncate";
    error = errno;
  } else if ((buffer->data = mmap(nullptr, buffer->size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)) == MAP_FAILED) {
    buffer->data = nullptr;
    why = "mmap";
    error = errno;
  } else {
    wl_shm_pool* pool = wl_shm_create_pool(globals.shm, fd, static_cast<std::int32_t>(buffer->size));
    buffer->buffer = wl_shm_pool_create_buffer(pool, 0, width, height, width * 4, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    wl_buffer_add_listener(buffer->buffer, &bufferListener, buffer.get());
  }
  if (fd >= 0) close(fd);
  if (why != nullptr) {
    if (!dialog.saidBuffer)
      std::fprintf(stderr, "dralin: cannot draw the dialog \"%s\": %s%s%s\n", dialog.caption.c_str(), why,
                   error != 0 ? ": " : "", error != 0 ? std::strerror(error) : "");
    dialog.saidBuffer = true;
    FreeBuffer(*buffer);
    return nullptr;
  }
  dialog.buffers.push_back(std::move(buffer));
  return dialog.buffers.back().get();
}

// A buffer of that size the compositor does not read: one of the dialog's, else
// a new one while it has fewer than maxBuffers; null when all are busy.
ShmBuffer* IdleBuffer(DialogWindow& dialog, int width, int height) {
  auto& buffers = dialog.buffers;
  // Idle buffers of another size are of no more use.
  for (auto it = buffers.begin(); it != buffers.end();) {
    if (!(*it)->busy && ((*it)->width != width || (*it)->height != height)) {
      FreeBuffer(**it);
      it = buffers.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& buffer : buffers)
    if (!buffer->busy) return buffer.get();
  if (buffers.size() >= maxBuffers) return nullptr;
  return NewBuffer(dialog, width, height);
}

// The canvas's rows, 0x00RRGGBB words, into the buffer's: XRGB8888 is such a
// word in little-endian byte order.
void Fill(ShmBuffer& buffer, const std::uint32_t* pixels, int stride) {
  auto* to = static_cast<std::uint32_t*>(buffer.data);
  for (int y = 0; y < buffer.height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(reinterpret_cast<const char*>(pixels) +
                                                             static_cast<std::ptrdiff_t>(y) * stride);
    std::uint32_t* out = to + static_cast<std::ptrdiff_t>(y) * buffer.width;
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(out, row, static_cast<std::size_t>(buffer.width) * 4);
    } else {
      for (int x = 0; x < buffer.width; ++x) out[x] = __builtin_bswap32(row[x]);
    }
  }
}

void AttachPicture(DialogWindow& dialog, ShmBuffer& buffer) {
  wl_surface_attach(dialog.surface, buffer.buffer, 0, 0);
  wl_surface_damage(dialog.surface, 0, 0, buffer.width, buffer.height);
  buffer.busy = true;
  wl_surface_commit(dialog.surface);
}

void AttachWaitingPicture(DialogWindow& dialog) {
  ShmBuffer* buffer = IdleBuffer(dialog, dialog.waitingWidth, dialog.waitingHeight);
  if (buffer == nullptr) return;
  std::memcpy(buffer->data, dialog.waiting.data(), buffer->size);
  dialog.waiting.clear();
  AttachPicture(dialog, *buffer);
  Flush();
}

DialogWindow* Find(unsigned long id) {
  auto found = dialogs.find(id);
  return found != dialogs.end() ? &found->second : nullptr;
}

// Where on the output the dialog goes, relative to its corner and in its
// surface coordinates (the compositor's space): centred, or
// at the offset from the owner's corner (cornerX, cornerY on the output), and
// kept on it.
void PlaceOnOutput(const DialogWindow& dialog, const DialogPlacement& placement, const WaylandOutput& output,
                   int cornerX, int cornerY, int& x, int& y) {
  int width = 0, height = 0;
  LayerWlOutputSize(&output, width, height);
  x = placement.centred ? (width - dialog.width) / 2 : cornerX + placement.x;
  y = placement.centred ? (height - dialog.height) / 2 : cornerY + placement.y;
  x = std::max(0, std::min(x, width - dialog.width));
  y = std::max(0, std::min(y, height - dialog.height));
}

// While the screen is held, the dialog is a subsurface of its owner's surface
// on the held output: always above it, with nothing of the compositor's
// between them. A new overlay would not do on every compositor: sway 1.7
// keeps the overlay mapped first on top, and the keyboard with it. The keys
// come to the owner's surface, and the seat hands them to the dialog.
void MakeSubsurface(DialogWindow& dialog, const DialogPlacement& placement, const WaylandOutput& output,
                    wl_surface* parent) {
  dialog.parent = parent;
  dialog.subsurface = wl_subcompositor_get_subsurface(LayerWlGlobals().subcompositor, dialog.surface, parent);
  // The owner's surface need not fill the output (a frame of another aspect
  // is centred on it): its corner on the output.
  int originX = output.x, originY = output.y;
  LayerWlSurfaceOrigin(parent, originX, originY);
  int cornerX = originX - output.x, cornerY = originY - output.y;
  int x = 0, y = 0;
  PlaceOnOutput(dialog, placement, output, cornerX, cornerY, x, y);
  wl_subsurface_set_position(dialog.subsurface, x - cornerX, y - cornerY);
  LayerWlPlaceSurface(dialog.surface, output.x + x, output.y + y);
  // Its pictures show at its own commits, not at the owner's next frame.
  wl_subsurface_set_desync(dialog.subsurface);
  // Nor has it a configure to wait for.
  dialog.configured = true;
}

// An overlay on the held output, for an owner without a surface there: above
// the saver's own where the compositor stacks the newer overlay on top. No
// anchor centres it; an offset anchors it at the output's top-left corner. The
// keyboard is the dialog's alone, with the compositor's bindings off. Without
// a held output (a compositor without xdg-shell), on the top layer.
void MakeLayerSurface(DialogWindow& dialog, const DialogPlacement& placement, WaylandOutput* output) {
  const WaylandGlobals& globals = LayerWlGlobals();
  std::uint32_t layer = output != nullptr ? ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY : ZWLR_LAYER_SHELL_V1_LAYER_TOP;
  dialog.layerSurface = zwlr_layer_shell_v1_get_layer_surface(
      globals.layerShell, dialog.surface, output != nullptr ? output->output : nullptr, layer, "dralin");
  zwlr_layer_surface_v1_add_listener(dialog.layerSurface, &layerSurfaceListener, &dialog);
  zwlr_layer_surface_v1_set_size(dialog.layerSurface, static_cast<std::uint32_t>(dialog.width),
                                 static_cast<std::uint32_t>(dialog.height));
  if (!placement.centred && output != nullptr) {
    int x = 0, y = 0;
    PlaceOnOutput(dialog, placement, *output, 0, 0, x, y);
    LayerWlPlaceSurface(dialog.surface, output->x + x, output->y + y);
    zwlr_layer_surface_v1_set_anchor(dialog.layerSurface,
                                     ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT);
    zwlr_layer_surface_v1_set_margin(dialog.layerSurface, y, 0, 0, x);
  }
  // Placed on the whole output, as the saver's own surface is, not in what
  // a panel's exclusive zone leaves.
  if (output != nullptr) zwlr_layer_surface_v1_set_exclusive_zone(dialog.layerSurface, -1);
  zwlr_layer_surface_v1_set_keyboard_interactivity(dialog.layerSurface,
                                                   ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE);
  dialog.inhibitor = LayerWlInhibitShortcuts(dialog.surface);
}

// A window of the desktop. Wayland lets no client place its toplevel, so the
// placement is the compositor's (they centre or cascade new windows); nor does
// the owner count, as a window of ours has no xdg toplevel to be the parent.
// A minimum and maximum of the dialog's size make tiling compositors float it.
void MakeToplevel(DialogWindow& dialog, const std::string& caption) {
  const WaylandGlobals& globals = LayerWlGlobals();
  dialog.xdgSurface = xdg_wm_base_get_xdg_surface(globals.wmBase, dialog.surface);
  xdg_surface_add_listener(dialog.xdgSurface, &xdgSurfaceListener, &dialog);
  dialog.toplevel = xdg_surface_get_toplevel(dialog.xdgSurface);
  xdg_toplevel_add_listener(dialog.toplevel, &toplevelListener, &dialog);
  xdg_toplevel_set_title(dialog.toplevel, Windows1252ToUtf8(caption).c_str());
  xdg_toplevel_set_app_id(dialog.toplevel, "dralin");
  xdg_toplevel_set_min_size(dialog.toplevel, dialog.width, dialog.height);
  xdg_toplevel_set_max_size(dialog.toplevel, dialog.width, dialog.height);
  // The compositor's title bar and close box, where it draws them: without
  // one (sway's default) a dialog would have neither caption nor frame.
  if (globals.decorationManager != nullptr) {
    dialog.decoration = zxdg_decoration_manager_v1_get_toplevel_decoration(globals.decorationManager, dialog.toplevel);
    zxdg_toplevel_decoration_v1_set_mode(dialog.decoration, ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
  }
}

}  // namespace

unsigned long LayerWlCreateDialogWindow(unsigned long owner, const DialogPlacement& placement, int width, int height,
                                        const std::string& caption) {
  const WaylandGlobals& globals = LayerWlGlobals();
  unsigned long id = LayerWlNewId();
  DialogWindow& dialog = dialogs[id];
  dialog.id = id;
  dialog.caption = Windows1252ToUtf8(caption);
  dialog.width = width;
  dialog.height = height;
  WaylandOutput* held = LayerWlHeldOutput();
  wl_surface* parent = held != nullptr && owner != 0 && globals.subcompositor != nullptr ? LayerWlWindowSurface(owner)
                                                                                        : nullptr;
  bool overlay = parent == nullptr && globals.layerShell != nullptr && (held != nullptr || globals.wmBase == nullptr);
  if (globals.compositor == nullptr || (parent == nullptr && !overlay && globals.wmBase == nullptr)) {
    // Shown as a window destroyed at once: the dialog ends, and says so.
    dialog.unshowable = true;
    return id;
  }
  dialog.surface = wl_compositor_create_surface(globals.compositor);
  LayerWlAddSurface(dialog.surface, SurfaceRole::dialog, id);
  if (parent != nullptr)
    MakeSubsurface(dialog, placement, *held, parent);
  else if (overlay)
    MakeLayerSurface(dialog, placement, held);
  else
    MakeToplevel(dialog, caption);
  return id;
}

void LayerWlShowDialogWindow(unsigned long id) {
  DialogWindow* dialog = Find(id);
  if (dialog == nullptr || dialog->shown) return;
  dialog->shown = true;
  if (dialog->unshowable) {
    std::fprintf(stderr, "dralin: cannot show the dialog \"%s\": the compositor offers %s\n", dialog->caption.c_str(),
                 LayerWlGlobals().compositor == nullptr ? "no surfaces" : "no shell for its window");
    LayerReportWindowGone(dialog->id);
    return;
  }
  if (dialog->subsurface != nullptr) {
    // A subsurface and its place take effect at its parent's commit; the
    // owner draws no frame while its dialog runs.
    wl_surface_commit(dialog->parent);
    LayerReportExposed(dialog->id);
    Flush();
    return;
  }
  // The first commit, without a buffer, asks for the configure that allows one.
  wl_surface_commit(dialog->surface);
  Flush();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(configureWaitMs);
  while (!dialog->configured && !dialog->gone && !LayerEndRequested()) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      std::fprintf(stderr, "dralin: the compositor has not shown the dialog \"%s\" after %d s; it shows when it does\n",
                   dialog->caption.c_str(), configureWaitMs / 1000);
      break;
    }
    LayerWlWaitAndDispatch(static_cast<int>(left.count()));
  }
}

void LayerWlShowDialogImage(unsigned long id, const std::uint32_t* pixels, int width, int height, int stride) {
  DialogWindow* dialog = Find(id);
  // Before the configure no buffer may be attached; its expose draws it again.
  if (dialog == nullptr || !dialog->configured || dialog->gone || width <= 0 || height <= 0) return;
  ShmBuffer* buffer = IdleBuffer(*dialog, width, height);
  if (buffer != nullptr) {
    Fill(*buffer, pixels, stride);
    // An older picture still waiting is behind this one.
    dialog->waiting.clear();
    AttachPicture(*dialog, *buffer);
    Flush();
  } else if (!dialog->buffers.empty()) {
    // All busy: the newest picture waits for the first one given back.
    ShmBuffer copy;
    dialog->waiting.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    copy.data = dialog->waiting.data();
    copy.width = dialog->waitingWidth = width;
    copy.height = dialog->waitingHeight = height;
    Fill(copy, pixels, stride);
  }
}

// The focus is the compositor's to give back, to the window that had it.
void LayerWlCloseDialogWindow(unsigned long id, unsigned long, bool) {
  auto found = dialogs.find(id);
  if (found == dialogs.end()) return;
  DialogWindow& dialog = found->second;
  if (dialog.inhibitor != nullptr) LayerWlStopInhibiting(dialog.inhibitor);
  // The decoration before its toplevel, which the protocol asks.
  if (dialog.decoration != nullptr) zxdg_toplevel_decoration_v1_destroy(dialog.decoration);
  if (dialog.toplevel != nullptr) xdg_toplevel_destroy(dialog.toplevel);
  if (dialog.xdgSurface != nullptr) xdg_surface_destroy(dialog.xdgSurface);
  if (dialog.layerSurface != nullptr) zwlr_layer_surface_v1_destroy(dialog.layerSurface);
  // Unmapped at once, without a commit of its parent.
  if (dialog.subsurface != nullptr) wl_subsurface_destroy(dialog.subsurface);
  if (dialog.surface != nullptr) {
    LayerWlForgetSurface(dialog.surface);
    wl_surface_destroy(dialog.surface);
  }
  for (auto& buffer : dialog.buffers) FreeBuffer(*buffer);
  dialogs.erase(found);
  if (LayerWlGlobals().display != nullptr) Flush();
}

// The output the dialog goes on: the held one while the screen is held, else
// the owner's, else the first (a toplevel's is the compositor's choice).
void LayerWlDialogScreenSize(unsigned long owner, int& width, int& height) {
  const WaylandGlobals& globals = LayerWlGlobals();
  const WaylandOutput* output = LayerWlHeldOutput();
  if (output == nullptr && owner != 0) output = LayerWlWindowOutput(owner);
  if (output == nullptr && !globals.outputs.empty()) output = globals.outputs.front();
  width = height = 0;
  if (output != nullptr) LayerWlOutputSize(output, width, height);
}

double LayerWlFontDotsPerInch() {
  // The first output's pixels per inch of its height, when it says its size,
  // and in the surface's pixels: a scale of 2 shows each of ours as 2 x 2. An
  // output without a size (a headless one, a projector), or with one no screen
  // has, gets 96, Windows' and X.Org's own value. Xvfb, which the X11 tests
  // run on, makes 100 of its default screen: there the same dialog is 4% larger.
  const WaylandGlobals& globals = LayerWlGlobals();
  if (!globals.outputs.empty()) {
    const WaylandOutput& first = *globals.outputs.front();
    if (first.done && first.height > 0 && first.heightMm > 0) {
      double dpi = first.height / static_cast<double>(std::max(1, first.scale)) * 25.4 / first.heightMm;
      if (dpi >= 50 && dpi <= 300) return dpi;
    }
  }
  return 96;
}

bool LayerWlNextDialogEvent(DialogEvent& event) {
  if (LayerTakeDialogEvent(event)) return true;
  LayerWlWaitAndDispatch(0);
  LayerWlRepeatKeys();
  return LayerTakeDialogEvent(event);
}

void LayerWlWaitForDialogEvents(int timeoutMs) {
  LayerWlRepeatKeys();
  if (LayerDialogEventWaiting()) return;
  // A held key's next repeat ends the wait too.
  LayerWlWaitAndDispatch(LayerWlRepeatWait(timeoutMs));
  LayerWlRepeatKeys();
}

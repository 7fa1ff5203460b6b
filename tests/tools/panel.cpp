// A desktop's bar for the desktops' tests: a layer surface of another client
// on the top layer, along the top edge of one output, 30 px high and pure
// magenta (a colour the saver's picture lacks), with an exclusive zone of 30
// as bars keep. Prints "shown" once its first buffer is committed and the
// compositor has answered; runs until the process or the compositor ends.
// Usage: panel [OUTPUT_NAME]   (the compositor's choice of output without one)
#include <wayland-client.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// One of the layer-shell header's arguments is named "namespace".
#define namespace layer_namespace
#include "wlr-layer-shell-unstable-v1-client.h"
#undef namespace
#include "wayland_tool.h"

namespace {

constexpr int kHeight = 30;
constexpr std::uint32_t kMagenta = 0x00ff00ff;

struct Output {
  wl_output* output = nullptr;
  std::string name;
};

ToolGlobals globals;
zwlr_layer_shell_v1* layerShell = nullptr;
std::vector<Output*> outputs;

void OutputGeometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*, const char*, int32_t) {
}
void OutputMode(void*, wl_output*, uint32_t, int32_t, int32_t, int32_t) {}
void OutputDone(void*, wl_output*) {}
void OutputScale(void*, wl_output*, int32_t) {}
void OutputName(void* data, wl_output*, const char* name) { static_cast<Output*>(data)->name = name; }
void OutputDescription(void*, wl_output*, const char*) {}
const wl_output_listener outputListener = {OutputGeometry, OutputMode, OutputDone,
                                           OutputScale,    OutputName, OutputDescription};

void Global(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
  if (ToolBind(globals, registry, name, interface)) return;
  if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0) {
    layerShell = static_cast<zwlr_layer_shell_v1*>(wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, 1));
  } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
    // Names come with version 4.
    auto* output = new Output;
    output->output =
        static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, version < 4 ? version : 4));
    wl_output_add_listener(output->output, &outputListener, output);
    outputs.push_back(output);
  }
}
const wl_registry_listener registryListener = {Global, ToolGlobalRemove};

wl_surface* surface = nullptr;
wl_buffer* buffer = nullptr;
int bufferWidth = 0;
bool shown = false, closed = false;

// A magenta buffer of the width the compositor gives (the output's).
bool Paint(int width) {
  if (width != bufferWidth) {
    if (buffer != nullptr) wl_buffer_destroy(buffer);
    buffer = ToolSolidBuffer(globals.shm, width, kHeight, kMagenta);
    bufferWidth = buffer != nullptr ? width : 0;
    if (buffer == nullptr) return false;
  }
  wl_surface_attach(surface, buffer, 0, 0);
  wl_surface_damage(surface, 0, 0, width, kHeight);
  wl_surface_commit(surface);
  return true;
}

void Configure(void*, zwlr_layer_surface_v1* role, uint32_t serial, uint32_t width, uint32_t) {
  zwlr_layer_surface_v1_ack_configure(role, serial);
  if (width == 0 || !Paint(static_cast<int>(width))) {
    std::fprintf(stderr, "panel: no buffer of width %u\n", width);
    closed = true;
    return;
  }
  shown = true;
}
void Closed(void*, zwlr_layer_surface_v1*) { closed = true; }
const zwlr_layer_surface_v1_listener layerListener = {Configure, Closed};

}  // namespace

int main(int argc, char** argv) {
  const char* wanted = argc > 1 ? argv[1] : nullptr;
  // The second round trip: the outputs' names.
  wl_display* display = ToolConnect(&registryListener, nullptr, 2);
  if (display == nullptr) {
    std::fprintf(stderr, "panel: no Wayland display\n");
    return 1;
  }
  if (globals.compositor == nullptr || globals.shm == nullptr || layerShell == nullptr) {
    std::fprintf(stderr, "panel: the compositor lacks a global this needs (layer-shell: %s)\n",
                 layerShell != nullptr ? "yes" : "no");
    return 1;
  }
  wl_output* output = nullptr;
  if (wanted != nullptr) {
    for (Output* o : outputs)
      if (o->name == wanted) output = o->output;
    if (output == nullptr) {
      std::fprintf(stderr, "panel: no output named %s\n", wanted);
      return 1;
    }
  }
  surface = wl_compositor_create_surface(globals.compositor);
  zwlr_layer_surface_v1* role =
      zwlr_layer_shell_v1_get_layer_surface(layerShell, surface, output, ZWLR_LAYER_SHELL_V1_LAYER_TOP, "panel");
  zwlr_layer_surface_v1_add_listener(role, &layerListener, nullptr);
  zwlr_layer_surface_v1_set_anchor(
      role, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
  zwlr_layer_surface_v1_set_size(role, 0, kHeight);
  zwlr_layer_surface_v1_set_exclusive_zone(role, kHeight);
  wl_surface_commit(surface);
  ToolDispatchUntil(display, [] { return shown || closed; });
  if (!shown) {
    std::fprintf(stderr, "panel: the compositor closed the panel before it was shown\n");
    return 1;
  }
  wl_display_roundtrip(display);
  std::printf("shown\n");
  std::fflush(stdout);
  ToolDispatchUntil(display, [] { return closed; });
  return 0;
}

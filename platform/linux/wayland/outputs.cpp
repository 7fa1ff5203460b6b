// The compositor's outputs, each followed from its announcement to its
// removal (wl_output, and xdg-output where the compositor offers it), and what
// each of their events means for our surfaces: this file alone answers them.
#include <wayland-client.h>

#include "connection.h"
#include "xdg-output-unstable-v1-client.h"

namespace {

// Described in full for the first time: a window whose output went moves
// there; else, while the screen is held, it gets a black cover.
void Arrived(WaylandOutput* output) {
  if (!LayerWlRehouseWindows(output)) LayerWlCoverOutput(output);
}

// Its mode, scale, place or size changed: the windows on it placed again.
void Changed(WaylandOutput* output) { LayerWlPlaceWindowsOn(output); }

// wl_output: the place, the current mode, the physical size and the scale,
// complete at each done.
void OutputGeometry(void* data, wl_output*, int32_t x, int32_t y, int32_t, int32_t physicalHeight, int32_t, const char*,
                    const char*, int32_t transform) {
  auto* output = static_cast<WaylandOutput*>(data);
  // xdg-output's place, where there is one, is the one in the compositor's space.
  if (output->xdgOutput == nullptr) {
    output->x = x;
    output->y = y;
  }
  output->heightMm = physicalHeight;
  output->transform = transform;
}
void OutputMode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t) {
  auto* output = static_cast<WaylandOutput*>(data);
  if ((flags & WL_OUTPUT_MODE_CURRENT) == 0) return;
  output->width = width;
  output->height = height;
}
void OutputDone(void* data, wl_output*) {
  auto* output = static_cast<WaylandOutput*>(data);
  bool first = !output->done;
  output->done = true;
  if (first)
    Arrived(output);
  else
    Changed(output);
}
void OutputScale(void* data, wl_output*, int32_t factor) { static_cast<WaylandOutput*>(data)->scale = factor; }
void OutputName(void*, wl_output*, const char*) {}
const wl_output_listener outputListener = {OutputGeometry, OutputMode, OutputDone, OutputScale, OutputName, OutputName};

// zxdg_output_v1: the output's place and size in the compositor's space, which
// a turned or fractionally scaled output's mode does not give. Complete at
// wl_output's done (and, before version 3, at its own).
void LogicalPosition(void* data, zxdg_output_v1*, int32_t x, int32_t y) {
  auto* output = static_cast<WaylandOutput*>(data);
  output->x = x;
  output->y = y;
}
void LogicalSize(void* data, zxdg_output_v1*, int32_t width, int32_t height) {
  auto* output = static_cast<WaylandOutput*>(data);
  output->logicalWidth = width;
  output->logicalHeight = height;
}
void LogicalDone(void* data, zxdg_output_v1* xdgOutput) {
  if (zxdg_output_v1_get_version(xdgOutput) < 3 && static_cast<WaylandOutput*>(data)->done)
    Changed(static_cast<WaylandOutput*>(data));
}
void LogicalText(void*, zxdg_output_v1*, const char*) {}
const zxdg_output_v1_listener xdgOutputListener = {LogicalPosition, LogicalSize, LogicalDone, LogicalText, LogicalText};

bool SwapsWidthAndHeight(int transform) {
  return transform == WL_OUTPUT_TRANSFORM_90 || transform == WL_OUTPUT_TRANSFORM_270 ||
         transform == WL_OUTPUT_TRANSFORM_FLIPPED_90 || transform == WL_OUTPUT_TRANSFORM_FLIPPED_270;
}

}  // namespace

void LayerWlFollowOutput(WaylandOutput* output) {
  wl_output_add_listener(output->output, &outputListener, output);
  LayerWlFollowLogicalOutput(output);
}

void LayerWlFollowLogicalOutput(WaylandOutput* output) {
  zxdg_output_manager_v1* manager = LayerWlGlobals().outputManager;
  if (manager == nullptr || output->xdgOutput != nullptr) return;
  output->xdgOutput = zxdg_output_manager_v1_get_xdg_output(manager, output->output);
  zxdg_output_v1_add_listener(output->xdgOutput, &xdgOutputListener, output);
}

void LayerWlOutputRemoved(WaylandOutput* output) {
  // Its cover goes, and the windows on it wait for the compositor to close
  // their surfaces there.
  if (output->done) {
    LayerWlUncoverOutput(output);
    LayerWlWindowsLeave(output);
  }
  if (output->xdgOutput != nullptr) zxdg_output_v1_destroy(output->xdgOutput);
  wl_output_destroy(output->output);
  delete output;
}

void LayerWlOutputSize(const WaylandOutput* output, int& width, int& height) {
  width = height = 0;
  if (output == nullptr) return;
  if (output->logicalWidth > 0 && output->logicalHeight > 0) {
    width = output->logicalWidth;
    height = output->logicalHeight;
    return;
  }
  int scale = output->scale > 0 ? output->scale : 1;
  bool turned = SwapsWidthAndHeight(output->transform);
  width = (turned ? output->height : output->width) / scale;
  height = (turned ? output->width : output->height) / scale;
}

// The test controls read from the environment. A user sets none of them.
#include <GL/gl.h>
#include <X11/Xlib.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "layer.h"
#include "test_controls.h"

namespace {

// A comma-separated list in a variable; empty when it is not set.
std::vector<std::string> ListOf(const char* variable) {
  std::vector<std::string> items;
  const char* value = std::getenv(variable);
  if (value == nullptr) return items;
  std::string_view rest(value);
  for (;;) {
    std::size_t comma = rest.find(',');
    items.emplace_back(rest.substr(0, comma));
    if (comma == std::string_view::npos) return items;
    rest.remove_prefix(comma + 1);
  }
}

bool Listed(const std::vector<std::string>& list, const std::string& item) {
  for (const std::string& entry : list)
    if (entry == item) return true;
  return false;
}

int framesSwapped = 0;
bool noServer = false;
bool cursorSet = false;
POINT cursor = {};

void WriteBackBuffer(unsigned long window, const std::string& path) {
  XWindowAttributes attributes;
  XGetWindowAttributes(LayerDisplay(), window, &attributes);
  int width = attributes.width, height = attributes.height;
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 3);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
  if (std::FILE* out = std::fopen(path.c_str(), "wb")) {
    std::fprintf(out, "P6\n%d %d\n255\n", width, height);
    // OpenGL reads bottom row first; a picture file starts at the top.
    for (int y = height - 1; y >= 0; --y)
      std::fwrite(&pixels[static_cast<std::size_t>(y) * width * 3], 1, static_cast<std::size_t>(width) * 3, out);
    std::fclose(out);
  }
}

}  // namespace

void LayerTestSetNoServer(bool on) {
  noServer = on;
  // The pointer starts where a new 1024 x 768 server has it: in the middle.
  cursorSet = on;
  cursor = POINT{512, 384};
}

bool LayerTestNoServer() { return noServer; }

void LayerTestSetCursorPos(int x, int y) {
  cursorSet = true;
  cursor = POINT{x, y};
}

bool LayerTestCursorPos(POINT* point) {
  if (cursorSet) *point = cursor;
  return cursorSet;
}

bool LayerTestFails(const char* function) { return Listed(ListOf("DRALIN_TEST_FAIL"), function); }

void LayerTestBeforeSwap(unsigned long window) {
  // Read once: this runs in every frame.
  static const char* const prefix = std::getenv("DRALIN_TEST_CAPTURE");
  static const std::vector<std::string> frames = ListOf("DRALIN_TEST_CAPTURE_FRAMES");
  if (prefix == nullptr || frames.empty()) return;
  std::string frame = std::to_string(++framesSwapped);
  if (!Listed(frames, frame)) return;
  WriteBackBuffer(window, std::string(prefix) + "-" + frame + ".ppm");
  if (frames.back() == frame) std::raise(SIGTERM);
}

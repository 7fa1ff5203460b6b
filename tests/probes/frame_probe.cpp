// Sets the scene up in an 800 x 600 window of its own, draws N frames (the
// first argument) and writes the back buffer of the last as a PPM picture to
// the file named by the second argument.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "../../platform/win32.h"
#include "../../scene/frame.h"
#include "../../scene/scene.h"
#include "probe_window.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: frame_probe FRAMES OUTPUT.ppm\n");
    return 2;
  }
  HDC deviceContext = OpenProbeWindow("FrameProbe", 800, 600);
  if (deviceContext == nullptr) {
    std::fprintf(stderr, "frame_probe: no window or pixel format\n");
    return 1;
  }
  InitScene(800, 600);
  int frames = std::atoi(argv[1]);
  for (int i = 1; i < frames; ++i) {
    DrawFrame();
    SwapBuffers(deviceContext);
  }
  DrawFrame();
  std::vector<unsigned char> pixels(800 * 600 * 3);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, 800, 600, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
  std::FILE* out = std::fopen(argv[2], "wb");
  if (out == nullptr) return 1;
  std::fprintf(out, "P6\n800 600\n255\n");
  for (int y = 599; y >= 0; --y) std::fwrite(&pixels[static_cast<std::size_t>(y) * 800 * 3], 1, 800 * 3, out);
  std::fclose(out);
  return 0;
}

// Makes the saver's textures in a window of its own and prints what OpenGL
// holds: the probe bitmap's texels and every texture's mipmap sizes.
#include <cstdio>
#include <string>

#include "../../resources/resource_ids.h"
#include "../../scene/textures.h"
#include "probe_window.h"

namespace {

const int ProbeBitmapId = 200;

void PrintLevels(const char* what, int id) {
  // LoadTexture must leave the new texture bound: the queries below name only the target, not the
  // texture.
  GLuint name = 0;
  LoadTexture(id, name);
  std::printf("%s:", what);
  // Twelve levels reach from 2048 down to 1. A level that was never defined reports width 0 and
  // ends the list, so a full 4x2 chain prints 4x2 2x1 1x1.
  for (int level = 0; level < 12; ++level) {
    GLint width = 0, height = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &height);
    if (width == 0) break;
    std::printf(" %dx%d", width, height);
  }
  std::printf("\n");
}

}  // namespace

int main() {
  if (OpenProbeWindow("TextureProbe", 64, 64) == nullptr) {
    std::printf("no window or pixel format\n");
    return 1;
  }
  glEnable(GL_TEXTURE_2D);

  GLuint name = 0;
  LoadTexture(ProbeBitmapId, name);
  // Room for 4 by 2 RGB texels, 24 bytes. glGetTexImage takes no buffer size, so a larger probe
  // bitmap needs a larger array.
  unsigned char texels[4 * 2 * 3] = {};
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, texels);
  std::printf("probe texels:");
  for (int i = 0; i < 8; ++i) std::printf(" %d,%d,%d", texels[3 * i], texels[3 * i + 1], texels[3 * i + 2]);
  std::printf("\n");
  PrintLevels("background levels", BackgroundBitmapId);
  PrintLevels("sprite levels", ParticleBitmapId);
  PrintLevels("atlas levels", FontBitmapId);
  // An arbitrary mark: 77 in the output shows that LoadTexture did not write to the name.
  GLuint missing = 77;
  LoadTexture(999, missing);
  std::printf("missing bitmap leaves the name at %u\n", missing);

  return 0;
}

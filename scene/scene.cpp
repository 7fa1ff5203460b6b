#include "scene.h"

#include "../resources/resource_ids.h"
#include "font.h"
#include "music.h"
#include "particles.h"
#include "textures.h"

void InitScene(int width, int height) {
  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // A window without height has no aspect ratio; take it as one pixel high.
  double aspect = static_cast<double>(width) / static_cast<double>(height > 0 ? height : 1);
  gluPerspective(45.0, aspect, 0.1, 100.0);
  glMatrixMode(GL_MODELVIEW);

  StartMusic();

  LoadTexture(BackgroundBitmapId, backgroundTexture);
  LoadTexture(ParticleBitmapId, particleTexture);
  LoadTexture(FontBitmapId, fontTexture);

  glShadeModel(GL_SMOOTH);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClearDepth(1.0);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  glEnable(GL_TEXTURE_2D);
  // Additive; blending itself is switched on and off within each frame.
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);

  InitParticles();
  BuildGlyphLists();
}

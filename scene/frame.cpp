/*
 * Moves the emitter, clears, lays down the background picture, then draws particles and text over
 * it with blending on. The textures, glyph lists and blend function come from InitScene, which has
 * to run first. Each call advances the scene by one fixed step, so its speed follows the frame
 * rate.
 */
#include "frame.h"

#include <cmath>

#include "../platform/win32.h"
#include "font.h"
#include "music.h"
#include "particles.h"
#include "textures.h"

float warningPhase = 0.0f;

namespace {

// The picture over the whole 800 x 600 canvas, replacing what was cleared.
void DrawBackground() {
  glLoadIdentity();
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  glBindTexture(GL_TEXTURE_2D, backgroundTexture);
  // Stays off through DrawParticles, so overlapping particles all blend whatever their depth;
  // PrintText turns the test on again.
  glDisable(GL_DEPTH_TEST);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, 800, 0, 600, -1, 1);
  glBegin(GL_QUADS);
  glTexCoord2f(0.0f, 0.0f);
  glVertex2i(0, 0);
  glTexCoord2f(0.0f, 1.0f);
  glVertex2i(0, 600);
  glTexCoord2f(1.0f, 1.0f);
  glVertex2i(800, 600);
  glTexCoord2f(1.0f, 0.0f);
  glVertex2i(800, 0);
  glEnd();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
}

}  // namespace

void DrawFrame() {
  UpdateEmitter();
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  DrawBackground();

  glLoadIdentity();
  glEnable(GL_BLEND);
  glBindTexture(GL_TEXTURE_2D, particleTexture);
  DrawParticles();
  AdvanceColourCycle();

  glLoadIdentity();
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  PrintText(500, 570, 0, "author: Dralin Project");
  PrintText(510, 550, 0, "email: dralin@example.org");
  if (!musicAvailable) {
    // Below zero the red clamps to black: lit for about half of each cycle.
    glColor4f(std::cos(warningPhase), 0.0f, 0.0f, 1.0f);
    PrintText(490, 530, 0, "Warning: Mp3 not Detected!");
    warningPhase = warningPhase + 0.02f;
    if (warningPhase >= 360.0f) warningPhase = 0.0f;
  }
  glDisable(GL_BLEND);
}

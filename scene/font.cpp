#include "font.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "textures.h"

GLuint fontListBase = 0;

void BuildGlyphLists() {
  fontListBase = glGenLists(256);
  // Bound here, outside the lists: they rely on the atlas being bound when called.
  glBindTexture(GL_TEXTURE_2D, fontTexture);
  const float cell = 1.0f / 16.0f;
  for (int k = 0; k < 256; ++k) {
    float cx = static_cast<float>(k % 16) / 16.0f;
    float cy = 1.0f - static_cast<float>(k / 16) / 16.0f;
    glNewList(fontListBase + static_cast<GLuint>(k), GL_COMPILE);
    glBegin(GL_QUADS);
    glTexCoord2f(cx, cy - cell);
    glVertex2i(0, 0);
    glTexCoord2f(cx + cell, cy - cell);
    glVertex2i(16, 0);
    glTexCoord2f(cx + cell, cy);
    glVertex2i(16, 16);
    glTexCoord2f(cx, cy);
    glVertex2i(0, 16);
    glEnd();
    // The pen advance: 10 units, so neighbouring 16-unit quads overlap.
    glTranslated(10.0, 0.0, 0.0);
    glEndList();
  }
}

void DeleteGlyphLists() { glDeleteLists(fontListBase, 256); }

void PrintText(int x, int y, int set, const char* format, ...) {
  if (format == nullptr) return;
  char text[256];
  va_list arguments;
  va_start(arguments, format);
  // Cut to the buffer: a longer text is drawn as its first 255 characters.
  int formatted = std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  if (formatted < 0) text[0] = '\0';
  if (set > 1) set = 1;

  glBindTexture(GL_TEXTURE_2D, fontTexture);
  glDisable(GL_DEPTH_TEST);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, 800, 0, 600, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glTranslated(static_cast<double>(x), static_cast<double>(y), 0.0);
  // Bytes are signed offsets: printable ASCII b selects list 128 * set + b - 32.
  glListBase(fontListBase - 32u + 128u * static_cast<GLuint>(set));
  glCallLists(static_cast<GLsizei>(std::strlen(text)), GL_BYTE, text);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glEnable(GL_DEPTH_TEST);
}

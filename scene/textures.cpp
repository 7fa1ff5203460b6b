#include "textures.h"

GLuint backgroundTexture = 0;
GLuint particleTexture = 0;
GLuint fontTexture = 0;

const BYTE* LoadBitmapResource(int id, LONG* width, LONG* height) {
  HMODULE module = GetModuleHandleA(nullptr);
  LPCSTR name = MAKEINTRESOURCEA(id);

  // The size, from the bitmap as the system loads it.
  BITMAP info = {};
  HBITMAP bitmap = LoadBitmapA(module, name);
  GetObjectA(bitmap, sizeof info, &info);
  DeleteObject(bitmap);

  HRSRC resource = FindResourceA(module, name, RT_BITMAP);
  if (resource == nullptr) return nullptr;
  const BYTE* header = static_cast<const BYTE*>(LockResource(LoadResource(module, resource)));
  if (header == nullptr) return nullptr;
  *width = info.bmWidth;
  *height = info.bmHeight;
  return header + 40;
}

void LoadTexture(int id, GLuint& texture) {
  LONG width = 0, height = 0;
  const BYTE* pixels = LoadBitmapResource(id, &width, &height);
  if (pixels == nullptr) return;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // Straight from the resource: the builder copies, rescales where a side is
  // not a power of two, and makes every level.
  gluBuild2DMipmaps(GL_TEXTURE_2D, 3, width, height, GL_BGR_EXT, GL_UNSIGNED_BYTE, pixels);
}

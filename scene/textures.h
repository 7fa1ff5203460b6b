// The three textures of the scene, made from the program's bitmap resources.
#pragma once

#include "../platform/win32.h"

extern GLuint backgroundTexture;
extern GLuint particleTexture;
extern GLuint fontTexture;

// The first pixel byte of bitmap resource id, right after its 40-byte header,
// with its size; null when there is no such bitmap.
const BYTE* LoadBitmapResource(int id, LONG* width, LONG* height);

// Makes a mipmapped texture of bitmap resource id and names it in texture.
void LoadTexture(int id, GLuint& texture);

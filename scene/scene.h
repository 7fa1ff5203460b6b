#pragma once

// Prepares projection, music, textures, fixed state, particles and font.
void InitScene(int width, int height);

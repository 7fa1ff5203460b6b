#pragma once

// The blink of the music warning, in radians.
extern float warningPhase;

// Draws one frame into the back buffer and steps the scene once.
void DrawFrame();

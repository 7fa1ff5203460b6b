#pragma once

// Draws one frame into the back buffer and steps the scene once.
void DrawFrame();

#include "frame.h"

// The frame's composition comes with the scene work.
void DrawFrame() {}

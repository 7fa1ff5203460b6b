// The bitmap font: one display list per atlas cell, and formatted text drawn
// with them on the 800 x 600 overlay canvas.
#pragma once

#include "../platform/win32.h"

extern GLuint fontListBase;

void BuildGlyphLists();
void DeleteGlyphLists();

// Draws the formatted text with its first glyph's lower-left corner at (x, y)
// of the canvas, in glyph set 0 (upright) or 1 (slanted; above 1 counts as 1).
void PrintText(int x, int y, int set, const char* format, ...)
#ifdef __GNUC__
    __attribute__((format(printf, 4, 5)))
#endif
    ;

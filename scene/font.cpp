#include "font.h"

// The glyph lists come with the font work.
void DeleteGlyphLists() {}

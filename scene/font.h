#pragma once

void DeleteGlyphLists();

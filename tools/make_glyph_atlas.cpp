// make_glyph_atlas OUTPUT.bmp FACE0_FONT FACE1_FONT
//
// Renders the saver's glyph atlas (resources/font.bmp): 16 x 16 cells of
// 16 x 16 pixels, the upright face in the top half and the slanted
// typewriter face in the bottom half, each half holding codes 32..159
// (printable ASCII, then what code page 850 has at 128..159). The text
// layer samples cells by code and steps every glyph by the same distance, so
// the font's own advances play no part: each glyph is centred in its cell.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "bitmap_file.h"

namespace {

constexpr int kAtlasSize = 256;
constexpr int kCellSize = 16;
constexpr int kCellsPerRow = kAtlasSize / kCellSize;
constexpr int kCellsPerFace = 128;
constexpr int kFirstCode = 32;
constexpr std::int32_t kPelsPerMeter = 3780;

// The baseline runs along the top edge of this cell row.
constexpr int kBaselineRow = 13;

// Coverage is quantised onto kLevels evenly spaced greys from ground to ink
// (coverage 0..255 to the nearest of 17 steps, each step to the nearest grey),
// so the saver's alpha ramp sees the same few steps in every glyph.
constexpr int kGround = 4;
constexpr int kInk = 252;
constexpr int kLevels = 18;

struct FaceLayout {
  const char* name;
  // Pixel width and height handed to FreeType; the heights put capitals and
  // x-height letters on whole rows.
  FT_UInt pixelWidth;
  FT_UInt pixelHeight;
  // Ink may only fall in these cell columns, and is kept to the usual width
  // where an offset allows it.
  int firstColumn;
  int lastColumn;
  int usualWidth;
  // Highest and lowest cell rows ink may reach; taller glyphs are squeezed
  // above the capitals or below the baseline until they fit.
  int topRow;
  int bottomRow;
  // Scale (16.16) for depths under the baseline, applied before any squeeze.
  FT_Fixed descentScale;
};

// DejaVu Sans is condensed to 4/5 of its width: at full width most of its
// capitals would be wider than the usual eight columns.
// Nimbus Mono hints its descenders to 3 pixels at this size; the typewriter
// face wants 2, so its descenders are shortened by a third.
constexpr FaceLayout kFaces[2] = {
    {"upright", 12, 15, 4, 13, 8, 0, 15, 0x10000},
    {"slanted", 15, 15, 1, 13, 11, 1, 15, 0xAAAB},
};

// What code page 850 has at 128..159.
constexpr FT_ULong kHighCharacters[32] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8,
    0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2,
    0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,
};

FT_ULong CharacterFor(int code) { return code < 128 ? static_cast<FT_ULong>(code) : kHighCharacters[code - 128]; }

std::uint8_t Quantise(int coverage) {
  const int step = (coverage * (kLevels - 1) + 127) / 255;
  return static_cast<std::uint8_t>(kGround + (step * (kInk - kGround) + (kLevels - 1) / 2) / (kLevels - 1));
}

// One rendered glyph, quantised, with the box its ink covers.
struct Glyph {
  int width = 0;
  int rows = 0;
  int top = 0;  // bitmap_top: rows above the baseline
  std::vector<std::uint8_t> grey;
  int inkLeft = 0, inkRight = -1, inkTop = 0, inkBottom = -1;
  std::int64_t inkSum = 0, inkSquares = 0;
  bool HasInk() const { return inkRight >= inkLeft; }
  int InkWidth() const { return inkRight - inkLeft + 1; }
};

// Accents drawn as contours of their own, clear of the capital, are flattened
// into the rows left above it with one clear row kept between: squeezing the
// whole glyph instead runs the dots of Ä and the ring of Å into the A.
bool LowerAccents(FT_Outline* outline, FT_Pos capTop, FT_Pos limit) {
  std::vector<bool> isAccent(static_cast<std::size_t>(outline->n_contours), false);
  FT_Pos low = 0, high = 0;
  bool found = false;
  for (int c = 0, first = 0; c < outline->n_contours; first = outline->contours[c] + 1, ++c) {
    FT_Pos contourLow = outline->points[first].y, contourHigh = contourLow;
    for (int i = first; i <= outline->contours[c]; ++i) {
      contourLow = std::min(contourLow, outline->points[i].y);
      contourHigh = std::max(contourHigh, outline->points[i].y);
    }
    if (contourLow < capTop) continue;
    isAccent[static_cast<std::size_t>(c)] = true;
    low = found ? std::min(low, contourLow) : contourLow;
    high = found ? std::max(high, contourHigh) : contourHigh;
    found = true;
  }
  const FT_Pos bottom = std::max(low, capTop + 64);
  if (!found || bottom >= limit || high <= limit) return false;
  for (int c = 0, first = 0; c < outline->n_contours; first = outline->contours[c] + 1, ++c) {
    if (!isAccent[static_cast<std::size_t>(c)]) continue;
    for (int i = first; i <= outline->contours[c]; ++i) {
      FT_Pos& y = outline->points[i].y;
      y = bottom + FT_MulDiv(y - low, limit - bottom, high - low);
    }
  }
  return true;
}

// Maps heights above `from` (26.6) from up to `highest` onto up to `limit`.
void SqueezeAbove(FT_Outline* outline, FT_Pos from, FT_Pos highest, FT_Pos limit) {
  for (int i = 0; i < outline->n_points; ++i) {
    FT_Pos& y = outline->points[i].y;
    if (y > from) y = from + FT_MulDiv(y - from, limit - from, highest - from);
  }
}

// Maps depths under the baseline from down to `lowest` onto down to `limit`.
void SqueezeBelow(FT_Outline* outline, FT_Pos lowest, FT_Pos limit) {
  for (int i = 0; i < outline->n_points; ++i) {
    FT_Pos& y = outline->points[i].y;
    if (y < 0) y = FT_MulDiv(y, limit, lowest);
  }
}

// Bends the hinted outline into the rows the face may use.
void FitRows(FT_Outline* outline, const FaceLayout& layout, FT_Pos capTop) {
  const FT_Pos highestAllowed = static_cast<FT_Pos>(kBaselineRow - layout.topRow) * 64;
  const FT_Pos lowestAllowed = static_cast<FT_Pos>(kBaselineRow - 1 - layout.bottomRow) * 64;
  FT_BBox box;
  FT_Outline_Get_CBox(outline, &box);
  if (box.yMax <= 0) {
    // Wholly under the baseline (the underscore): lifting it keeps it crisp.
    if (box.yMin < lowestAllowed) FT_Outline_Translate(outline, 0, lowestAllowed - box.yMin);
    return;
  }
  if (layout.descentScale != 0x10000 && box.yMin < 0) {
    for (int i = 0; i < outline->n_points; ++i) {
      FT_Pos& y = outline->points[i].y;
      if (y < 0) y = FT_MulFix(y, layout.descentScale);
    }
    FT_Outline_Get_CBox(outline, &box);
  }
  if (box.yMax > highestAllowed && capTop < highestAllowed && !LowerAccents(outline, capTop, highestAllowed))
    SqueezeAbove(outline, capTop, box.yMax, highestAllowed);
  if (box.yMin < lowestAllowed) SqueezeBelow(outline, box.yMin, lowestAllowed);
}

// Loads and fits the hinted outline, narrows it by `narrow` (16.16), moves it
// right by `shift` (26.6) and renders it anti-aliased.
bool RenderGlyph(FT_Face face, FT_UInt index, const FaceLayout& layout, FT_Pos capTop, FT_Fixed narrow, FT_Pos shift,
                 Glyph* glyph) {
  if (FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_NORMAL) != 0) return false;
  FT_GlyphSlot slot = face->glyph;
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return false;
  FT_Outline* outline = &slot->outline;
  FitRows(outline, layout, capTop);
  if (narrow != 0x10000) {
    FT_Matrix matrix = {narrow, 0, 0, 0x10000};
    FT_Outline_Transform(outline, &matrix);
  }
  FT_Outline_Translate(outline, shift, 0);
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return false;

  const FT_Bitmap& bitmap = slot->bitmap;
  if (bitmap.rows > 0 && bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) return false;
  *glyph = Glyph();
  glyph->width = static_cast<int>(bitmap.width);
  glyph->rows = static_cast<int>(bitmap.rows);
  glyph->top = slot->bitmap_top;
  glyph->grey.resize(static_cast<std::size_t>(glyph->width) * glyph->rows);
  glyph->inkLeft = glyph->width;
  glyph->inkTop = glyph->rows;
  const int span = bitmap.pitch < 0 ? -bitmap.pitch : bitmap.pitch;
  for (int y = 0; y < glyph->rows; ++y) {
    // An upward-flowing bitmap keeps its top row last in memory.
    const int stored = bitmap.pitch < 0 ? glyph->rows - 1 - y : y;
    const unsigned char* row = bitmap.buffer + static_cast<std::ptrdiff_t>(stored) * span;
    for (int x = 0; x < glyph->width; ++x) {
      const std::uint8_t grey = Quantise(row[x] * 255 / (bitmap.num_grays - 1));
      glyph->grey[static_cast<std::size_t>(y) * glyph->width + x] = grey;
      if (grey == kGround) continue;
      const std::int64_t ink = grey - kGround;
      glyph->inkSum += ink;
      glyph->inkSquares += ink * ink;
      glyph->inkLeft = std::min(glyph->inkLeft, x);
      glyph->inkRight = std::max(glyph->inkRight, x);
      glyph->inkTop = std::min(glyph->inkTop, y);
      glyph->inkBottom = std::max(glyph->inkBottom, y);
    }
  }
  return true;
}

// Prefers the usual width, then ink that sits on whole pixels rather than
// smeared over two.
bool Better(const Glyph& a, const Glyph& b, int usualWidth) {
  const bool aUsual = a.InkWidth() <= usualWidth, bUsual = b.InkWidth() <= usualWidth;
  if (aUsual != bUsual) return aUsual;
  return a.inkSquares * b.inkSum > b.inkSquares * a.inkSum;
}

// Draws one character into its cell. Neither face hints across, so each glyph
// is tried at four quarter-pixel offsets and the best kept. A glyph wider
// than the face's columns is narrowed: clipping would cut the W or the m.
bool DrawCharacter(FT_Face face, FT_ULong character, const FaceLayout& layout, FT_Pos capTop, int cellX, int cellY,
                   std::vector<Rgb>* atlas) {
  const FT_UInt index = FT_Get_Char_Index(face, character);
  if (index == 0) {
    std::fprintf(stderr, "make_glyph_atlas: %s face has no glyph for U+%04lX\n", layout.name, character);
    return false;
  }
  const int room = layout.lastColumn - layout.firstColumn + 1;
  Glyph best;
  bool fits = false;
  for (FT_Fixed narrow = 0x10000; !fits; narrow -= 0x400) {
    if (narrow < 0x4000) {
      std::fprintf(stderr, "make_glyph_atlas: U+%04lX is too wide for the %s face\n", character, layout.name);
      return false;
    }
    int narrowest = 0;
    for (FT_Pos shift = 0; shift < 64; shift += 16) {
      Glyph glyph;
      if (!RenderGlyph(face, index, layout, capTop, narrow, shift, &glyph)) {
        std::fprintf(stderr, "make_glyph_atlas: cannot render U+%04lX in the %s face\n", character, layout.name);
        return false;
      }
      if (!glyph.HasInk()) {
        std::fprintf(stderr, "make_glyph_atlas: U+%04lX is blank in the %s face\n", character, layout.name);
        return false;
      }
      if (shift == 0 || glyph.InkWidth() < narrowest) narrowest = glyph.InkWidth();
      if (glyph.InkWidth() > room || (fits && !Better(glyph, best, layout.usualWidth))) continue;
      best = glyph;
      fits = true;
    }
    // Jump close to the width that fits, then creep: anti-aliasing can spill
    // ink into one more column than the outline's width suggests.
    if (!fits && narrowest > room + 1) narrow = FT_MulDiv(narrow, room + 1, narrowest);
  }

  const int column = layout.firstColumn + (room - best.InkWidth()) / 2 - best.inkLeft;
  const int row = kBaselineRow - best.top;
  if (row + best.inkTop < layout.topRow || row + best.inkBottom > layout.bottomRow) {
    std::fprintf(stderr, "make_glyph_atlas: U+%04lX does not fit the rows of the %s face\n", character, layout.name);
    return false;
  }
  for (int y = best.inkTop; y <= best.inkBottom; ++y) {
    for (int x = best.inkLeft; x <= best.inkRight; ++x) {
      const std::uint8_t grey = best.grey[static_cast<std::size_t>(y) * best.width + x];
      const std::size_t at =
          static_cast<std::size_t>(cellY * kCellSize + row + y) * kAtlasSize + cellX * kCellSize + column + x;
      (*atlas)[at] = Rgb{grey, grey, grey};
    }
  }
  return true;
}

bool DrawFace(FT_Library library, const char* path, int faceNumber, std::vector<Rgb>* atlas) {
  const FaceLayout& layout = kFaces[faceNumber];
  FT_Face face = nullptr;
  if (FT_New_Face(library, path, 0, &face) != 0) {
    std::fprintf(stderr, "make_glyph_atlas: cannot open %s\n", path);
    return false;
  }
  bool ok = FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0 &&
            FT_Set_Pixel_Sizes(face, layout.pixelWidth, layout.pixelHeight) == 0;
  if (!ok) std::fprintf(stderr, "make_glyph_atlas: %s has no Unicode map or cannot be scaled\n", path);

  // Accents are fitted against the hinted top of the capitals.
  FT_Pos capTop = 0;
  if (ok) {
    ok = FT_Load_Char(face, 'H', FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_NORMAL) == 0;
    if (ok) {
      FT_BBox box;
      FT_Outline_Get_CBox(&face->glyph->outline, &box);
      capTop = box.yMax;
    }
  }
  for (int k = 0; ok && k < kCellsPerFace; ++k) {
    const int code = kFirstCode + k;
    if (code == 32 || code == 127) continue;  // space and DEL stay blank
    const int cell = faceNumber * kCellsPerFace + k;
    ok = DrawCharacter(face, CharacterFor(code), layout, capTop, cell % kCellsPerRow, cell / kCellsPerRow, atlas);
  }
  FT_Done_Face(face);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_glyph_atlas OUTPUT.bmp FACE0_FONT FACE1_FONT\n");
    return 2;
  }
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) {
    std::fprintf(stderr, "make_glyph_atlas: cannot start FreeType\n");
    return 1;
  }
  const std::uint8_t ground = kGround;
  std::vector<Rgb> atlas(static_cast<std::size_t>(kAtlasSize) * kAtlasSize, Rgb{ground, ground, ground});
  const bool drawn = DrawFace(library, argv[2], 0, &atlas) && DrawFace(library, argv[3], 1, &atlas);
  FT_Done_FreeType(library);
  if (!drawn) return 1;
  if (!WriteBitmap24(argv[1], kAtlasSize, kAtlasSize, kPelsPerMeter, atlas)) {
    std::fprintf(stderr, "make_glyph_atlas: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}

// Checks the committed glyph atlas (resources/font.bmp) against what the text
// layer assumes when it samples it: cell k of each face holding code 32 + k,
// both faces on one baseline, ink kept inside each face's columns, and a fixed
// set of grey levels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <set>
#include <vector>

namespace {

constexpr int kSize = 256;
constexpr int kCell = 16;
constexpr int kCellsPerFace = 128;
constexpr std::size_t kHeaderBytes = 14 + 40;
constexpr std::size_t kFileBytes = kHeaderBytes + kSize * kSize * 3;
constexpr int kGround = 4;
constexpr int kFullInk = 252;

// Code page 850 codes of the accented capitals.
constexpr int kAUmlaut = 142, kARing = 143, kEAcute = 144, kOUmlaut = 153, kUUmlaut = 154;

const std::vector<std::uint8_t>& AtlasFile() {
  static const std::vector<std::uint8_t> bytes = [] {
    std::ifstream in(DRALIN_RESOURCES_DIR "/font.bmp", std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }();
  return bytes;
}

std::uint32_t Field(std::size_t offset, int bytes) {
  std::uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = value << 8 | AtlasFile()[offset + i];
  return value;
}

// Channel 0 blue, 1 green, 2 red of pixel (x, y), y counted from the top.
int Channel(int x, int y, int channel) {
  return AtlasFile()[kHeaderBytes + (static_cast<std::size_t>(kSize - 1 - y) * kSize + x) * 3 + channel];
}

struct Face {
  const char* name;
  int number;
  int firstColumn, lastColumn;  // no ink outside
  int usualFirst, usualLast;    // most glyphs keep inside
  int topRow;                   // no ink above
  int capTop, xHeightTop;
};

constexpr Face kFaces[] = {
    {"upright", 0, 4, 13, 5, 12, 0, 2, 5},
    {"slanted", 1, 1, 13, 2, 12, 1, 4, 6},
};

// Grey of pixel (x, y) of the cell holding `code` in `face`, as ink above ground.
int InkAt(const Face& face, int code, int x, int y) {
  const int cell = face.number * kCellsPerFace + code - 32;
  return Channel(cell % 16 * kCell + x, cell / 16 * kCell + y, 0) - kGround;
}

struct Box {
  int left = kCell, right = -1, top = kCell, bottom = -1;
  bool Empty() const { return right < 0; }
};

Box InkBox(const Face& face, int code) {
  Box box;
  for (int y = 0; y < kCell; ++y) {
    for (int x = 0; x < kCell; ++x) {
      if (InkAt(face, code, x, y) == 0) continue;
      box.left = std::min(box.left, x);
      box.right = std::max(box.right, x);
      box.top = std::min(box.top, y);
      box.bottom = std::max(box.bottom, y);
    }
  }
  return box;
}

// Ink-weighted mean column over the rows first..last.
double MeanColumn(const Face& face, int code, int first, int last) {
  double ink = 0, moment = 0;
  for (int y = first; y <= last; ++y) {
    for (int x = 0; x < kCell; ++x) {
      ink += InkAt(face, code, x, y);
      moment += static_cast<double>(x) * InkAt(face, code, x, y);
    }
  }
  return ink > 0 ? moment / ink : -1;
}

class GlyphAtlas : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(AtlasFile().size(), kFileBytes) << DRALIN_RESOURCES_DIR "/font.bmp"; }
};

TEST_F(GlyphAtlas, HeadersDescribeA256SquareBottomUp24BitBitmap) {
  struct {
    const char* name;
    std::size_t offset;
    int bytes;
    std::uint32_t expected;
  } const fields[] = {
      {"bfType", 0, 2, 'B' | 'M' << 8},
      {"bfSize", 2, 4, kFileBytes},
      {"bfReserved", 6, 4, 0},
      {"bfOffBits", 10, 4, kHeaderBytes},
      {"biSize", 14, 4, 40},
      {"biWidth", 18, 4, kSize},
      {"biHeight", 22, 4, kSize},  // positive: rows stored bottom-up
      {"biPlanes", 26, 2, 1},
      {"biBitCount", 28, 2, 24},
      {"biCompression", 30, 4, 0},
      {"biSizeImage", 34, 4, kSize * kSize * 3},
      {"biXPelsPerMeter", 38, 4, 3780},
      {"biYPelsPerMeter", 42, 4, 3780},
      {"biClrUsed", 46, 4, 0},
      {"biClrImportant", 50, 4, 0},
  };
  for (const auto& field : fields) EXPECT_EQ(Field(field.offset, field.bytes), field.expected) << field.name;
}

TEST_F(GlyphAtlas, EveryPixelIsGreyOnEighteenLevelsFromGroundToFullInk) {
  std::set<int> levels;
  int coloured = 0;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const int blue = Channel(x, y, 0);
      if (Channel(x, y, 1) != blue || Channel(x, y, 2) != blue) ++coloured;
      levels.insert(blue);
    }
  }
  EXPECT_EQ(coloured, 0);
  EXPECT_EQ(levels.size(), 18u);
  EXPECT_EQ(*levels.begin(), kGround);
  EXPECT_EQ(*levels.rbegin(), kFullInk);
}

TEST_F(GlyphAtlas, OnlySpaceAndDeleteCellsAreBlank) {
  for (const Face& face : kFaces) {
    for (int code = 32; code < 160; ++code) {
      const bool blank = InkBox(face, code).Empty();
      EXPECT_EQ(blank, code == 32 || code == 127) << face.name << " code " << code;
    }
  }
}

TEST_F(GlyphAtlas, InkStaysInsideEachFacesColumnsAndRows) {
  for (const Face& face : kFaces) {
    int glyphs = 0, usual = 0;
    for (int code = 33; code < 160; ++code) {
      if (code == 127) continue;
      const Box box = InkBox(face, code);
      if (box.Empty()) continue;  // reported by the blank-cell test
      ++glyphs;
      EXPECT_GE(box.left, face.firstColumn) << face.name << " code " << code;
      EXPECT_LE(box.right, face.lastColumn) << face.name << " code " << code;
      EXPECT_GE(box.top, face.topRow) << face.name << " code " << code;
      if (box.left >= face.usualFirst && box.right <= face.usualLast) ++usual;
    }
    EXPECT_GE(usual * 5, glyphs * 4) << face.name << ": only " << usual << " of " << glyphs
                                     << " glyphs keep to the usual columns";
  }
}

TEST_F(GlyphAtlas, LettersSitOnTheBaselineAtTheFacesHeights) {
  enum Kind { kCapital, kSmall, kDescender, kAccentedCapital };
  struct {
    int code;
    Kind kind;
  } const letters[] = {
      {'H', kCapital},
      {'E', kCapital},
      {'T', kCapital},
      {'I', kCapital},
      {'x', kSmall},
      {'z', kSmall},
      {'g', kDescender},
      {'p', kDescender},
      {'y', kDescender},
      {kAUmlaut, kAccentedCapital},
      {kARing, kAccentedCapital},
      {kEAcute, kAccentedCapital},
      {kOUmlaut, kAccentedCapital},
      {kUUmlaut, kAccentedCapital},
  };
  for (const Face& face : kFaces) {
    for (const auto& letter : letters) {
      SCOPED_TRACE(testing::Message() << face.name << " code " << letter.code);
      const Box box = InkBox(face, letter.code);
      switch (letter.kind) {
        case kCapital:
          EXPECT_EQ(box.top, face.capTop);
          EXPECT_EQ(box.bottom, 12);
          break;
        case kSmall:
          EXPECT_EQ(box.top, face.xHeightTop);
          EXPECT_EQ(box.bottom, 12);
          break;
        case kDescender:
          EXPECT_EQ(box.top, face.xHeightTop);
          EXPECT_GE(box.bottom, 14);
          EXPECT_LE(box.bottom, 15);
          break;
        case kAccentedCapital:
          // The accent rises into the rows above the capitals, down to the
          // face's top row, and the letter still stands on the baseline.
          EXPECT_EQ(box.top, face.topRow);
          EXPECT_EQ(box.bottom, 12);
          break;
      }
    }
  }
}

TEST_F(GlyphAtlas, UprightFaceStandsAndSlantedFaceLeansRight) {
  for (const int code : {'H', 'I', 'T'}) {
    for (const Face& face : kFaces) {
      const double lean = MeanColumn(face, code, face.capTop, face.capTop + 3) - MeanColumn(face, code, 9, 12);
      if (face.number == 0)
        EXPECT_LT(std::fabs(lean), 0.35) << face.name << " " << static_cast<char>(code);
      else
        EXPECT_GT(lean, 0.7) << face.name << " " << static_cast<char>(code);
    }
  }
}

// Slanting a face shifts each row sideways but keeps the ink each row holds,
// so differing row profiles show face 1 is a typeface of its own.
TEST_F(GlyphAtlas, SlantedFaceIsNotTheUprightOneSheared) {
  for (const int code : {'a', 'e', 'g', 's', 'A', 'R'}) {
    double rows[2][kCell] = {};
    double totals[2] = {};
    for (const Face& face : kFaces) {
      for (int y = 0; y < kCell; ++y) {
        for (int x = 0; x < kCell; ++x) rows[face.number][y] += InkAt(face, code, x, y);
        totals[face.number] += rows[face.number][y];
      }
    }
    ASSERT_GT(totals[0], 0);
    ASSERT_GT(totals[1], 0);
    double difference = 0;
    for (int y = 0; y < kCell; ++y) difference += std::fabs(rows[0][y] / totals[0] - rows[1][y] / totals[1]);
    EXPECT_GT(difference, 0.2) << static_cast<char>(code);
  }
}

}  // namespace

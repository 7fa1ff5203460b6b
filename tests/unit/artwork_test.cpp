// The committed artwork, read back as the resource compiler and the renderer
// will see it, so that a regenerated file that drifts from what they rely on
// fails here rather than on screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// A file that cannot be opened gives an empty vector and no error here; the callers' size checks
// are what fail.
Bytes ReadResource(const char* name) {
  std::ifstream in(std::string(DRALIN_RESOURCES_DIR) + "/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Little-endian field of 1, 2 or 4 bytes; 0 past the end so a short file fails
// the size check rather than reading out of bounds.
std::uint32_t Field(const Bytes& file, std::size_t at, int bytes) {
  // Goes from the highest byte down, shifting the earlier ones up: 20 03 00 00 gives 0x320, or
  // 800.
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | (at + i < file.size() ? file[at + i] : 0u);
  return v;
}

struct FieldCase {
  const char* name;
  std::size_t offset;
  int bytes;
  std::uint32_t expected;
};

// Uses EXPECT, so one run reports every field that is wrong.
void ExpectFields(const Bytes& file, const std::vector<FieldCase>& fields) {
  for (const FieldCase& f : fields) EXPECT_EQ(Field(file, f.offset, f.bytes), f.expected) << f.name;
}

struct Rgb {
  int r, g, b;
};

// A 24-bit bottom-up bitmap with rows that need no padding, as all ours are.
struct Bitmap {
  // Rows of 800 and 128 pixels take 2400 and 384 bytes, both multiples of 4, which is why no
  // padding enters the offsets.
  int width = 0, height = 0;
  Bytes file;
  // x from the left, y from the top.
  Rgb At(int x, int y) const {
    // The bottom row comes first in the file, so y is turned over: in the 800 x 600 picture the
    // top left pixel is at 54 + 599 * 800 * 3 = 1437654. Nothing is checked against the file's
    // size, so LoadBitmap's check must have passed.
    std::size_t at = 54 + (static_cast<std::size_t>(height - 1 - y) * width + x) * 3;
    // Stored as blue, green, red.
    return {file[at + 2], file[at + 1], file[at]};
  }
};

// A function that returns a value cannot use ASSERT, so a wrong size is recorded and the bitmap
// returned anyway. The fixtures then stop on HasFailure() before a pixel is read.
Bitmap LoadBitmap(const char* name, int width, int height) {
  Bitmap bitmap{width, height, ReadResource(name)};
  EXPECT_EQ(bitmap.file.size(), 54u + static_cast<std::size_t>(width) * height * 3) << name;
  return bitmap;
}

// The weights add up to 1, so the result stays within 0 to 255 and a grey pixel keeps its own
// value.
double Luminance(Rgb p) { return 0.299 * p.r + 0.587 * p.g + 0.114 * p.b; }

TEST(ArtworkBitmaps, HeadersAsTheResourceCompilerWantsThem) {
  struct Case {
    const char* name;
    int width, height;
    std::uint32_t pelsPerMeter;
  } cases[] = {
      {"background.bmp", 800, 600, 0},
      {"particle.bmp", 128, 128, 3780},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file = ReadResource(c.name);
    // For the 800 x 600 picture this is 1440000 bytes, and 1440054 with the two headers.
    const std::uint32_t image = static_cast<std::uint32_t>(c.width * c.height * 3);
    EXPECT_EQ(file.size(), 14u + 40u + image);
    // The shift binds tighter than the or, so the signature is 0x4D42, which lies in the file as
    // the letters B and M.
    ExpectFields(file, {
                           {"signature", 0, 2, 'B' | 'M' << 8},
                           {"bfSize", 2, 4, 14 + 40 + image},
                           {"bfReserved", 6, 4, 0},
                           {"bfOffBits", 10, 4, 54},
                           {"biSize", 14, 4, 40},
                           {"biWidth", 18, 4, static_cast<std::uint32_t>(c.width)},
                           {"biHeight (positive: bottom-up)", 22, 4, static_cast<std::uint32_t>(c.height)},
                           {"biPlanes", 26, 2, 1},
                           {"biBitCount", 28, 2, 24},
                           {"biCompression", 30, 4, 0},
                           {"biSizeImage", 34, 4, image},
                           {"biXPelsPerMeter", 38, 4, c.pelsPerMeter},
                           {"biYPelsPerMeter", 42, 4, c.pelsPerMeter},
                           {"biClrUsed", 46, 4, 0},
                           {"biClrImportant", 50, 4, 0},
                       });
  }
}

class BackgroundImage : public testing::Test {
 protected:
  void SetUp() override {
    picture = LoadBitmap("background.bmp", 800, 600);
    ASSERT_FALSE(HasFailure());
  }
  // x1 and y1 are exclusive, and the area must not be empty because its size is the divisor.
  double MeanLuminance(int x0, int y0, int x1, int y1) const {
    double sum = 0.0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) sum += Luminance(picture.At(x, y));
    return sum / ((x1 - x0) * (y1 - y0));
  }
  Bitmap picture;
};

TEST_F(BackgroundImage, IsAColourPictureNotAFlatOrGreyFill) {
  std::set<std::uint32_t> colours;
  int saturated = 0, tinted = 0;
  double sum = 0.0, sumSquares = 0.0;
  for (int y = 0; y < 600; ++y) {
    for (int x = 0; x < 800; ++x) {
      Rgb p = picture.At(x, y);
      colours.insert(static_cast<std::uint32_t>(p.r << 16 | p.g << 8 | p.b));
      // Zero for a grey pixel. One of 30, 40, 60 has a spread of 30 and counts as both tinted and
      // saturated.
      int spread = std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b});
      if (spread > 0) ++tinted;
      if (spread >= 20) ++saturated;
      double l = Luminance(p);
      sum += l;
      sumSquares += l * l;
    }
  }
  const double pixels = 800.0 * 600.0;
  EXPECT_GE(colours.size(), 5000u) << "smooth gradients and stars give many distinct colours";
  EXPECT_GE(tinted / pixels, 0.9) << "a grey picture would have r = g = b";
  EXPECT_GE(saturated / pixels, 0.05) << "the nebula and the glow carry real colour";
  double mean = sum / pixels;
  // The standard deviation from the two running sums: the mean of the squares less the square of
  // the mean, under the root.
  EXPECT_GE(std::sqrt(sumSquares / pixels - mean * mean), 4.0) << "not one flat tone";
  EXPECT_LT(mean, 60.0) << "a night scene, dark enough for glowing particles";
}

// The fountain over the right half and the two lines of text at the top need a
// quiet ground; the light of the picture belongs elsewhere.
TEST_F(BackgroundImage, FountainAndTextAreasStayDark) {
  // The mean of the brightest of the 48 tiles of 100 x 100. It is the yardstick below: with a tile
  // at 40, a quiet area may reach 20.
  double brightest = 0.0;
  for (int y = 0; y < 600; y += 100)
    for (int x = 0; x < 800; x += 100) brightest = std::max(brightest, MeanLuminance(x, y, x + 100, y + 100));
  struct Area {
    const char* name;
    int x0, y0, x1, y1;
  } areas[] = {
      {"fountain", 500, 150, 700, 550},
      {"top-left text", 0, 0, 300, 40},
      {"top-right text", 500, 0, 800, 40},
  };
  for (const Area& a : areas) {
    double mean = MeanLuminance(a.x0, a.y0, a.x1, a.y1);
    EXPECT_LE(mean, 0.5 * brightest) << a.name;
    EXPECT_LE(mean, MeanLuminance(0, 0, 800, 600)) << a.name << " darker than the picture as a whole";
  }
}

class ParticleSprite : public testing::Test {
 protected:
  // The side is even, so the middle falls between pixels and the four nearest ones are each about
  // 0.7 away.
  static constexpr double kCentre = 63.5;  // between pixels 63 and 64
  void SetUp() override {
    sprite = LoadBitmap("particle.bmp", 128, 128);
    ASSERT_FALSE(HasFailure());
  }
  // One channel is enough, since the first sprite test requires all three to be equal.
  int Grey(int x, int y) const { return sprite.At(x, y).g; }
  static double Radius(int x, int y) { return std::hypot(x - kCentre, y - kCentre); }
  // Bilinear, with pixel centres on whole numbers, so a streak that runs
  // between two rows counts both.
  double Sample(double x, double y) const {
    // Sample(63.5, 20) has x0 = 63 and tx = 0.5, so it is the mean of pixels 63 and 64 in row 20.
    int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    double tx = x - x0, ty = y - y0;
    // Clamped, so a neighbour beyond the border repeats the edge pixel instead of reading outside
    // the bitmap.
    auto at = [&](int px, int py) { return static_cast<double>(Grey(std::clamp(px, 0, 127), std::clamp(py, 0, 127))); };
    return (at(x0, y0) * (1 - tx) + at(x0 + 1, y0) * tx) * (1 - ty) +
           (at(x0, y0 + 1) * (1 - tx) + at(x0 + 1, y0 + 1) * tx) * ty;
  }
  // Angle in degrees, 0 to the right and 90 downwards, as on screen.
  static double Angle(int x, int y) {
    // y grows downwards, which makes atan2 turn clockwise on screen. It gives straight up as -90,
    // moved to 270 below.
    double a = std::atan2(y - kCentre, x - kCentre) * 180.0 / 3.14159265358979323846;
    return a < 0 ? a + 360.0 : a;
  }
  // Within 10 degrees of a streak, measured the shorter way round: 355 differs from the streak at
  // 0 by 355 directly but by 5 across the wrap.
  static bool NearStreak(int x, int y) {
    for (double s : kStreaks) {
      double d = std::fabs(Angle(x, y) - s);
      if (std::min(d, 360.0 - d) <= 10.0) return true;
    }
    return false;
  }
  // Must agree with the directions marked as streaks in FourLongStreaksAndNoOthers, which also
  // takes its reference ring from the pixels away from these.
  static constexpr double kStreaks[] = {0.0, 90.0, 225.0, 315.0};  // right, bottom, upper left, upper right
  Bitmap sprite;
};

TEST_F(ParticleSprite, GreyBetweenGroundAndPeakWithGroundEdges) {
  for (int y = 0; y < 128; ++y) {
    for (int x = 0; x < 128; ++x) {
      SCOPED_TRACE(testing::Message() << "pixel " << x << ", " << y);
      Rgb p = sprite.At(x, y);
      // Fatal checks stop at the first bad pixel; a wrong sprite could otherwise report thousands.
      ASSERT_TRUE(p.r == p.g && p.g == p.b);
      ASSERT_GE(p.g, 4);
      ASSERT_LE(p.g, 252);
      if (x == 0 || y == 0 || x == 127 || y == 127) {
        ASSERT_EQ(p.g, 4);
      }
    }
  }
}

TEST_F(ParticleSprite, RoundCoreOfFullBrightnessAboutTwentyAcross) {
  // The bounds on this count are disc areas: pi * 9 * 9 is about 254.5 and pi * 13 * 13 about
  // 530.9.
  int full = 0;
  for (int y = 0; y < 128; ++y) {
    for (int x = 0; x < 128; ++x) {
      // Every pixel within 9 must be full and none beyond 14 may be; between the two either is
      // accepted, which leaves room for a soft rim.
      if (Radius(x, y) <= 9.0) {
        EXPECT_EQ(Grey(x, y), 252) << x << ", " << y;
      }
      if (Grey(x, y) == 252) {
        ++full;
        EXPECT_LE(Radius(x, y), 14.0) << "full brightness outside the core at " << x << ", " << y;
      }
    }
  }
  // Between discs of 18 and 26 pixels across.
  EXPECT_GE(full, 254);
  EXPECT_LE(full, 531);
}

TEST_F(ParticleSprite, FallsToTheGroundByRadiusFiftyTwo) {
  // Mean by 4-pixel ring, away from the streaks, must fall ring after ring.
  std::vector<double> sum(20, 0.0);
  std::vector<int> count(20, 0);
  int strayAboveGround = 0;
  for (int y = 0; y < 128; ++y) {
    for (int x = 0; x < 128; ++x) {
      // A streak crossing a ring would raise its mean and hide how the glow itself falls.
      if (NearStreak(x, y)) continue;
      double r = Radius(x, y);
      // The corners lie almost 90 from the centre, so this keeps the index within the 20 rings.
      // Radius 13 goes to ring 3, which covers 12 to 16.
      if (r < 80.0) {
        sum[static_cast<int>(r / 4.0)] += Grey(x, y);
        ++count[static_cast<int>(r / 4.0)];
      }
      // Outside the limit of 80, so the corners are searched for stray light too.
      if (r >= 54.0 && Grey(x, y) > 6) ++strayAboveGround;
    }
  }
  // The last step compares ring 12 with ring 13, which covers 52 to 56.
  for (int ring = 3; ring < 13; ++ring) {  // from the core's edge out to 52
    EXPECT_LT(sum[ring + 1] / count[ring + 1], sum[ring] / count[ring]) << "ring from " << ring * 4;
  }
  EXPECT_GT(sum[3] / count[3], 140.0) << "the glow starts bright at the core's edge";
  EXPECT_LT(sum[13] / count[13], 6.0) << "at the ground by 52";
  EXPECT_EQ(strayAboveGround, 0) << "only the streaks reach past 52";
}

TEST_F(ParticleSprite, FourLongStreaksAndNoOthers) {
  double offStreakSum = 0.0;
  int offStreakCount = 0;
  for (int y = 0; y < 128; ++y) {
    for (int x = 0; x < 128; ++x) {
      double r = Radius(x, y);
      // The same radii as the samples taken along each direction below, so both means are taken at
      // equal distance from the centre.
      if (r >= 40.0 && r <= 55.0 && !NearStreak(x, y)) {
        offStreakSum += Grey(x, y);
        ++offStreakCount;
      }
    }
  }
  const double ring = offStreakSum / offStreakCount;
  struct Direction {
    const char* name;
    double degrees;
    bool streak;
  } directions[] = {
      {"right", 0, true},   {"lower right", 45, false}, {"bottom", 90, true}, {"lower left", 135, false},
      {"left", 180, false}, {"upper left", 225, true},  {"top", 270, false},  {"upper right", 315, true},
  };
  for (const Direction& d : directions) {
    double a = d.degrees * 3.14159265358979323846 / 180.0;
    double along = 0.0;
    // Sixteen samples, at radii 40 to 55, hence the division by 16. With y downwards a positive
    // sine leads down the screen, as in Angle.
    for (int r = 40; r <= 55; ++r) along += Sample(kCentre + r * std::cos(a), kCentre + r * std::sin(a));
    along /= 16.0;
    if (d.streak) {
      // Relative to the glow around it: with a ring mean of 6 a streak must exceed 28, while the
      // directions without one must stay below 12.
      EXPECT_GT(along, 3.0 * ring + 10.0) << d.name << " against the ring's " << ring;
    } else {
      EXPECT_LT(along, ring + 6.0) << d.name << " against the ring's " << ring;
    }
  }
}

class IconFile : public testing::Test {
 protected:
  // A 6-byte directory header and one 16-byte entry come first.
  static constexpr std::size_t kImage = 22;                      // where the image starts
  // After the 40-byte header and 16 palette entries of 4 bytes, at 126.
  static constexpr std::size_t kColours = kImage + 40 + 16 * 4;  // colour rows, bottom first
  // The colour rows take 32 * 16 = 512 bytes, which puts the mask at 638. Its 32 rows of 4 bytes
  // end at 766, the size SetUp requires.
  static constexpr std::size_t kMask = kColours + 512;           // mask rows, bottom first
  void SetUp() override {
    icon = ReadResource("saver.ico");
    // Fatal, because Index, Transparent and the palette test read at fixed offsets without a check
    // of their own.
    ASSERT_EQ(icon.size(), 766u);
  }
  // x from the left, y from the top.
  int Index(int x, int y) const {
    // Two pixels share a byte, the left one in the high half: x = 5 is the low half of the row's
    // byte 2.
    std::uint8_t pair = icon[kColours + static_cast<std::size_t>(31 - y) * 16 + x / 2];
    return x % 2 == 0 ? pair >> 4 : pair & 15;
  }
  bool Transparent(int x, int y) const {
    // One bit a pixel, the leftmost in the highest bit, and a set bit means transparent: x = 10 is
    // byte 1 shifted right by 5.
    return (icon[kMask + static_cast<std::size_t>(31 - y) * 4 + x / 8] >> (7 - x % 8) & 1) != 0;
  }
  Bytes icon;
};

TEST_F(IconFile, OneSixteenColourImageOfThirtyTwoSquare) {
  // The image is 40 + 64 + 512 + 128 = 744 bytes, and biSizeImage counts the last two, 640.
  // biHeight is twice 32 because the mask rows are counted with the colour rows.
  ExpectFields(icon, {
                         {"idReserved", 0, 2, 0},       {"idType", 2, 2, 1},
                         {"idCount", 4, 2, 1},          {"bWidth", 6, 1, 32},
                         {"bHeight", 7, 1, 32},         {"bColorCount", 8, 1, 16},
                         {"bReserved", 9, 1, 0},        {"wPlanes", 10, 2, 1},
                         {"wBitCount", 12, 2, 4},       {"dwBytesInRes", 14, 4, 744},
                         {"dwImageOffset", 18, 4, 22},  {"biSize", 22, 4, 40},
                         {"biWidth", 26, 4, 32},        {"biHeight (colour and mask)", 30, 4, 64},
                         {"biPlanes", 34, 2, 1},        {"biBitCount", 36, 2, 4},
                         {"biCompression", 38, 4, 0},   {"biSizeImage", 42, 4, 640},
                         {"biXPelsPerMeter", 46, 4, 0}, {"biYPelsPerMeter", 50, 4, 0},
                         {"biClrUsed", 54, 4, 0},       {"biClrImportant", 58, 4, 0},
                     });
}

TEST_F(IconFile, StandardSixteenColourPalette) {
  // Written as red, green, blue, while the file holds blue, green, red and a reserved byte. The
  // order matters: the emblem test relies on 6 being dark cyan and 15 white.
  const int expected[16][3] = {
      {0, 0, 0},     {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128}, {128, 0, 128},
      {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0}, {255, 255, 0},
      {0, 0, 255},   {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
  };
  for (int i = 0; i < 16; ++i) {
    std::size_t at = kImage + 40 + static_cast<std::size_t>(i) * 4;
    EXPECT_EQ(icon[at + 2], expected[i][0]) << "red of " << i;
    EXPECT_EQ(icon[at + 1], expected[i][1]) << "green of " << i;
    EXPECT_EQ(icon[at], expected[i][2]) << "blue of " << i;
    EXPECT_EQ(icon[at + 3], 0) << "reserved of " << i;
  }
}

TEST_F(IconFile, MaskHidesOnlyTheLeftColumnAndBottomRow) {
  // Row 31 is the bottom one, so 31 x 31 = 961 pixels stay visible.
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) EXPECT_EQ(Transparent(x, y), x == 0 || y == 31) << x << ", " << y;
}

// Masked pixels are black, since Windows XORs the colour over the screen there.
TEST_F(IconFile, WhiteEmblemOnDarkCyanWithBlackUnderTheMask) {
  int white = 0, cyan = 0;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      int index = Index(x, y);
      if (Transparent(x, y)) {
        EXPECT_EQ(index, 0) << x << ", " << y;
        // Masked pixels are left out of both counts.
        continue;
      }
      EXPECT_TRUE(index == 6 || index == 15) << "index " << index << " at " << x << ", " << y;
      white += index == 15;
      cyan += index == 6;
    }
  }
  // Bold enough to read at 32 x 32, with more ground than emblem.
  EXPECT_GE(white, 150);
  // With 961 visible pixels in two colours, the two bounds together hold white between 150 and
  // 480.
  EXPECT_GT(cyan, white);
}

}  // namespace

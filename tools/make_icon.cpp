// Draws the saver's 32 x 32, 16-colour icon: a white "D"-shaped jet with two
// droplets on dark cyan. Only two palette entries are used, so the emblem reads
// the same on every display depth.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int kSize = 32;
constexpr std::uint8_t kGround = 6;   // dark cyan
constexpr std::uint8_t kEmblem = 15;  // white
// Windows draws an icon as (screen AND mask) XOR colour, so a masked pixel must
// be black to leave the screen as it was.
constexpr std::uint8_t kTransparent = 0;

// The standard 16-colour palette, (r, g, b) by index.
constexpr std::array<std::array<std::uint8_t, 3>, 16> kPalette = {{
    {0, 0, 0},
    {128, 0, 0},
    {0, 128, 0},
    {128, 128, 0},
    {0, 0, 128},
    {128, 0, 128},
    {0, 128, 128},
    {192, 192, 192},
    {128, 128, 128},
    {255, 0, 0},
    {0, 255, 0},
    {255, 255, 0},
    {0, 0, 255},
    {255, 0, 255},
    {0, 255, 255},
    {255, 255, 255},
}};

// The left column and the bottom row are left out, so the icon sits on a
// 31 x 31 square with its emblem centred there.
bool Transparent(int x, int y) { return x == 0 || y == kSize - 1; }

// Whether a point (in pixel units, y down) lies on the emblem.
bool OnEmblem(double x, double y) {
  // The upright of the D.
  if (x >= 5.0 && x < 9.5 && y >= 5.0 && y < 26.0) return true;
  // Its bowl: a thick half ring from the top of the upright round to its bottom.
  const double cx = 11.0, cy = 15.5;
  double r = std::hypot(x - cx, y - cy);
  if (x >= cx && r >= 6.2 && r < 10.5) return true;
  if (x >= 9.0 && x < cx && ((y >= 5.0 && y < 9.3) || (y >= 21.7 && y < 26.0))) return true;
  // Two droplets thrown off to the upper right.
  if (std::hypot(x - 24.0, y - 6.0) < 2.1) return true;
  if (std::hypot(x - 27.0, y - 13.0) < 2.1) return true;
  return false;
}

// A pixel is white when most of it is covered; sampled on a 4 x 4 grid so the
// curves are cut evenly.
bool Covered(int x, int y) {
  int hits = 0;
  for (int sy = 0; sy < 4; ++sy)
    for (int sx = 0; sx < 4; ++sx)
      if (OnEmblem(x + (sx + 0.5) / 4.0, y + (sy + 0.5) / 4.0)) ++hits;
  return hits >= 8;
}

void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_icon OUTPUT.ico\n");
    return 2;
  }

  constexpr std::uint32_t kColourBytes = kSize * kSize / 2;  // 4 bits a pixel, rows already 4-byte aligned
  constexpr std::uint32_t kMaskBytes = kSize * kSize / 8;    // 1 bit a pixel, 4 bytes a row
  constexpr std::uint32_t kImageBytes = 40 + 16 * 4 + kColourBytes + kMaskBytes;

  std::vector<std::uint8_t> out;
  // ICONDIR
  Put16(out, 0);
  Put16(out, 1);
  Put16(out, 1);
  // ICONDIRENTRY
  out.push_back(kSize);
  out.push_back(kSize);
  out.push_back(16);
  out.push_back(0);
  Put16(out, 1);
  Put16(out, 4);
  Put32(out, kImageBytes);
  Put32(out, 6 + 16);
  // BITMAPINFOHEADER; the height counts the colour image and the mask.
  Put32(out, 40);
  Put32(out, kSize);
  Put32(out, kSize * 2);
  Put16(out, 1);
  Put16(out, 4);
  Put32(out, 0);
  Put32(out, kColourBytes + kMaskBytes);
  for (int i = 0; i < 4; ++i) Put32(out, 0);
  for (const auto& c : kPalette) {
    out.push_back(c[2]);
    out.push_back(c[1]);
    out.push_back(c[0]);
    out.push_back(0);
  }

  auto indexAt = [](int x, int y) -> std::uint8_t {
    if (Transparent(x, y)) return kTransparent;
    return Covered(x, y) ? kEmblem : kGround;
  };
  for (int y = kSize - 1; y >= 0; --y)
    for (int x = 0; x < kSize; x += 2) out.push_back(static_cast<std::uint8_t>(indexAt(x, y) << 4 | indexAt(x + 1, y)));
  for (int y = kSize - 1; y >= 0; --y) {
    for (int x = 0; x < kSize; x += 8) {
      std::uint8_t bits = 0;
      for (int b = 0; b < 8; ++b)
        if (Transparent(x + b, y)) bits |= static_cast<std::uint8_t>(0x80 >> b);
      out.push_back(bits);
    }
  }

  std::FILE* file = std::fopen(argv[1], "wb");
  if (file == nullptr) {
    std::fprintf(stderr, "make_icon: cannot write %s\n", argv[1]);
    return 1;
  }
  bool ok = std::fwrite(out.data(), 1, out.size(), file) == out.size();
  if (std::fclose(file) != 0 || !ok) {
    std::fprintf(stderr, "make_icon: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}

// Writes 24-bit bottom-up .bmp files as the resource compiler wants them: a
// 14-byte file header, a 40-byte information header, then the rows. The
// artwork tools use it; windres drops the file header when it embeds one.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

struct Rgb {
  std::uint8_t r, g, b;
};

// pixels: width * height entries, top row first (as one draws); written bottom row first.
inline bool WriteBitmap24(const char* path, int width, int height, std::int32_t pelsPerMeter,
                          const std::vector<Rgb>& pixels) {
  if (width <= 0 || height <= 0 || (width * 3) % 4 != 0 || pixels.size() != static_cast<std::size_t>(width) * height)
    return false;
  const std::uint32_t imageBytes = static_cast<std::uint32_t>(width) * static_cast<std::uint32_t>(height) * 3u;
  std::vector<std::uint8_t> out;
  auto put16 = [&](std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  auto put32 = [&](std::uint32_t v) {
    put16(v & 0xFFFF);
    put16(v >> 16);
  };
  out.push_back('B');
  out.push_back('M');
  put32(14 + 40 + imageBytes);
  put32(0);
  put32(14 + 40);
  put32(40);
  put32(static_cast<std::uint32_t>(width));
  put32(static_cast<std::uint32_t>(height));
  put16(1);
  put16(24);
  put32(0);
  put32(imageBytes);
  put32(static_cast<std::uint32_t>(pelsPerMeter));
  put32(static_cast<std::uint32_t>(pelsPerMeter));
  put32(0);
  put32(0);
  for (int y = height - 1; y >= 0; --y) {
    for (int x = 0; x < width; ++x) {
      const Rgb& p = pixels[static_cast<std::size_t>(y) * width + x];
      out.push_back(p.b);
      out.push_back(p.g);
      out.push_back(p.r);
    }
  }
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return false;
  bool ok = std::fwrite(out.data(), 1, out.size(), file) == out.size();
  return std::fclose(file) == 0 && ok;
}

// Draws the particle sprite: a grey star-burst that the saver blends additively,
// so the ground is kept near black and the core stops just short of white.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "bitmap_file.h"

namespace {

constexpr int kSize = 128;
constexpr double kCentre = 63.5;  // between pixels 63 and 64
constexpr double kPi = 3.14159265358979323846;
constexpr int kGround = 4;
constexpr int kPeak = 252;
constexpr double kCoreRadius = 10.0;
constexpr double kGlowRadius = 52.0;

// A small fixed generator, so the rays come out the same on every run.
struct Lcg {
  std::uint32_t state;
  double Next() {
    state = state * 1664525u + 1013904223u;
    return static_cast<double>(state >> 8) / 16777216.0;
  }
};

struct Ray {
  double angle;   // radians, screen coordinates (y grows downwards)
  double width;   // angular half-width in radians
  double length;  // where it has faded out
  double gain;
};

double Smooth(double t) {
  t = std::clamp(t, 0.0, 1.0);
  return t * t * (3.0 - 2.0 * t);
}

// Brightness of a ray at distance r, off its axis by the given angle; the ray is
// a thin Gaussian across, fading to nothing at its length.
double RayAt(const Ray& ray, double offAngle, double r) {
  if (r >= ray.length) return 0.0;
  double across = offAngle * r;  // pixels off the axis
  double halfWidth = std::max(0.55, ray.width * r);
  double profile = std::exp(-0.5 * (across * across) / (halfWidth * halfWidth));
  double along = std::pow(1.0 - r / ray.length, 1.6);
  return ray.gain * profile * along;
}

double AngleBetween(double a, double b) {
  double d = std::fmod(a - b, 2.0 * kPi);
  if (d > kPi) d -= 2.0 * kPi;
  if (d < -kPi) d += 2.0 * kPi;
  return d;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sprite OUTPUT.bmp\n");
    return 2;
  }

  Lcg random{0x5EED1234u};
  std::vector<Ray> rays;
  // Many short thin rays, all inside the glow.
  constexpr int kRayCount = 56;
  for (int i = 0; i < kRayCount; ++i) {
    double angle = (i + 0.7 * random.Next()) * 2.0 * kPi / kRayCount;
    rays.push_back({angle, 0.004 + 0.006 * random.Next(), 28.0 + 22.0 * random.Next(), 0.16 + 0.30 * random.Next()});
  }
  // The four long streaks: upper left, upper right, right and down. They stop
  // short of the border so the edge stays at the ground level.
  const Ray streaks[] = {
      {-0.75 * kPi, 0.010, 92.0, 0.85},
      {-0.25 * kPi, 0.010, 92.0, 0.85},
      {0.0, 0.010, 72.0, 0.90},
      {0.5 * kPi, 0.010, 72.0, 0.90},
  };
  for (const Ray& s : streaks) rays.push_back(s);

  std::vector<Rgb> pixels;
  pixels.reserve(kSize * kSize);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      double dx = x - kCentre;
      double dy = y - kCentre;
      double r = std::sqrt(dx * dx + dy * dy);
      double angle = std::atan2(dy, dx);

      // Soft glow: full at the core, then a falloff that reaches zero at the glow radius.
      double t = std::clamp((r - kCoreRadius) / (kGlowRadius - kCoreRadius), 0.0, 1.0);
      double glow = std::pow(1.0 - t, 2.4) * (0.55 + 0.45 * std::exp(-t * 6.0));

      double rayLight = 0.0;
      for (const Ray& ray : rays) rayLight += RayAt(ray, AngleBetween(angle, ray.angle), r);

      double light = r <= kCoreRadius ? 1.0 : glow + rayLight * (1.0 - glow);
      // Fade to the ground over the outermost few pixels, whatever reaches there.
      int border = std::min(std::min(x, y), std::min(kSize - 1 - x, kSize - 1 - y));
      light *= Smooth(border / 4.0);

      int level = kGround + static_cast<int>(std::lround(std::clamp(light, 0.0, 1.0) * (kPeak - kGround)));
      auto grey = static_cast<std::uint8_t>(level);
      pixels.push_back({grey, grey, grey});
    }
  }

  if (!WriteBitmap24(argv[1], kSize, kSize, 3780, pixels)) {
    std::fprintf(stderr, "make_sprite: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}

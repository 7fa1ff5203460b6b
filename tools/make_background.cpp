// Paints the saver's backdrop: a night sky with a band of nebula and stars over
// a mountain ridge and a still lake. The fountain is drawn over the right half,
// so the band and the brighter stars keep to the left and the top, and the
// lake's reflection stays dim.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "bitmap_file.h"

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kShore = 478;  // the waterline; sky and hills above it, lake below
constexpr double kPi = 3.14159265358979323846;

struct Colour {
  double r, g, b;
};

Colour operator+(Colour a, Colour b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
Colour operator*(Colour a, double k) { return {a.r * k, a.g * k, a.b * k}; }
Colour operator*(Colour a, Colour b) { return {a.r * b.r, a.g * b.g, a.b * b.b}; }
Colour Mix(Colour a, Colour b, double t) { return a * (1.0 - t) + b * t; }

double Clamp01(double t) { return std::clamp(t, 0.0, 1.0); }
double Smoothstep(double edge0, double edge1, double t) {
  t = Clamp01((t - edge0) / (edge1 - edge0));
  return t * t * (3.0 - 2.0 * t);
}

std::uint32_t Hash(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x7FEB352Du;
  x ^= x >> 15;
  x *= 0x846CA68Bu;
  x ^= x >> 16;
  return x;
}

std::uint32_t Hash(std::int32_t x, std::int32_t y, std::uint32_t seed) {
  return Hash(static_cast<std::uint32_t>(x) * 0x9E3779B1u ^ Hash(static_cast<std::uint32_t>(y) + seed * 0x85EBCA77u));
}

double Unit(std::uint32_t h) { return static_cast<double>(h >> 8) / 16777216.0; }

// The stars' own sequence, separate from the noise so one can be changed
// without moving the other.
struct Random {
  std::uint32_t state;
  double Next() {
    state += 0x9E3779B9u;
    return Unit(Hash(state));
  }
};

// Gradient noise on a square lattice, about -1..1, with a quintic fade so the
// octaves join without creases.
class GradientNoise {
 public:
  explicit GradientNoise(std::uint32_t seed) : seed_(seed) {
    for (int i = 0; i < 256; ++i) {
      double a = 2.0 * kPi * i / 256.0;
      gradients_[i] = {std::cos(a), std::sin(a)};
    }
  }

  double At(double x, double y) const {
    double fx = std::floor(x), fy = std::floor(y);
    auto ix = static_cast<std::int32_t>(fx), iy = static_cast<std::int32_t>(fy);
    double tx = x - fx, ty = y - fy;
    double n00 = Corner(ix, iy, tx, ty);
    double n10 = Corner(ix + 1, iy, tx - 1.0, ty);
    double n01 = Corner(ix, iy + 1, tx, ty - 1.0);
    double n11 = Corner(ix + 1, iy + 1, tx - 1.0, ty - 1.0);
    double u = Fade(tx), v = Fade(ty);
    double a = n00 + (n10 - n00) * u;
    double b = n01 + (n11 - n01) * u;
    return 1.41 * (a + (b - a) * v);
  }

  // Several octaves, each turned a little so the lattice never lines up.
  double Fbm(double x, double y, int octaves, double gain = 0.5) const {
    double sum = 0.0, amplitude = 1.0, norm = 0.0;
    for (int i = 0; i < octaves; ++i) {
      sum += amplitude * At(x + 17.3 * i, y - 9.1 * i);
      norm += amplitude;
      amplitude *= gain;
      double rx = 1.6 * x - 1.2 * y, ry = 1.2 * x + 1.6 * y;  // x2 scale, turned about 37 degrees
      x = rx;
      y = ry;
    }
    return sum / norm;
  }

 private:
  static double Fade(double t) { return t * t * t * (t * (t * 6.0 - 15.0) + 10.0); }
  double Corner(std::int32_t ix, std::int32_t iy, double dx, double dy) const {
    const auto& g = gradients_[Hash(ix, iy, seed_) & 255u];
    return g[0] * dx + g[1] * dy;
  }

  std::uint32_t seed_;
  std::array<std::array<double, 2>, 256> gradients_;
};

// The nebula band runs from behind the hills at the lower left up to the top
// a little left of the middle; t is the position along it, d the distance off it.
void BandCoordinates(double x, double y, double& t, double& d) {
  const double ax = -60.0, ay = 470.0, bx = 470.0, by = -40.0;
  double lx = bx - ax, ly = by - ay;
  double length = std::hypot(lx, ly);
  lx /= length;
  ly /= length;
  double px = x - ax, py = y - ay;
  t = (px * lx + py * ly) / length;
  d = px * ly - py * lx;
}

// How strongly the band shows at a point, 0..1, with a wavy edge.
double BandWeight(double x, double y, const GradientNoise& noise) {
  double t, d;
  BandCoordinates(x, y, t, d);
  d += 45.0 * noise.Fbm(x / 260.0, y / 260.0, 3);
  double across = std::exp(-(d * d) / (2.0 * 95.0 * 95.0));
  double along = Smoothstep(-0.05, 0.25, t) * (1.0 - 0.55 * Smoothstep(0.55, 1.05, t));
  return across * along;
}

// Keeps the fountain's side of the picture quiet.
double CalmFactor(double x, double y) {
  double side = Smoothstep(430.0, 620.0, x);
  double low = Smoothstep(60.0, 200.0, y);
  return 1.0 - 0.75 * side * low;
}

struct Canvas {
  std::vector<Colour> pixels = std::vector<Colour>(static_cast<std::size_t>(kWidth) * kHeight, Colour{0, 0, 0});
  Colour& At(int x, int y) { return pixels[static_cast<std::size_t>(y) * kWidth + x]; }
  const Colour& At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * kWidth + x]; }

  // Bilinear look-up, clamped to the picture.
  Colour Sample(double x, double y) const {
    x = std::clamp(x, 0.0, kWidth - 1.001);
    y = std::clamp(y, 0.0, kHeight - 1.001);
    int ix = static_cast<int>(x), iy = static_cast<int>(y);
    double fx = x - ix, fy = y - iy;
    Colour top = Mix(At(ix, iy), At(ix + 1, iy), fx);
    Colour bottom = Mix(At(ix, iy + 1), At(ix + 1, iy + 1), fx);
    return Mix(top, bottom, fy);
  }
};

// A star as a small Gaussian at a sub-pixel spot, so faint ones stay round
// instead of snapping to single pixels.
void Splat(Canvas& sky, double cx, double cy, double sigma, Colour colour, int reach) {
  int x0 = static_cast<int>(std::floor(cx)) - reach, x1 = static_cast<int>(std::floor(cx)) + reach;
  int y0 = static_cast<int>(std::floor(cy)) - reach, y1 = static_cast<int>(std::floor(cy)) + reach;
  for (int y = std::max(0, y0); y <= std::min(kShore - 1, y1); ++y) {
    for (int x = std::max(0, x0); x <= std::min(kWidth - 1, x1); ++x) {
      double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
      double w = std::exp(-(dx * dx + dy * dy) / (2.0 * sigma * sigma));
      sky.At(x, y) = sky.At(x, y) + colour * w;
    }
  }
}

// Star colours from hot blue-white to cool orange, weighted towards white.
Colour StarTint(double u) {
  if (u < 0.25) return Mix(Colour{0.70, 0.80, 1.00}, Colour{0.85, 0.90, 1.00}, u / 0.25);
  if (u < 0.80) return Mix(Colour{0.92, 0.94, 1.00}, Colour{1.00, 0.97, 0.92}, (u - 0.25) / 0.55);
  return Mix(Colour{1.00, 0.90, 0.75}, Colour{1.00, 0.78, 0.58}, (u - 0.80) / 0.20);
}

// Sky glow, nebula and dust for one pixel of the sky, without stars.
Colour SkyAt(double x, double y, const GradientNoise& shape, const GradientNoise& warp, const GradientNoise& tint,
             double& dustOut) {
  double h = Clamp01(y / kShore);  // 0 at the top, 1 at the waterline
  Colour zenith{0.010, 0.013, 0.040};
  Colour middle{0.022, 0.028, 0.078};
  Colour low{0.060, 0.052, 0.120};
  Colour sky = h < 0.6 ? Mix(zenith, middle, Smoothstep(0.0, 0.6, h)) : Mix(middle, low, Smoothstep(0.6, 1.0, h));
  // The right-hand side of the sky a shade deeper, behind the fountain.
  sky = sky * (1.0 - 0.25 * Smoothstep(350.0, 800.0, x));

  // Afterglow along the horizon, warm on the left and cooling to the right.
  double above = std::max(0.0, kShore - y);
  double warmAcross = std::exp(-((x - 110.0) * (x - 110.0)) / (2.0 * 200.0 * 200.0));
  Colour warm{0.36, 0.15, 0.08};
  Colour cool{0.05, 0.07, 0.14};
  sky = sky + warm * (warmAcross * std::exp(-above / 110.0) * 1.1);
  sky = sky + cool * (std::exp(-above / 110.0) * (1.0 - 0.5 * Smoothstep(400.0, 800.0, x)));

  double band = BandWeight(x, y, shape);
  double calm = CalmFactor(x, y);

  // Domain-warped clouds: the warp gives the filaments their curl.
  double sx = x / 210.0, sy = y / 210.0;
  double wx = warp.Fbm(sx + 3.1, sy - 1.7, 4);
  double wy = warp.Fbm(sx - 5.2, sy + 2.3, 4);
  double cloud = shape.Fbm(sx + 1.9 * wx, sy + 1.9 * wy, 6, 0.52);
  double density = std::pow(Smoothstep(-0.25, 0.65, cloud), 1.7);
  // A faint veil away from the band too, so the sky is never a bare gradient.
  double presence = 0.18 + 0.82 * band;
  density *= presence * calm;

  // Colour varies slowly across the cloud: teal and blue at the edges, rose
  // and magenta in the thicker parts, a pale pink where it is densest.
  double hue = Clamp01(0.5 + 1.4 * tint.Fbm(x / 300.0 + 7.0, y / 300.0, 3));
  Colour teal{0.03, 0.30, 0.42};
  Colour violet{0.26, 0.07, 0.44};
  Colour rose{0.62, 0.10, 0.36};
  Colour edge = Mix(teal, violet, Smoothstep(0.2, 0.7, hue));
  Colour body = Mix(edge, rose, Smoothstep(0.1, 0.6, density) * Smoothstep(0.4, 0.75, hue));
  Colour core{0.88, 0.52, 0.68};
  Colour nebula = Mix(body, core, Smoothstep(0.40, 0.85, density) * 0.6) * density;

  // The band's own soft light from stars too faint to draw one by one.
  double haze = band * calm * (0.6 + 0.4 * shape.Fbm(x / 90.0 - 4.0, y / 90.0 + 6.0, 4));
  Colour bandLight = Colour{0.10, 0.10, 0.15} * haze;

  // Dark lanes of dust along the band's middle: ridged noise gives thin lines.
  double ridge = 1.0 - std::fabs(warp.Fbm(x / 150.0 + wx * 0.6 - 11.0, y / 150.0 + wy * 0.6, 5));
  double dust = Smoothstep(0.72, 0.95, ridge) * Smoothstep(0.15, 0.6, band);
  dustOut = dust;

  Colour light = (nebula * 1.5 + bandLight) * (1.0 - 0.75 * dust);
  return sky * (1.0 - 0.3 * dust) + light;
}

// Heights of the two ridges above the waterline at x, in pixels.
double FarRidge(double x, const GradientNoise& noise) {
  double base = 40.0 + 62.0 * std::exp(-((x - 300.0) * (x - 300.0)) / (2.0 * 120.0 * 120.0));
  double peaks = 55.0 * noise.Fbm(x / 190.0, 0.37, 6, 0.55);
  // Sharp crags from folded noise, strongest on the high ground.
  double crags = 9.0 * (0.5 - std::fabs(noise.Fbm(x / 45.0, 3.3, 4, 0.6))) * (0.4 + base / 100.0);
  // A lower saddle where the fountain rises, so the glow behind it stays calm.
  double saddle = 28.0 * std::exp(-((x - 600.0) * (x - 600.0)) / (2.0 * 90.0 * 90.0));
  return std::max(18.0, base + peaks + crags - saddle);
}

double NearRidge(double x, const GradientNoise& noise) {
  // Low on the left where the afterglow shows, rising into a dark shoulder on
  // the right under the fountain.
  double right = 62.0 * std::pow(Smoothstep(380.0, 800.0, x), 1.3);
  double rolls = 18.0 * noise.Fbm(x / 110.0, 5.7, 5, 0.5);
  return std::max(5.0, 14.0 + right + rolls);
}

// Soft limit, so the brightest star cores saturate gently instead of clipping.
double Shoulder(double v) {
  const double knee = 0.82;
  if (v <= knee) return v;
  return knee + (1.0 - knee) * (1.0 - std::exp(-(v - knee) / (1.0 - knee)));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_background OUTPUT.bmp\n");
    return 2;
  }

  const GradientNoise shape(11u), warp(23u), tint(37u), ridges(41u), water(53u);
  Canvas sky;
  std::vector<double> dust(static_cast<std::size_t>(kWidth) * kShore);

  for (int y = 0; y < kShore; ++y)
    for (int x = 0; x < kWidth; ++x)
      sky.At(x, y) = SkyAt(x + 0.5, y + 0.5, shape, warp, tint, dust[static_cast<std::size_t>(y) * kWidth + x]);

  // The star field: a sparse even scatter, plus many more crowded into the band.
  Random random{0xD2A11Au};
  auto addStar = [&](double x, double y, double brightness) {
    int ix = std::clamp(static_cast<int>(x), 0, kWidth - 1), iy = std::clamp(static_cast<int>(y), 0, kShore - 1);
    double veil = 1.0 - 0.85 * dust[static_cast<std::size_t>(iy) * kWidth + ix];
    double low = 1.0 - 0.7 * Smoothstep(kShore - 140.0, kShore, y);  // dimmed through the thick air near the horizon
    double b = brightness * veil * low * (0.55 + 0.45 * CalmFactor(x, y));
    double sigma = 0.48 + 0.35 * std::sqrt(b);
    Splat(sky, x, y, sigma, StarTint(random.Next()) * (b * 2.2), 3);
  };
  for (int i = 0; i < 4200; ++i) {
    double x = random.Next() * kWidth, y = random.Next() * kShore;
    addStar(x, y, 0.02 + 0.60 * std::pow(random.Next(), 14.0));
  }
  for (int placed = 0; placed < 4200;) {
    double x = random.Next() * kWidth, y = random.Next() * kShore;
    if (random.Next() > BandWeight(x, y, shape)) continue;
    addStar(x, y, 0.015 + 0.35 * std::pow(random.Next(), 10.0));
    ++placed;
  }

  // A few bright stars with a soft halo, away from the text at the top and
  // from the fountain.
  struct Bright {
    double x, y, size;
    double tint;
  };
  const Bright bright[] = {
      {118.0, 142.0, 1.00, 0.10}, {262.0, 96.0, 0.80, 0.55},  {388.0, 214.0, 0.70, 0.90},
      {72.0, 298.0, 0.60, 0.45},  {205.0, 250.0, 0.55, 0.20}, {448.0, 82.0, 0.60, 0.70},
      {742.0, 118.0, 0.55, 0.30}, {352.0, 318.0, 0.45, 0.85}, {176.0, 62.0, 0.50, 0.40},
  };
  for (const Bright& s : bright) {
    Colour c = StarTint(s.tint);
    Splat(sky, s.x, s.y, 0.75 + 0.35 * s.size, c * (2.6 * s.size), 4);
    Splat(sky, s.x, s.y, 3.0 + 2.5 * s.size, c * (0.16 * s.size), 16);
    Splat(sky, s.x, s.y, 10.0 + 8.0 * s.size, c * (0.035 * s.size), 44);
  }

  // The hills, each edge cut with its own coverage so the ridge is smooth.
  for (int x = 0; x < kWidth; ++x) {
    double cx = x + 0.5;
    double far = kShore - FarRidge(cx, ridges);
    double near = kShore - NearRidge(cx, ridges);
    for (int y = 0; y < kShore; ++y) {
      double cy = y + 0.5;
      Colour& p = sky.At(x, y);
      double farCover = Clamp01(cy - far + 0.5);
      if (farCover > 0.0) {
        // Haze thickens towards the foot of the far ridge.
        double depth = Clamp01((cy - far) / (kShore - far + 1.0));
        Colour rock = Mix(Colour{0.022, 0.022, 0.050}, Colour{0.055, 0.045, 0.095}, depth * 0.8);
        rock = rock + Colour{0.05, 0.02, 0.02} * (depth * depth * std::exp(-((cx - 170.0) * (cx - 170.0)) / 1.2e5));
        p = Mix(p, rock, farCover);
      }
      double nearCover = Clamp01(cy - near + 0.5);
      if (nearCover > 0.0) p = Mix(p, Colour{0.006, 0.007, 0.016}, nearCover);
    }
  }

  // The lake: the sky above mirrored in the waterline, broken up by slow
  // ripples that widen towards the viewer, and darker as it comes closer.
  for (int y = kShore; y < kHeight; ++y) {
    double depth = y + 0.5 - kShore;
    double nearness = depth / (kHeight - kShore);
    for (int x = 0; x < kWidth; ++x) {
      double cx = x + 0.5;
      double wobble = water.Fbm(cx / (60.0 + 40.0 * nearness), depth / (2.0 + 4.0 * nearness), 4);
      double shift = wobble * (1.5 + 9.0 * nearness);
      double mirrorY = kShore - depth + wobble * (0.6 + 2.5 * nearness);
      // Smear sideways a little: reflections of stars become short streaks.
      Colour sum{0, 0, 0};
      for (int k = -2; k <= 2; ++k) sum = sum + sky.Sample(cx + shift + k * (0.8 + 2.0 * nearness), mirrorY);
      Colour mirrored = sum * (1.0 / 5.0);
      double strength = 0.62 - 0.30 * nearness;
      Colour tintWater{0.004, 0.008, 0.018};
      Colour p = mirrored * Colour{0.85, 0.92, 1.0} * strength + tintWater;
      // Ripple faces tilted towards the viewer catch the sky above the hills:
      // thin lighter streaks that say "water" even where the mirror is dark.
      double ripple = water.Fbm(cx / (50.0 + 90.0 * nearness) + 3.0, depth / (0.9 + 2.2 * nearness), 3);
      double facet = Smoothstep(0.25, 0.60, ripple);
      p = p + sky.Sample(cx + shift, mirrorY - 30.0 - 60.0 * nearness) * (facet * 0.45);
      // A thin lighter line where the water meets the far shore.
      p = p + Colour{0.03, 0.025, 0.05} * std::exp(-depth / 1.5);
      sky.At(x, y) = p;
    }
  }

  // Quantise with a small triangular dither so the gradients do not band.
  std::vector<Rgb> out;
  out.reserve(static_cast<std::size_t>(kWidth) * kHeight);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const Colour& c = sky.At(x, y);
      auto channel = [&](double v, std::uint32_t salt) {
        double noise = Unit(Hash(x, y, salt)) + Unit(Hash(x, y, salt + 101u)) - 1.0;
        double level = Shoulder(std::max(0.0, v)) * 255.0 + noise;
        return static_cast<std::uint8_t>(std::clamp(std::lround(level), 0L, 255L));
      };
      out.push_back({channel(c.r, 1u), channel(c.g, 2u), channel(c.b, 3u)});
    }
  }

  if (!WriteBitmap24(argv[1], kWidth, kHeight, 0, out)) {
    std::fprintf(stderr, "make_background: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}

#include "tone_shape.h"

#include <cstdlib>

std::string ToneShape(const std::string& raw) {
  const std::size_t window = 44100 / 20;  // 50 ms
  const int threshold = 1000;             // crossings counted with hysteresis: faint ripple is no cycle
  std::string shape;
  std::size_t frames = raw.size() / 4;
  for (std::size_t start = 0; start + window <= frames; start += window) {
    int cycles = 0, peak = 0, side = 0;
    for (std::size_t i = start; i < start + window; ++i) {
      const unsigned char* p = reinterpret_cast<const unsigned char*>(raw.data()) + 4 * i;
      int left = static_cast<short>(p[0] | p[1] << 8), right = static_cast<short>(p[2] | p[3] << 8);
      int sample = (left + right) / 2;
      peak = std::max(peak, std::abs(sample));
      if (sample > threshold && side <= 0) {
        if (side < 0) ++cycles;
        side = 1;
      } else if (sample < -threshold && side >= 0) {
        side = -1;
      }
    }
    int pitch = cycles * 20;  // cycles per 50 ms, in Hz
    char c = peak < 2 * threshold ? '.' : (pitch > 350 && pitch < 530) ? 'L' : (pitch > 790 && pitch < 970) ? 'H' : '?';
    // Pitch changes and the short silence where the loop joins tell nothing.
    bool sounding = shape.find_first_not_of('.') != std::string::npos;
    if (c == '?' || (c == '.' && sounding)) continue;
    if (shape.empty() || shape.back() != c) shape += c;
  }
  return shape;
}

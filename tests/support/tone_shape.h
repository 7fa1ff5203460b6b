// What SDL's disk driver recorded of the test tone (0.5 s at 440 Hz, then 0.5 s
// at 880 Hz): a string of L and H for the halves heard, in order, with a
// leading '.' for silence before the first sound.
#pragma once

#include <string>

// raw: 16-bit stereo samples at 44100 Hz, as the disk driver writes them.
std::string ToneShape(const std::string& raw);

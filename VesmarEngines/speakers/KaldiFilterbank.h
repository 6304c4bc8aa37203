#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace vesmar::speakers {

inline constexpr int sampleRate = 16000;
inline constexpr int melBins = 80;
inline constexpr int frameLength = 400; // 25 ms
inline constexpr int frameShift = 160;  // 10 ms

// Frames of n samples with whole frames only (none when n is shorter than one frame).
std::int64_t filterbankFrames(std::int64_t samples);

// Kaldi-style log-mel filterbank of the samples (scaled to 16-bit range first): per frame DC
// removal, pre-emphasis 0.97, Hamming window, 512-point power spectrum, 80 HTK mel
// triangles from 20 Hz to 8 kHz, log with a floor at the float epsilon. Each bin then has its
// mean over the frames taken away. Returns frames x melBins, row-major.
std::vector<float> filterbank(std::span<const float> samples);

// The triangle weights (melBins x 257) over the power spectrum's bins.
const std::vector<float>& melTriangles();

} // namespace vesmar::speakers

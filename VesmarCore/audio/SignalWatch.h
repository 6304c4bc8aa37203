#pragma once

#include "audio/AudioSpan.h"

#include <cstdint>
#include <vector>

namespace vesmar {

// Counts runs of exact-zero input and of flat input (levels within one 10 dB band), fed
// once per 0.1 s block. Belongs to one sink and is used under that sink's lock.
struct SignalWatch {
    static constexpr std::int64_t blockSamples = 1600;
    // Below two steps of 16-bit audio a block counts as zero.
    static constexpr float zeroPeak = 6.1037018e-05f;

    std::int64_t zeroSamples = 0;
    std::int64_t zeroStart = 0;
    std::int64_t quietSamples = 0;
    float quietLow = 0;  // dBFS
    float quietHigh = 0; // dBFS
    std::vector<AudioSpan> zeroRuns;
    double keepZeroRuns = 10;

    // peak: largest absolute sample; level: RMS limited to 0...1; start: index of the
    // block's first sample on the recording's sample count.
    void update(float peak, float level, std::int64_t start);
    // Ends the current zero run, keeping it when it lasted at least keepZeroRuns seconds.
    void closeZeroRun();

    double zeroSeconds() const { return double(zeroSamples) / 16000.0; }
    double quietSeconds() const { return double(quietSamples) / 16000.0; }
};

} // namespace vesmar

#pragma once

#include "base/ErrorLog.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

namespace vesmar {

// Removes the call's echo from the microphone track of a recorded call: delays by phase
// correlation in 4 s windows, then a 2048-tap NLMS filter run twice (training, output)
// with double-talk protection, then undoes its work wherever it made things louder.
// Works offline on whole 16 kHz mono tracks; nothing survives a call.
struct EchoCanceller {
    EchoCanceller() = delete;

    // Makes the filter use its portable kernels (SSE2 on x86-64) even where AVX2 is
    // present, so benchmarks can measure what a machine without it gets.
    static void usePortableKernels(bool portable);

    static constexpr std::int64_t window = 64000;
    static constexpr std::int64_t shortestWindow = 9601;
    static constexpr int maxDelay = 9600;
    static constexpr int lags = 2 * maxDelay + 1;
    static constexpr int fftLength = 1 << 17;
    static constexpr int taps = 2048;
    static constexpr int tapsAhead = 256;
    static constexpr int tapsBehind = taps - tapsAhead - 1; // 1791
    static constexpr int controlBlock = 160;
    static constexpr std::int64_t energyBlock = 4000;
    static constexpr float callSilence = 1.0f / 32767.0f;

    // The two tracks must have the same length.
    struct LengthsDiffer {
        std::int64_t mic = 0;
        std::int64_t call = 0;
        friend bool operator==(const LengthsDiffer&, const LengthsDiffer&) = default;
    };

    // The cleaned microphone, of the same length; nothing when there is nothing to remove
    // (empty tracks, a silent call, no echo found).
    static std::expected<std::optional<std::vector<float>>, LengthsDiffer> remove(std::span<const float> mic,
                                                                                   std::span<const float> call);
    // Both cut to the shorter length, then remove; the cut microphone when nothing was removed.
    static std::vector<float> cleaned(std::span<const float> mic, std::span<const float> call);

    // One optional delay per 4 s window: the microphone hears call sample t - d at t.
    static std::vector<std::optional<int>> delays(std::span<const float> mic, std::span<const float> call);
    // The first lagCount values of the whitened circular cross-correlation r[τ] = Σ a[m+τ]·b[m];
    // empty when n is not a power of two at least as long as both signals.
    static std::vector<float> phaseCorrelation(std::span<const float> a, std::span<const float> b, int n,
                                               int lagCount);
    // The upper median of the windows' echo gains; 0 when no window has one.
    static float echoGain(std::span<const float> mic, std::span<const float> call,
                          const std::vector<std::optional<int>>& delays);
    // Exact zeros of the microphone lasting 160 samples or more stay exact zeros.
    static void zeroRuns(std::span<float> output, std::span<const float> mic);
    // Puts back every 0.25 s block the filter made louder; returns how many.
    static std::int64_t restoreLouderBlocks(std::span<float> output, std::span<const float> mic);

    // Both filter passes over whole tracks of equal length with one delay per window
    // (missing windows take the last; each limited to the delay range); the microphone
    // as it is when the lengths differ or no delay is given.
    static std::vector<float> filter(std::span<const float> mic, std::span<const float> call,
                                     const std::vector<int>& windowDelays, float echoGain);
};

inline ErrorIdentity errorIdentity(const EchoCanceller::LengthsDiffer&)
{
    return coreErrorIdentity("EchoCanceller.LengthsDiffer", 1);
}

} // namespace vesmar

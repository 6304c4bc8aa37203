#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace vesmar::speakers {

// A stretch of samples [first, end).
struct SampleRange {
    std::int64_t first = 0;
    std::int64_t end = 0;
    bool operator==(const SampleRange&) const = default;
};

struct SpeechActivitySettings {
    double frameSeconds = 0.02;
    double marginDecibels = 9.0;     // above the noise floor counts as speech
    double silenceDecibels = -60.0;  // never speech below this level (dBFS)
    double lowestFloor = -80.0;      // quieter frames (a muted input) leave the floor alone
    double floorRisePerSecond = 3.0; // dB; the floor follows a louder background slowly
    double floorFallSeconds = 0.2;   // time constant when the background gets quieter
    double hangoverSeconds = 0.3;    // speech goes on this long after the last loud frame
    double shortestSpeech = 0.25;    // shorter bursts (before the hangover) are dropped
    double shortestLoudRun = 0.15;   // and so are those with no longer run of frames
    double runMarginDecibels = 2.0;  // this far above the floor (a voice between its loud frames)
    double shortestGap = 0.3;        // shorter pauses are bridged
};

// Speech by energy against an adaptive noise floor: the floor starts at a low percentile of
// the whole recording's frame levels, falls quickly with a quieter background and rises
// slowly, so a steady noise (a fan, a call's hiss) is not speech while speech that goes on
// for seconds stays above it. Returns the speech stretches in order.
std::vector<SampleRange> detectSpeech(std::span<const float> samples, int sampleRate,
                                      const SpeechActivitySettings& settings = {});

} // namespace vesmar::speakers

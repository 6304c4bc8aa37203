#include "speakers/SpeechActivity.h"

#include <algorithm>
#include <cmath>

namespace vesmar::speakers {

std::vector<SampleRange> detectSpeech(std::span<const float> samples, int sampleRate, const SpeechActivitySettings& s)
{
    const std::int64_t frame = std::max<std::int64_t>(1, std::llround(s.frameSeconds * sampleRate));
    const std::int64_t count = static_cast<std::int64_t>(samples.size()) / frame;
    if (count == 0)
        return {};
    std::vector<double> level(static_cast<std::size_t>(count));
    for (std::int64_t f = 0; f < count; ++f) {
        const float* x = samples.data() + f * frame;
        double sum = 0, squares = 0;
        for (std::int64_t i = 0; i < frame; ++i)
            sum += x[i];
        const double mean = sum / static_cast<double>(frame);
        for (std::int64_t i = 0; i < frame; ++i)
            squares += (x[i] - mean) * (x[i] - mean);
        level[static_cast<std::size_t>(f)] = 10.0 * std::log10(squares / static_cast<double>(frame) + 1e-12);
    }

    std::vector<double> sorted = level;
    const auto tenth = sorted.begin() + static_cast<std::ptrdiff_t>(count / 10);
    std::nth_element(sorted.begin(), tenth, sorted.end());
    double floor = std::max(*tenth, s.lowestFloor);
    const double rise = s.floorRisePerSecond * s.frameSeconds;
    const double fall = 1.0 - std::exp(-s.frameSeconds / s.floorFallSeconds);
    const std::int64_t hangover = std::llround(s.hangoverSeconds / s.frameSeconds);

    // Each frame's height above the floor; the floor follows the background as it goes.
    std::vector<double> above(static_cast<std::size_t>(count));
    for (std::int64_t f = 0; f < count; ++f) {
        const double l = level[static_cast<std::size_t>(f)];
        if (l >= s.lowestFloor)
            floor = l < floor ? floor + (l - floor) * fall : std::min(floor + rise, l);
        above[static_cast<std::size_t>(f)] = l > s.silenceDecibels ? l - floor : -1e9;
    }
    // A stretch's own loudness is its longest run of frames above the run margin: the stretch
    // itself ends only after the hangover, so it may hold a click every 0.3 s, while a word in
    // noise keeps its voice above the floor between its loudest frames.
    const std::int64_t shortestRun = std::llround(s.shortestLoudRun / s.frameSeconds);
    const auto longestRun = [&](std::int64_t from, std::int64_t to) {
        std::int64_t longest = 0, run = 0;
        for (std::int64_t f = from; f < to; ++f) {
            run = above[static_cast<std::size_t>(f)] > s.runMarginDecibels ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        return longest;
    };

    // Loud stretches first: the hangover is added only after the short ones are dropped, so a
    // click does not pass as speech on the strength of its hangover.
    struct Stretch {
        SampleRange range;
        bool longEnough;
    };
    const std::int64_t shortest = std::llround(s.shortestSpeech * sampleRate);
    std::vector<Stretch> stretches;
    std::int64_t start = -1, lastLoud = -1;
    const auto close = [&] {
        const SampleRange r{start * frame, (lastLoud + 1) * frame};
        stretches.push_back({r, r.end - r.first >= shortest && longestRun(start, lastLoud + 1) >= shortestRun});
        start = -1;
    };
    for (std::int64_t f = 0; f < count; ++f) {
        if (above[static_cast<std::size_t>(f)] > s.marginDecibels) {
            if (start < 0)
                start = f;
            lastLoud = f;
        } else if (start >= 0 && f - lastLoud > hangover) {
            close();
        }
    }
    if (start >= 0)
        close();

    // Pauses shorter than the gap after the hangover are bridged. A bridged range is speech
    // only when one of its own loud stretches is long enough: the bridges would otherwise
    // make a train of clicks (typing, a clock) one long range.
    const std::int64_t tail = hangover * frame;
    const std::int64_t gap = std::llround(s.shortestGap * sampleRate);
    std::vector<Stretch> bridged;
    for (const Stretch& r : stretches) {
        if (!bridged.empty() && r.range.first - (bridged.back().range.end + tail) < gap) {
            bridged.back().range.end = std::max(bridged.back().range.end, r.range.end);
            bridged.back().longEnough = bridged.back().longEnough || r.longEnough;
        } else {
            bridged.push_back(r);
        }
    }
    std::vector<SampleRange> merged;
    for (const Stretch& b : bridged) {
        if (b.longEnough)
            merged.push_back({b.range.first, std::min<std::int64_t>({b.range.end + tail, count * frame,
                                                                     static_cast<std::int64_t>(samples.size())})});
    }
    return merged;
}

} // namespace vesmar::speakers

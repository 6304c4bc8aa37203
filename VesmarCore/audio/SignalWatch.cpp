#include "audio/SignalWatch.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vesmar {

void SignalWatch::update(float peak, float level, std::int64_t start)
{
    if (peak < zeroPeak) {
        if (zeroSamples == 0)
            zeroStart = start;
        zeroSamples += blockSamples;
        quietSamples = 0;
        return;
    }
    closeZeroRun();
    // Raised to the smallest normal float so silence never gives minus infinity; a level
    // that is not a number counts as silence too.
    const float floor = std::numeric_limits<float>::min();
    const float db = 20.0f * std::log10(std::isnan(level) || level < floor ? floor : level);
    if (quietSamples == 0) {
        quietSamples = blockSamples;
        quietLow = quietHigh = db;
        return;
    }
    const float high = std::max(quietHigh, db);
    const float low = std::min(quietLow, db);
    if (high - low > 10.0f) {
        quietSamples = blockSamples;
        quietLow = quietHigh = db;
    } else {
        quietSamples += blockSamples;
        quietLow = low;
        quietHigh = high;
    }
}

void SignalWatch::closeZeroRun()
{
    if (zeroSamples == 0)
        return;
    if (double(zeroSamples) / 16000.0 >= keepZeroRuns)
        zeroRuns.push_back({double(zeroStart) / 16000.0, double(zeroStart + zeroSamples) / 16000.0});
    zeroSamples = 0;
}

} // namespace vesmar

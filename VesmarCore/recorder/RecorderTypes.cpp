/*
 * Works out what keeps an audio import from starting, the key for a meeting's finish problem, and
 * the fill of an input level bar.
 */
#include "RecorderTypes.h"

#include "meetings/MeetingsFolder.h"

#include <cmath>

namespace vesmar {

std::optional<ImportBlocker> importBlockerFor(bool busy, const ModelState& model)
{
    if (busy)
        return ImportBlocker::recording;
    switch (model.kind) {
    case ModelState::Kind::preparing: return ImportBlocker::modelLoading;
    case ModelState::Kind::notDownloaded: return ImportBlocker::modelMissing;
    case ModelState::Kind::downloading: return ImportBlocker::modelDownloading;
    case ModelState::Kind::failed: return ImportBlocker::modelFailed;
    case ModelState::Kind::ready: return std::nullopt;
    }
    return std::nullopt;
}

QString finishProblemKey(const MeetingFiles& files)
{
    return MeetingsFolder::storedPath(files.folder()) + QLatin1Char('/') + files.stem();
}

namespace InputLevelMeter {

double fraction(float level)
{
    // Written as a negation so that NaN also gives 0.
    if (!(level > 0))
        return 0;
    const double decibels = 20 * std::log10(double(level));
    // A level of 0.1 is -20 dB and gives (-20 + 60) / 60, about 0.67.
    return std::clamp((decibels + 60) / 60, 0.0, 1.0);
}

} // namespace InputLevelMeter

} // namespace vesmar

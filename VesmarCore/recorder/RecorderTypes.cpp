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

namespace ElapsedTime {

QString text(double seconds)
{
    // Callers pass the seconds of a recording; anything else shows as no time.
    const long long s = std::isfinite(seconds) && seconds > 0 && seconds < 9e15 ? static_cast<long long>(seconds) : 0;
    if (s >= 3600)
        return QString::asprintf("%lld:%02lld:%02lld", s / 3600, (s / 60) % 60, s % 60);
    return QString::asprintf("%lld:%02lld", s / 60, s % 60);
}

} // namespace ElapsedTime

namespace InputLevelMeter {

double fraction(float level)
{
    if (!(level > 0))
        return 0;
    const double decibels = 20 * std::log10(double(level));
    return std::clamp((decibels + 60) / 60, 0.0, 1.0);
}

} // namespace InputLevelMeter

} // namespace vesmar

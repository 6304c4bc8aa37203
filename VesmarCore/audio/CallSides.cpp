#include "audio/CallSides.h"

#include "audio/WAVReader.h"
#include "meetings/MeetingJSON.h"
#include "base/Log.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace vesmar {

QString callSideText(CallSide side)
{
    return side == CallSide::me ? QStringLiteral("me") : QStringLiteral("them");
}

std::optional<CallSide> callSideFromText(const QString& text)
{
    if (text == QLatin1String("me"))
        return CallSide::me;
    if (text == QLatin1String("them"))
        return CallSide::them;
    return std::nullopt;
}

CallRecordingFiles CallRecordingFiles::of(const MeetingFiles& meeting)
{
    return {meeting.audio(), meeting.micAudio(), meeting.callAudio(), meeting.json()};
}

namespace CallSides {

Reader appWAVReader()
{
    return [](const QString& path) -> std::expected<std::vector<float>, QString> {
        auto samples = readAppWAVSamples(path);
        if (!samples)
            return std::unexpected(errorLogText(samples.error()));
        return std::move(*samples);
    };
}

namespace {

void logUnreadableTrack(const QString& logText)
{
    qCWarning(coreLog, "A track of the call does not read; the pass reads the recording: %s",
               qUtf8Printable(logText));
}

// Whether the meeting JSON says the recording is a levelled mix. A JSON that does not read
// counts as the live sum.
bool claimsLevelledMix(const QString& jsonPath)
{
    const auto object = MeetingJSON::read(jsonPath);
    if (object) {
        const QJsonValue levels = object->value(QStringLiteral("mixLevels"));
        return !levels.isUndefined() && !levels.isNull();
    }
    qCInfo(coreLog, "The meeting JSON does not read; its mix is taken as the sum of the tracks: %s",
           qUtf8Printable(errorLogText(object.error())));
    return false;
}

double sumOfSquares(const float* x, std::size_t n)
{
    double s = 0;
    for (std::size_t i = 0; i < n; ++i)
        s += double(x[i]) * x[i];
    return s;
}

} // namespace

std::optional<CallTracks> readTracks(const CallRecordingFiles& files, const Reader& reader)
{
    if (files.call.isEmpty() || !QFileInfo::exists(files.call))
        return std::nullopt;
    auto call = reader(files.call);
    if (!call) {
        logUnreadableTrack(call.error());
        return std::nullopt;
    }
    if (!hasSound(*call)) {
        qCInfo(coreLog, "The call track holds no sound; the pass reads the recording");
        return std::nullopt;
    }
    if (!files.mic.isEmpty() && QFileInfo::exists(files.mic)) {
        auto mic = reader(files.mic);
        if (!mic) {
            logUnreadableTrack(mic.error());
            return std::nullopt;
        }
        return padded(*mic, *call);
    }
    if (!files.call.endsWith(QLatin1String(".system.wav")) || files.recording.isEmpty() ||
        !QFileInfo::exists(files.recording)) {
        qCWarning(coreLog, "The call track has no microphone track and no WAV recording beside it; the pass "
                            "reads the recording");
        return std::nullopt;
    }
    if (claimsLevelledMix(files.json)) {
        qCWarning(coreLog, "A levelled mix has no microphone track beside it; the pass reads the recording");
        return std::nullopt;
    }
    auto recording = reader(files.recording);
    if (!recording) {
        logUnreadableTrack(recording.error());
        return std::nullopt;
    }
    const std::size_t n = std::min(recording->size(), call->size());
    recording->resize(n);
    for (std::size_t i = 0; i < n; ++i)
        (*recording)[i] -= (*call)[i];
    qCInfo(coreLog, "The final pass takes the microphone as the recording minus the call track");
    return padded(*recording, *call);
}

std::vector<float> blockLevels(std::span<const float> samples)
{
    const std::size_t blocks = samples.size() / std::size_t(blockSamples);
    std::vector<float> levels(blocks);
    for (std::size_t k = 0; k < blocks; ++k)
        levels[k] = float(std::sqrt(sumOfSquares(samples.data() + k * blockSamples, blockSamples) / blockSamples));
    return levels;
}

bool hasSound(std::span<const float> samples)
{
    const auto levels = blockLevels(samples);
    return std::count_if(levels.begin(), levels.end(), [](float l) { return l > 0.001f; }) > 9;
}

float quantile(std::span<const float> ascending, double q)
{
    if (ascending.empty())
        return 0;
    const std::size_t last = ascending.size() - 1;
    const double position = q * double(last);
    // Clamped before the cast: q outside 0...1 or not a number never indexes outside.
    const std::size_t index = position >= double(last) ? last : position > 0 ? std::size_t(position) : 0;
    return ascending[index];
}

LevelStatistics levelStatistics(std::span<const float> levels)
{
    std::vector<float> sorted(levels.begin(), levels.end());
    std::sort(sorted.begin(), sorted.end());
    const float q20 = quantile(sorted, 0.2);
    LevelStatistics s;
    s.loud = std::max(3 * q20, 0.001f);
    s.quiet = std::max(3 * q20, 0.0003f);
    const auto firstLoud = std::upper_bound(sorted.begin(), sorted.end(), s.loud);
    const float q90 = quantile(std::span<const float>(firstLoud, sorted.end()), 0.9);
    s.speech = std::max(s.loud, q90);
    return s;
}

std::vector<std::optional<CallSide>> blockActivity(std::span<const float> mic, std::span<const float> call)
{
    const auto m = blockLevels(mic);
    const auto c = blockLevels(call);
    const std::size_t n = std::min(m.size(), c.size());
    if (n == 0)
        return {};
    const LevelStatistics ms = levelStatistics(m);
    const LevelStatistics cs = levelStatistics(c);
    std::vector<std::optional<CallSide>> activity(n);
    std::size_t lastCallActive = SIZE_MAX;
    for (std::size_t k = 0; k < n; ++k) {
        const bool callActive = c[k] > cs.loud;
        if (callActive)
            lastCallActive = k;
        const bool callRecently = lastCallActive != SIZE_MAX && k - lastCallActive <= 3;
        const float threshold = callRecently ? ms.loud : ms.quiet;
        const bool micActive = m[k] > threshold;
        if (!micActive) {
            activity[k] = callActive ? std::optional(CallSide::them) : std::nullopt;
        } else if (!callActive) {
            activity[k] = CallSide::me;
        } else {
            const float mr = m[k] / ms.speech;
            const float cr = c[k] / cs.speech;
            if (2 * cr <= mr)
                activity[k] = CallSide::me;
            else if (cr >= 2 * mr)
                activity[k] = CallSide::them;
        }
    }
    return activity;
}

std::optional<CallSide> segmentSide(double start, double end, std::span<const std::optional<CallSide>> activity)
{
    if (std::isnan(end))
        return std::nullopt;
    if (std::isnan(start))
        start = 0;
    const double len = double(activity.size());
    // Clamped in floating point before any cast, so infinite or huge times stay in range.
    const double a = std::clamp(std::floor(start * 16000.0 / blockSamples), 0.0, len);
    const double b = std::clamp(std::ceil(end * 16000.0 / blockSamples), 0.0, len);
    if (a >= b)
        return std::nullopt;
    std::int64_t me = 0, them = 0;
    for (auto k = std::size_t(a); k < std::size_t(b); ++k) {
        if (activity[k] == CallSide::me)
            ++me;
        else if (activity[k] == CallSide::them)
            ++them;
    }
    const double decided = double(me + them);
    if (decided == 0 || decided < 0.15 * (b - a))
        return std::nullopt;
    if (double(me) > 0.6 * decided)
        return CallSide::me;
    if (double(them) > 0.6 * decided)
        return CallSide::them;
    return std::nullopt;
}

CallTracks padded(std::span<const float> mic, std::span<const float> call)
{
    const std::size_t n = std::max(mic.size(), call.size());
    CallTracks tracks{{mic.begin(), mic.end()}, {call.begin(), call.end()}};
    tracks.mic.resize(n, 0.0f);
    tracks.call.resize(n, 0.0f);
    return tracks;
}

std::vector<std::optional<SpeakerLabel>> speakerLabels(std::span<const std::optional<CallSide>> sides,
                                                       std::span<const std::optional<int>> voices, int count,
                                                       std::optional<int> myVoice)
{
    std::vector<std::optional<SpeakerLabel>> labels;
    for (int i = 0; i < count; ++i) {
        const auto at = std::size_t(i);
        const std::optional<CallSide> side = at < sides.size() ? sides[at] : std::nullopt;
        const std::optional<int> voice = at < voices.size() ? voices[at] : std::nullopt;
        if (side == CallSide::them)
            labels.push_back(voice ? SpeakerLabel{SpeakerLabel::Voice{*voice}} : SpeakerLabel{SpeakerLabel::Them{}});
        else if (side == CallSide::me)
            labels.push_back(voice && myVoice && *voice == *myVoice ? SpeakerLabel{SpeakerLabel::Voice{*voice}}
                                                                    : SpeakerLabel{SpeakerLabel::Me{}});
        else if (voice)
            labels.push_back(SpeakerLabel{SpeakerLabel::Voice{*voice}});
        else
            labels.push_back(std::nullopt);
    }
    return labels;
}

} // namespace CallSides

} // namespace vesmar

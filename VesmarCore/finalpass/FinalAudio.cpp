#include "finalpass/FinalAudio.h"

#include "audio/WAVReader.h"
#include "base/Log.h"

#include <QFile>

#include <algorithm>
#include <limits>

namespace vesmar::FinalAudio {

namespace {

using Error = FinalTranscriptError;

bool isAppWAVFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return isAppWAVHeader(file.read(44));
}

std::expected<std::vector<float>, Error> shortRead(std::int64_t read, std::int64_t length)
{
    qCWarning(coreLog, "The recording read short: %lld of %lld frames", qlonglong(read), qlonglong(length));
    return std::unexpected(Error::unreadableAudio(QStringLiteral("read %1 of %2 frames").arg(read).arg(length)));
}

} // namespace

std::expected<std::vector<float>, FinalTranscriptError> read(const QString& path, const AudioFileDecoding* decoder)
{
    if (isAppWAVFile(path)) {
        // Our own format: 16 kHz mono 16-bit, its length from its size on disk.
        auto samples = readAppWAVSamples(path);
        if (!samples)
            return std::unexpected(Error::unreadableAudio(errorLogText(samples.error())));
        return std::move(*samples);
    }
    if (!decoder) {
        if (!QFile::exists(path))
            return std::unexpected(Error::unreadableAudio(errorLogText(PosixError{ENOENT})));
        return std::unexpected(Error::unreadableAudio(QStringLiteral("no decoder for this file")));
    }
    const auto info = decoder->info(path);
    if (!info)
        return std::unexpected(Error::unreadableAudio(errorLogText(info.error())));
    if (info->sampleRate != 16000 || info->channels != 1)
        return std::unexpected(Error::unreadableAudio(rateAndChannelsText(info->sampleRate, info->channels)));
    if (info->frames < 1)
        return std::vector<float>{};
    if (info->frames > std::int64_t(std::numeric_limits<std::uint32_t>::max()))
        return std::unexpected(Error::unreadableAudio(QStringLiteral("cannot allocate %1 frames").arg(info->frames)));
    auto decoded = decoder->decodeFirstChannel(path);
    if (!decoded)
        return std::unexpected(Error::unreadableAudio(errorLogText(decoded.error())));
    const auto got = std::int64_t(decoded->samples.size());
    if (got < info->frames)
        return shortRead(got, info->frames);
    // A decoder may deliver a few frames past the length the container states.
    decoded->samples.resize(std::size_t(info->frames));
    return std::move(decoded->samples);
}

Plan plan(std::span<const float> samples)
{
    const auto n = std::int64_t(samples.size());
    struct Run {
        std::int64_t start;
        std::int64_t end;
    };
    std::vector<Run> runs;
    for (std::int64_t i = 0; i < n;) {
        if (samples[std::size_t(i)] != 0.0f) {
            ++i;
            continue;
        }
        std::int64_t j = i;
        while (j < n && samples[std::size_t(j)] == 0.0f)
            ++j;
        if (j - i >= silenceRun)
            runs.push_back({i, j});
        i = j;
    }
    if (runs.empty())
        return {std::nullopt, {}};

    const auto midpoint = [](const Run& r) { return r.start + (r.end - r.start) / 2; };
    runs.push_back({n, n});
    std::vector<Run> clips;
    std::optional<Run> previous;
    std::size_t k = 0;
    if (runs.front().start == 0) {
        previous = runs.front();
        k = 1;
    }
    for (; k < runs.size(); ++k) {
        const Run next = runs[k];
        const std::int64_t e = previous ? previous->end : 0;
        const std::int64_t s = next.start;
        if (e >= s) {
            previous = next;
            continue;
        }
        const std::int64_t length = s - e;
        const std::int64_t d = (!previous || previous->start == 0) ? 0 : midpoint(*previous);
        const bool nextIsMarker = k == runs.size() - 1;
        const std::int64_t f = (nextIsMarker || next.end == n) ? n : midpoint(next);
        const std::int64_t margin = baseMargin + std::max<std::int64_t>(0, shortStretch - length) / 2;
        std::int64_t start = std::max(e - margin, d);
        std::int64_t end = std::min(s + margin, f);
        if (end - start < minimumClip) {
            const std::int64_t shortfall = minimumClip - (end - start);
            if (d >= e - margin)
                end = std::min(end + shortfall, f);
            else if (f <= s + margin)
                start = std::max(start - shortfall, d);
        }
        clips.push_back({start, end});
        previous = next;
    }

    Plan result{QList<AudioSpan>{}, {}};
    std::int64_t position = 0;
    for (const Run& clip : clips) {
        if (clip.start > position)
            result.skipped.append({double(position) / 16000.0, double(clip.start) / 16000.0});
        position = clip.end;
        result.clips->append({double(clip.start) / 16000.0, double(clip.end) / 16000.0});
    }
    if (position < n)
        result.skipped.append({double(position) / 16000.0, double(n) / 16000.0});
    return result;
}

} // namespace vesmar::FinalAudio

#include "AudioSink.h"

#include <algorithm>
#include <cmath>

namespace vesmar {

namespace {

double secondsOf(std::chrono::nanoseconds d)
{
    return std::chrono::duration<double>(d).count();
}

float limitedLevel(float squares, double count)
{
    const float level = float(std::sqrt(double(squares) / count));
    if (!std::isfinite(level))
        return 0;
    return std::min(level, 1.0f);
}

} // namespace

QString RecordingError::caseName() const
{
    return kind == Kind::capture ? QStringLiteral("capture") : QStringLiteral("wavWrite");
}

QString RecordingError::textForm() const
{
    return caseName() + QStringLiteral("(\"") + text + QStringLiteral("\")");
}

QString describe(const AudioFileError& error)
{
    struct Visitor {
        QString operator()(const FileError& e) const
        {
            return e.code == FileError::Code::fileWriteUnknown
                ? QStringLiteral("The file could not be written: ") + e.path
                : QStringLiteral("The file is damaged: ") + e.path;
        }
        QString operator()(const PosixError& e) const { return vesmar::describe(e); }
        QString operator()(const WAVFullError&) const { return QStringLiteral("The WAV file reached its largest size"); }
    };
    return std::visit(Visitor{}, error);
}

AudioSink::AudioSink(State state, std::chrono::nanoseconds padAfter, std::function<void(const Update&)> onUpdate,
                     std::shared_ptr<CallMix> callMix, const Clock& clock)
    : state_(std::move(state))
    , padAfter_(padAfter)
    , onUpdate_(std::move(onUpdate))
    , callMix_(std::move(callMix))
    , clock_(clock)
    , created_(clock.monotonic())
{
}

std::int64_t AudioSink::samplesFor(double seconds) const
{
    return std::max<std::int64_t>(0, std::llround(seconds * 16000.0));
}

void AudioSink::append(const AudioChunk& chunk, std::int64_t generation)
{
    if (chunk.empty())
        return;
    const auto now = clock_.monotonic();
    Received received;
    {
        std::lock_guard lock(mutex_);
        received = receive(generation, chunk, now);
    }
    if (received.feed) {
        if (!received.padding.empty())
            received.feed->yield(std::move(received.padding));
        received.feed->yield(std::move(received.mixed));
    }
    if (received.update && onUpdate_)
        onUpdate_(*received.update);
}

std::expected<std::vector<float>, AudioFileError> AudioSink::mixCall(std::span<const float> stretch, bool padFront)
{
    State& s = state_;
    if (!callMix_ || !s.callWriter || stretch.empty())
        return std::vector<float>(stretch.begin(), stretch.end());
    const std::vector<float> call = callMix_->push(std::int64_t(stretch.size()), padFront);
    if (auto written = s.callWriter->append(call); !written)
        return std::unexpected(written.error());
    if (s.micWriter) {
        if (auto written = s.micWriter->append(stretch); !written)
            return std::unexpected(written.error());
    }
    std::vector<float> mix(stretch.size());
    constexpr float silent = 1.0f / 32767.0f;
    for (std::size_t i = 0; i < stretch.size(); ++i) {
        const float y = call[i];
        s.callSquares += y * y;
        s.callSilent = std::fabs(y) > silent ? 0 : s.callSilent + 1;
        mix[i] = std::clamp(stretch[i] + y, -1.0f, 1.0f);
    }
    s.callCount += std::int64_t(stretch.size());
    return mix;
}

void AudioSink::alignTracks()
{
    // The call tracks are written before the main file; after a failed write they are cut
    // back so the three files stay sample-aligned.
    State& s = state_;
    if (!s.writer)
        return;
    const std::int64_t length = s.writer->samplesWritten();
    for (auto* writer : {&s.callWriter, &s.micWriter}) {
        if (*writer && (*writer)->samplesWritten() > length)
            (void)(*writer)->truncate(length);
    }
}

AudioSink::Received AudioSink::failWrite(const AudioFileError& error)
{
    State& s = state_;
    s.error = RecordingError::wavWrite(describe(error));
    alignTracks();
    Received failed;
    Update update;
    update.samples = s.samples;
    update.error = s.error;
    failed.update = update;
    return failed;
}

std::optional<std::chrono::nanoseconds> AudioSink::coveredUntil() const
{
    const State& s = state_;
    if (s.lastArrival && s.callPaddedAt)
        return std::max(*s.lastArrival, *s.callPaddedAt);
    return s.lastArrival ? s.lastArrival : s.callPaddedAt;
}

void AudioSink::appendCall(const AudioChunk& chunk)
{
    if (!callMix_ || chunk.empty())
        return;
    const auto now = clock_.monotonic();
    Received received;
    {
        std::lock_guard lock(mutex_);
        callMix_->append(chunk);
        State& s = state_;
        if (!s.writer || !s.callWriter || s.error)
            return;
        const auto since = coveredUntil().value_or(created_);
        if (!s.callPadding && now - since < padAfter_)
            return;
        const std::int64_t n = callMix_->queued();
        if (n < 1)
            return;
        const std::vector<float> zeros(std::size_t(n), 0.0f);
        auto mixed = mixCall(zeros, true);
        if (!mixed) {
            received = failWrite(mixed.error());
        } else if (auto written = s.writer->append(*mixed); !written) {
            received = failWrite(written.error());
        } else {
            const double from = double(s.samples) / 16000.0;
            s.samples += n;
            const double to = double(s.samples) / 16000.0;
            if (s.callPadding && !s.gaps.empty())
                s.gaps.back().end = to;
            else
                s.gaps.push_back({from, to, s.expectedGap.value_or(GapReason::noData)});
            s.callPadding = true;
            s.callPaddedAt = now;
            s.watch.closeZeroRun();
            s.watch.quietSamples = 0;
            received.feed = s.feed;
            received.mixed = std::move(*mixed);
        }
    }
    if (received.feed)
        received.feed->yield(std::move(received.mixed));
    if (received.update && onUpdate_)
        onUpdate_(*received.update);
}

AudioSink::Received AudioSink::receive(std::int64_t generation, const AudioChunk& chunk, std::chrono::nanoseconds now)
{
    State& s = state_;
    Received out;
    if (!s.writer || s.error || s.abandonedThrough >= generation)
        return out;

    const auto length = std::int64_t(chunk.size());
    std::optional<AudioGap> closed;
    std::int64_t padding = 0;
    const auto covered = coveredUntil();
    s.callPadding = false;
    if (generation < s.generation) {
        s.staleSamples += length;
    } else {
        if (!covered) {
            if (s.expectedGap) {
                const double at = double(s.samples) / 16000.0;
                closed = AudioGap{at, at, *s.expectedGap};
            }
            s.expectedGap.reset();
            s.staleSamples = 0;
        } else {
            const double missing = secondsOf(now - *covered) - double(length + s.staleSamples) / 16000.0;
            s.staleSamples = 0;
            if (s.expectedGap || missing >= secondsOf(padAfter_)) {
                padding = samplesFor(missing);
                const double from = double(s.samples) / 16000.0;
                closed = AudioGap{from, from + double(padding) / 16000.0, s.expectedGap.value_or(GapReason::noData)};
                if (padding > 0)
                    s.gaps.push_back(*closed);
                s.expectedGap.reset();
                s.watch.closeZeroRun();
                s.watch.quietSamples = 0;
            }
        }
        s.lastArrival = now;
    }

    std::vector<float> zeros(std::size_t(padding), 0.0f);
    if (padding > 0) {
        auto mixedPadding = mixCall(zeros, true);
        if (!mixedPadding)
            return failWrite(mixedPadding.error());
        if (auto written = s.writer->append(*mixedPadding); !written)
            return failWrite(written.error());
        s.samples += padding;
    }
    auto mixed = mixCall(chunk, false);
    if (!mixed)
        return failWrite(mixed.error());
    if (auto written = s.writer->append(*mixed); !written)
        return failWrite(written.error());
    const std::int64_t chunkStart = s.samples;
    s.samples += length;

    if (closed) {
        Update update;
        update.samples = s.samples;
        update.recovered = closed;
        out.update = update;
    }
    for (std::int64_t i = 0; i < length; ++i) {
        const float x = chunk[std::size_t(i)];
        s.squares += x * x;
        s.peak = std::max(s.peak, std::fabs(x));
        if (++s.sinceUpdate < blockSamples)
            continue;
        const float level = limitedLevel(s.squares, double(blockSamples));
        s.watch.update(s.peak, level, chunkStart + i + 1 - blockSamples);
        s.squares = 0;
        s.peak = 0;
        s.sinceUpdate = 0;
        Update update;
        update.samples = s.samples;
        update.level = level;
        update.recovered = closed;
        out.update = update;
    }
    if (out.update) {
        out.update->zeroSeconds = s.watch.zeroSeconds();
        out.update->quietSeconds = s.watch.quietSeconds();
        if (callMix_) {
            out.update->callLevel = s.callCount < 1 ? 0.0f : limitedLevel(s.callSquares, double(s.callCount));
            out.update->callSilentSeconds = double(s.callSilent) / 16000.0;
            s.callSquares = 0;
            s.callCount = 0;
        }
    }
    out.feed = s.feed;
    out.padding = std::move(zeros);
    out.mixed = std::move(*mixed);
    return out;
}

AudioSink::Snapshot AudioSink::close(std::chrono::nanoseconds now)
{
    std::lock_guard lock(mutex_);
    State& s = state_;
    std::optional<RecordingError> report = s.error ? s.error : s.sourceError;
    const auto covered = coveredUntil();
    if (!s.error && s.writer && covered) {
        const double tail = secondsOf(now - *covered) - double(s.staleSamples) / 16000.0;
        if (s.expectedGap || tail >= secondsOf(padAfter_)) {
            const std::int64_t n = samplesFor(tail);
            const double from = double(s.samples) / 16000.0;
            std::vector<float> zeros(std::size_t(n), 0.0f);
            auto mixed = mixCall(zeros, true);
            std::expected<void, AudioFileError> written =
                mixed ? s.writer->append(*mixed) : std::expected<void, AudioFileError>(std::unexpected(mixed.error()));
            if (written) {
                s.samples += n;
                s.gaps.push_back({from, double(s.samples) / 16000.0, s.expectedGap.value_or(GapReason::noData)});
            } else {
                alignTracks();
                if (!report)
                    report = RecordingError::wavWrite(describe(written.error()));
            }
        }
    }
    s.watch.closeZeroRun();
    for (auto* writer : {&s.writer, &s.callWriter, &s.micWriter}) {
        if (!*writer)
            continue;
        if (auto finished = (*writer)->finish(); !finished && !report)
            report = RecordingError::wavWrite(describe(finished.error()));
        writer->reset();
    }
    if (s.feed) {
        s.feed->finish();
        s.feed.reset();
    }
    return {s.samples, report, s.gaps, s.watch.zeroRuns};
}

} // namespace vesmar

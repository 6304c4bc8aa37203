#include "LiveDraft.h"

#include "base/Log.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace vesmar {

void TailBuffer::append(std::span<const float> samples)
{
    const auto n = std::int64_t(samples.size());
    const auto capacity = std::int64_t(ring_.size());
    const std::int64_t written = std::min(n, capacity);
    for (std::int64_t k = n - written; k < n; ++k)
        ring_[std::size_t((end_ + k) % capacity)] = samples[std::size_t(k)];
    end_ += n;
}

std::pair<std::int64_t, std::vector<float>> TailBuffer::samples(std::int64_t from, std::int64_t maxCount) const
{
    const auto capacity = std::int64_t(ring_.size());
    std::int64_t start = std::max({from, end_ - capacity, end_ - maxCount, std::int64_t(0)});
    start = std::min(start, end_);
    std::vector<float> out;
    out.reserve(std::size_t(end_ - start));
    for (std::int64_t i = start; i < end_; ++i)
        out.push_back(ring_[std::size_t(i % capacity)]);
    return {start, std::move(out)};
}

void PreviewJoin::place(std::vector<TimedToken> passTokens, double offset)
{
    for (TimedToken& t : passTokens) {
        t.start += offset;
        t.end += offset;
    }
    tokens = std::move(passTokens);
}

std::vector<TimedToken> PreviewJoin::tokensFrom(double time) const
{
    std::vector<TimedToken> out;
    for (const TimedToken& t : tokens) {
        if (t.start >= time)
            out.push_back(t);
    }
    return out;
}

QString PreviewJoin::text(const QString& base, double h) const
{
    const auto shown = tokensFrom(h);
    const QString preview = TokenAssembler::text(shown);
    if (preview.isEmpty())
        return base;
    if (base.isEmpty())
        return preview;
    bool blank = true;
    for (const TimedToken& t : shown) {
        if (t.isSpecial())
            continue;
        const QChar first = t.text.front();
        blank = first == QChar(0x2581) || first.category() == QChar::Separator_Space || first == QLatin1Char('\t');
        break;
    }
    return blank ? QString(base + QLatin1Char(' ') + preview) : QString(base + preview);
}

QString LiveDraft::rawValue(PreviewStop stop)
{
    switch (stop) {
    case PreviewStop::engineNotLoaded: return QStringLiteral("the engine failed to load");
    case PreviewStop::passFailed: return QStringLiteral("a pass threw");
    case PreviewStop::passDidNotEnd: return QStringLiteral("a pass did not end");
    }
    return {};
}

LiveDraft::LiveDraft(std::shared_ptr<TranscriptEventStream> events, OnTokens onTokens, OnPreview onPreview,
                     bool previewOpen)
    : events_(std::move(events))
    , onTokens_(std::move(onTokens))
    , onPreview_(std::move(onPreview))
    , previewOpen_(previewOpen)
{
}

LiveDraft::~LiveDraft()
{
    if (runner_)
        runner_->cancel();
}

void LiveDraft::emit(TranscriptEvent event)
{
    events_->yield(std::move(event));
}

double LiveDraft::lastTokenEnd() const
{
    const auto& tokens = assembler_.tokens();
    return tokens.empty() ? 0.0 : tokens.back().end;
}

void LiveDraft::apply(int retained, const std::vector<TimedToken>& tokens, int stable, bool terminal)
{
    std::lock_guard lock(mutex_);
    if (onTokens_) {
        std::vector<double> starts;
        for (const TimedToken& t : tokens)
            starts.push_back(t.start);
        onTokens_(double(tail_.end()) / 16000.0, retained, starts);
    }
    auto output = assembler_.update(retained, tokens, stable, terminal);
    if (terminal) {
        previewOpen_ = false;
        join_.tokens.clear();
    }
    for (Segment& segment : output.settled)
        emit({TranscriptEvent::Settled{std::move(segment)}});
    accurateVolatile_ = output.volatileText;
    emit({TranscriptEvent::Volatile{join_.text(accurateVolatile_, lastTokenEnd())}});
}

void LiveDraft::appendTail(std::span<const float> samples)
{
    std::lock_guard lock(mutex_);
    tail_.append(samples);
}

void LiveDraft::setNextChunkAt(double seconds)
{
    std::lock_guard lock(mutex_);
    nextChunkAt_ = std::llround(seconds * 16000.0);
}

void LiveDraft::dropJoinLocked()
{
    if (!join_.tokens.empty()) {
        join_.tokens.clear();
        emit({TranscriptEvent::Volatile{accurateVolatile_}});
    }
}

void LiveDraft::failStream(const QString& text)
{
    std::lock_guard lock(mutex_);
    previewOpen_ = false;
    join_.tokens.clear();
    emit({TranscriptEvent::Failed{QStringLiteral("Parakeet: ") + text}});
}

void LiveDraft::closePreview()
{
    std::lock_guard lock(mutex_);
    previewOpen_ = false;
    dropJoinLocked();
}

void LiveDraft::stopPreview(PreviewStop reason)
{
    std::lock_guard lock(mutex_);
    if (!previewStopped_)
        previewStopped_ = reason;
    previewOpen_ = false;
    dropJoinLocked();
}

std::optional<LiveDraft::PreviewStop> LiveDraft::previewStopped() const
{
    std::lock_guard lock(mutex_);
    return previewStopped_;
}

bool LiveDraft::previewOpen() const
{
    std::lock_guard lock(mutex_);
    return previewOpen_;
}

bool LiveDraft::previewPaused() const
{
    std::lock_guard lock(mutex_);
    return previewPaused_;
}

int LiveDraft::previewPauses() const
{
    std::lock_guard lock(mutex_);
    return previewPauses_;
}

std::int64_t LiveDraft::previewedUpTo() const
{
    std::lock_guard lock(mutex_);
    return previewedUpTo_;
}

void LiveDraft::startPreview(std::chrono::nanoseconds period, const MakeEngine& makeEngine)
{
    auto engine = makeEngine();
    if (!engine) {
        if (engine.error().kind == SpeechEngineError::Kind::cancelled) {
            closePreview();
            return;
        }
        qCWarning(coreLog, "Preview not started, the live draft goes on without it: %s",
                   qUtf8Printable(engine.error().text));
        stopPreview(PreviewStop::engineNotLoaded);
        return;
    }
    std::lock_guard lock(mutex_);
    if (!previewOpen_ || runner_)
        return;
    auto runner = std::make_shared<Runner>();
    runner_ = runner;
    std::shared_ptr<PreviewEngine> shared(std::move(*engine));
    std::thread([self = shared_from_this(), runner, shared, period] {
        using clock = std::chrono::steady_clock;
        const auto step = std::chrono::duration_cast<clock::duration>(period);
        auto tick = clock::now() + step;
        while (runner->sleepUntil(tick)) {
            const auto began = clock::now();
            if (!self->runPreviewPass(*shared, runner->token))
                break;
            // A pass longer than the period rests as long as it ran before the next, so that
            // previews never hold the cores for more than half of the time.
            const auto now = clock::now();
            const auto rest = now - began >= step ? now - began : clock::duration::zero();
            while (tick <= now + rest)
                tick += step;
        }
        runner->markDone();
    }).detach();
}

std::shared_ptr<LiveDraft::Runner> LiveDraft::takeRunner()
{
    closePreview();
    std::shared_ptr<Runner> runner;
    {
        std::lock_guard lock(mutex_);
        runner = std::move(runner_);
        runner_.reset();
    }
    if (runner)
        runner->cancel();
    return runner;
}

void LiveDraft::stopPreviews(std::chrono::milliseconds limit)
{
    auto runner = takeRunner();
    if (!runner)
        return;
    if (!runner->waitDone(limit)) {
        qCWarning(coreLog, "Preview pass did not end; finishing without it");
        std::lock_guard lock(mutex_);
        if (!previewStopped_)
            previewStopped_ = PreviewStop::passDidNotEnd;
    }
}

LiveDraft::Tail LiveDraft::nextPreviewTail()
{
    if (!previewOpen_)
        return {};
    if (previewedUpTo_ >= tail_.end())
        return {true, 0, {}};
    const auto& tokens = assembler_.tokens();
    std::int64_t first = tokens.empty() ? -64000 : std::int64_t((tokens.back().end - 4.0) * 16000.0);
    first = std::max<std::int64_t>(first, 0);
    auto [start, samples] = tail_.samples(first, 240000);
    if (samples.size() < 4800)
        return {true, 0, {}};
    previewedUpTo_ = tail_.end();
    return {true, start, std::move(samples)};
}

void LiveDraft::applyPreview(std::vector<TimedToken> tokens, double offset)
{
    if (!previewOpen_)
        return;
    join_.place(std::move(tokens), offset);
    const double h = lastTokenEnd();
    if (onPreview_) {
        std::vector<double> starts;
        for (const TimedToken& t : join_.tokensFrom(h)) {
            if (!t.isSpecial() && !TokenAssembler::text(std::span(&t, 1)).isEmpty())
                starts.push_back(t.start);
        }
        onPreview_(double(tail_.end()) / 16000.0, starts);
    }
    emit({TranscriptEvent::Volatile{join_.text(accurateVolatile_, h)}});
}

bool LiveDraft::runPreviewPass(PreviewEngine& engine, const CancellationToken& cancel)
{
    Tail tail;
    {
        std::lock_guard lock(mutex_);
        // A pass takes the cores the stream needs: it waits until no chunk waits.
        if (previewOpen_ && tail_.end() >= nextChunkAt_) {
            if (!std::exchange(previewPaused_, true) && ++previewPauses_ == 1)
                qCInfo(coreLog, "Preview passes pause while the stream is behind, at %.1f s of audio",
                       double(tail_.end()) / 16000.0);
            return true;
        }
        previewPaused_ = false;
        tail = nextPreviewTail();
    }
    if (!tail.open)
        return false;
    if (tail.samples.empty())
        return true;
    auto tokens = engine.transcribe(tail.samples, cancel);
    if (tokens) {
        std::lock_guard lock(mutex_);
        applyPreview(std::move(*tokens), double(tail.start) / 16000.0);
        return true;
    }
    if (cancel.isCancelled())
        return false;
    qCWarning(coreLog, "Preview pass failed, the live draft goes on without it: %s", qUtf8Printable(tokens.error().text));
    stopPreview(PreviewStop::passFailed);
    return false;
}

void LiveDraft::Runner::cancel()
{
    {
        std::lock_guard lock(mutex_);
        token.cancel();
    }
    changed_.notify_all();
}

bool LiveDraft::Runner::sleepUntil(std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock lock(mutex_);
    changed_.wait_until(lock, deadline, [this] { return token.isCancelled(); });
    return !token.isCancelled();
}

void LiveDraft::Runner::markDone()
{
    {
        std::lock_guard lock(mutex_);
        done_ = true;
    }
    changed_.notify_all();
}

bool LiveDraft::Runner::waitDone(std::chrono::milliseconds limit)
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [this] { return done_; });
}

} // namespace vesmar

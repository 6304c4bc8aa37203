/*
 * Feeds the recorder with scripted audio and transcription in place of real devices and models. A
 * source's start puts the session's sinks into a shared StubMicrophone; the steps then push
 * samples and events through it, and stop empties both sinks again. Sinks run on the caller's
 * thread and outside the lock that guards the fields, while a second lock keeps deliveries and
 * clock moves in order. The transcriber answers with ready futures except where a gate may hold
 * it, and that work runs on a pool thread.
 */
#include "Screenshots/AudioStubs.h"

#include "Screenshots/TestSignals.h"
#include "base/Tasks.h"

#include <QtConcurrent>

namespace vesmar::Screenshots {

using namespace std::chrono_literals;

StubMicrophone::StubMicrophone(std::shared_ptr<FixedClock> clock)
    : clock_(std::move(clock))
{
}

void StubMicrophone::install(AudioSource::Deliver deliver, AudioSource::OnEvent onEvent)
{
    std::lock_guard lock(mutex_);
    deliver_ = std::move(deliver);
    onEvent_ = std::move(onEvent);
}

void StubMicrophone::clear()
{
    install(nullptr, nullptr);
}

void StubMicrophone::setDead(bool dead)
{
    std::lock_guard lock(mutex_);
    dead_ = dead;
}

bool StubMicrophone::isDead() const
{
    std::lock_guard lock(mutex_);
    return dead_;
}

void StubMicrophone::deliver(const AudioChunk& chunk, std::size_t slice)
{
    if (chunk.empty())
        return;
    // Held for the whole delivery, so the slices of two callers cannot interleave. The mutex is
    // not recursive: a sink must not call deliver or passTime on the same object.
    std::lock_guard serial(deliveries_);
    AudioSource::Deliver sink;
    {
        // The sink is copied here and called without this lock, so it may itself call install,
        // clear or setDead. A delivery under way keeps its copy: after clear() its remaining
        // slices still reach the old sink.
        std::lock_guard lock(mutex_);
        sink = deliver_;
    }
    if (!sink)
        return;
    // Zero stands for the whole chunk; left at zero, the loop's step would never advance.
    if (slice == 0)
        slice = chunk.size();
    for (std::size_t from = 0; from < chunk.size(); from += slice) {
        const auto begin = chunk.begin() + std::ptrdiff_t(from);
        // The last part may be shorter: 1600 samples in slices of 700 give 700, 700 and 200. At
        // 16000 samples a second those 1600 move the clock 100 ms in all.
        const AudioChunk part(begin, begin + std::ptrdiff_t(std::min(slice, chunk.size() - from)));
        // The part's last sample was heard just now.
        if (clock_)
            clock_->advance(std::chrono::nanoseconds(std::int64_t(part.size()) * 1000000000 / 16000));
        sink(part);
    }
}

void StubMicrophone::passTime(std::chrono::nanoseconds duration)
{
    // Waits for a delivery under way, so the gap falls between chunks and not between slices.
    std::lock_guard serial(deliveries_);
    if (clock_)
        clock_->advance(duration);
}

void StubMicrophone::sendEvent(const AudioSourceEvent& event)
{
    AudioSource::OnEvent sink;
    {
        std::lock_guard lock(mutex_);
        sink = onEvent_;
    }
    if (sink)
        sink(event);
}

StubSource::StubSource(std::shared_ptr<StubMicrophone> microphone, bool first)
    : microphone_(std::move(microphone))
    , first_(first)
{
}

QFuture<AudioSource::Result> StubSource::prepare()
{
    return readyFuture(Result());
}

QFuture<AudioSource::Result> StubSource::start(Deliver deliver, OnEvent onEvent)
{
    // The sinks go in first, as deliver drops samples without one. The samples below then reach
    // the session before it has start's future in hand.
    microphone_->install(std::move(deliver), std::move(onEvent));
    if (first_) {
        microphone_->deliver(toneSamples(74));
    } else if (!microphone_->isDead()) {
        microphone_->passTime(2s);
        microphone_->deliver(AudioChunk(1600, 0.001f));
    }
    return readyFuture(Result());
}

QFuture<void> StubSource::stop()
{
    microphone_->clear();
    return readyFuture();
}

QFuture<AudioSource::Result> StubCallSource::prepare()
{
    return readyFuture(Result());
}

QFuture<AudioSource::Result> StubCallSource::start(Deliver deliver, OnEvent onEvent)
{
    feed_->install(std::move(deliver), std::move(onEvent));
    return readyFuture(Result());
}

QFuture<void> StubCallSource::stop()
{
    feed_->clear();
    return readyFuture();
}

ImportGate::State ImportGate::state() const
{
    std::lock_guard lock(mutex_);
    return state_;
}

void ImportGate::setState(State state)
{
    std::lock_guard lock(mutex_);
    state_ = state;
}

void ImportGate::setHoldAfter(int holdAfter)
{
    std::lock_guard lock(mutex_);
    state_.holdAfter = holdAfter;
}

void ImportGate::passBlocking()
{
    for (;;) {
        {
            // Test and count share one lock, so two threads cannot both take the last free pass.
            // The lock is let go before the sleep; otherwise setHoldAfter could hardly get in to
            // raise the limit.
            std::lock_guard lock(mutex_);
            if (state_.passed < state_.holdAfter) {
                ++state_.passed;
                return;
            }
        }
        std::this_thread::sleep_for(10ms);
    }
}

MeetingRecord::Model StubTranscriber::stubModel()
{
    return MeetingRecord::Model(QStringLiteral("Stub model"), QStringLiteral("none"), QStringLiteral("none"));
}

QFuture<Transcriber::Result<void>> StubTranscriber::download(bool, Progress progress)
{
    return QtConcurrent::run([this, progress = std::move(progress)]() -> Result<void> {
        if (progress)
            progress(0.4);
        // A held download stays at 0.4 with the model still missing; the switch goes off only once
        // the gate lets it through. The lambda keeps a bare `this`, so the transcriber must
        // outlive the run.
        downloading.passBlocking();
        missing.set(false);
        if (progress)
            progress(1.0);
        return {};
    });
}

QFuture<Transcriber::Result<void>> StubTranscriber::moveToTrash(files::Trash)
{
    missing.set(true);
    return readyFuture(Result<void>());
}

QFuture<Transcriber::Result<void>> StubTranscriber::prepare(Progress progress)
{
    // Looked at once, before the gate: flipping the switch while loading is held does not change
    // this call's result.
    if (missing.value())
        return readyFuture(Result<void>(std::unexpected(TranscriberError::modelMissing)));
    return QtConcurrent::run([this, progress = std::move(progress)]() -> Result<void> {
        loading.passBlocking();
        if (progress)
            progress(1.0);
        return {};
    });
}

QFuture<Transcriber::Result<std::shared_ptr<TranscriptEventStream>>> StubTranscriber::start(TranscriptLanguage)
{
    auto stream = TranscriptEventStream::make();
    {
        std::lock_guard lock(mutex_);
        stream_ = stream;
    }
    return readyFuture(Result<std::shared_ptr<TranscriptEventStream>>(stream));
}

QFuture<Transcriber::Result<void>> StubTranscriber::feed(std::vector<float>)
{
    return readyFuture(Result<void>());
}

QFuture<Transcriber::Result<void>> StubTranscriber::finish()
{
    {
        std::lock_guard lock(mutex_);
        if (stream_)
            stream_->finish();
    }
    return readyFuture(Result<void>());
}

void StubTranscriber::send(const TranscriptEvent& event)
{
    // Yielding under the lock keeps an event from racing with finish() or with a new pass
    // replacing the stream.
    std::lock_guard lock(mutex_);
    if (stream_)
        (void)stream_->yield(event);
}

} // namespace vesmar::Screenshots

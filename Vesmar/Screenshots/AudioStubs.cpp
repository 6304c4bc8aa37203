#include "Screenshots/AudioStubs.h"

#include "Screenshots/TestSignals.h"

#include <QtConcurrent>

namespace vesmar::Screenshots {

using namespace std::chrono_literals;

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
    // Waits for a delivery under way, so none follows the switch.
    std::lock_guard serial(deliveries_);
    std::lock_guard lock(mutex_);
    dead_ = dead;
}

void StubMicrophone::deliver(const AudioChunk& chunk, std::size_t slice)
{
    if (chunk.empty())
        return;
    std::lock_guard serial(deliveries_);
    AudioSource::Deliver sink;
    {
        std::lock_guard lock(mutex_);
        sink = deliver_;
    }
    if (!sink)
        return;
    if (slice == 0 || chunk.size() <= slice) {
        sink(chunk);
        return;
    }
    for (std::size_t from = 0; from < chunk.size(); from += slice) {
        const auto begin = chunk.begin() + std::ptrdiff_t(from);
        sink(AudioChunk(begin, begin + std::ptrdiff_t(std::min(slice, chunk.size() - from))));
    }
}

void StubMicrophone::trickle(const AudioChunk& chunk)
{
    std::lock_guard serial(deliveries_);
    AudioSource::Deliver sink;
    {
        std::lock_guard lock(mutex_);
        if (!dead_)
            sink = deliver_;
    }
    if (sink)
        sink(chunk);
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

StubSource::~StubSource()
{
    halt();
}

QFuture<AudioSource::Result> StubSource::prepare()
{
    return QtFuture::makeReadyFuture(Result());
}

QFuture<AudioSource::Result> StubSource::start(Deliver deliver, OnEvent onEvent)
{
    microphone_->install(std::move(deliver), std::move(onEvent));
    if (first_)
        microphone_->deliver(toneSamples(74));
    halt();
    {
        std::lock_guard lock(mutex_);
        stopping_ = false;
    }
    feeding_ = std::thread([this] { feed(); });
    return QtFuture::makeReadyFuture(Result());
}

QFuture<void> StubSource::stop()
{
    halt();
    microphone_->clear();
    return QtFuture::makeReadyFuture();
}

void StubSource::feed()
{
    if (!first_ && !sleep(2s))
        return;
    for (;;) {
        microphone_->trickle(AudioChunk{0.001f});
        if (!sleep(100ms))
            return;
    }
}

bool StubSource::sleep(std::chrono::milliseconds duration)
{
    std::unique_lock lock(mutex_);
    return !wake_.wait_for(lock, duration, [this] { return stopping_; });
}

void StubSource::halt()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (feeding_.joinable())
        feeding_.join();
}

QFuture<AudioSource::Result> StubCallSource::prepare()
{
    return QtFuture::makeReadyFuture(Result());
}

QFuture<AudioSource::Result> StubCallSource::start(Deliver deliver, OnEvent onEvent)
{
    feed_->install(std::move(deliver), std::move(onEvent));
    return QtFuture::makeReadyFuture(Result());
}

QFuture<void> StubCallSource::stop()
{
    feed_->clear();
    return QtFuture::makeReadyFuture();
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
        downloading.passBlocking();
        missing.set(false);
        if (progress)
            progress(1.0);
        return {};
    });
}

QFuture<Transcriber::Result<void>> StubTranscriber::moveToTrash(Trash)
{
    missing.set(true);
    return QtFuture::makeReadyFuture(Result<void>());
}

QFuture<Transcriber::Result<void>> StubTranscriber::prepare(Progress progress)
{
    if (missing.value())
        return QtFuture::makeReadyFuture(Result<void>(std::unexpected(TranscriberError::modelMissing)));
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
    return QtFuture::makeReadyFuture(Result<std::shared_ptr<TranscriptEventStream>>(stream));
}

QFuture<Transcriber::Result<void>> StubTranscriber::feed(std::vector<float>)
{
    return QtFuture::makeReadyFuture(Result<void>());
}

QFuture<Transcriber::Result<void>> StubTranscriber::finish()
{
    {
        std::lock_guard lock(mutex_);
        if (stream_)
            stream_->finish();
    }
    return QtFuture::makeReadyFuture(Result<void>());
}

void StubTranscriber::send(const TranscriptEvent& event)
{
    std::lock_guard lock(mutex_);
    if (stream_)
        (void)stream_->yield(event);
}

} // namespace vesmar::Screenshots

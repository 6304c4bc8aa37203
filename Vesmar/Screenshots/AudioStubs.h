#pragma once

#include "audio/AudioSource.h"
#include "recording/Transcriber.h"

#include <atomic>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>

namespace vesmar::Screenshots {

// The switchboard behind the tour's audio sources: the running source installs its sinks
// here, and the steps hand it samples and device events. Deliveries are serialised, since a
// sink takes one chunk at a time while the trickle of the source runs on its own thread.
class StubMicrophone {
public:
    void install(AudioSource::Deliver deliver, AudioSource::OnEvent onEvent);
    void clear();
    // Once it returns, no trickle chunk arrives until the microphone is revived.
    void setDead(bool dead);
    // Hands the chunk to the running source's sink, whole or in slices of at most `slice`
    // samples with no trickle between them; dropped without a sink.
    void deliver(const AudioChunk& chunk, std::size_t slice = 0);
    // The same, unless the microphone is dead.
    void trickle(const AudioChunk& chunk);
    void sendEvent(const AudioSourceEvent& event);

private:
    mutable std::mutex mutex_;
    bool dead_ = false;
    AudioSource::Deliver deliver_;
    AudioSource::OnEvent onEvent_;
    std::mutex deliveries_;
};

// The microphone source of a recording. One made while a recording starts delivers 74 s of
// the test tone at once; then, until stopped, one sample of 0.001 every 0.1 s while the
// microphone is alive. One made during a capture rebuild waits 2 s before its first chunk.
class StubSource final : public AudioSource {
public:
    StubSource(std::shared_ptr<StubMicrophone> microphone, bool first);
    ~StubSource() override;

    QFuture<Result> prepare() override;
    QFuture<Result> start(Deliver deliver, OnEvent onEvent) override;
    QFuture<void> stop() override;

private:
    void feed();
    // Sleeps up to the duration; false once stopped.
    bool sleep(std::chrono::milliseconds duration);
    void halt();

    std::shared_ptr<StubMicrophone> microphone_;
    const bool first_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread feeding_;
};

// The call-audio source: starting it installs the recording's sinks in the call feed.
class StubCallSource final : public AudioSource {
public:
    explicit StubCallSource(std::shared_ptr<StubMicrophone> feed) : feed_(std::move(feed)) {}
    QFuture<Result> prepare() override;
    QFuture<Result> start(Deliver deliver, OnEvent onEvent) override;
    QFuture<void> stop() override;

private:
    std::shared_ptr<StubMicrophone> feed_;
};

// Lets passes through until a set number, then holds each further pass (polling every
// 10 ms) until the limit is raised.
class ImportGate {
public:
    struct State {
        int passed = 0;
        int holdAfter = std::numeric_limits<int>::max();
    };
    State state() const;
    void setState(State state);
    // Moves the limit alone; the passes counted meanwhile stay counted.
    void setHoldAfter(int holdAfter);
    // Blocks the calling thread (never the main thread) until the gate lets it through.
    void passBlocking();

private:
    mutable std::mutex mutex_;
    State state_;
};

// A switch the steps flip and the stubs read from any thread.
class SwitchBox {
public:
    bool value() const { return value_.load(); }
    void set(bool on) { value_.store(on); }

private:
    std::atomic_bool value_{false};
};

// The recorder's live transcriber for the whole run: its model is present unless the
// missing switch is on; loading and downloading pass gates the steps may hold; the live
// text comes only from the steps (send), into the stream of the running pass.
class StubTranscriber final : public Transcriber {
public:
    ImportGate loading;
    ImportGate downloading;
    SwitchBox missing;

    static MeetingRecord::Model stubModel();

    MeetingRecord::Model modelInfo() const override { return stubModel(); }
    bool modelPresent() const override { return !missing.value(); }
    qint64 downloadBytes() const override { return 483000000; }
    QFuture<Result<void>> download(bool again, Progress progress) override;
    QFuture<Result<void>> moveToTrash(Trash trash) override;
    QFuture<Result<void>> prepare(Progress progress) override;
    QFuture<Result<std::shared_ptr<TranscriptEventStream>>> start(TranscriptLanguage language) override;
    QFuture<Result<void>> feed(std::vector<float> samples) override;
    QFuture<Result<void>> finish() override;

    // Into the running pass's stream; dropped when no pass runs or it has finished.
    void send(const TranscriptEvent& event);

private:
    std::mutex mutex_;
    std::shared_ptr<TranscriptEventStream> stream_;
};

} // namespace vesmar::Screenshots

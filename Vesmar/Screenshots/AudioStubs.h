#pragma once

#include "audio/AudioSource.h"
#include "base/Clock.h"
#include "recording/Transcriber.h"

#include <atomic>
#include <limits>
#include <memory>
#include <mutex>

namespace vesmar::Screenshots {

// The switchboard behind the tour's audio sources: the running source installs its sinks
// here, and the steps hand it samples and device events. With a clock, the microphone's
// audio is the recording's time: a chunk moves the clock on by its length as it arrives,
// and time passes otherwise only when a step says so, so every length a picture shows is
// the same however long the machine takes.
class StubMicrophone {
public:
    explicit StubMicrophone(std::shared_ptr<FixedClock> clock = nullptr);

    void install(AudioSource::Deliver deliver, AudioSource::OnEvent onEvent);
    void clear();
    // A dead microphone gives a rebuilt source nothing.
    void setDead(bool dead);
    bool isDead() const;
    // Hands the chunk to the running source's sink, whole or in slices of at most `slice`
    // samples; dropped without a sink.
    void deliver(const AudioChunk& chunk, std::size_t slice = 0);
    // Time that passes with no audio arriving.
    void passTime(std::chrono::nanoseconds duration);
    void sendEvent(const AudioSourceEvent& event);

private:
    const std::shared_ptr<FixedClock> clock_;
    mutable std::mutex mutex_;
    bool dead_ = false;
    AudioSource::Deliver deliver_;
    AudioSource::OnEvent onEvent_;
    std::mutex deliveries_;
};

// The microphone source of a recording. One made while a recording starts delivers 74 s of
// the test tone at once. One made during a capture rebuild is a new device whose audio
// starts 2 s later: the microphone's time moves on 2 s, then 0.1 s of faint signal arrives,
// unless the microphone is dead.
class StubSource final : public AudioSource {
public:
    StubSource(std::shared_ptr<StubMicrophone> microphone, bool first);

    QFuture<Result> prepare() override;
    QFuture<Result> start(Deliver deliver, OnEvent onEvent) override;
    QFuture<void> stop() override;

private:
    std::shared_ptr<StubMicrophone> microphone_;
    const bool first_;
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
    QFuture<Result<void>> moveToTrash(files::Trash trash) override;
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

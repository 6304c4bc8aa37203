/*
 * Plays back a Script in place of a speech engine: start() opens one event stream, feed() puts the
 * events scripted for its chunk on it, and finish() sends the closing events from a thread of its
 * own. start() has to succeed before finish() or a feed that sends events, since both write to
 * stream_. release() sets a flag under mutex_ that lets a hanging finish go on.
 */
#pragma once

#include "base/Tasks.h"
#include "recording/Transcriber.h"
#include "support/TestSupport.h"

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vesmar::test {

// A live engine driven by a script: events sent after given chunks and when finishing,
// failures at each step, a finish that waits until the test lets it go.
class ScriptedTranscriber final : public Transcriber {
public:
    struct Script {
        bool prepareFails = false;
        bool startFails = false;
        // Chunk numbers start at 0, so -1 refuses none.
        int refuseChunk = -1; // the feed of this chunk (0-based) fails
        bool finishFails = false;
        bool finishHangs = false; // until release()
        // Feeds answered from a task on Qt's shared pool, as the live engine's are.
        bool feedsAnswerOnPool = false;
        // Runs after the events of a chunk were sent, before its feed answers: a test waits
        // there for the reader to have taken them.
        std::function<void(int chunk)> afterSending;
        // Keyed by the 0-based chunk: an entry {1, {a, b}} sends a, then b, during the second
        // feed. A chunk without an entry sends nothing.
        std::map<int, std::vector<TranscriptEvent>> afterChunk;
        std::vector<TranscriptEvent> onFinish;
    };

    explicit ScriptedTranscriber(Script script) : script_(std::move(script)) {}
    ~ScriptedTranscriber() override
    {
        // Comes before the join, which would otherwise wait for a hanging finish until kHoldLimit
        // runs out.
        release();
        // The finishing may hold the last reference and end it on its own thread.
        if (finisher_.joinable() && finisher_.get_id() == std::this_thread::get_id())
            finisher_.detach();
        else if (finisher_.joinable())
            finisher_.join();
    }

    MeetingRecord::Model modelInfo() const override
    {
        return MeetingRecord::Model(QStringLiteral("Scripted"), QStringLiteral("MIT"), QStringLiteral("Tests"));
    }
    bool modelPresent() const override { return true; }
    qint64 downloadBytes() const override { return 0; }
    QFuture<Result<void>> download(bool, Progress) override { return ready(); }
    QFuture<Result<void>> moveToTrash(files::Trash) override { return ready(); }
    QFuture<Result<void>> prepare(Progress) override { return script_.prepareFails ? failure() : ready(); }

    QFuture<Result<std::shared_ptr<TranscriptEventStream>>> start(TranscriptLanguage) override
    {
        started = true;
        if (script_.startFails)
            return readyFuture(
                Result<std::shared_ptr<TranscriptEventStream>>(std::unexpected(TranscriberFailure(SpeechEngineError{}))));
        stream_ = TranscriptEventStream::make();
        return readyFuture(Result<std::shared_ptr<TranscriptEventStream>>(stream_));
    }

    QFuture<Result<void>> feed(std::vector<float> samples) override
    {
        // Taken before the push, so it equals the number of earlier feeds: the third call sees
        // size 2 and is chunk 2.
        const int index = int(fed.size());
        {
            std::lock_guard lock(mutex_);
            // Keeps the chunk's length, not its samples. A refused chunk is counted too, so later
            // chunks keep their numbers.
            fed.push_back(samples.size());
        }
        // A refused chunk sends no events and does not reach afterSending.
        if (index == script_.refuseChunk)
            return failure();
        if (auto it = script_.afterChunk.find(index); it != script_.afterChunk.end())
            for (const TranscriptEvent& e : it->second)
                stream_->yield(e);
        if (script_.afterSending)
            script_.afterSending(index);
        if (script_.feedsAnswerOnPool) {
            // Shared because QPromise cannot be copied, and because the task and the return below
            // both need it, whichever runs last.
            auto promise = std::make_shared<QPromise<Result<void>>>();
            promise->start();
            QThreadPool::globalInstance()->start([promise] {
                promise->addResult(Result<void>());
                promise->finish();
            });
            return promise->future();
        }
        return ready();
    }

    QFuture<Result<void>> finish() override
    {
        finishCalled = true;
        auto promise = std::make_shared<QPromise<Result<void>>>();
        QFuture<Result<void>> future = promise->future();
        promise->start();
        // A separate thread lets finish() return its future at once even when the script hangs.
        // Call it once per object: assigning over a std::thread that is still joinable terminates
        // the program.
        finisher_ = std::thread([this, promise] {
            if (script_.finishHangs) {
                std::unique_lock lock(mutex_);
                // The flag stays set, so a release() made before this point is not lost and the
                // wait ends at once. After kHoldLimit the finishing goes on without it.
                released_.wait_for(lock, kHoldLimit, [this] { return releasedFlag_; });
            }
            for (const TranscriptEvent& e : script_.onFinish)
                stream_->yield(e);
            // The stream ends before the future is answered, so whoever waits for the future finds
            // all events already sent. This holds for finishFails as well.
            stream_->finish();
            promise->addResult(script_.finishFails ? Result<void>(std::unexpected(TranscriberFailure(SpeechEngineError{})))
                                                   : Result<void>());
            promise->finish();
        });
        return future;
    }

    void release()
    {
        {
            std::lock_guard lock(mutex_);
            releasedFlag_ = true;
        }
        released_.notify_all();
    }

    std::vector<std::size_t> fed;
    std::atomic_bool started = false;
    std::atomic_bool finishCalled = false;

private:
    static QFuture<Result<void>> ready() { return readyFuture(Result<void>()); }
    static QFuture<Result<void>> failure()
    {
        return readyFuture(Result<void>(std::unexpected(TranscriberFailure(SpeechEngineError{}))));
    }

    Script script_;
    std::shared_ptr<TranscriptEventStream> stream_;
    std::thread finisher_;
    std::mutex mutex_;
    std::condition_variable released_;
    bool releasedFlag_ = false;
};

inline TranscriptEvent settled(double start, const char* text)
{
    // The segment lasts one second: settled(2.0, "hi") runs from 2.0 to 3.0.
    return {TranscriptEvent::Settled{Segment{start, start + 1, QString::fromUtf8(text)}}};
}

} // namespace vesmar::test

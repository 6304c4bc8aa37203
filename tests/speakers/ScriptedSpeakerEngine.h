/*
 * Stands in for the speaker engine in tests without any model or thread. A method records its
 * call, starts a promise and returns the future; the recorded copy shares that promise, so
 * answering it later completes the future the caller holds. Replies for diarize, voicePrints and
 * remove can be queued before the call and are used up in order, one per call. Nothing here is
 * locked.
 */
#pragma once

#include "speakers/SpeakerEngine.h"

#include <QPromise>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace vesmar::test {

// A speaker engine whose answers the test gives: queued replies are given at once,
// otherwise the test answers a recorded call when it chooses.
class ScriptedSpeakerEngine final : public SpeakerEngine {
public:
    template <class T>
    struct Call {
        // Shared because QPromise can only be moved, while the call is copied into its list.
        std::shared_ptr<QPromise<T>> promise;
        // Call it once for a call: after finish() the promise takes no more results. Failures
        // travel as values inside the expected type, not as exceptions.
        void answer(T value) const
        {
            promise->addResult(std::move(value));
            promise->finish();
        }
    };
    using DiarizeResult = std::expected<Diarization, SpeakerEngineFailure>;
    using PrintResult = std::expected<std::vector<float>, SpeakerEngineFailure>;
    using StoreResult = std::expected<void, SpeakerModelStoreFailure>;

    struct Diarize : Call<DiarizeResult> {
        // Only the number of samples is kept, not the audio.
        std::size_t samples = 0;
        std::optional<int> people;
        Progress progress;
        // Recorded for the test to look at. Cancelling it does not end the future by itself; the
        // test has to answer.
        CancellationToken token;
    };
    struct Prints : Call<PrintResult> {
        std::size_t samples = 0;
        QList<AudioSpan> spans;
    };
    struct Download : Call<StoreResult> {
        Progress progress;
        CancellationToken token;
    };

    // Growing the vector may move its elements, so a reference to a call does not outlast the next
    // one.
    std::vector<Diarize> diarizeCalls;
    std::deque<DiarizeResult> diarizeReplies;
    std::vector<Prints> printCalls;
    std::deque<PrintResult> printReplies;
    std::vector<Download> downloadCalls;
    std::vector<Call<StoreResult>> removeCalls;
    std::deque<StoreResult> removeReplies;
    // Set by the test alone; download() and remove() leave it as it is.
    bool present = true;

    QFuture<DiarizeResult> diarize(std::vector<float> samples, std::optional<int> people, Progress progress,
                                   CancellationToken cancel) override
    {
        Diarize call{{start<DiarizeResult>()}, samples.size(), people, std::move(progress), cancel};
        // Recorded before it is answered, so calls with a queued reply are listed too. In that
        // case the returned future is already finished. A reply queued after the call waits for
        // the next one.
        diarizeCalls.push_back(call);
        if (!diarizeReplies.empty()) {
            call.answer(diarizeReplies.front());
            diarizeReplies.pop_front();
        }
        return call.promise->future();
    }

    QFuture<PrintResult> voicePrints(std::vector<float> samples, QList<AudioSpan> spans,
                                     CancellationToken) override
    {
        Prints call{{start<PrintResult>()}, samples.size(), spans};
        printCalls.push_back(call);
        if (!printReplies.empty()) {
            call.answer(printReplies.front());
            printReplies.pop_front();
        }
        return call.promise->future();
    }

    bool modelPresent() const override { return present; }

    // There is no reply queue here: the test answers through downloadCalls, and can report
    // progress first.
    QFuture<StoreResult> download(Progress progress, CancellationToken cancel) override
    {
        Download call{{start<StoreResult>()}, std::move(progress), cancel};
        downloadCalls.push_back(call);
        return call.promise->future();
    }

    QFuture<StoreResult> remove(files::Trash) override
    {
        Call<StoreResult> call{start<StoreResult>()};
        removeCalls.push_back(call);
        if (!removeReplies.empty()) {
            call.answer(removeReplies.front());
            removeReplies.pop_front();
        }
        return call.promise->future();
    }

private:
    template <class T>
    static std::shared_ptr<QPromise<T>> start()
    {
        auto promise = std::make_shared<QPromise<T>>();
        // The future has to be started before results are added, and until an answer comes the
        // caller sees it as running.
        promise->start();
        return promise;
    }
};

} // namespace vesmar::test

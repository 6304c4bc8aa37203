/*
 * Answers speaker-engine and notification calls without a model or a system service. Diarization
 * and download each hold a thread of Qt's global pool, in a shared polling wait, until their token
 * is cancelled; the other calls return a future that is already finished. The engine's one piece
 * of state is the atomic presence flag.
 */
#include "Screenshots/SpeakerStubs.h"
#include "base/Tasks.h"

#include <QtConcurrent>

#include <chrono>
#include <thread>

namespace vesmar::Screenshots {

using namespace std::chrono_literals;

namespace {

// Held work ends only when the core cancels it.
void waitUntilCancelled(const CancellationToken& token)
{
    // The token is polled, so a cancel is noticed after roughly 10 ms at most.
    while (!token.isCancelled())
        std::this_thread::sleep_for(10ms);
}

} // namespace

QFuture<std::expected<Diarization, SpeakerEngineFailure>>
StubSpeakerEngine::diarize(std::vector<float>, std::optional<int>, Progress progress, CancellationToken cancel)
{
    // The lambda owns the callback and the token because the work outlives this call; progress
    // therefore runs on a pool thread.
    return QtConcurrent::run([progress = std::move(progress), cancel]() -> std::expected<Diarization, SpeakerEngineFailure> {
        if (progress)
            progress(0.4);
        waitUntilCancelled(cancel);
        return std::unexpected(SpeakerEngineFailure{CancellationError{}});
    });
}

QFuture<std::expected<std::vector<float>, SpeakerEngineFailure>>
StubSpeakerEngine::voicePrints(std::vector<float>, QList<AudioSpan>, CancellationToken)
{
    return readyFuture(std::expected<std::vector<float>, SpeakerEngineFailure>(std::vector<float>{1, 0, 0}));
}

QFuture<std::expected<void, SpeakerModelStoreFailure>> StubSpeakerEngine::download(SpeakerModelStore::Progress progress,
                                                                                   CancellationToken cancel)
{
    return QtConcurrent::run([progress = std::move(progress), cancel]() -> std::expected<void, SpeakerModelStoreFailure> {
        if (progress)
            progress(0.4);
        waitUntilCancelled(cancel);
        return std::unexpected(SpeakerModelStoreFailure{CancellationError{}});
    });
}

QFuture<std::expected<void, SpeakerModelStoreFailure>> StubSpeakerEngine::remove(files::Trash)
{
    // The trash function is not called; modelPresent() answers false from here until
    // setPresent(true).
    present_.store(false);
    return readyFuture(std::expected<void, SpeakerModelStoreFailure>());
}

QFuture<NotificationPermission> StubNotificationCenter::authorizationStatus()
{
    return readyFuture(current);
}

QFuture<bool> StubNotificationCenter::requestAuthorization()
{
    // False stands for "not granted"; current keeps the value a step gave it.
    return readyFuture(false);
}

QFuture<std::expected<void, NotificationPostError>> StubNotificationCenter::post(const MeetingNotification&)
{
    return readyFuture(std::expected<void, NotificationPostError>());
}

} // namespace vesmar::Screenshots

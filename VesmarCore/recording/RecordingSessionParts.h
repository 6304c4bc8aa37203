#pragma once

// Shared by the parts of RecordingSession (RecordingSession*.cpp); included by nothing else.

#include "RecordingSession.h"

#include "base/Tasks.h"

#include <QFuture>
#include <QPromise>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace vesmar {

// Internal to each part, as they were when the session was one file.
namespace {

constexpr double kRate = 16000.0;

inline QString durationText(std::chrono::nanoseconds d)
{
    return QString::number(std::chrono::duration<double>(d).count(), 'f', 1) + QStringLiteral(" seconds");
}

inline std::chrono::nanoseconds toNanoseconds(InputLimits::Seconds s)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(s);
}

} // namespace

// The tasks of one attached transcriber: its start, the detached feed, the event reader.
struct RecordingSession::LiveTasks {
    std::shared_ptr<Transcriber> transcriber;
    QFuture<Transcriber::Result<std::shared_ptr<TranscriptEventStream>>> started;
    std::shared_ptr<TranscriptEventStream> events;
    std::shared_ptr<QPromise<void>> feedDone = std::make_shared<QPromise<void>>();
    std::shared_ptr<QPromise<void>> eventsDone = std::make_shared<QPromise<void>>();
    bool eventsEnded = false;
    bool eventsCancelled = false;
    // Set when the stop gave up on the finish: a late feed end must not finish the
    // transcriber, which may by then run the next recording's job.
    std::shared_ptr<std::atomic_bool> abandoned = std::make_shared<std::atomic_bool>(false);

    void endEvents()
    {
        if (eventsEnded)
            return;
        eventsEnded = true;
        eventsDone->finish();
    }
    void cancelEvents()
    {
        eventsCancelled = true;
        if (events)
            events->stopListening();
        endEvents();
    }
};

} // namespace vesmar

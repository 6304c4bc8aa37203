/*
 * Attaches a transcriber to a recording that is already running and brings its results back. The
 * sink puts chunks into a stream, a detached thread hands them to the transcriber one by one, and
 * transcript events are posted to the session, which shifts their times and appends settled text
 * to the draft file. The tasks share one LiveTasks object, whose two promises tell when feeding
 * and event reading have ended. A file failure leaves the transcription running, whereas an engine
 * failure closes the feed; neither ends the recording.
 */
#include "RecordingSession.h"
#include "RecordingSessionParts.h"

#include "base/Log.h"
#include "base/Tasks.h"

#include <thread>

namespace vesmar {

// MARK: live transcript

bool RecordingSession::startLiveTranscript(std::shared_ptr<Transcriber> transcriber)
{
    // At most one transcriber is attached, and none once the recording is stopping or has an
    // outcome. False means that nothing was changed.
    if (!isRecording_ || stopping_ || stopRequested_ || outcome_ || transcriber_ || !sink_)
        return false;
    auto feed = ChunkStream::make();
    // The feed is attached and the sample count read in the same withState call, so the count
    // marks the point where the feed begins. Without a writer, or after a sink error, nothing is
    // attached.
    const auto samples = sink_->withState([&](AudioSink::State& s) -> std::optional<std::int64_t> {
        if (!s.writer || s.error)
            return std::nullopt;
        s.feed = feed;
        return s.samples;
    });
    if (!samples)
        return false;
    transcriber_ = std::move(transcriber);
    // The transcriber counts from its first chunk, the recording from its own start. Attached
    // after 80000 samples, the shift is 5 s, and a segment from 1.0 to 2.5 is stored as 6.0 to
    // 7.5.
    transcriptShift_ = double(*samples) / kRate;
    qCInfo(coreLog, "Live transcript started %f s into the recording", transcriptShift_);
    startLiveFeed(transcriber_, feed);
    return true;
}

void RecordingSession::startLiveFeed(const std::shared_ptr<Transcriber>& transcriber, const std::shared_ptr<ChunkStream>& feed)
{
    auto file = LiveTranscriptFile::create(files_.liveDraft(), config_.startedAt, title_, config_.zone);
    if (file)
        liveFile_ = std::move(*file);
    else
        reportTranscriptFailure(TranscriptFailure::liveFileNotWritable(describe(file.error())));
    startTranscriberTasks(transcriber, feed);
}

void RecordingSession::startTranscriberTasks(const std::shared_ptr<Transcriber>& transcriber,
                                             const std::shared_ptr<ChunkStream>& feed)
{
    auto tasks = std::make_shared<LiveTasks>();
    tasks->transcriber = transcriber;
    tasks->feedDone->start();
    tasks->eventsDone->start();
    tasks->started = transcriber->start(config_.language);
    live_ = tasks;
    acceptingEvents_ = true;

    using Started = Transcriber::Result<std::shared_ptr<TranscriptEventStream>>;
    whenDone(tasks->started, this, [this, tasks](QFuture<Started> f) {
        // Ends the event side so that eventsDone finishes even though no events will come. A
        // failed start is not reported here but by the feed thread below, which waits on the same
        // future.
        if (tasks->eventsCancelled || f.resultCount() == 0 || !f.result())
            return tasks->endEvents();
        tasks->events = *f.result();
        tasks->events->listen<RecordingSession>(
            postLink_, [](RecordingSession& s, TranscriptEvent event) { s.handleTranscriptEvent(event); },
            [tasks](RecordingSession&) { tasks->endEvents(); });
    });

    const auto link = postLink_;
    // Runs on its own thread because it blocks on futures and on the stream. It holds shared
    // pointers and the link, not the session, so it does not depend on the session's lifetime.
    std::thread([link, transcriber, feed, tasks] {
        auto report = [&](const TranscriberFailure& failure) {
            feed->finish();
            link->post([text = describe(failure)](RecordingSession& s) {
                s.reportTranscriptFailure(TranscriptFailure::engineFailed(text));
            });
        };
        QFuture<Started> started = tasks->started;
        started.waitForFinished();
        if (started.resultCount() == 0 || !started.result()) {
            report(started.resultCount() ? started.result().error() : TranscriberFailure{TranscriberError::notStarted});
        } else {
            while (auto chunk = feed->next()) {
                auto fed = transcriber->feed(std::move(*chunk));
                // The next chunk is taken after the previous one was accepted, which keeps the
                // order and lets waiting audio collect in the stream rather than in the
                // transcriber.
                fed.waitForFinished();
                if (fed.resultCount() == 0 || !fed.result()) {
                    report(fed.resultCount() ? fed.result().error() : TranscriberFailure{TranscriberError::stopped});
                    break;
                }
            }
        }
        // Reached after a failed start, a failed chunk and the normal end of the stream alike, so
        // a wait for feedDone ends in these cases.
        tasks->feedDone->finish();
    }).detach();
}

void RecordingSession::handleTranscriptEvent(const TranscriptEvent& event)
{
    if (!acceptingEvents_)
        return;
    if (auto* settled = std::get_if<TranscriptEvent::Settled>(&event.value)) {
        // Recognised speech restarts the count of quiet samples, even if the level was low.
        if (sink_)
            sink_->withState([](AudioSink::State& s) { s.watch.quietSamples = 0; });
        // Cleared so that the next passage counts as new text even if it begins with the same
        // words.
        lastVolatile_.clear();
        const Segment shifted{settled->segment.start + transcriptShift_, settled->segment.end + transcriptShift_,
                              settled->segment.text};
        segments_.append(shifted);
        Q_EMIT segmentsChanged();
        if (liveFile_) {
            if (auto written = liveFile_->appendLine(shifted.text, shifted.start, shifted.end); !written)
                reportTranscriptFailure(TranscriptFailure::liveFileNotWritable(describe(written.error())));
        }
        if (onSegment)
            onSegment(shifted);
    } else if (auto* v = std::get_if<TranscriptEvent::Volatile>(&event.value)) {
        // Just new, non-empty text counts as speech; a repeated partial result must not hide that
        // the room has gone quiet.
        if (!v->text.isEmpty() && v->text != lastVolatile_ && sink_)
            sink_->withState([](AudioSink::State& s) { s.watch.quietSamples = 0; });
        lastVolatile_ = v->text;
        // After an engine failure the provisional text stays blank, as reportTranscriptFailure
        // left it. A file failure does not affect it.
        if (!transcriptFailure_ || transcriptFailure_->kind == TranscriptFailure::Kind::liveFileNotWritable)
            assign(volatileText_, v->text, &RecordingSession::volatileTextChanged);
    } else if (auto* failed = std::get_if<TranscriptEvent::Failed>(&event.value)) {
        reportTranscriptFailure(TranscriptFailure::engineFailed(failed->text));
    }
}

void RecordingSession::reportTranscriptFailure(const TranscriptFailure& failure)
{
    qCWarning(coreLog, "Live transcript: %s", qUtf8Printable(failure.textForm()));
    if (outcome_)
        return;
    const bool fileFailure = failure.kind == TranscriptFailure::Kind::liveFileNotWritable;
    // An engine failure replaces a file failure, since it is the graver one, but not the other way
    // round. The first engine failure stays.
    if (!transcriptFailure_ || (transcriptFailure_->kind == TranscriptFailure::Kind::liveFileNotWritable && !fileFailure))
        assign(transcriptFailure_, failure, &RecordingSession::transcriptFailureChanged);
    if (fileFailure)
        return;
    assign(volatileText_, QString(), &RecordingSession::volatileTextChanged);
    if (sink_)
        sink_->withState([](AudioSink::State& s) {
            // Finishing the stream lets the feed thread leave its loop, and dropping it from the
            // sink keeps further chunks from being queued for a dead engine.
            if (s.feed) {
                s.feed->finish();
                s.feed.reset();
            }
        });
}

void RecordingSession::closeLiveFile()
{
    // Taken out of the member first, so a second call does nothing. A failed close is just logged.
    if (auto file = std::exchange(liveFile_, nullptr)) {
        if (auto closed = file->close(); !closed)
            qCWarning(coreLog, "Cannot close the live transcript file: %s %s", qUtf8Printable(errorLogText(closed.error())),
                       qUtf8Printable(logPrivate(describe(closed.error()))));
    }
}

} // namespace vesmar

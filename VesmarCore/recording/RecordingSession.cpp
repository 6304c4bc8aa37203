/*
 * Runs one recording from start to stop as a chain of callbacks on the session's thread, with no
 * blocking waits. A start goes through prepare, folder check, file creation, sink, source and
 * call; a stop goes through call, rebuild, source, sink, transcriber, record, rename and
 * levelling. The two meet in a few flags: a stop that arrives during a start is parked until
 * endStart releases it, and later stops join the ending already under way. Waits on sources,
 * rebuilds, the transcriber and the levelling are bounded by within(), so the files get closed
 * even when one of them hangs. The result is kept in outcome_, which answers every stop call.
 */
#include "RecordingSession.h"
#include "RecordingSessionParts.h"

#include "base/Log.h"
#include "base/Tasks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

namespace vesmar {


// These words go into the meeting record and the log, and stopReason() matches against them, so a
// changed word no longer matches records written earlier. The final return covers a value outside
// the enum and gives a null string.
QString rawValue(StopReason reason)
{
    switch (reason) {
    case StopReason::sleep: return QStringLiteral("sleep");
    case StopReason::interrupted: return QStringLiteral("interrupted");
    case StopReason::failed: return QStringLiteral("failed");
    }
    return {};
}

// Goes through rawValue, so the two directions cannot drift apart: "sleep" gives
// StopReason::sleep, while "user", which only the log uses, gives nullopt. A new enumerator must
// be added to this list too, or its word will not be read back.
std::optional<StopReason> stopReason(const QString& raw)
{
    for (auto r : {StopReason::sleep, StopReason::interrupted, StopReason::failed}) {
        if (rawValue(r) == raw)
            return r;
    }
    return std::nullopt;
}

// The message is put between the quotes as it is, without escaping, so a text that holds quotes
// cannot be parsed back reliably. A timeout has no message and is just the bare word.
QString TranscriptFailure::textForm() const
{
    switch (kind) {
    case Kind::engineFailed: return QStringLiteral("engineFailed(\"") + text + QStringLiteral("\")");
    case Kind::liveFileNotWritable: return QStringLiteral("liveFileNotWritable(\"") + text + QStringLiteral("\")");
    case Kind::finishTimedOut: return QStringLiteral("finishTimedOut");
    }
    return {};
}

// The initialisers run in the order of the members in the class: config_ first, because clock_ and
// timer_ are read from it, and ownTimer_ before timer_, whose initialiser fills it when no timer
// was given. files_ gets a placeholder here because its real names need the cleaned title.
RecordingSession::RecordingSession(Config config, QObject* parent)
    : QObject(parent)
    , config_(std::move(config))
    , clock_(config_.clock ? *config_.clock : Clock::system())
    , timer_(config_.timer ? *config_.timer : *(ownTimer_ = std::make_unique<QtSessionTimer>(clock_)))
    , files_(QString(), QString())
{
    // title_ may change while recording; startTitle_ keeps what the session began with, for
    // claiming the files and for the title's source in the record.
    title_ = config_.title ? MeetingTitle::clean(*config_.title) : std::nullopt;
    startTitle_ = title_;
    files_ = MeetingFiles::makeNew(config_.folder, config_.startedAt, title_, config_.zone);
    if (config_.recovery)
        inputDevice_ = config_.recovery->device;
    // Copied out of config_ because these two are the session's current source and transcriber,
    // which the stop reads late.
    source_ = config_.source;
    transcriber_ = config_.transcriber;
}

RecordingSession::~RecordingSession()
{
    // First: from here on no thread posts to the session.
    postLink_->detach();
    // Ends the feed thread if the session goes before its stop.
    if (sink_)
        sink_->withState([](AudioSink::State& s) {
            if (s.feed)
                s.feed->finish();
        });
    if (live_ && live_->events)
        live_->events->stopListening();
}

// The timer and the operation race, and both hold the same flag: whichever comes first sets it and
// calls done, and the other then finds it set and does nothing. With a limit of 5 s and an
// operation ending at 7 s, done(false) runs at 5 s and the end at 7 s is ignored. The operation
// itself is not cancelled by the limit.
void RecordingSession::within(std::chrono::nanoseconds limit, QFuture<void> operation, std::function<void(bool)> done)
{
    auto answered = std::make_shared<bool>(false);
    auto shared = std::make_shared<std::function<void(bool)>>(std::move(done));
    timer_.after(limit, this, [answered, shared] {
        if (!std::exchange(*answered, true))
            (*shared)(false);
    });
    // Dropped with the session: a source's stop may end long after the session is gone.
    whenDone(operation, this, [answered, shared](QFuture<void>) {
        if (!std::exchange(*answered, true))
            (*shared)(true);
    });
}

// MARK: observed state

void RecordingSession::setTitle(const std::optional<QString>& title)
{
    assign(title_, title, &RecordingSession::titleChanged);
    const auto cleaned = title_ ? MeetingTitle::clean(*title_) : std::nullopt;
    assign(title_, cleaned, &RecordingSession::titleChanged);
}

// Called when the files have been renamed outside the session. A finished outcome holds its own
// copy of the paths, so that copy has to follow as well; an outcome without files stays without.
void RecordingSession::followRename(const MeetingFiles& files)
{
    assign(files_, files, &RecordingSession::filesChanged);
    if (outcome_ && outcome_->files) {
        auto changed = *outcome_;
        changed.files = files;
        assign(outcome_, changed, &RecordingSession::outcomeChanged);
    }
}

void RecordingSession::dismissInputChange()
{
    assign(inputChange_, std::nullopt, &RecordingSession::inputChangeChanged);
}

// The order of the tests is the order of severity: missing data hides a zero signal, and a zero
// signal hides a quiet one. The counters can be over their limits at the same time, so swapping
// the tests would report the milder state. The seconds are cut to whole numbers, 12.9 becoming 12.
InputState RecordingSession::inputState() const
{
    if (!isRecording_)
        return {InputState::Ok{}};
    if (noAudio_)
        return {InputState::NoData{}};
    if (zeroSeconds_ >= config_.limits.zero())
        return {InputState::Zero{std::int64_t(zeroSeconds_)}};
    if (quietSeconds_ >= config_.limits.quiet())
        return {InputState::Quiet{std::int64_t(quietSeconds_)}};
    return {InputState::Ok{}};
}

// Needs a call that is configured and has not failed, so a failed call is not reported as a silent
// one too.
bool RecordingSession::callSilent() const
{
    return isRecording_ && config_.call && !callFailed_ && callSilentSeconds_ >= config_.limits.callSilence();
}

// MARK: start

QFuture<std::expected<void, StartError>> RecordingSession::start()
{
    auto promise = std::make_shared<QPromise<std::expected<void, StartError>>>();
    promise->start();
    auto future = promise->future();
    if (started_) {
        qCWarning(coreLog, "A recording session was started twice; the second start is refused");
        promise->addResult(std::unexpected(StartError{StartFailure{StartFailure::Kind::other, QStringLiteral("started twice")}}));
        promise->finish();
        return future;
    }
    started_ = true;
    isStarting_ = true;
    // A future that ended without a result, as a cancelled one does, has nothing to read; it is
    // turned into a device error so that the start still gets an answer.
    whenDone(source_->prepare(), this, [this, promise](QFuture<AudioSource::Result> f) {
        afterPrepare(promise, f.resultCount() ? f.result()
                                              : AudioSource::Result(std::unexpected(CaptureError::cannotUseDevice({}))));
    });
    return future;
}

// Each early return must go through endStart, or the start's future never finishes and the stops
// parked in startWaiters_ never run. The order matters as well: the checks for a stop and for the
// folder come before anything is created on disk.
void RecordingSession::afterPrepare(const StartPromise& promise, const AudioSource::Result& prepared)
{
    if (!prepared)
        return endStart(promise, StartError{prepared.error()});
    // A stop that came during prepare ends the start here, while there are still no files to
    // remove.
    if (stopRequested_)
        return endStart(promise, StartError{CancellationError{}});
    const QString folderPath = MeetingsFolder::storedPath(files_.folder());
    if (!MeetingsFolder{files_.folder(), config_.createsFolder}.isReachable()) {
        qCWarning(coreLog, "Meetings folder cannot be reached: %s", qUtf8Printable(logEscaped(folderPath)));
        return endStart(promise, StartError{StartFailure{StartFailure::Kind::folderUnreachable, folderPath}});
    }
    // Without a transcriber there is no stream, so the sink is given a null feed.
    std::shared_ptr<ChunkStream> feed = transcriber_ ? ChunkStream::make() : nullptr;

    auto cleanUp = [&](const QString& description) {
        QStringList made{files_.audio()};
        if (config_.call)
            made << files_.callAudio() << files_.micAudio();
        for (const QString& path : made)
            QFile::remove(path);
        qCWarning(coreLog, "Cannot create the meeting files in %s: %s", qUtf8Printable(logEscaped(folderPath)),
                   qUtf8Printable(description));
        endStart(promise, StartError{StartFailure{StartFailure::Kind::folderNotWritable, folderPath}});
    };
    if (config_.createsFolder && !QDir().mkpath(files_.folder()))
        return cleanUp(QStringLiteral("The folder could not be created"));
    // The stem was named when the session was made; the recording claims it now by an
    // exclusive create, so a meeting written meanwhile in the same minute is never
    // overwritten: the next free stem is taken instead.
    auto claimed = MeetingFiles::createNew(files_.folder(), config_.startedAt, startTitle_, config_.zone, u".wav");
    if (!claimed) {
        qCWarning(coreLog, "Cannot create the meeting files in %s: %s", qUtf8Printable(logEscaped(folderPath)),
                   qUtf8Printable(describe(claimed.error())));
        return endStart(promise, StartError{StartFailure{StartFailure::Kind::folderNotWritable, folderPath}});
    }
    // From here on files_ names the claimed stem, which may differ from the one chosen in the
    // constructor. The writers below must be opened after this line.
    assign(files_, *claimed, &RecordingSession::filesChanged);
    std::shared_ptr<CallMix> callMix = config_.call ? std::make_shared<CallMix>() : nullptr;

    // The writers are gathered in a local state and moved into the sink only when all of them are
    // open. If one fails, the state goes out of scope with the ones already opened.
    AudioSink::State state;
    auto writer = WAVWriter::create(files_.audio());
    if (!writer)
        return cleanUp(describe(writer.error()));
    state.writer.emplace(std::move(*writer));
    // A call adds two files to the main one: one for the call's side and one for the microphone's.
    if (config_.call) {
        auto callWriter = WAVWriter::create(files_.callAudio());
        if (!callWriter)
            return cleanUp(describe(callWriter.error()));
        state.callWriter.emplace(std::move(*callWriter));
        auto micWriter = WAVWriter::create(files_.micAudio());
        if (!micWriter)
            return cleanUp(describe(micWriter.error()));
        state.micWriter.emplace(std::move(*micWriter));
    }
    state.feed = feed;
    // The same limit that makes inputState report a zero signal, so the runs in the record and the
    // warning on screen agree on what counts.
    state.watch.keepZeroRuns = config_.limits.zero();
    // The sink's callback holds the link and not the session, because it runs on another thread
    // and may fire while the session is being destroyed. The destructor detaches the link, and a
    // late update then has nowhere to go.
    const auto link = postLink_;
    sink_ = std::make_shared<AudioSink>(
        std::move(state), toNanoseconds(config_.limits.noData()),
        [link](const AudioSink::Update& update) { link->post([update](RecordingSession& s) { s.applyUpdate(update); }); },
        callMix, clock_);
    // The feed gets its reader before the source starts, so the first chunks already have someone
    // to take them.
    if (transcriber_ && feed)
        startLiveFeed(transcriber_, feed);
    assign(isRecording_, true, &RecordingSession::isRecordingChanged);
    // The call is started only after the microphone's source runs. If that source fails,
    // abandonStart removes the files before endStart reports the error.
    startSource(source_, [this, promise](std::optional<CaptureError> error) {
        if (error) {
            abandonStart();
            return endStart(promise, StartError{*error});
        }
        startCall([this, promise] { afterCallStart(promise); });
    });
}

// A stop may have come while the sources were starting. Then the capture that has just begun is
// taken down again, and the start ends with an error although both sources had been started.
void RecordingSession::afterCallStart(const StartPromise& promise)
{
    if (!stopRequested_) {
        startNoAudioWatch();
        return endStart(promise, std::nullopt);
    }
    stopCall([this, promise] {
        // Bounded, unlike a plain wait: a source that never stops must not hold the start
        // and every stop waiting for it.
        within(toNanoseconds(config_.limits.reconnect()), source_->stop(), [this, promise](bool inTime) {
            if (!inTime)
                qCWarning(coreLog, "The capture did not stop within %s; closing the files anyway",
                           qUtf8Printable(durationText(toNanoseconds(config_.limits.reconnect()))));
            abandonStart();
            // The more telling cause goes first: a lost device, then a plain cancellation when no
            // error was recorded, and last the recorded error as text.
            if (deviceDisconnected_)
                return endStart(promise, StartError{CaptureError::deviceNotFound()});
            if (!recordingError_)
                return endStart(promise, StartError{CancellationError{}});
            endStart(promise, StartError{StartFailure{StartFailure::Kind::other, recordingError_->textForm()}});
        });
    });
}

// The single exit of a start. Clearing isStarting_ first lets new stops go straight to
// continueStop. The parked ones are queued instead of called, so they run from the event loop
// after the promise below has been finished.
void RecordingSession::endStart(const StartPromise& promise, std::optional<StartError> error)
{
    isStarting_ = false;
    auto waiters = std::exchange(startWaiters_, {});
    for (auto& waiter : waiters)
        QMetaObject::invokeMethod(this, std::move(waiter), Qt::QueuedConnection);
    if (error)
        promise->addResult(std::unexpected(*error));
    else
        promise->addResult(std::expected<void, StartError>{});
    promise->finish();
}

// Takes back what afterPrepare set up, with the sink closed before its files are removed. sink_
// and live_ are emptied on purpose: a parked stop that runs afterwards finds neither and passes
// through its steps without closing or waiting twice.
void RecordingSession::abandonStart()
{
    assign(isRecording_, false, &RecordingSession::isRecordingChanged);
    if (sink_) {
        sink_->close(clock_.monotonic());
        sink_.reset();
    }
    acceptingEvents_ = false;
    if (auto tasks = std::exchange(live_, nullptr)) {
        tasks->cancelEvents();
        // The transcriber is finished only after its feed has ended. Nobody waits for this: the
        // start reports its error at once, and a failure here is only logged. The lambda holds
        // tasks, which live_ no longer keeps alive.
        whenDone(tasks->feedDone->future(), this, [tasks](QFuture<void>) {
            continueWith(tasks->transcriber->finish(), [](Transcriber::Result<void> r) {
                if (!r)
                    qCWarning(coreLog, "Transcriber not finished after a failed start: %s %s",
                               qUtf8Printable(errorLogText(r.error())), qUtf8Printable(logPrivate(describe(r.error()))));
            });
        });
    }
    closeLiveFile();
    // The record is not in this list because the stop's steps are what write it.
    QStringList made{files_.audio(), files_.liveDraft()};
    if (config_.call)
        made << files_.callAudio() << files_.micAudio();
    removeFiles(made);
}

// MARK: stop

QFuture<RecordingOutcome> RecordingSession::stop(std::optional<StopReason> reason)
{
    if (reason && isRecording_ && !stopping_ && !outcome_)
        assign(stopReason_, reason, &RecordingSession::stopReasonChanged);
    auto promise = std::make_shared<QPromise<RecordingOutcome>>();
    promise->start();
    auto future = promise->future();
    if (isStarting_) {
        stopRequested_ = true;
        startWaiters_.push_back([this, promise] { continueStop(promise); });
        return future;
    }
    continueStop(promise);
    return future;
}

// Answers at once when the outcome exists; otherwise the caller joins the list and the first one
// sets off the ending.
void RecordingSession::continueStop(std::shared_ptr<QPromise<RecordingOutcome>> promise)
{
    if (outcome_) {
        promise->addResult(*outcome_);
        promise->finish();
        return;
    }
    // Every caller waits for the one ending procedure.
    stopWaiters_.push_back(std::move(promise));
    // The flag is set here and not in performStop, which runs only later from the event loop; a
    // second stop made in between would otherwise queue a second ending.
    if (!stopping_) {
        stopping_ = true;
        QMetaObject::invokeMethod(this, [this] { performStop(); }, Qt::QueuedConnection);
    }
}

// Zeroing watch_ ends the no-audio watch, so it does not start a rebuild during the stop. A reason
// given by the caller is kept; "failed" is filled in only when there is none and the recording had
// an error or lost its device.
void RecordingSession::performStop()
{
    watch_ = 0;
    if (!stopReason_ && (recordingError_ || deviceDisconnected_))
        assign(stopReason_, StopReason::failed, &RecordingSession::stopReasonChanged);
    // Before sleep the files are closed and a first record is written straight away, since the
    // machine may suspend during the waits that follow. The transcript has not been finished yet,
    // so it is marked incomplete; stopAfterTranscriber writes the record again with the final
    // state.
    if (stopReason_ == StopReason::sleep) {
        snapshot_ = closeCapture();
        if (snapshot_->samples > 0) {
            const bool engine = transcriptFailure_ && transcriptFailure_->kind == TranscriptFailure::Kind::engineFailed;
            writeMeetingRecord(snapshot_->gaps, snapshot_->zeroRuns,
                               engine ? QStringLiteral("failed") : QStringLiteral("timeout"));
        }
    }
    stopCall([this] { stopAfterCall(); });
}

// A running rebuild is waited for before source_ is read in the next step, so the source that gets
// stopped is the one in place once the rebuild has ended.
void RecordingSession::stopAfterCall()
{
    const auto limit = toNanoseconds(config_.limits.reconnect());
    if (!rebuildRunning_ || !rebuildDone_)
        return stopAfterRebuild();
    within(limit, rebuildDone_->future(), [this, limit](bool inTime) {
        if (!inTime)
            qCWarning(coreLog, "A rebuild of the capture did not end within %s; stopping anyway",
                       qUtf8Printable(durationText(limit)));
        stopAfterRebuild();
    });
}

void RecordingSession::stopAfterRebuild()
{
    const auto limit = toNanoseconds(config_.limits.reconnect());
    within(limit, source_->stop(), [this, limit](bool inTime) {
        if (!inTime)
            qCWarning(coreLog, "The capture did not stop within %s; closing the files anyway",
                       qUtf8Printable(durationText(limit)));
        stopAfterSource();
    });
}

// The source was stopped first so that its last samples reach the sink before it closes. After a
// sleep stop the snapshot already exists and must be kept, because the sink was closed then.
void RecordingSession::stopAfterSource()
{
    if (!snapshot_)
        snapshot_ = closeCapture();
    auto tasks = live_;
    if (!transcriber_ || !tasks)
        return stopAfterTranscriber();
    // One promise stands for three waits in a row: the feed ends, the transcriber finishes, the
    // events run out. They share a single limit, so with 120 s a feed that takes 100 s leaves 20 s
    // for the rest.
    auto operation = std::make_shared<QPromise<void>>();
    operation->start();
    whenDone(tasks->feedDone->future(), this, [this, tasks, operation](QFuture<void>) {
        // If the limit passed while the feed was still running, the stop has gone on without the
        // transcript, and the transcriber is not asked to finish any more.
        if (tasks->abandoned->load())
            return;
        whenDone(tasks->transcriber->finish(), this,
                                                [this, tasks, operation](QFuture<Transcriber::Result<void>> f) {
            // A failed finish does not end the wait: the events still to come are taken first, so
            // the segments already recognised are not lost.
            if (f.resultCount() && !f.result())
                reportTranscriptFailure(TranscriptFailure::engineFailed(describe(f.result().error())));
            whenDone(tasks->eventsDone->future(), this, [operation](QFuture<void>) { operation->finish(); });
        });
    });
    within(config_.finishTimeout, operation->future(), [this, tasks](bool inTime) {
        if (!inTime) {
            tasks->abandoned->store(true);
            tasks->cancelEvents();
            reportTranscriptFailure(TranscriptFailure::finishTimedOut());
        }
        stopAfterTranscriber();
    });
}

// Events are refused first, so the segments written to the record and those in the outcome are the
// same.
void RecordingSession::stopAfterTranscriber()
{
    acceptingEvents_ = false;
    assign(volatileText_, QString(), &RecordingSession::volatileTextChanged);
    closeLiveFile();
    const AudioSink::Snapshot snapshot = *snapshot_;
    // Nothing was captured, so the empty files are removed and the outcome carries none. A capture
    // with even one sample is kept.
    if (snapshot.samples <= 0) {
        removeFiles(ownFiles(true));
        return finishStop(RecordingOutcome{std::nullopt, 0, {}});
    }
    // Only an engine failure or a timeout marks the transcript as incomplete. A live file that
    // could not be written leaves this unset, because the segments in memory go into the record
    // anyway.
    std::optional<QString> incomplete;
    if (transcriptFailure_ && transcriptFailure_->kind == TranscriptFailure::Kind::engineFailed)
        incomplete = QStringLiteral("failed");
    else if (transcriptFailure_ && transcriptFailure_->kind == TranscriptFailure::Kind::finishTimedOut)
        incomplete = QStringLiteral("timeout");
    writeMeetingRecord(snapshot.gaps, snapshot.zeroRuns, incomplete);
    // The rename needs a record on disk, and it comes before the levelling so that levelMix gets
    // the final paths. When the record could not be written, both are skipped and the files keep
    // their names.
    if (!jsonWriteError_)
        renameAfterTitleAtStop();
    if (!config_.call || jsonWriteError_ || !config_.levelMix)
        return finishStop(RecordingOutcome{files_, elapsed_, segments_});
    // A levelling that never ends must not hold the stop: it gets a limit, after which
    // the recording is finished as it was mixed live.
    auto levelled = config_.levelMix(files_);
    within(config_.levelTimeout, levelled, [this](bool inTime) {
        if (!inTime)
            qCWarning(coreLog, "The levelling of the call did not end within %s; finishing without it",
                       qUtf8Printable(durationText(config_.levelTimeout)));
        finishStop(RecordingOutcome{files_, elapsed_, segments_});
    });
}

// outcome_ is set before onFinish runs, so a stop() called from there is answered at once. The
// waiters are given outcome_ and not the argument, because onFinish may have led to followRename,
// which changes the stored paths.
void RecordingSession::finishStop(RecordingOutcome outcome)
{
    assign(outcome_, outcome, &RecordingSession::outcomeChanged);
    const QString reason = stopReason_ ? rawValue(*stopReason_) : QStringLiteral("user");
    qCInfo(coreLog, "Recording stopped (%s), %f s", qUtf8Printable(reason), outcome.duration);
    if (onFinish)
        onFinish();
    for (auto& waiter : std::exchange(stopWaiters_, {})) {
        waiter->addResult(*outcome_);
        waiter->finish();
    }
}

// Closes the sink and replaces the live values with the final ones. Without a sink, as after an
// abandoned start, the snapshot stays at its defaults.
AudioSink::Snapshot RecordingSession::closeCapture()
{
    AudioSink::Snapshot snapshot;
    if (sink_)
        snapshot = sink_->close(clock_.monotonic());
    assign(isRecording_, false, &RecordingSession::isRecordingChanged);
    assign(noAudio_, false, &RecordingSession::noAudioChanged);
    const QList<AudioGap> gaps(snapshot.gaps.begin(), snapshot.gaps.end());
    assign(gaps_, gaps, &RecordingSession::gapsChanged);
    // The length comes from the samples written, not from the clock: three times kRate samples
    // give 3.0 s, whatever time the gaps took.
    assign(elapsed_, double(snapshot.samples) / kRate, &RecordingSession::elapsedChanged);
    assign(inputLevel_, 0.0f, &RecordingSession::inputLevelChanged);
    assign(callLevel_, 0.0f, &RecordingSession::callLevelChanged);
    // An error already known is not logged again, and the first one recorded stays even if the
    // sink closes with a different one.
    if (snapshot.error && snapshot.error != recordingError_) {
        qCWarning(coreLog, "Recording error at stop: %s %s", qUtf8Printable(snapshot.error->caseName()),
                   qUtf8Printable(logPrivate(snapshot.error->text)));
        if (!recordingError_)
            assign(recordingError_, snapshot.error, &RecordingSession::recordingErrorChanged);
    }
    return snapshot;
}

// Builds the whole record anew on each call, so the second write after a sleep stop replaces the
// first. The incomplete mark is stored with the live transcript and so is dropped when there is no
// transcriber.
void RecordingSession::writeMeetingRecord(const std::vector<AudioGap>& gaps, const std::vector<AudioSpan>& zeroRuns,
                                          const std::optional<QString>& incomplete)
{
    MeetingRecord record;
    record.startedAt = config_.startedAt;
    record.language = transcriptLanguage::code(config_.language);
    // Only the file name is stored, without the folder, so the record stays right when the folder
    // is moved.
    record.audioFile = QFileInfo(files_.audio()).fileName();
    if (transcriber_)
        record.live = MeetingRecord::Live{transcriber_->modelInfo(), segments_, incomplete};
    if (!gaps.empty()) {
        QJsonArray list;
        for (const AudioGap& gap : gaps)
            list.append(toJson(gap));
        record.gaps = list;
    }
    if (!zeroRuns.empty()) {
        QJsonArray list;
        for (const AudioSpan& span : zeroRuns)
            list.append(toJson(span));
        record.zeroSignal = list;
    }
    if (stopReason_)
        record.stopReason = rawValue(*stopReason_);
    record.title = title_;
    // A title that was given at the start and then cleared still counts as the user's choice:
    // title is absent, but its source is "user".
    if (title_ || startTitle_)
        record.titleSource = QStringLiteral("user");
    if (config_.call) {
        record.callAudioFile = QFileInfo(files_.callAudio()).fileName();
        record.micAudioFile = QFileInfo(files_.micAudio()).fileName();
    }
    if (auto written = record.write(files_.json()); !written) {
        // The failure itself is kept; the text layer words it.
        qCWarning(coreLog, "Cannot write %s: %s %s", qUtf8Printable(logPrivate(QFileInfo(files_.json()).fileName())),
                   qUtf8Printable(errorLogText(written.error())), qUtf8Printable(logPrivate(written.error().key)));
        assign(jsonWriteError_, written.error(), &RecordingSession::jsonWriteErrorChanged);
        return;
    }
    // Clears an error left by the early write of a sleep stop once the later write succeeds.
    assign(jsonWriteError_, std::nullopt, &RecordingSession::jsonWriteErrorChanged);
}

void RecordingSession::renameAfterTitleAtStop()
{
    if (!config_.renameAfterTitle)
        return;
    auto renamed = config_.renameAfterTitle(files_, title_);
    // The stem still carries the title from the start until this point, because setTitle does not
    // touch the disk.
    if (renamed)
        return assign(files_, *renamed, &RecordingSession::filesChanged);
    qCWarning(coreLog, "Meeting files not renamed after the title at stop: %s",
               qUtf8Printable(errorLogText(renamed.error())));
    // Files split between two names are left to the finish when the meeting opens.
    if (renamed.error().kind != MeetingRename::Failure::Kind::rollbackFailed)
        assign(renameFailure_, renamed.error(), &RecordingSession::renameFailureChanged);
}

// The record is optional here because it does not exist on every path; the live draft is always
// listed, and removeFiles skips whatever is not there.
QStringList RecordingSession::ownFiles(bool withJson) const
{
    QStringList paths{files_.audio(), files_.liveDraft()};
    if (withJson)
        paths << files_.json();
    if (config_.call)
        paths << files_.callAudio() << files_.micAudio();
    return paths;
}

// A file that cannot be removed is logged and the loop goes on, so one failure does not leave the
// rest behind.
void RecordingSession::removeFiles(const QStringList& paths)
{
    for (const QString& path : paths) {
        if (!QFileInfo::exists(path))
            continue;
        if (::unlink(QFile::encodeName(path).constData()) != 0) {
            // errno is read before anything else runs, since building the log text may overwrite
            // it.
            const PosixError error{errno};
            qCWarning(coreLog, "Cannot remove %s: %s %s", qUtf8Printable(logPrivate(QFileInfo(path).fileName())),
                       qUtf8Printable(errorLogText(error)), qUtf8Printable(logPrivate(describe(error))));
        }
    }
}

} // namespace vesmar

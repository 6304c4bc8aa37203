#include "RecordingSession.h"

#include "base/Log.h"
#include "base/Tasks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <thread>
#include <tuple>

namespace vesmar {

namespace {

constexpr double kRate = 16000.0;

QString durationText(std::chrono::nanoseconds d)
{
    return QString::number(std::chrono::duration<double>(d).count(), 'f', 1) + QStringLiteral(" seconds");
}

std::chrono::nanoseconds toNanoseconds(InputLimits::Seconds s)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(s);
}

QString eventName(const AudioSourceEvent& e)
{
    switch (e.kind) {
    case AudioSourceEvent::Kind::interrupted: return QStringLiteral("interrupted");
    case AudioSourceEvent::Kind::failed: return QStringLiteral("failed");
    case AudioSourceEvent::Kind::deviceDisconnected: return QStringLiteral("deviceDisconnected");
    }
    return {};
}

QString describeCapture(const CaptureError& e)
{
    switch (e.kind) {
    case CaptureError::Kind::cannotUseDevice: return QStringLiteral("The device cannot be used: ") + e.text;
    case CaptureError::Kind::permissionDenied: return QStringLiteral("Permission to record was denied");
    case CaptureError::Kind::deviceNotFound: return QStringLiteral("The device was not found");
    }
    return {};
}

// Posts f to the session's thread while the session lives; safe from any thread.
void post(const std::shared_ptr<PostLink<RecordingSession>>& session, std::function<void(RecordingSession&)> f)
{
    session->post(std::move(f));
}

} // namespace

QString rawValue(StopReason reason)
{
    switch (reason) {
    case StopReason::sleep: return QStringLiteral("sleep");
    case StopReason::interrupted: return QStringLiteral("interrupted");
    case StopReason::failed: return QStringLiteral("failed");
    }
    return {};
}

std::optional<StopReason> stopReason(const QString& raw)
{
    for (auto r : {StopReason::sleep, StopReason::interrupted, StopReason::failed}) {
        if (rawValue(r) == raw)
            return r;
    }
    return std::nullopt;
}

QString TranscriptFailure::textForm() const
{
    switch (kind) {
    case Kind::engineFailed: return QStringLiteral("engineFailed(\"") + text + QStringLiteral("\")");
    case Kind::liveFileNotWritable: return QStringLiteral("liveFileNotWritable(\"") + text + QStringLiteral("\")");
    case Kind::finishTimedOut: return QStringLiteral("finishTimedOut");
    }
    return {};
}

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

RecordingSession::RecordingSession(Config config, QObject* parent)
    : QObject(parent)
    , config_(std::move(config))
    , clock_(config_.clock ? *config_.clock : Clock::system())
    , timer_(config_.timer ? *config_.timer : *(ownTimer_ = std::make_unique<QtSessionTimer>(clock_)))
    , files_(QString(), QString())
{
    title_ = config_.title ? MeetingTitle::clean(*config_.title) : std::nullopt;
    startTitle_ = title_;
    files_ = MeetingFiles::makeNew(config_.folder, config_.startedAt, title_, config_.zone);
    if (config_.recovery)
        inputDevice_ = config_.recovery->device;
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
    whenDone(source_->prepare(), this, [this, promise](QFuture<AudioSource::Result> f) {
        afterPrepare(promise, f.resultCount() ? f.result()
                                              : AudioSource::Result(std::unexpected(CaptureError::cannotUseDevice({}))));
    });
    return future;
}

void RecordingSession::afterPrepare(const StartPromise& promise, const AudioSource::Result& prepared)
{
    if (!prepared)
        return endStart(promise, StartError{prepared.error()});
    if (stopRequested_)
        return endStart(promise, StartError{CancellationError{}});
    const QString folderPath = MeetingsFolder::storedPath(files_.folder());
    if (!MeetingsFolder{files_.folder(), config_.createsFolder}.isReachable()) {
        qCWarning(coreLog, "Meetings folder cannot be reached: %s", qUtf8Printable(folderPath));
        return endStart(promise, StartError{StartFailure{StartFailure::Kind::folderUnreachable, folderPath}});
    }
    std::shared_ptr<ChunkStream> feed = transcriber_ ? ChunkStream::make() : nullptr;

    auto cleanUp = [&](const QString& description) {
        QStringList made{files_.audio()};
        if (config_.call)
            made << files_.callAudio() << files_.micAudio();
        for (const QString& path : made)
            QFile::remove(path);
        qCWarning(coreLog, "Cannot create the meeting files in %s: %s", qUtf8Printable(folderPath),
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
        qCWarning(coreLog, "Cannot create the meeting files in %s: %s", qUtf8Printable(folderPath),
                   qUtf8Printable(describe(claimed.error())));
        return endStart(promise, StartError{StartFailure{StartFailure::Kind::folderNotWritable, folderPath}});
    }
    assign(files_, *claimed, &RecordingSession::filesChanged);
    std::shared_ptr<CallMix> callMix = config_.call ? std::make_shared<CallMix>() : nullptr;

    AudioSink::State state;
    auto writer = WAVWriter::create(files_.audio());
    if (!writer)
        return cleanUp(describe(writer.error()));
    state.writer.emplace(std::move(*writer));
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
    state.watch.keepZeroRuns = config_.limits.zero();
    const auto weak = postLink_;
    sink_ = std::make_shared<AudioSink>(
        std::move(state), toNanoseconds(config_.limits.noData()),
        [weak](const AudioSink::Update& update) { post(weak, [update](RecordingSession& s) { s.applyUpdate(update); }); },
        callMix, clock_);
    if (transcriber_ && feed)
        startLiveFeed(transcriber_, feed);
    assign(isRecording_, true, &RecordingSession::isRecordingChanged);
    startSource(source_, [this, promise](std::optional<CaptureError> error) {
        if (error) {
            abandonStart();
            return endStart(promise, StartError{*error});
        }
        startCall([this, promise] { afterCallStart(promise); });
    });
}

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
            if (deviceDisconnected_)
                return endStart(promise, StartError{CaptureError::deviceNotFound()});
            if (!recordingError_)
                return endStart(promise, StartError{CancellationError{}});
            endStart(promise, StartError{StartFailure{StartFailure::Kind::other, recordingError_->textForm()}});
        });
    });
}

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
        whenDone(tasks->feedDone->future(), this, [tasks](QFuture<void>) {
            continueWith(tasks->transcriber->finish(), [](Transcriber::Result<void> r) {
                if (!r)
                    qCWarning(coreLog, "Transcriber not finished after a failed start: %s %s",
                               qUtf8Printable(errorLogText(r.error())), qUtf8Printable(logPrivate(describe(r.error()))));
            });
        });
    }
    closeLiveFile();
    QStringList made{files_.audio(), files_.liveDraft()};
    if (config_.call)
        made << files_.callAudio() << files_.micAudio();
    removeFiles(made);
}

// MARK: capture supervision

void RecordingSession::startSource(const std::shared_ptr<AudioSource>& source,
                                   std::function<void(std::optional<CaptureError>)> done)
{
    const std::int64_t generation = generation_;
    const bool hadRecovery = config_.recovery.has_value();
    auto sink = sink_;
    const auto weak = postLink_;
    auto deliver = [sink, generation](const AudioChunk& chunk) { sink->append(chunk, generation); };
    auto onEvent = [sink, generation, hadRecovery, weak](const AudioSourceEvent& event) {
        if ((event.kind == AudioSourceEvent::Kind::interrupted && !hadRecovery)
            || event.kind == AudioSourceEvent::Kind::failed) {
            sink->withState([&](AudioSink::State& s) {
                if (!s.sourceError && s.generation == generation)
                    s.sourceError = RecordingError::capture(event.text);
            });
        }
        post(weak, [event, generation](RecordingSession& s) { s.handleSourceEvent(event, generation); });
    };
    whenDone(source->start(deliver, onEvent), this, [done](QFuture<AudioSource::Result> f) {
        if (f.resultCount() == 0)
            return done(CaptureError::cannotUseDevice({}));
        const auto result = f.result();
        done(result ? std::nullopt : std::optional<CaptureError>(result.error()));
    });
}

void RecordingSession::handleSourceEvent(const AudioSourceEvent& event, std::int64_t generation)
{
    const QByteArray name = eventName(event).toUtf8();
    if (!isRecording_) {
        if (event.kind == AudioSourceEvent::Kind::failed)
            qCWarning(coreLog, "Audio source after the recording ended: %s %s", name.constData(),
                       qUtf8Printable(logPrivate(event.text)));
        else
            qCDebug(coreLog, "Audio source after the recording ended: %s", name.constData());
        return;
    }
    if (generation != generation_) {
        qCInfo(coreLog, "Ignored from a replaced capture: %s %s", name.constData(), qUtf8Printable(logPrivate(event.text)));
        return;
    }
    qCWarning(coreLog, "Audio source: %s %s", name.constData(), qUtf8Printable(logPrivate(event.text)));
    const bool canRebuild = config_.recovery && !isStarting_;
    switch (event.kind) {
    case AudioSourceEvent::Kind::interrupted:
        if (canRebuild)
            return rebuildCapture(GapReason::noData, std::nullopt, std::nullopt);
        return failWith(event.text);
    case AudioSourceEvent::Kind::failed:
        return failWith(event.text);
    case AudioSourceEvent::Kind::deviceDisconnected:
        if (canRebuild)
            return rebuildCapture(GapReason::deviceChanged, std::nullopt, startingDevice_ ? startingDevice_ : inputDevice_);
        assign(deviceDisconnected_, true, &RecordingSession::deviceDisconnectedChanged);
        return endRecording();
    }
}

void RecordingSession::failWith(const QString& text)
{
    if (!recordingError_)
        assign(recordingError_, RecordingError::capture(text), &RecordingSession::recordingErrorChanged);
    endRecording();
}

void RecordingSession::endRecording()
{
    QMetaObject::invokeMethod(this, [this] { stop(); }, Qt::QueuedConnection);
}

void RecordingSession::startCall(std::function<void()> done)
{
    if (!config_.call || !sink_ || !sink_->callMix())
        return done();
    callStarting_ = true;
    const auto weak = postLink_;
    auto deliver = [sink = sink_](const AudioChunk& chunk) { sink->appendCall(chunk); };
    auto onEvent = [weak](const AudioSourceEvent& event) {
        post(weak, [event](RecordingSession& s) { s.handleCallEvent(event); });
    };
    whenDone(config_.call->start(deliver, onEvent), this, [this, done](QFuture<AudioSource::Result> f) {
        const auto result = f.resultCount() ? f.result()
                                            : AudioSource::Result(std::unexpected(CaptureError::cannotUseDevice({})));
        if (!result) {
            qCWarning(coreLog, "The call's capture did not start: %s %s", qUtf8Printable(errorLogText(result.error())),
                       qUtf8Printable(logPrivate(describeCapture(result.error()))));
            assign(callFailed_, true, &RecordingSession::callFailedChanged);
            callStarting_ = false;
            return done();
        }
        callRunning_ = true;
        qCInfo(coreLog, "The call's capture started");
        if (callFailed_) {
            return stopCall([this, done] {
                callStarting_ = false;
                done();
            });
        }
        callStarting_ = false;
        done();
    });
}

void RecordingSession::handleCallEvent(const AudioSourceEvent& event)
{
    const QByteArray name = eventName(event).toUtf8();
    if (callStarting_) {
        qCWarning(coreLog, "The call's capture while it started: %s %s", name.constData(),
                   qUtf8Printable(logPrivate(event.text)));
        assign(callFailed_, true, &RecordingSession::callFailedChanged);
    } else if (isRecording_ && callRunning_) {
        qCWarning(coreLog, "The call's capture: %s %s; the microphone goes on", name.constData(),
                   qUtf8Printable(logPrivate(event.text)));
        assign(callFailed_, true, &RecordingSession::callFailedChanged);
        QMetaObject::invokeMethod(this, [this] { stopCall([] {}); }, Qt::QueuedConnection);
    } else {
        qCDebug(coreLog, "Call's capture after it stopped: %s", name.constData());
    }
}

void RecordingSession::stopCall(std::function<void()> done)
{
    if (!callRunning_ || !config_.call)
        return done();
    callRunning_ = false;
    const auto limit = toNanoseconds(config_.limits.reconnect());
    within(limit, config_.call->stop(), [limit, done](bool inTime) {
        if (!inTime)
            qCWarning(coreLog, "The call's capture did not stop within %s", qUtf8Printable(durationText(limit)));
        done();
    });
}

void RecordingSession::applyUpdate(const AudioSink::Update& update)
{
    if (!isRecording_)
        return;
    assign(elapsed_, std::max(elapsed_, double(update.samples) / kRate), &RecordingSession::elapsedChanged);
    if (update.samples >= appliedSamples_) {
        appliedSamples_ = update.samples;
        assign(inputLevel_, update.level, &RecordingSession::inputLevelChanged);
        assign(zeroSeconds_, std::floor(update.zeroSeconds), &RecordingSession::zeroSecondsChanged);
        assign(quietSeconds_, std::floor(update.quietSeconds), &RecordingSession::quietSecondsChanged);
        if (config_.call) {
            assign(callLevel_, update.callLevel, &RecordingSession::callLevelChanged);
            assign(callSilentSeconds_, std::floor(update.callSilentSeconds), &RecordingSession::callSilentSecondsChanged);
        }
    }
    if (update.recovered) {
        const AudioGap gap = *update.recovered;
        const double length = gap.end - gap.start;
        if (length > 0) {
            gaps_.append(gap);
            Q_EMIT gapsChanged();
        }
        recoveredSinceRebuild_ = gap;
        if (reconnectAttempts_ > 0)
            qCInfo(coreLog, "Capture rebuilt; audio arrives again after a gap of %f s", length);
        assign(reconnectAttempts_, 0, &RecordingSession::reconnectAttemptsChanged);
        lastAttempt_.reset();
        assign(noAudio_, false, &RecordingSession::noAudioChanged);
        if (inputChange_ && !inputChange_->gap) {
            auto change = *inputChange_;
            change.gap = length;
            assign(inputChange_, change, &RecordingSession::inputChangeChanged);
        }
    }
    if (update.error && !recordingError_) {
        qCWarning(coreLog, "Recording error: %s %s", qUtf8Printable(update.error->caseName()),
                   qUtf8Printable(logPrivate(update.error->text)));
        assign(recordingError_, update.error, &RecordingSession::recordingErrorChanged);
        endRecording();
    }
}

// MARK: no-audio watch and rebuilds

void RecordingSession::startNoAudioWatch()
{
    watch_ = ++nextWatch_;
    scheduleWatchTick(watch_, clock_.monotonic());
}

void RecordingSession::scheduleWatchTick(std::uint64_t watch, std::chrono::nanoseconds start)
{
    const auto tick = std::min(toNanoseconds(config_.limits.noData()), toNanoseconds(config_.limits.reconnect())) / 4;
    timer_.after(tick, this, [this, watch, start] { watchTick(watch, start); });
}

bool RecordingSession::attemptAllowed(std::chrono::nanoseconds now) const
{
    return !lastAttempt_ || now - *lastAttempt_ >= toNanoseconds(config_.limits.reconnect());
}

void RecordingSession::watchTick(std::uint64_t watch, std::chrono::nanoseconds start)
{
    if (watch != watch_)
        return;
    if (!isRecording_) {
        watch_ = 0;
        return;
    }
    const auto now = clock_.monotonic();
    if (pendingRebuild_ && !rebuildRunning_ && attemptAllowed(now)) {
        const Rebuild pending = *std::exchange(pendingRebuild_, std::nullopt);
        rebuildCapture(pending.reason, pending.wanted, pending.lost);
    } else {
        const auto [lastArrival, callPaddedAt, samples] = sink_->withState(
            [](AudioSink::State& s) { return std::tuple(s.lastArrival, s.callPaddedAt, s.samples); });
        const auto silence = now - lastArrival.value_or(start);
        // No samples for a whole tick: the microphone (or its device) is gone or stalled, and
        // the meter falls rather than keep the last level it had.
        const auto tick = std::min(toNanoseconds(config_.limits.noData()), toNanoseconds(config_.limits.reconnect())) / 4;
        if (silence >= tick)
            assign(inputLevel_, 0.0f, &RecordingSession::inputLevelChanged);
        // The call pads the file while the microphone is silent; the time shown counts on
        // from what was written.
        const auto written = callPaddedAt && (!lastArrival || *callPaddedAt > *lastArrival) ? callPaddedAt : lastArrival;
        if (silence < toNanoseconds(config_.limits.noData())) {
            if (noAudio_) {
                assign(noAudio_, false, &RecordingSession::noAudioChanged);
                qCInfo(coreLog, "Audio arrives again; no-audio warning cleared");
            }
        } else {
            if (!noAudio_) {
                assign(noAudio_, true, &RecordingSession::noAudioChanged);
                qCWarning(coreLog, "No audio for %s; warning shown", qUtf8Printable(durationText(silence)));
            }
            if (written)
                assign(elapsed_,
                       std::max(elapsed_, double(samples) / kRate + std::chrono::duration<double>(now - *written).count()),
                       &RecordingSession::elapsedChanged);
            if (config_.recovery && !rebuildRunning_ && silence >= toNanoseconds(config_.limits.reconnect())
                && attemptAllowed(now))
                rebuildCapture(GapReason::noData, std::nullopt, std::nullopt);
        }
    }
    if (watch == watch_)
        scheduleWatchTick(watch, start);
}

void RecordingSession::switchInput(const QString& deviceId)
{
    if (inputDevice_ && inputDevice_->id == deviceId && !rebuildRunning_)
        return;
    rebuildCapture(GapReason::deviceChanged, deviceId, std::nullopt);
}

void RecordingSession::rebuildCapture(GapReason reason, std::optional<QString> wanted, std::optional<AudioInputDevice> lost)
{
    const QByteArray reasonText = gapReasonText(reason).toUtf8();
    if (!config_.recovery || !sink_) {
        qCInfo(coreLog, "Capture not rebuilt (%s): no recovery", reasonText.constData());
        return;
    }
    if (!isRecording_ || stopping_) {
        qCInfo(coreLog, "Capture not rebuilt (%s): the recording is ending", reasonText.constData());
        return;
    }
    if (rebuildRunning_) {
        Rebuild merged = pendingRebuild_.value_or(Rebuild{reason, std::nullopt, std::nullopt});
        if (wanted)
            merged.wanted = wanted;
        if (lost) {
            merged.lost = lost;
            merged.reason = GapReason::deviceChanged;
        }
        pendingRebuild_ = merged;
        qCInfo(coreLog, "Capture rebuild (%s) deferred until the running one ends", reasonText.constData());
        return;
    }
    assign(reconnectAttempts_, reconnectAttempts_ + 1, &RecordingSession::reconnectAttemptsChanged);
    lastAttempt_ = clock_.monotonic();
    recoveredSinceRebuild_.reset();
    const std::int64_t oldGeneration = generation_;
    ++generation_;
    sink_->withState([&](AudioSink::State& s) {
        s.generation = generation_;
        s.expectedGap = reason;
    });
    qCInfo(coreLog, "Rebuilding the capture (%s, attempt %d)", reasonText.constData(), reconnectAttempts_);
    rebuildRunning_ = true;
    rebuildDone_ = std::make_shared<QPromise<void>>();
    rebuildDone_->start();
    runRebuild(source_, oldGeneration, std::move(lost), std::move(wanted));
}

void RecordingSession::runRebuild(std::shared_ptr<AudioSource> old, std::int64_t oldGeneration,
                                  std::optional<AudioInputDevice> lost, std::optional<QString> wanted)
{
    const auto limit = toNanoseconds(config_.limits.reconnect());
    auto sink = sink_;
    within(limit, old->stop(), [this, sink, oldGeneration, limit, lost, wanted](bool inTime) {
        if (!inTime) {
            sink->withState([&](AudioSink::State& s) { s.abandonedThrough = std::max(s.abandonedThrough, oldGeneration); });
            qCWarning(coreLog, "The replaced capture did not stop within %s; going on", qUtf8Printable(durationText(limit)));
        }
        if (stopping_ || !isRecording_) {
            qCInfo(coreLog, "Capture not rebuilt: the recording ended while the old capture stopped");
            return finishRebuild();
        }
        continueRebuild(lost, wanted);
    });
}

void RecordingSession::continueRebuild(std::optional<AudioInputDevice> lost, std::optional<QString> wanted)
{
    std::vector<AudioInputDevice> devices = config_.recovery->devices ? config_.recovery->devices()
                                                                      : std::vector<AudioInputDevice>{};
    if (lost)
        std::erase_if(devices, [&](const AudioInputDevice& d) { return d.id == lost->id; });
    if (devices.empty()) {
        sink_->withState([](AudioSink::State& s) { s.expectedGap = GapReason::deviceChanged; });
        qCWarning(coreLog, "No input device to record from; trying again later");
        return finishRebuild();
    }
    const std::optional<QString> preferred = wanted ? wanted : (inputDevice_ ? std::optional(inputDevice_->id) : std::nullopt);
    auto chosen = devices.end();
    if (preferred)
        chosen = std::find_if(devices.begin(), devices.end(), [&](const auto& d) { return d.id == *preferred; });
    if (chosen == devices.end())
        chosen = std::find_if(devices.begin(), devices.end(), [](const auto& d) { return d.isDefault; });
    if (chosen == devices.end())
        chosen = devices.begin();
    const AudioInputDevice device = *chosen;
    const bool change = !inputDevice_ || inputDevice_->id != device.id;
    if (change)
        sink_->withState([](AudioSink::State& s) { s.expectedGap = GapReason::deviceChanged; });
    source_ = config_.recovery->makeSource(device.id);
    startingDevice_ = device;
    startSource(source_, [this, device, change, wanted](std::optional<CaptureError> error) {
        if (error) {
            qCWarning(coreLog, "Capture not rebuilt: %s %s", qUtf8Printable(errorLogText(*error)),
                       qUtf8Printable(logPrivate(describeCapture(*error))));
            if (wanted)
                qCWarning(coreLog, "The picked input did not start; the recording goes on from the previous one");
            return finishRebuild();
        }
        if (stopping_) {
            qCInfo(coreLog, "Capture rebuilt after the recording ended; stopping it");
            const auto limit = toNanoseconds(config_.limits.reconnect());
            auto sink = sink_;
            return within(limit, source_->stop(), [this, sink, limit](bool inTime) {
                if (!inTime) {
                    sink->withState([&](AudioSink::State& s) { s.abandonedThrough = std::max(s.abandonedThrough, generation_); });
                    qCWarning(coreLog, "The rebuilt capture did not stop within %s", qUtf8Printable(durationText(limit)));
                }
                finishRebuild();
            });
        }
        if (change) {
            if (wanted)
                assign(inputChange_, std::nullopt, &RecordingSession::inputChangeChanged);
            else if (inputDevice_) {
                std::optional<double> gap;
                if (recoveredSinceRebuild_)
                    gap = recoveredSinceRebuild_->end - recoveredSinceRebuild_->start;
                assign(inputChange_, InputChange{inputDevice_->name, device.name, gap}, &RecordingSession::inputChangeChanged);
            }
            assign(inputDevice_, device, &RecordingSession::inputDeviceChanged);
            if (onInputDevice)
                onInputDevice(device);
        }
        finishRebuild();
    });
}

void RecordingSession::finishRebuild()
{
    rebuildRunning_ = false;
    startingDevice_.reset();
    lastAttempt_ = clock_.monotonic();
    if (auto done = std::exchange(rebuildDone_, nullptr))
        done->finish();
    if (pendingRebuild_ && pendingRebuild_->wanted) {
        const Rebuild pending = *std::exchange(pendingRebuild_, std::nullopt);
        rebuildCapture(pending.reason, pending.wanted, pending.lost);
    }
}

// MARK: live transcript

bool RecordingSession::startLiveTranscript(std::shared_ptr<Transcriber> transcriber)
{
    if (!isRecording_ || stopping_ || stopRequested_ || outcome_ || transcriber_ || !sink_)
        return false;
    auto feed = ChunkStream::make();
    const auto samples = sink_->withState([&](AudioSink::State& s) -> std::optional<std::int64_t> {
        if (!s.writer || s.error)
            return std::nullopt;
        s.feed = feed;
        return s.samples;
    });
    if (!samples)
        return false;
    transcriber_ = std::move(transcriber);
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
        if (tasks->eventsCancelled || f.resultCount() == 0 || !f.result())
            return tasks->endEvents();
        tasks->events = *f.result();
        QPointer<RecordingSession> weak(this);
        tasks->events->listen(
            this, [weak](TranscriptEvent event) {
                if (weak)
                    weak->handleTranscriptEvent(event);
            },
            [tasks] { tasks->endEvents(); });
    });

    const auto weak = postLink_;
    std::thread([weak, transcriber, feed, tasks] {
        auto report = [&](const TranscriberFailure& failure) {
            feed->finish();
            post(weak, [text = describe(failure)](RecordingSession& s) {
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
                fed.waitForFinished();
                if (fed.resultCount() == 0 || !fed.result()) {
                    report(fed.resultCount() ? fed.result().error() : TranscriberFailure{TranscriberError::stopped});
                    break;
                }
            }
        }
        tasks->feedDone->finish();
    }).detach();
}

void RecordingSession::handleTranscriptEvent(const TranscriptEvent& event)
{
    if (!acceptingEvents_)
        return;
    if (auto* settled = std::get_if<TranscriptEvent::Settled>(&event.value)) {
        if (sink_)
            sink_->withState([](AudioSink::State& s) { s.watch.quietSamples = 0; });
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
        if (!v->text.isEmpty() && v->text != lastVolatile_ && sink_)
            sink_->withState([](AudioSink::State& s) { s.watch.quietSamples = 0; });
        lastVolatile_ = v->text;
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
    if (!transcriptFailure_ || (transcriptFailure_->kind == TranscriptFailure::Kind::liveFileNotWritable && !fileFailure))
        assign(transcriptFailure_, failure, &RecordingSession::transcriptFailureChanged);
    if (fileFailure)
        return;
    assign(volatileText_, QString(), &RecordingSession::volatileTextChanged);
    if (sink_)
        sink_->withState([](AudioSink::State& s) {
            if (s.feed) {
                s.feed->finish();
                s.feed.reset();
            }
        });
}

void RecordingSession::closeLiveFile()
{
    if (auto file = std::exchange(liveFile_, nullptr)) {
        if (auto closed = file->close(); !closed)
            qCWarning(coreLog, "Cannot close the live transcript file: %s %s", qUtf8Printable(errorLogText(closed.error())),
                       qUtf8Printable(logPrivate(describe(closed.error()))));
    }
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

void RecordingSession::continueStop(std::shared_ptr<QPromise<RecordingOutcome>> promise)
{
    if (outcome_) {
        promise->addResult(*outcome_);
        promise->finish();
        return;
    }
    // Every caller waits for the one ending procedure.
    stopWaiters_.push_back(std::move(promise));
    if (!stopping_) {
        stopping_ = true;
        QMetaObject::invokeMethod(this, [this] { performStop(); }, Qt::QueuedConnection);
    }
}

void RecordingSession::performStop()
{
    watch_ = 0;
    if (!stopReason_ && (recordingError_ || deviceDisconnected_))
        assign(stopReason_, StopReason::failed, &RecordingSession::stopReasonChanged);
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

void RecordingSession::stopAfterSource()
{
    if (!snapshot_)
        snapshot_ = closeCapture();
    auto tasks = live_;
    if (!transcriber_ || !tasks)
        return stopAfterTranscriber();
    auto operation = std::make_shared<QPromise<void>>();
    operation->start();
    whenDone(tasks->feedDone->future(), this, [this, tasks, operation](QFuture<void>) {
        if (tasks->abandoned->load())
            return;
        whenDone(tasks->transcriber->finish(), this,
                                                [this, tasks, operation](QFuture<Transcriber::Result<void>> f) {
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

void RecordingSession::stopAfterTranscriber()
{
    acceptingEvents_ = false;
    assign(volatileText_, QString(), &RecordingSession::volatileTextChanged);
    closeLiveFile();
    const AudioSink::Snapshot snapshot = *snapshot_;
    if (snapshot.samples <= 0) {
        removeFiles(ownFiles(true));
        return finishStop(RecordingOutcome{std::nullopt, 0, {}});
    }
    std::optional<QString> incomplete;
    if (transcriptFailure_ && transcriptFailure_->kind == TranscriptFailure::Kind::engineFailed)
        incomplete = QStringLiteral("failed");
    else if (transcriptFailure_ && transcriptFailure_->kind == TranscriptFailure::Kind::finishTimedOut)
        incomplete = QStringLiteral("timeout");
    writeMeetingRecord(snapshot.gaps, snapshot.zeroRuns, incomplete);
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

AudioSink::Snapshot RecordingSession::closeCapture()
{
    AudioSink::Snapshot snapshot;
    if (sink_)
        snapshot = sink_->close(clock_.monotonic());
    assign(isRecording_, false, &RecordingSession::isRecordingChanged);
    assign(noAudio_, false, &RecordingSession::noAudioChanged);
    const QList<AudioGap> gaps(snapshot.gaps.begin(), snapshot.gaps.end());
    assign(gaps_, gaps, &RecordingSession::gapsChanged);
    assign(elapsed_, double(snapshot.samples) / kRate, &RecordingSession::elapsedChanged);
    assign(inputLevel_, 0.0f, &RecordingSession::inputLevelChanged);
    assign(callLevel_, 0.0f, &RecordingSession::callLevelChanged);
    if (snapshot.error && snapshot.error != recordingError_) {
        qCWarning(coreLog, "Recording error at stop: %s %s", qUtf8Printable(snapshot.error->caseName()),
                   qUtf8Printable(logPrivate(snapshot.error->text)));
        if (!recordingError_)
            assign(recordingError_, snapshot.error, &RecordingSession::recordingErrorChanged);
    }
    return snapshot;
}

void RecordingSession::writeMeetingRecord(const std::vector<AudioGap>& gaps, const std::vector<AudioSpan>& zeroRuns,
                                          const std::optional<QString>& incomplete)
{
    MeetingRecord record;
    record.startedAt = config_.startedAt;
    record.language = transcriptLanguage::code(config_.language);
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
    assign(jsonWriteError_, std::nullopt, &RecordingSession::jsonWriteErrorChanged);
}

void RecordingSession::renameAfterTitleAtStop()
{
    if (!config_.renameAfterTitle)
        return;
    auto renamed = config_.renameAfterTitle(files_, title_);
    if (renamed)
        return assign(files_, *renamed, &RecordingSession::filesChanged);
    qCWarning(coreLog, "Meeting files not renamed after the title at stop: %s",
               qUtf8Printable(errorLogText(renamed.error())));
    // Files split between two names are left to the finish when the meeting opens.
    if (renamed.error().kind != MeetingRename::Failure::Kind::rollbackFailed)
        assign(renameFailure_, renamed.error(), &RecordingSession::renameFailureChanged);
}

QStringList RecordingSession::ownFiles(bool withJson) const
{
    QStringList paths{files_.audio(), files_.liveDraft()};
    if (withJson)
        paths << files_.json();
    if (config_.call)
        paths << files_.callAudio() << files_.micAudio();
    return paths;
}

void RecordingSession::removeFiles(const QStringList& paths)
{
    for (const QString& path : paths) {
        if (!QFileInfo::exists(path))
            continue;
        if (::unlink(QFile::encodeName(path).constData()) != 0) {
            const PosixError error{errno};
            qCWarning(coreLog, "Cannot remove %s: %s %s", qUtf8Printable(logPrivate(QFileInfo(path).fileName())),
                       qUtf8Printable(errorLogText(error)), qUtf8Printable(logPrivate(describe(error))));
        }
    }
}

} // namespace vesmar

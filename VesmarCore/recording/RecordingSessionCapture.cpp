/*
 * Runs the capture side of a recording: it starts the microphone source and the optional call
 * source, reacts to their events, and replaces a microphone capture that was lost. Chunks go from
 * the sources straight into the shared sink, while events are posted to the session, whose state
 * decides what happens next. A generation number ties chunks and events to the capture that
 * produced them, so leftovers of a replaced capture can be told apart. A repeating timer watches
 * for missing audio and starts rebuilds, which run one at a time: stop the old source, choose a
 * device, start the new source, finish. A rebuild requested meanwhile is merged into a pending
 * one, and finishRebuild or a later tick picks it up.
 */
#include "RecordingSession.h"
#include "RecordingSessionParts.h"

#include "base/Log.h"
#include "base/Tasks.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace vesmar {

namespace {

QString eventName(const AudioSourceEvent& e)
{
    switch (e.kind) {
    case AudioSourceEvent::Kind::interrupted: return QStringLiteral("interrupted");
    case AudioSourceEvent::Kind::failed: return QStringLiteral("failed");
    case AudioSourceEvent::Kind::deviceDisconnected: return QStringLiteral("deviceDisconnected");
    }
    // Reached just by a value outside the enumeration. The switch has no default, so the compiler
    // can still warn when a kind is added and not handled here.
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

} // namespace

// MARK: capture supervision

void RecordingSession::startSource(const std::shared_ptr<AudioSource>& source,
                                   std::function<void(std::optional<CaptureError>)> done)
{
    // Fixed at the time of the call, so whoever replaces the capture has to raise generation_
    // first, as rebuildCapture does. The callbacks hold the sink and the post link rather than the
    // session itself.
    const std::int64_t generation = generation_;
    const bool hadRecovery = config_.recovery.has_value();
    auto sink = sink_;
    const auto link = postLink_;
    auto deliver = [sink, generation](const AudioChunk& chunk) { sink->append(chunk, generation); };
    auto onEvent = [sink, generation, hadRecovery, link](const AudioSourceEvent& event) {
        // These are the events that end the recording: a failure, or an interruption with no
        // recovery configured. The error goes into the sink state at once, before the posted event
        // reaches the session. An earlier error is kept, and a capture that has since been
        // replaced cannot set one.
        if ((event.kind == AudioSourceEvent::Kind::interrupted && !hadRecovery)
            || event.kind == AudioSourceEvent::Kind::failed) {
            sink->withState([&](AudioSink::State& s) {
                if (!s.sourceError && s.generation == generation)
                    s.sourceError = RecordingError::capture(event.text);
            });
        }
        link->post([event, generation](RecordingSession& s) { s.handleSourceEvent(event, generation); });
    };
    whenDone(source->start(deliver, onEvent), this, [done](QFuture<AudioSource::Result> f) {
        // A cancelled future can finish without a result, and calling result() on it would be
        // invalid, so this counts as a device that cannot be used. On success done receives
        // nullopt.
        if (f.resultCount() == 0)
            return done(CaptureError::cannotUseDevice({}));
        const auto result = f.result();
        done(result ? std::nullopt : std::optional<CaptureError>(result.error()));
    });
}

// Decides between rebuilding and ending. An interruption or a disconnect leads to a rebuild where
// recovery is configured and the recording is past its start; a failure ends the recording in
// either case.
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
    // The event was posted with the generation of its source. If a rebuild began in between, for
    // example event 3 against current 4, acting on it would tear down the new capture for a fault
    // of the old one.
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
        // During a rebuild the device being started is the one that vanished, and inputDevice_
        // still names the earlier one. The lost device is passed on so that continueRebuild does
        // not choose it again.
        if (canRebuild)
            return rebuildCapture(GapReason::deviceChanged, std::nullopt, startingDevice_ ? startingDevice_ : inputDevice_);
        assign(deviceDisconnected_, true, &RecordingSession::deviceDisconnectedChanged);
        return endRecording();
    }
}

void RecordingSession::failWith(const QString& text)
{
    // The first error stays; later ones still end the recording but do not replace the reason
    // shown.
    if (!recordingError_)
        assign(recordingError_, RecordingError::capture(text), &RecordingSession::recordingErrorChanged);
    endRecording();
}

void RecordingSession::endRecording()
{
    // Queued, so stop() runs from the event loop after the current handler has returned, not in
    // the middle of applyUpdate or an event handler that still uses the session's state.
    QMetaObject::invokeMethod(this, [this] { stop(); }, Qt::QueuedConnection);
}

// Starts the second source, whose audio is mixed in through the sink. Its failure does not end the
// recording: callFailed_ is set and done still runs, as it does on the other paths, so the caller
// can go on.
void RecordingSession::startCall(std::function<void()> done)
{
    if (!config_.call || !sink_ || !sink_->callMix())
        return done();
    // Set before start(), because an event may arrive before the start is reported;
    // handleCallEvent then just marks the call as failed and leaves the stopping to the handler
    // below.
    callStarting_ = true;
    const auto link = postLink_;
    auto deliver = [sink = sink_](const AudioChunk& chunk) { sink->appendCall(chunk); };
    auto onEvent = [link](const AudioSourceEvent& event) {
        link->post([event](RecordingSession& s) { s.handleCallEvent(event); });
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
        // Has to be true before the stopCall below, which returns without stopping anything when
        // it is false.
        callRunning_ = true;
        qCInfo(coreLog, "The call's capture started");
        // The start succeeded, but an event during it already marked the call as failed. The
        // source is stopped first, and callStarting_ stays set until that is over, so further
        // events do not queue a second stop.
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

// The kind of event matters just for the log: whichever arrives while the call starts or runs
// counts as a failure of the call. The microphone capture is left alone.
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
    // Cleared before the stop begins, so a second call runs done at once and events caused by
    // stopping fall into the debug branch of handleCallEvent. done also runs when the source
    // exceeds the time limit.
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
    // Elapsed time does not go backwards. 48000 samples give 3.0 s, but if watchTick has already
    // counted on to 3.4 s during a silence, 3.4 stays until the samples catch up.
    assign(elapsed_, std::max(elapsed_, double(update.samples) / kRate), &RecordingSession::elapsedChanged);
    // An update with fewer samples than one already applied is out of date, so its levels and
    // counters are skipped. Its recovery and error below still count.
    if (update.samples >= appliedSamples_) {
        appliedSamples_ = update.samples;
        assign(inputLevel_, update.level, &RecordingSession::inputLevelChanged);
        // Rounded down to whole seconds, 7.9 to 7, so the value changes at most once a second
        // while it counts up.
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
        // A gap of no length is not listed, yet it still proves that audio is back, so the resets
        // below run for it too.
        if (length > 0) {
            gaps_.append(gap);
            Q_EMIT gapsChanged();
        }
        // Kept for continueRebuild: audio may arrive before the new source's start is reported,
        // and the length of the gap is then taken from here.
        recoveredSinceRebuild_ = gap;
        if (reconnectAttempts_ > 0)
            qCInfo(coreLog, "Capture rebuilt; audio arrives again after a gap of %f s", length);
        assign(reconnectAttempts_, 0, &RecordingSession::reconnectAttemptsChanged);
        // With no last attempt, attemptAllowed lets the next loss be handled at once instead of
        // waiting out the reconnect limit.
        lastAttempt_.reset();
        assign(noAudio_, false, &RecordingSession::noAudioChanged);
        // The opposite order: the change of input was announced before audio came back, so its
        // missing gap length is filled in now.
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
    // A new id makes ticks of an earlier watch return without rescheduling, so one chain of ticks
    // survives.
    watch_ = ++nextWatch_;
    scheduleWatchTick(watch_, clock_.monotonic());
}

void RecordingSession::scheduleWatchTick(std::uint64_t watch, std::chrono::nanoseconds start)
{
    // A quarter of the shorter limit, so a limit is noticed soon after it passes. With limits of 2
    // s and 8 s the tick is 0.5 s, and the warning comes at most about half a second late.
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
    // A deferred rebuild goes first, once none is running and the reconnect limit has passed since
    // the last attempt. It is taken out before the call, because rebuildCapture may store a new
    // one.
    if (pendingRebuild_ && !rebuildRunning_ && attemptAllowed(now)) {
        const Rebuild pending = *std::exchange(pendingRebuild_, std::nullopt);
        rebuildCapture(pending.reason, pending.wanted, pending.lost);
    } else {
        const auto [lastArrival, callPaddedAt, samples] = sink_->withState(
            [](AudioSink::State& s) { return std::tuple(s.lastArrival, s.callPaddedAt, s.samples); });
        // Until the first chunk arrives, silence counts from the start of the watch, so a
        // microphone that delivers nothing from the beginning is noticed as well.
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
            // Counts on from the last write: 160000 samples written 3 s ago show 13 s. If nothing
            // was written yet, the time stays as it is.
            if (written)
                assign(elapsed_,
                       std::max(elapsed_, double(samples) / kRate + std::chrono::duration<double>(now - *written).count()),
                       &RecordingSession::elapsedChanged);
            if (config_.recovery && !rebuildRunning_ && silence >= toNanoseconds(config_.limits.reconnect())
                && attemptAllowed(now))
                rebuildCapture(GapReason::noData, std::nullopt, std::nullopt);
        }
    }
    // Compared again, since the work above may have led to another watch; a replaced one must not
    // schedule further ticks.
    if (watch == watch_)
        scheduleWatchTick(watch, start);
}

void RecordingSession::switchInput(const QString& deviceId)
{
    // Picking the current device changes nothing, except during a rebuild: that may end on another
    // device, so the pick is passed on and kept as pending.
    if (inputDevice_ && inputDevice_->id == deviceId && !rebuildRunning_)
        return;
    rebuildCapture(GapReason::deviceChanged, deviceId, std::nullopt);
}

// Entry point for replacing the capture. It returns before the work is done: the new generation is
// set here, and the rest follows in callbacks until finishRebuild.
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
    // Requests made during a rebuild are merged into one. A later pick or lost device replaces the
    // earlier one, and a lost device also sets the reason: pending noData followed by a disconnect
    // becomes deviceChanged.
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
    // Raised before the old source is stopped, so chunks and events it still delivers carry the
    // old number. The sink learns the new number together with the reason for the coming gap.
    ++generation_;
    sink_->withState([&](AudioSink::State& s) {
        s.generation = generation_;
        s.expectedGap = reason;
    });
    qCInfo(coreLog, "Rebuilding the capture (%s, attempt %d)", reasonText.constData(), reconnectAttempts_);
    rebuildRunning_ = true;
    // Created before runRebuild, so finishRebuild finds a promise to finish however early it is
    // reached.
    rebuildDone_ = std::make_shared<QPromise<void>>();
    rebuildDone_->start();
    runRebuild(source_, oldGeneration, std::move(lost), std::move(wanted));
}

void RecordingSession::runRebuild(std::shared_ptr<AudioSource> old, std::int64_t oldGeneration,
                                  std::optional<AudioInputDevice> lost, std::optional<QString> wanted)
{
    const auto limit = toNanoseconds(config_.limits.reconnect());
    auto sink = sink_;
    // The wait is bounded: a source that hangs in stop() must not block recovery. Its generation
    // is then marked as abandoned in the sink, and max keeps that mark from moving back.
    within(limit, old->stop(), [this, sink, oldGeneration, limit, lost, wanted](bool inTime) {
        if (!inTime) {
            sink->withState([&](AudioSink::State& s) { s.abandonedThrough = std::max(s.abandonedThrough, oldGeneration); });
            qCWarning(coreLog, "The replaced capture did not stop within %s; going on", qUtf8Printable(durationText(limit)));
        }
        // The recording can end during the wait. finishRebuild is still needed, because it clears
        // rebuildRunning_ and completes rebuildDone_.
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
    // The system's list may still contain the device that was just lost, so it is removed before
    // choosing.
    if (lost)
        std::erase_if(devices, [&](const AudioInputDevice& d) { return d.id == lost->id; });
    if (devices.empty()) {
        sink_->withState([](AudioSink::State& s) { s.expectedGap = GapReason::deviceChanged; });
        qCWarning(coreLog, "No input device to record from; trying again later");
        return finishRebuild();
    }
    // Order of choice: the picked device, or else the current one; then the default; then the
    // first in the list. If B was picked but the list holds C and the default A, A is used.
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
            // inputDevice_ was not changed, so a later attempt without a pick prefers the earlier
            // device. If audio stays away, watchTick makes that attempt after the reconnect limit.
            return finishRebuild();
        }
        // The recording began to stop while the new source started. The source is running by now,
        // so it has to be stopped here before the rebuild is reported as finished.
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
            // The user's own pick needs no notice, so an old one is cleared. An automatic change
            // records both names, and the gap stays empty if audio has not returned; applyUpdate
            // then adds it.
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
    // Set again at the end, so the pause before the next attempt counts from when this one
    // finished, not from when it began.
    lastAttempt_ = clock_.monotonic();
    if (auto done = std::exchange(rebuildDone_, nullptr))
        done->finish();
    // A device picked during the rebuild is tried at once. Other pending requests wait for
    // watchTick, which keeps the reconnect limit between attempts.
    if (pendingRebuild_ && pendingRebuild_->wanted) {
        const Rebuild pending = *std::exchange(pendingRebuild_, std::nullopt);
        rebuildCapture(pending.reason, pending.wanted, pending.lost);
    }
}

} // namespace vesmar

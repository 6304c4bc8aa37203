/*
 * Does the work of one final pass and then settles its outcome. runPass reads the recording, plans
 * what to skip, has the local transcriber or a model server produce the segments, and returns them
 * with the skipped spans and call sides. It is static and gets what it needs as arguments, so it
 * touches no queue state. finishPass takes that outcome, clears the running state, writes the
 * transcript or turns the error into a pass state, and then advances the queue.
 */
#include "finalpass/FinalTranscriptQueue.h"

#include "audio/CallLevels.h"
#include "audio/CallSides.h"
#include "audio/EchoCanceller.h"
#include "audio/MeetingAudio.h"
#include "base/Log.h"
#include "base/Tasks.h"
#include "finalpass/FinalAudio.h"

#include <algorithm>
#include <span>
#include <variant>

namespace vesmar {

namespace {

QList<std::optional<CallSide>> sidesOf(const QList<Segment>& segments,
                                       const std::vector<std::optional<CallSide>>& activity)
{
    const auto blocks = CallSides::segmentBlocks(segments, std::span<const std::optional<CallSide>>(activity));
    return QList<std::optional<CallSide>>(blocks.begin(), blocks.end());
}

} // namespace

// MARK: one pass's work

std::expected<FinalTranscriptQueue::PassResult, FinalPassError>
FinalTranscriptQueue::runPass(const FinalPassJob& job, FinalTranscriber& transcriber, ModelServerConnection* servers,
                              const ReadAudio& readAudio, const FinalTranscriber::Progress& progress,
                              const CancellationToken& cancel)
{
    const auto cancelled = [] { return std::unexpected(FinalPassError{CancellationError{}}); };
    progress(FinalPassStage::loadingModel());

    const MeetingFiles& files = job.files();
    // A microphone or call track the meeting lacks becomes an empty path; a missing main track
    // falls back to the meeting's audio file.
    const CallRecordingFiles trackFiles{MeetingAudio::mainTrack(files).value_or(files.audio()),
                                        MeetingAudio::micTrack(files).value_or(QString()),
                                        MeetingAudio::callTrack(files).value_or(QString()), files.json()};
    const CallSides::Reader trackReader = [&readAudio](const QString& path)
        -> std::expected<std::vector<float>, QString> {
        auto samples = readAudio(path);
        if (!samples)
            return std::unexpected(errorLogText(samples.error()));
        return std::move(*samples);
    };

    std::vector<float> samples;
    std::optional<std::vector<std::optional<CallSide>>> activity;
    std::optional<bool> echoRemoved;
    const QString source = MeetingAudio::mainTrack(files).value_or(files.audio());
    // Telling the call's sides needs both tracks. If they cannot be read, activity stays unset and
    // the pass goes on with the source file alone, giving no sides.
    if (auto tracks = CallSides::readTracks(trackFiles, trackReader)) {
        auto cleaned = EchoCanceller::remove(tracks->mic, tracks->call);
        // The canceller can fail or succeed without a cleaned track; in both cases the microphone
        // track is used as recorded.
        const bool removed = cleaned && cleaned->has_value();
        const std::vector<float>& mic = removed ? **cleaned : tracks->mic;
        activity = CallSides::blockActivity(mic, tracks->call);
        if (cancel.isCancelled())
            return cancelled();
        // A local pass transcribes a mix of the two tracks. A server gets the source file itself,
        // so here its samples serve just the plan below and echoRemoved stays unset.
        if (!job.server()) {
            samples = CallLevels::mixed(mic, tracks->call).mix;
            if (removed)
                echoRemoved = true;
        } else {
            auto read = readAudio(source);
            if (!read)
                return std::unexpected(FinalPassError{read.error()});
            samples = std::move(*read);
        }
    } else {
        auto read = readAudio(source);
        if (!read)
            return std::unexpected(FinalPassError{read.error()});
        samples = std::move(*read);
    }
    if (cancel.isCancelled())
        return cancelled();

    const FinalAudio::Plan plan = FinalAudio::plan(samples);
    const std::optional<QList<AudioSpan>> skipped =
        plan.skipped.isEmpty() ? std::nullopt : std::optional(plan.skipped);
    const auto sides = [&](const QList<Segment>& segments) -> std::optional<QList<std::optional<CallSide>>> {
        if (!activity)
            return std::nullopt;
        return sidesOf(segments, *activity);
    };
    // Clips that are present but empty leave nothing to transcribe: the pass succeeds with no
    // segments, uses neither engine nor server, and sent is false. Absent clips are a different
    // case and go to the transcriber as they are.
    if (plan.clips && plan.clips->isEmpty())
        return PassResult{{}, skipped, false, sides({}), echoRemoved};

    if (!job.server()) {
        // The samples are moved away here, so the plan has to be made before this call.
        auto segments = resultOrCancelled(
            transcriber.transcribe(std::move(samples), job.language(), job.model(), plan.clips, progress, cancel));
        if (!segments)
            return std::unexpected(
                std::visit([](const auto& e) -> FinalPassError { return e; }, segments.error()));
        return PassResult{*segments, skipped, false, sides(*segments), echoRemoved};
    }

    if (!servers)
        return std::unexpected(FinalPassError{ModelServerError::unreachable(QStringLiteral("no connection to model servers"))});
    progress(FinalPassStage::atServer());
    samples = {};
    auto answer = resultOrCancelled(servers->transcribe(source, job.language(), *job.server(), cancel));
    // Checked before the answer, so a pass cancelled while the server worked ends as cancelled,
    // even if segments or another error came back.
    if (cancel.isCancelled())
        return cancelled();
    if (!answer)
        return std::unexpected(finalPassError(answer.error()));
    QList<Segment> kept;
    for (const Segment& segment : *answer) {
        // The server was given the whole file, so segments wholly inside one skipped span are
        // dropped here. With a span from 10 to 20, a segment from 12 to 18 goes and one from 18 to
        // 22 stays.
        const bool inside = std::any_of(plan.skipped.begin(), plan.skipped.end(), [&](const AudioSpan& span) {
            return segment.start >= span.start && segment.end <= span.end;
        });
        if (!inside)
            kept.append(segment);
    }
    // The sides are worked out from kept, not from the full answer, so that they belong to the
    // segments returned.
    return PassResult{kept, skipped, true, sides(kept), std::nullopt};
}

// MARK: finishing

void FinalTranscriptQueue::finishPass(const FinalPassJob& job, std::expected<PassResult, FinalPassError> outcome)
{
    // Cleared before anything else: ended calls advance, and the state of a pass started there
    // must not be wiped afterwards.
    task_.reset();
    setEngineBusy(false);
    engineFiles_.reset();
    const QString id = job.id();
    const auto ended = [&] {
        if (onPassEnded)
            onPassEnded(job.files());
        advance();
    };
    // A pass that is no longer running gets nothing written and no new state, but the queue still
    // moves on.
    if (!isRunning(id))
        return ended();

    if (outcome) {
        // A server pass that sent nothing, as when the plan had no clips, records the server
        // model's name and leaves the other two fields empty.
        MeetingRecord::Model model;
        if (!job.server())
            model = finalModel::recordModel(job.model());
        else if (outcome->sent)
            model = job.server()->recordModel();
        else
            model = MeetingRecord::Model(job.server()->model.name, QString(), QString());
        const FinalTranscript transcript{model,           outcome->segments, outcome->skipped, services_.now(),
                                         outcome->sides,  outcome->echoRemoved};
        auto written = services_.writer->write(transcript, job.files(), job.startedAt());
        if (written) {
            qCInfo(coreLog, "Final pass done: %lld segments", qlonglong(outcome->segments.size()));
            setState(id, FinalPassState::done());
            // Comes after the write, so a pass interrupted before its transcript is written is
            // still listed.
            unlist(job.files());
            ++completed_;
            Q_EMIT completedChanged();
            if (onTranscriptWritten)
                onTranscriptWritten(job);
            return ended();
        }
        // A failed write replaces the outcome and is sorted below like an error of the pass
        // itself.
        outcome = std::unexpected(FinalPassError{written.error()});
    }

    const FinalPassError& error = outcome.error();
    Pass* p = findPass(id);
    if (const auto* transcriptError = std::get_if<FinalTranscriptError>(&error)) {
        if (transcriptError->is<FinalTranscriptError::ModelMissing>()) {
            // Not unlisted here: the pass waits for its model, and modelsChanged gives it another
            // turn.
            setState(id, FinalPassState::needsModel());
            return ended();
        }
        if (const auto* broken = transcriptError->as<FinalTranscriptError::ModelBroken>()) {
            qCWarning(coreLog, "Final model does not load: %s tokenizer %d %s",
                       qPrintable(finalModel::folderName(broken->model)), int(broken->tokenizer),
                       qPrintable(broken->text));
            if (p) {
                // canDownloadAgain needs this set, and downloadAgain hands it to the store when
                // removing the broken download.
                p->brokenTokenizer = broken->tokenizer;
                p->state = FinalPassState::failed({FinalPassFailure::Kind::model});
                Q_EMIT passesChanged();
            }
            return ended();
        }
        if (transcriptError->is<FinalTranscriptError::TranscriptExists>()) {
            qCInfo(coreLog, "Final pass not written: the meeting has its transcript already");
            if (p) {
                p->keepNotListed = false;
                p->state = FinalPassState::failed({FinalPassFailure::Kind::transcriptExists});
                Q_EMIT passesChanged();
            }
            unlist(job.files());
            return ended();
        }
    }
    if (std::holds_alternative<CancellationError>(error)) {
        setState(id, FinalPassState::cancelled());
        unlist(job.files());
        return ended();
    }
    qCWarning(coreLog, "Final pass failed: %s %s", qPrintable(errorLogText(error)), qPrintable(logPrivate(describe(error))));
    // Unlike a cancelled pass, one that fails here is not unlisted.
    setState(id, FinalPassState::failed(FinalPassFailure::from(error)));
    ended();
}

} // namespace vesmar

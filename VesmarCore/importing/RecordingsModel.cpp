/*
 * Carries out the changes to meetings' recordings (measuring, removing, compressing) and the
 * deletion of whole meetings, and publishes their state and outcomes by signals. Compression is a
 * queue worked one meeting at a time: each queued meeting holds back its final pass, and finishing
 * one releases it and starts the next. A deletion asks the meeting's running work to stop, polls
 * until that work ends or a deadline passes, and then moves the files to the Trash. The recorder,
 * queues and speaker analysis are reached through small interfaces in the services, so this code
 * depends on what they offer and not on their types.
 */
#include "importing/RecordingsModel.h"

#include "base/Files.h"
#include "base/Json.h"
#include "base/Log.h"
#include "base/Tasks.h"
#include "extracts/ExtractsQueue.h"
#include "finalpass/FinalTranscriptQueue.h"
#include "knowledgebase/KnowledgeBaseCopy.h"
#include "meetings/MeetingDeletion.h"
#include "meetings/MeetingTitle.h"
#include "meetings/MeetingsFolder.h"
#include "recorder/RecorderModel.h"
#include "speakers/SpeakersModel.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>
#include <QtConcurrent>

#include <algorithm>

namespace vesmar {

namespace {

using Failure = MeetingAudio::Failure;
using Reason = RecordingsModel::DeletionOutcome::Reason;

// How long a deletion waits between two looks at whether the work it stopped has ended.
constexpr std::chrono::milliseconds pollInterval{20};

// Matches by sameMeeting and not by equality, as does isSame below; the queue, the deletion list
// and the busy tests all rest on this one notion of a meeting.
bool contains(const QList<MeetingFiles>& list, const MeetingFiles& files)
{
    return std::any_of(list.begin(), list.end(), [&](const MeetingFiles& f) { return f.sameMeeting(files); });
}

bool isSame(const std::optional<MeetingFiles>& a, const MeetingFiles& b)
{
    return a && a->sameMeeting(b);
}

void logNotChanged(const Failure& failure)
{
    qCWarning(coreLog, "A recording was not changed, or only in part: %s",
              qUtf8Printable(MeetingAudio::failureText(failure)));
}

// What a compression saved: never below 0.
std::int64_t saving(const MeetingAudio::Compressed& compressed)
{
    // 3,200,000 bytes of WAV and 400,000 of m4a give 2,800,000. A negative m4a size is taken as 0,
    // which also keeps the negation from overflowing.
    if (compressed.m4aBytes >= compressed.wavBytes)
        return 0;
    return saturatingAdd(compressed.wavBytes, -std::max<std::int64_t>(compressed.m4aBytes, 0));
}

// Keeps the order of the list.
template <class T, class Pred>
QList<T> filtered(const QList<T>& list, Pred pred)
{
    QList<T> out;
    for (const T& item : list)
        if (pred(item))
            out.append(item);
    return out;
}

// The links to the application's models.

class RecorderLink final : public RecordingsModel::Recorder {
public:
    // The links hold plain references, so each wrapped model must outlive its link and the
    // services that share it.
    explicit RecorderLink(RecorderModel& recorder) : recorder_(recorder) {}
    bool isRecording(const MeetingFiles& files) const override { return recorder_.isRecording(files); }
    void forgetMeeting(const MeetingFiles& files) override { recorder_.forgetMeeting(files); }

private:
    RecorderModel& recorder_;
};

class FinalPassesLink final : public RecordingsModel::FinalPasses {
public:
    explicit FinalPassesLink(FinalTranscriptQueue& queue) : queue_(queue) {}
    std::optional<MeetingFiles> engineFiles() const override { return queue_.engineFiles(); }
    std::optional<FinalPassState> passState(const MeetingFiles& files) const override
    {
        if (const auto pass = queue_.pass(files))
            return pass->state;
        return std::nullopt;
    }
    bool isOffered(const MeetingFiles& files) const override
    {
        const auto& offered = queue_.offered();
        return std::any_of(offered.begin(), offered.end(),
                           [&](const FinalPassJob& job) { return job.files().sameMeeting(files); });
    }
    bool usesFiles(const MeetingFiles& files) const override { return queue_.usesFiles(files); }
    bool isDeleting(const MeetingFiles& files) const override { return queue_.isDeleting(files); }
    bool hold(const MeetingFiles& files) override { return queue_.hold(files); }
    void release(const MeetingFiles& files) override { queue_.release(files); }
    void beginDeletion(const MeetingFiles& files) override { queue_.beginDeletion(files); }
    void endDeletion(const MeetingFiles& files) override { queue_.endDeletion(files); }
    void forgetMeeting(const MeetingFiles& files) override { queue_.dropDeletedMeeting(files); }
    void recordingRemoved(const MeetingFiles& files) override
    {
        // Cancels the pass only if it waits for a person and the very file its job names is gone.
        // When the Trash refused that file, the pass goes on waiting.
        if (const auto pass = queue_.pass(files);
            pass && pass->state.waitsForPerson() && !QFileInfo::exists(pass->job.audio())) {
            qCInfo(coreLog, "A final pass waiting for its recording ends: the recording was removed");
            queue_.cancel(pass->id());
        }
    }
    // The queue has a single handler, and setting one replaces the former. Whoever adds a handler
    // must read this one first and call it, as connectFinalPass does.
    MeetingTitleEditor::PassEnded passEnded() const override { return queue_.onPassEnded; }
    void setPassEnded(MeetingTitleEditor::PassEnded handler) override { queue_.onPassEnded = std::move(handler); }

private:
    FinalTranscriptQueue& queue_;
};

class ExtractsLink final : public RecordingsModel::Extracts {
public:
    explicit ExtractsLink(ExtractsQueue& queue) : queue_(queue) {}
    bool isWorkingOn(const MeetingFiles& files) const override { return queue_.isWorkingOn(files); }
    bool hasOpenPass(const MeetingFiles& files) const override
    {
        const auto pass = queue_.pass(files);
        return pass && pass->state.isOpen();
    }
    void cancelPasses(const MeetingFiles& files) override { queue_.cancelMeeting(files); }
    void forgetMeeting(const MeetingFiles& files) override { queue_.forget(files); }

private:
    ExtractsQueue& queue_;
};

class SpeakersLink final : public RecordingsModel::Speakers {
public:
    explicit SpeakersLink(SpeakersModel& speakers) : speakers_(speakers) {}
    bool isAnalyzing(const MeetingFiles& files) const override { return speakers_.isAnalyzing(files); }
    void cancelAnalysis(const MeetingFiles& files) override { speakers_.cancelAnalysis(files); }
    void forgetMeeting(const MeetingFiles& files) override { speakers_.forgetMeeting(files); }

private:
    SpeakersModel& speakers_;
};

} // namespace

// There is no default case, so a compiler can warn when a new kind of work has no name here; the
// empty text is for values outside the enumeration.
QString caseName(RecordingsModel::Work work)
{
    switch (work) {
    case RecordingsModel::Work::finalPass: return QStringLiteral("finalPass");
    case RecordingsModel::Work::speakers: return QStringLiteral("speakers");
    case RecordingsModel::Work::extracts: return QStringLiteral("extracts");
    case RecordingsModel::Work::compression: return QStringLiteral("compression");
    }
    return {};
}

QString caseName(RecordingsModel::DeletionOutcome::Reason reason)
{
    switch (reason) {
    case Reason::busy: return QStringLiteral("busy");
    case Reason::workDidNotStop: return QStringLiteral("workDidNotStop");
    case Reason::folderUnreadable: return QStringLiteral("folderUnreadable");
    case Reason::trashFailed: return QStringLiteral("trashFailed");
    case Reason::notFound: return QStringLiteral("notFound");
    }
    return {};
}

// MARK: outcomes

QList<RecordingsModel::Outcome::Failed> RecordingsModel::Outcome::changedInPart() const
{
    return filtered(failures, [](const Failed& f) { return f.partial; });
}

QList<RecordingsModel::Outcome::Failed> RecordingsModel::Outcome::unchanged() const
{
    return filtered(failures, [](const Failed& f) { return !f.partial; });
}

QList<RecordingsModel::DeletionOutcome::Failed> RecordingsModel::DeletionOutcome::busyFailures() const
{
    return filtered(failures, [](const Failed& f) { return f.reason == Reason::busy; });
}

QList<RecordingsModel::DeletionOutcome::Failed> RecordingsModel::DeletionOutcome::workFailures() const
{
    return filtered(failures, [](const Failed& f) { return f.reason == Reason::workDidNotStop; });
}

// Joins two reasons: the folder could not be read, or the Trash refused files.
QList<RecordingsModel::DeletionOutcome::Failed> RecordingsModel::DeletionOutcome::trashFailures() const
{
    return filtered(failures, [](const Failed& f) {
        return f.reason == Reason::folderUnreadable || f.reason == Reason::trashFailed;
    });
}

QList<RecordingsModel::DeletionOutcome::Failed> RecordingsModel::DeletionOutcome::notFoundFailures() const
{
    return filtered(failures, [](const Failed& f) { return f.reason == Reason::notFound; });
}

// Walks allWork and not the failures, so the kinds come in that fixed order and a kind stopped for
// several meetings is not repeated for each of them.
QList<RecordingsModel::Work> RecordingsModel::DeletionOutcome::stoppedWork() const
{
    QList<Work> work;
    for (Work kind : allWork)
        if (std::any_of(failures.begin(), failures.end(), [&](const Failed& f) { return f.stopped.contains(kind); }))
            work.append(kind);
    return work;
}

// MARK: creation

std::shared_ptr<RecordingsModel::Recorder> RecordingsModel::link(RecorderModel& recorder)
{
    return std::make_shared<RecorderLink>(recorder);
}

std::shared_ptr<RecordingsModel::FinalPasses> RecordingsModel::link(FinalTranscriptQueue& finals)
{
    return std::make_shared<FinalPassesLink>(finals);
}

std::shared_ptr<RecordingsModel::Extracts> RecordingsModel::link(ExtractsQueue& extracts)
{
    return std::make_shared<ExtractsLink>(extracts);
}

std::shared_ptr<RecordingsModel::Speakers> RecordingsModel::link(SpeakersModel& speakers)
{
    return std::make_shared<SpeakersLink>(speakers);
}

// The two functions keep a pointer to the coding, so it must outlive the services and any model
// made with them.
void RecordingsModel::useCoding(Services& services, const AudioCoding& coding)
{
    const AudioCoding* c = &coding;
    services.removeRecording = [c](const MeetingFiles& files, const MeetingAudio::BusyTest& busy,
                                   const files::Trash& trash, const QDateTime& now) {
        return MeetingAudio::removeRecording(*c, files, busy, trash, now);
    };
    services.compress = [c](const MeetingFiles& files, MeetingAudio::BusyTest busy, files::Trash trash,
                            std::function<void(double)> progress, CancellationToken cancel) {
        // The finishing steps run on the main thread's event loop.
        return MeetingAudio::compress(*c, files, std::move(busy), std::move(trash), std::move(progress),
                                      QCoreApplication::instance(), std::move(cancel));
    };
}

RecordingsModel::RecordingsModel(Services services, QObject* parent)
    : QObject(parent), services_(std::move(services))
{
    // These two are used below without a null test. Speakers, extracts and the knowledge base list
    // may be absent and are tested at each use; absent removeRecording and compress functions
    // become failures where they would be called.
    Q_ASSERT(services_.recorder && services_.finals);
    // The default measures in a pool task, because it lists folders and reads JSON files.
    if (!services_.measure)
        services_.measure = [](const QList<MeetingSummary>& meetings, const QSet<QString>& busy) {
            return QtConcurrent::run([meetings, busy] { return RecordingSpace::measure(meetings, busy); });
        };
    if (!services_.trash)
        services_.trash = files::systemTrash();
    // Without this function nothing is compressed on its own after a final pass.
    if (!services_.compressesAfterFinal)
        services_.compressesAfterFinal = [] { return false; };
    if (!services_.isImporting)
        services_.isImporting = [](const MeetingFiles&) { return false; };
}

RecordingsModel::~RecordingsModel()
{
    // Detached first, so that progress still coming from the encoding thread finds no model. The
    // waiters are then finished, or whoever waits for the compression would wait for ever.
    link_->detach();
    // A running compression completes on its own; nothing of it is recorded.
    const auto waiters = std::exchange(compressionWaiters_, {});
    for (const auto& promise : waiters)
        promise->finish();
}

const Clock& RecordingsModel::clock() const
{
    return services_.clock ? *services_.clock : Clock::system();
}

// MARK: observed state

void RecordingsModel::setSpace(std::optional<RecordingSpace> space)
{
    // The setters compare first, so a refresh that finds nothing new signals nothing, and they
    // store before they signal, so a slot reads the new value.
    if (space_ == space)
        return;
    space_ = std::move(space);
    Q_EMIT spaceChanged();
}

void RecordingsModel::setMeasureFailed(bool failed)
{
    if (measureFailed_ == failed)
        return;
    measureFailed_ = failed;
    Q_EMIT measureFailedChanged();
}

void RecordingsModel::setCompressing(std::optional<MeetingFiles> files)
{
    if (compressing_ == files)
        return;
    compressing_ = std::move(files);
    Q_EMIT compressingChanged();
}

void RecordingsModel::setProgress(double progress)
{
    if (progress_ == progress)
        return;
    progress_ = progress;
    Q_EMIT progressChanged();
}

void RecordingsModel::setQueued(QList<MeetingFiles> queued)
{
    if (queued_ == queued)
        return;
    queued_ = std::move(queued);
    Q_EMIT queuedChanged();
}

void RecordingsModel::setCompressionOutcome(std::optional<Outcome> outcome)
{
    if (compressionOutcome_ == outcome)
        return;
    compressionOutcome_ = std::move(outcome);
    Q_EMIT compressionOutcomeChanged();
}

void RecordingsModel::setDeleting(QList<MeetingFiles> deleting)
{
    if (deleting_ == deleting)
        return;
    deleting_ = std::move(deleting);
    Q_EMIT deletingChanged();
}

// An empty failure clears the meeting's problem. Setting the same failure again, or clearing where
// there is none, signals nothing.
void RecordingsModel::setProblem(const MeetingFiles& files, std::optional<Failure> failure)
{
    const QString key = problemKey(files);
    const auto found = problems_.constFind(key);
    if (failure) {
        if (found != problems_.constEnd() && *found == *failure)
            return;
        problems_.insert(key, *failure);
    } else {
        if (found == problems_.constEnd())
            return;
        problems_.remove(key);
    }
    Q_EMIT problemsChanged();
}

// Signals without comparing, since the count differs each time. It tells observers that files may
// have changed even when no other published value did.
void RecordingsModel::addChange()
{
    ++changes_;
    Q_EMIT changesChanged();
}

// The stem alone would mix up meetings with the same stem in two folders.
QString RecordingsModel::problemKey(const MeetingFiles& files)
{
    return MeetingsFolder::storedPath(files.folder()) + QLatin1Char('/') + files.stem();
}

std::optional<Failure> RecordingsModel::problem(const MeetingFiles& files) const
{
    const auto found = problems_.constFind(problemKey(files));
    if (found == problems_.constEnd())
        return std::nullopt;
    return *found;
}

// MARK: space

QFuture<void> RecordingsModel::refresh(const QList<MeetingSummary>& meetings)
{
    // Only the latest refresh may publish. If a first one ends after a second has begun,
    // measuring_ is 2 and its generation 1, so its result is dropped, though its future still
    // ends.
    const qint64 generation = ++measuring_;
    // Worked out here, before the measuring starts, because the default measuring runs on another
    // thread and must not ask the model.
    QSet<QString> busy;
    for (const MeetingSummary& meeting : meetings)
        if (isBusy(meeting.files))
            busy.insert(meeting.files.stem());
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> published = promise->future();
    QFuture<std::optional<RecordingSpace>> measured = services_.measure(meetings, busy);
    whenDone(measured, this, [this, generation, promise](QFuture<std::optional<RecordingSpace>> done) {
        // A measurement that ended without a result changes neither the space nor the failure
        // flag.
        if (measuring_ == generation && done.resultCount() > 0) {
            std::optional<RecordingSpace> space = done.result();
            // After a failed measurement the last good space stays, with the flag telling that it
            // is not current.
            if (!space) {
                setMeasureFailed(true);
            } else {
                setMeasureFailed(false);
                setSpace(std::move(space));
            }
        }
        promise->finish();
    });
    // A model that goes first drops the callback, and with it the promise, which ends the refresh.
    return published;
}

// MARK: busy

bool RecordingsModel::hasUnfinishedFinalPass(const MeetingFiles& files) const
{
    // Makes no exception for a pass that waits for a person, unlike isBusy: a deletion has to see
    // that pass ended too.
    const auto state = services_.finals->passState(files);
    return state && state->inProgress();
}

// Decides what a removal may touch and what a measurement offers. It covers the compression queue,
// so a recording waiting there cannot be removed.
bool RecordingsModel::isBusy(const MeetingFiles& files) const
{
    // A pass that waits for a model or for consent reads the recording only once it starts:
    // a compression holds it back meanwhile, and it reads the compressed file then.
    const auto pass = services_.finals->passState(files);
    return services_.recorder->isRecording(files) || services_.isImporting(files) ||
           services_.finals->usesFiles(files) || (pass && pass->inProgress() && !pass->waitsForPerson()) ||
           isQueuedForCompression(files);
}

bool RecordingsModel::isQueuedForCompression(const MeetingFiles& files) const
{
    return isSame(compressing_, files) || contains(queued_, files);
}

bool RecordingsModel::isDeleting(const MeetingFiles& files) const
{
    return contains(deleting_, files);
}

// The narrower test handed to a running compression. That meeting is itself in compressing_, so
// isBusy would report it busy and no compression could get through.
bool RecordingsModel::isBusyForCompression(const MeetingFiles& files) const
{
    return services_.recorder->isRecording(files) || services_.isImporting(files) ||
           isSame(services_.finals->engineFiles(), files);
}

// MARK: removal

void RecordingsModel::removeAudio(const QList<MeetingFiles>& meetings)
{
    // Works through the meetings at once on the calling thread. One failure does not stop the
    // rest.
    Outcome outcome{Outcome::Kind::removed, 0, 0, {}, 0};
    const auto busy = [this](const MeetingFiles& f) { return isBusy(f); };
    for (const MeetingFiles& files : meetings) {
        // Without a function to remove with, each meeting fails as having no audio.
        std::expected<MeetingAudio::Removed, Failure> removed =
            services_.removeRecording ? services_.removeRecording(files, busy, services_.trash, clock().now())
                                      : std::unexpected(Failure{Failure::Kind::noAudio, {}});
        // Told after a partial removal too; the link checks for itself whether the file its pass
        // waits for is gone.
        if (removed && !removed->files.isEmpty())
            services_.finals->recordingRemoved(files);
        std::optional<Outcome::Failed> failed;
        // An error means the removal was refused as a whole and counts as unchanged. A failure
        // inside a result means some of it was done, so it is partial and carries the bytes moved
        // and the files that stayed.
        if (!removed)
            failed = Outcome::Failed{files, removed.error(), false, 0};
        else if (removed->failure)
            failed = Outcome::Failed{files, *removed->failure, true, removed->bytes, removed->stayed};
        if (failed) {
            logNotChanged(failed->failure);
            setProblem(files, failed->failure);
            outcome.failures.append(*failed);
            continue;
        }
        setProblem(files, std::nullopt);
        ++outcome.done;
        // Counts full removals only; the bytes of a partial one are in its failure.
        outcome.bytes = saturatingAdd(outcome.bytes, removed->bytes);
    }
    // Compared before the move below empties outcome.
    const bool differs = removalOutcome_ != outcome;
    removalOutcome_ = std::move(outcome);
    if (differs)
        Q_EMIT removalOutcomeChanged();
    // Told even when the outcome equals the last one, because the files on disk may differ all the
    // same.
    addChange();
}

// MARK: compression

void RecordingsModel::compress(const QList<MeetingFiles>& meetings)
{
    // A new batch begins only when nothing is running or queued. Otherwise the meetings join the
    // current batch and are counted in its one outcome.
    if (!compressing_ && queued_.isEmpty()) {
        batch_ = Batch{};
        setCompressionOutcome(std::nullopt);
    }
    enqueue(meetings);
}

void RecordingsModel::enqueue(const QList<MeetingFiles>& meetings)
{
    // Collected in a copy, so that queuedChanged comes once for the whole list.
    QList<MeetingFiles> queued = queued_;
    for (const MeetingFiles& files : meetings) {
        // Tested against the growing copy, so a meeting named twice in one call is queued once.
        if (isSame(compressing_, files) || contains(queued, files))
            continue;
        setProblem(files, std::nullopt);
        // The hold keeps the final pass off the recording. It must be matched by a release on
        // every way out of the queue: finishCompression, cancelCompression and stopWork.
        if (services_.finals->hold(files)) {
            queued.append(files);
            continue;
        }
        const Failure busy{Failure::Kind::busy, {}};
        logNotChanged(busy);
        setProblem(files, busy);
        batch_.failures.append({files, busy, false, 0});
    }
    setQueued(std::move(queued));
    // Called even if nothing was queued: an idle model then publishes the outcome, with any
    // refusals, at once.
    compressNext();
}

void RecordingsModel::compressNext()
{
    // A set task_ means a compression is running; finishCompression calls here again when it ends.
    if (task_)
        return;
    if (queued_.isEmpty()) {
        // The outcome is published before the waiters are finished, so whoever waited can read it.
        setCompressionOutcome(Outcome{Outcome::Kind::compressed, batch_.done, batch_.bytes, batch_.failures,
                                      batch_.cancelled});
        resolveCompressionWaiters();
        return;
    }
    QList<MeetingFiles> queued = queued_;
    const MeetingFiles files = queued.takeFirst();
    setQueued(std::move(queued));
    setCompressing(files);
    setProgress(0);

    CancellationToken cancel;
    // This copy and the one handed to the compression belong to the same cancellation, which is
    // how cancelCompression and stopWork reach the encoding.
    task_ = cancel;
    // finishCompression comes back to compressNext, so without a function to compress with, the
    // whole queue fails one meeting after another.
    if (!services_.compress) {
        finishCompression(files, std::unexpected(MeetingAudio::CompressionFailure(
                                     Failure{Failure::Kind::encodingFailed, QStringLiteral("no coding")})));
        return;
    }
    QPointer<RecordingsModel> self(this);
    // Called on the encoding thread, so it must not touch the model and posts through the link
    // instead.
    auto progress = [link = link_, files](double fraction) {
        link->post([files, fraction](RecordingsModel& model) {
            // A report can arrive after its meeting has ended; the test keeps it from moving the
            // next meeting's progress.
            if (isSame(model.compressing_, files))
                model.setProgress(fraction);
        });
    };
    // The test holds a guarded pointer, because the compression may outlive the model.
    QFuture<MeetingAudio::CompressionResult> running = services_.compress(
        files, [self](const MeetingFiles& f) { return self && self->isBusyForCompression(f); }, services_.trash,
        progress, cancel);
    whenDone(running, this, [this, files](QFuture<MeetingAudio::CompressionResult> done) {
        // A future that ended without a result counts as cancelled, so the queue still moves on.
        if (done.resultCount() > 0)
            finishCompression(files, done.result());
        else
            finishCompression(files, std::unexpected(MeetingAudio::CompressionFailure(CancellationError{})));
    });
}

void RecordingsModel::finishCompression(const MeetingFiles& files, const MeetingAudio::CompressionResult& result)
{
    // Cleared before anything else, since compressNext does nothing while it is set. With
    // compressing_ also empty, the meeting no longer counts as busy by the time its pass is
    // released.
    task_.reset();
    setCompressing(std::nullopt);
    services_.finals->release(files);
    if (result) {
        ++batch_.done;
        batch_.bytes = saturatingAdd(batch_.bytes, saving(*result));
    } else if (std::holds_alternative<CancellationError>(result.error())) {
        qCInfo(coreLog, "A compression was cancelled; the recording is as it was");
        ++batch_.cancelled;
    } else {
        // Cannot throw: the variant has two alternatives, and the cancellation was dealt with
        // above.
        const Failure failure = std::get<Failure>(result.error());
        logNotChanged(failure);
        setProblem(files, failure);
        batch_.failures.append({files, failure, false, 0});
    }
    addChange();
    // Told after a success, a failure and a cancellation alike, and only once the hold is gone.
    if (onReleased)
        onReleased(files);
    // Last, so that this meeting is fully settled before the next one starts or the batch ends.
    compressNext();
}

// Drops the waiting meetings at once but only asks the running one to stop. With two waiting and
// one running, cancelled rises by 2 here and by 1 more when the running one ends as cancelled; if
// it completes after all, it counts as done.
void RecordingsModel::cancelCompression()
{
    // Copied, because setQueued empties the list that the loop needs.
    const QList<MeetingFiles> taken = queued_;
    setQueued({});
    batch_.cancelled += taken.size();
    for (const MeetingFiles& files : taken) {
        services_.finals->release(files);
        if (onReleased)
            onReleased(files);
    }
    if (task_)
        task_->cancel();
}

void RecordingsModel::connectFinalPass(MeetingTitleEditor* titles)
{
    // The former handler is kept and called first, since the queue has room for only one.
    MeetingTitleEditor::PassEnded previous = services_.finals->passEnded();
    // The handlers are stored outside this call and may outlive the editor and the model, so they
    // hold guarded pointers.
    QPointer<MeetingTitleEditor> editor(titles);
    QPointer<RecordingsModel> self(this);
    services_.finals->setPassEnded([previous, editor, self](const MeetingFiles& files) {
        if (previous)
            previous(files);
        // The former handler may have moved the meeting to a new name. If the editor's last move
        // started from these files, the compression has to look under the new name, as the old one
        // no longer leads to the recording.
        MeetingFiles current = files;
        if (editor) {
            if (const auto& move = editor->lastMove(); move && move->from.sameMeeting(files))
                current = move->to;
        }
        if (self)
            self->compressAfterPass(current);
    });
    // Replaces any earlier onReleased.
    onReleased = [editor](const MeetingFiles& files) {
        if (editor)
            editor->passEnded(files);
    };
    titles_ = titles;
}

void RecordingsModel::compressAfterPass(const MeetingFiles& files)
{
    if (!services_.compressesAfterFinal())
        return;
    // Only a pass that ended as done leads on to a compression; any other end leaves the recording
    // as it is.
    const auto state = services_.finals->passState(files);
    if (!state || !state->is<FinalPassState::Done>())
        return;
    // A meeting being deleted, or whose recording is no longer there, has nothing to compress.
    if (services_.finals->isDeleting(files) || !QFileInfo::exists(files.audio()))
        return;
    qCInfo(coreLog, "Compressing a recording after its final pass");
    // Starts fresh counts like compress, but leaves the last outcome published until this batch
    // ends.
    if (!compressing_ && queued_.isEmpty())
        batch_ = Batch{};
    enqueue({files});
}

// Ready at once when nothing is running. Otherwise it ends when the whole queue has been worked
// off, not just the current meeting.
QFuture<void> RecordingsModel::waitForCompression()
{
    if (!task_)
        return readyFuture();
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    compressionWaiters_.append(promise);
    return promise->future();
}

void RecordingsModel::resolveCompressionWaiters()
{
    if (task_)
        return;
    // The list is emptied before any promise finishes, because finishing may run code that adds a
    // new waiter.
    const auto waiters = std::exchange(compressionWaiters_, {});
    for (const auto& promise : waiters)
        promise->finish();
}

// MARK: running work

QList<RecordingsModel::Work> RecordingsModel::runningWork(const MeetingFiles& files) const
{
    QList<Work> work;
    // An offered pass is named here although hasRunningWork does not count it: a deletion notes it
    // but does not wait for it.
    if (isSame(services_.finals->engineFiles(), files) || hasUnfinishedFinalPass(files) ||
        services_.finals->isOffered(files))
        work.append(Work::finalPass);
    if (services_.speakers && services_.speakers->isAnalyzing(files))
        work.append(Work::speakers);
    if (services_.extracts && (services_.extracts->isWorkingOn(files) || services_.extracts->hasOpenPass(files)))
        work.append(Work::extracts);
    if (isQueuedForCompression(files))
        work.append(Work::compression);
    return work;
}

// The condition a deletion waits on. Work added to runningWork that must end before files move has
// to be added here as well.
bool RecordingsModel::hasRunningWork(const MeetingFiles& files) const
{
    return isSame(services_.finals->engineFiles(), files) || hasUnfinishedFinalPass(files) ||
           (services_.extracts && (services_.extracts->isWorkingOn(files) || services_.extracts->hasOpenPass(files))) ||
           (services_.speakers && services_.speakers->isAnalyzing(files)) || isQueuedForCompression(files);
}

// A recording or an import cannot be stopped from here, so it refuses the deletion; other work is
// cancelled and waited for.
bool RecordingsModel::isDeletable(const MeetingFiles& files) const
{
    return !services_.recorder->isRecording(files) && !services_.isImporting(files);
}

// MARK: deleting

struct RecordingsModel::Deletion {
    DeletionOutcome::Place place = DeletionOutcome::Place::window;
    QList<MeetingFiles> accepted;
    // Goes with accepted by index: noted[i] is the work accepted[i] had before it was stopped.
    QList<QList<Work>> noted;
    QList<DeletionOutcome::Failed> refused;
    // On the clock since boot, so setting the system time neither shortens nor stretches the wait.
    std::chrono::nanoseconds deadline{0};
    // If the model goes first, the pending timer callback is dropped and the promise with it,
    // which ends the future as cancelled.
    std::shared_ptr<QPromise<DeletionOutcome>> promise;
};

QFuture<RecordingsModel::DeletionOutcome> RecordingsModel::deleteMeetings(const QList<MeetingFiles>& meetings,
                                                                         DeletionOutcome::Place place)
{
    auto deletion = std::make_shared<Deletion>();
    deletion->place = place;
    deletion->promise = std::make_shared<QPromise<DeletionOutcome>>();
    deletion->promise->start();
    QFuture<DeletionOutcome> future = deletion->promise->future();

    for (const MeetingFiles& files : meetings) {
        // A meeting listed twice is accepted once, so it is not reported as not found the second
        // time.
        if (contains(deletion->accepted, files))
            continue;
        if (!isDeletable(files)) {
            qCInfo(coreLog, "A meeting being recorded or imported is left out of a deletion");
            deletion->refused.append({files, Reason::busy, {}, 0, {}});
            continue;
        }
        deletion->accepted.append(files);
    }
    // Set before any work is stopped, so that whatever the stopping sets off already sees the
    // meetings as being deleted.
    setDeleting(deletion->accepted);
    // Noted for all the meetings before the first is stopped, since stopping takes work off the
    // lists that runningWork reads.
    for (const MeetingFiles& files : std::as_const(deletion->accepted))
        deletion->noted.append(runningWork(files));
    for (const MeetingFiles& files : std::as_const(deletion->accepted))
        stopWork(files);
    // One deadline for all the meetings together, not one for each.
    deletion->deadline = clock().sinceBoot() + services_.stopLimit;
    // The first look is taken directly, so when no work is running the deletion is over before
    // this method returns.
    pollDeletion(deletion);
    return future;
}

// Only asks the work to stop; pollDeletion does the waiting.
void RecordingsModel::stopWork(const MeetingFiles& files)
{
    services_.finals->beginDeletion(files);
    if (services_.extracts)
        services_.extracts->cancelPasses(files);
    if (services_.speakers)
        services_.speakers->cancelAnalysis(files);
    // A waiting compression can simply be taken out, and its hold must go with it. One that is
    // running stays in compressing_ until finishCompression, which releases it, so the branch
    // below only cancels.
    if (contains(queued_, files)) {
        QList<MeetingFiles> queued = queued_;
        queued.removeIf([&](const MeetingFiles& f) { return f.sameMeeting(files); });
        setQueued(std::move(queued));
        ++batch_.cancelled;
        services_.finals->release(files);
    }
    if (isSame(compressing_, files) && task_)
        task_->cancel();
}

void RecordingsModel::pollDeletion(const std::shared_ptr<Deletion>& deletion)
{
    const bool working = std::any_of(deletion->accepted.begin(), deletion->accepted.end(),
                                     [this](const MeetingFiles& f) { return hasRunningWork(f); });
    // Goes on waiting while any accepted meeting still works. Cancelling the future ends the wait
    // but not the deletion: meetings that are idle by then are still deleted, and the others are
    // refused by deleteMeeting.
    if (working && !deletion->promise->isCanceled() && clock().sinceBoot() < deletion->deadline) {
        QTimer::singleShot(pollInterval, Qt::PreciseTimer, this, [this, deletion] { pollDeletion(deletion); });
        return;
    }
    finishDeletion(deletion);
}

void RecordingsModel::finishDeletion(const std::shared_ptr<Deletion>& deletion)
{
    QList<MeetingFiles> deleted;
    QList<DeletionOutcome::Failed> failures = deletion->refused;
    std::int64_t total = 0;
    for (qsizetype i = 0; i < deletion->accepted.size(); ++i) {
        const MeetingFiles& files = deletion->accepted[i];
        auto [bytes, failure] = deleteMeeting(files);
        total = saturatingAdd(total, bytes);
        // Matches the beginDeletion of stopWork, whether the meeting went or stayed.
        services_.finals->endDeletion(files);
        if (!failure) {
            deleted.append(files);
            continue;
        }
        // Tells what a failed deletion cost the meeting: the work it had before and has now lost.
        failure->stopped = deletion->noted[i];
        // The meeting stayed, and its final pass with it.
        if (hasUnfinishedFinalPass(files))
            failure->stopped.removeAll(Work::finalPass);
        failures.append(*failure);
        // Only for meetings that stayed; those that went are told of through onDeleted.
        if (onReleased)
            onReleased(files);
    }
    setDeleting({});
    // The running number makes each outcome differ from the last, even when two deletions end
    // alike.
    DeletionOutcome outcome{++deletions_, deletion->place, std::move(deleted), total, std::move(failures)};
    deletionOutcome_ = outcome;
    Q_EMIT deletionOutcomeChanged();
    addChange();
    // Given after the signals, so that whoever waits on the future finds the published state up to
    // date.
    deletion->promise->addResult(outcome);
    deletion->promise->finish();
}

std::pair<std::int64_t, std::optional<RecordingsModel::DeletionOutcome::Failed>> RecordingsModel::deleteMeeting(
    const MeetingFiles& files)
{
    // Asked again, because a recording or an import may have begun while the deletion was waiting.
    if (!isDeletable(files))
        return {0, DeletionOutcome::Failed{files, Reason::busy, {}, 0, {}}};
    if (hasRunningWork(files)) {
        qCWarning(coreLog, "A meeting was not deleted: its work did not end in time");
        return {0, DeletionOutcome::Failed{files, Reason::workDidNotStop, {}, 0, {}}};
    }
    const auto hooks = moveHooks_; // a hook may remove itself
    // The hooks run after the last refusal and before any file moves, so a meeting that is refused
    // above does not set them off.
    for (const auto& [hookFiles, action] : hooks)
        if (hookFiles.sameMeeting(files) && action)
            action();

    // Must come before the move, because it reads the JSON that the move takes away.
    auto [added, json] = listKnowledgeBaseRemovals(files);
    const MeetingDeletion::Moved moved = MeetingDeletion::moveToTrash(files, services_.trash);
    // If the JSON is still there the meeting stayed, and the entries just listed are taken back so
    // that its knowledge base copy is kept.
    if (json && QFileInfo::exists(*json) && services_.knowledgeBaseRemovals && !added.isEmpty())
        services_.knowledgeBaseRemovals->remove(added);

    if (moved.folderUnreadable)
        return {0, DeletionOutcome::Failed{files, Reason::folderUnreadable, {}, 0, {}}};
    if (!moved.moved.isEmpty() && moved.stayed.isEmpty()) {
        // The move can take the files of more than one stem, so each is forgotten.
        for (const MeetingFiles& stem : moved.stems)
            forgetDeleted(stem);
        return {moved.bytes, std::nullopt};
    }
    if (moved.moved.isEmpty() && moved.stayed.isEmpty()) {
        qCInfo(coreLog, "A meeting was not deleted: none of its files was in the folder");
        return {0, DeletionOutcome::Failed{files, Reason::notFound, {}, 0, {}}};
    }
    // Some files stayed. The first value is 0, as it counts whole deletions only; the bytes and
    // the number of files that did move are in the failure.
    return {0, DeletionOutcome::Failed{files, Reason::trashFailed, moved.stayed, moved.bytes, {}, moved.moved.size()}};
}

// Gives the entries this call added and the path of the JSON it read; deleteMeeting needs both to
// undo the listing. Without a readable JSON both are empty.
std::pair<QList<KnowledgeBaseRemovals::Entry>, std::optional<QString>> RecordingsModel::listKnowledgeBaseRemovals(
    const MeetingFiles& files)
{
    KnowledgeBaseRemovals* removals = services_.knowledgeBaseRemovals;
    if (!removals)
        return {};
    // Looks at the stems the deletion plans to move; without a plan, at the meeting's own.
    QList<MeetingFiles> stems{files};
    if (const auto plan = MeetingDeletion::plan(files); plan && !plan->stems.isEmpty())
        stems = plan->stems;
    std::optional<QJsonObject> object;
    std::optional<QString> json;
    MeetingFiles taken = files;
    // The first stem whose JSON opens and parses is used, and it also gives the stem that serves
    // as title.
    for (const MeetingFiles& stem : std::as_const(stems)) {
        QFile file(stem.json());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        auto read = json::parseObject(file.readAll());
        if (!read)
            continue;
        object = std::move(*read);
        json = stem.json();
        taken = stem;
        break;
    }
    if (!object)
        return {};
    const auto copy = KnowledgeBaseCopy::read(*object);
    // With no knowledge base copy there is nothing to list, but the path is still given.
    if (!copy)
        return {{}, json};
    // The stem is the title unless the JSON has a text that is still usable after cleaning.
    QString title = taken.stem();
    if (const QJsonValue value = object->value(QLatin1String("title")); value.isString())
        if (const auto cleaned = MeetingTitle::clean(value.toString()))
            title = *cleaned;
    const std::optional<KnowledgeBase> base = services_.knowledgeBase ? services_.knowledgeBase() : std::nullopt;
    const auto candidates = copy->removals(title, clock().now(), base).value_or(QList<KnowledgeBaseRemovals::Entry>{});
    // Entries already listed and repeats among the candidates are skipped. So kept holds exactly
    // what this call adds, and taking it back cannot remove an entry that an earlier deletion
    // listed.
    QSet<QString> listed;
    for (const auto& entry : removals->entries())
        listed.insert(entry.id());
    QList<KnowledgeBaseRemovals::Entry> kept;
    for (const auto& entry : candidates)
        if (!listed.contains(entry.id())) {
            listed.insert(entry.id());
            kept.append(entry);
        }
    if (!kept.isEmpty()) {
        qCInfo(coreLog, "A deleted meeting's knowledge base copy is listed for removal");
        removals->add(kept);
    }
    return {kept, json};
}

// Called once the files are in the Trash. onDeleted comes last, so its listener finds the other
// models already without the meeting.
void RecordingsModel::forgetDeleted(const MeetingFiles& files)
{
    setProblem(files, std::nullopt);
    services_.finals->forgetMeeting(files);
    if (services_.extracts)
        services_.extracts->forgetMeeting(files);
    if (services_.speakers)
        services_.speakers->forgetMeeting(files);
    services_.recorder->forgetMeeting(files);
    if (titles_)
        titles_->forgetMeeting(files);
    if (onDeleted)
        onDeleted(files);
}

// The hook stays until its key is removed, even after it has run. The key is its own and not the
// meeting, so one meeting can have several hooks.
QUuid RecordingsModel::addMoveHook(const MeetingFiles& files, std::function<void()> action)
{
    const QUuid key = QUuid::createUuid();
    moveHooks_.insert(key, {files, std::move(action)});
    return key;
}

void RecordingsModel::removeMoveHook(const QUuid& key)
{
    moveHooks_.remove(key);
}

} // namespace vesmar

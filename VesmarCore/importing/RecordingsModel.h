#pragma once

#include "base/Clock.h"
#include "base/Tasks.h"
#include "finalpass/FinalPassState.h"
#include "importing/MeetingAudio.h"
#include "importing/RecordingSpace.h"
#include "knowledgebase/KnowledgeBase.h"
#include "knowledgebase/KnowledgeBaseRemovals.h"
#include "meetings/MeetingFiles.h"
#include "meetings/MeetingLibrary.h"
#include "meetings/MeetingTitleEditor.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QSet>
#include <QString>
#include <QUuid>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace vesmar {

class AudioCoding;
class ExtractsQueue;
class FinalTranscriptQueue;
class RecorderModel;
class SpeakersModel;

// Everything done to recordings as files: the recording space kept fresh, removals,
// the compression queue (one meeting at a time, also after a final pass when the setting
// asks), the last failure of each meeting, and deleting whole meetings after stopping the
// work that runs on them. Main thread only.
class RecordingsModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool measureFailed READ measureFailed NOTIFY measureFailedChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(qint64 changes READ changes NOTIFY changesChanged)

public:
    // Work that a deletion must stop first; every list of it is in this order.
    enum class Work { finalPass, speakers, extracts, compression };
    static inline constexpr Work allWork[] = {Work::finalPass, Work::speakers, Work::extracts, Work::compression};

    // The result of one removal or one compression batch.
    struct Outcome {
        enum class Kind { removed, compressed };
        struct Failed {
            MeetingFiles files;
            MeetingAudio::Failure failure;
            bool partial = false;    // some of the meeting's files did change
            std::int64_t bytes = 0;  // for a partial failure, what did go to the Trash
            QStringList stayed;      // for a partial removal, the files the Trash refused
            friend bool operator==(const Failed&, const Failed&) = default;
        };
        Kind kind = Kind::removed;
        qint64 done = 0;
        std::int64_t bytes = 0;
        QList<Failed> failures;
        qint64 cancelled = 0;
        friend bool operator==(const Outcome&, const Outcome&) = default;

        qint64 failedCount() const { return failures.size(); }
        QList<Failed> changedInPart() const;
        QList<Failed> unchanged() const;
    };

    // The running totals of a compression batch.
    struct Batch {
        qint64 done = 0;
        std::int64_t bytes = 0;
        QList<Outcome::Failed> failures;
        qint64 cancelled = 0;
        friend bool operator==(const Batch&, const Batch&) = default;
    };

    // The result of one deletion.
    struct DeletionOutcome {
        enum class Place { recordings, window };
        enum class Reason { busy, workDidNotStop, folderUnreadable, trashFailed, notFound };
        struct Failed {
            MeetingFiles files;
            Reason reason = Reason::busy;
            QStringList stayed;     // trashFailed: the files the Trash refused
            std::int64_t bytes = 0; // trashFailed: what did go to the Trash
            QList<Work> stopped;    // work running when the deletion began, which it stopped
            qsizetype moved = 0;    // trashFailed: how many files did go to the Trash
            friend bool operator==(const Failed&, const Failed&) = default;
        };
        qint64 id = 0;
        Place place = Place::window;
        QList<MeetingFiles> deleted;
        std::int64_t bytes = 0;
        QList<Failed> failures;
        friend bool operator==(const DeletionOutcome&, const DeletionOutcome&) = default;

        QList<Failed> busyFailures() const;
        QList<Failed> workFailures() const;
        QList<Failed> trashFailures() const;
        QList<Failed> notFoundFailures() const;
        QList<Work> stoppedWork() const;
    };

    // What the model needs of the recorder.
    class Recorder {
    public:
        virtual ~Recorder() = default;
        virtual bool isRecording(const MeetingFiles& files) const = 0;
        virtual void forgetMeeting(const MeetingFiles& files) = 0;
    };

    // What the model needs of the final-pass queue.
    class FinalPasses {
    public:
        virtual ~FinalPasses() = default;
        virtual std::optional<MeetingFiles> engineFiles() const = 0;
        // The state of the meeting's latest pass.
        virtual std::optional<FinalPassState> passState(const MeetingFiles& files) const = 0;
        // A pass of an earlier run is offered for the meeting.
        virtual bool isOffered(const MeetingFiles& files) const = 0;
        virtual bool usesFiles(const MeetingFiles& files) const = 0;
        virtual bool isDeleting(const MeetingFiles& files) const = 0;
        virtual bool hold(const MeetingFiles& files) = 0;
        virtual void release(const MeetingFiles& files) = 0;
        virtual void beginDeletion(const MeetingFiles& files) = 0;
        virtual void endDeletion(const MeetingFiles& files) = 0;
        virtual void forgetMeeting(const MeetingFiles& files) = 0;
        // The meeting's recording went to the Trash: a pass waiting to read it has nothing left.
        virtual void recordingRemoved(const MeetingFiles& files) = 0;
        // The one end-of-pass handler.
        virtual MeetingTitleEditor::PassEnded passEnded() const = 0;
        virtual void setPassEnded(MeetingTitleEditor::PassEnded handler) = 0;
    };

    // What the model needs of the extracts queue.
    class Extracts {
    public:
        virtual ~Extracts() = default;
        // Its running pass or its task is for the meeting.
        virtual bool isWorkingOn(const MeetingFiles& files) const = 0;
        // The meeting's last pass is running, waiting or waiting for something.
        virtual bool hasOpenPass(const MeetingFiles& files) const = 0;
        virtual void cancelPasses(const MeetingFiles& files) = 0;
        virtual void forgetMeeting(const MeetingFiles& files) = 0;
    };

    // What the model needs of the speakers model.
    class Speakers {
    public:
        virtual ~Speakers() = default;
        virtual bool isAnalyzing(const MeetingFiles& files) const = 0;
        virtual void cancelAnalysis(const MeetingFiles& files) = 0;
        virtual void forgetMeeting(const MeetingFiles& files) = 0;
    };

    // Starts a measurement off the main thread and answers through the future.
    using Measure = std::function<QFuture<std::optional<RecordingSpace>>(const QList<MeetingSummary>&,
                                                                         const QSet<QString>&)>;
    using RemoveRecording = std::function<std::expected<MeetingAudio::Removed, MeetingAudio::Failure>(
        const MeetingFiles&, const MeetingAudio::BusyTest&, const files::Trash&, const QDateTime& now)>;
    // Compresses a meeting's tracks; the progress sink may be called on any thread.
    using Compress = std::function<QFuture<MeetingAudio::CompressionResult>(
        const MeetingFiles&, MeetingAudio::BusyTest, files::Trash, std::function<void(double)> progress,
        CancellationToken cancel)>;

    struct Services {
        std::shared_ptr<Recorder> recorder;     // required
        std::shared_ptr<FinalPasses> finals;    // required
        std::shared_ptr<Extracts> extracts;     // none: no extracts work
        std::shared_ptr<Speakers> speakers;     // none: no analysis work
        files::Trash trash;         // moves one file to the Trash
        std::function<bool()> compressesAfterFinal;
        std::function<bool(const MeetingFiles&)> isImporting;
        std::chrono::milliseconds stopLimit{std::chrono::seconds(30)};
        const Clock* clock = nullptr;           // none: the system's
        KnowledgeBaseRemovals* knowledgeBaseRemovals = nullptr;
        std::function<std::optional<KnowledgeBase>()> knowledgeBase;
        // The operations on the folder; the defaults measure with RecordingSpace and, given
        // a coding, remove and compress with MeetingAudio.
        Measure measure;
        RemoveRecording removeRecording;
        Compress compress;
    };

    // The links to the application's own models.
    static std::shared_ptr<Recorder> link(RecorderModel& recorder);
    static std::shared_ptr<FinalPasses> link(FinalTranscriptQueue& finals);
    static std::shared_ptr<Extracts> link(ExtractsQueue& extracts);
    static std::shared_ptr<Speakers> link(SpeakersModel& speakers);
    // Removal and compression through MeetingAudio with this coding, which must outlive the model.
    static void useCoding(Services& services, const AudioCoding& coding);

    explicit RecordingsModel(Services services, QObject* parent = nullptr);
    ~RecordingsModel() override;

    // Observed state.
    const std::optional<RecordingSpace>& space() const { return space_; }
    bool measureFailed() const { return measureFailed_; }
    const std::optional<MeetingFiles>& compressing() const { return compressing_; }
    double progress() const { return progress_; }
    const QList<MeetingFiles>& queued() const { return queued_; }
    const std::optional<Outcome>& removalOutcome() const { return removalOutcome_; }
    const std::optional<Outcome>& compressionOutcome() const { return compressionOutcome_; }
    qint64 changes() const { return changes_; }
    const std::optional<DeletionOutcome>& deletionOutcome() const { return deletionOutcome_; }
    const QList<MeetingFiles>& deleting() const { return deleting_; }
    const QHash<QString, MeetingAudio::Failure>& problems() const { return problems_; }
    const Batch& batch() const { return batch_; }
    bool isCompressionRunning() const { return task_.has_value(); }

    // The folder path without a trailing "/", "/", the stem.
    static QString problemKey(const MeetingFiles& files);
    std::optional<MeetingAudio::Failure> problem(const MeetingFiles& files) const;

    // Measures the space again off the main thread; only the newest refresh publishes.
    QFuture<void> refresh(const QList<MeetingSummary>& meetings);

    bool isBusy(const MeetingFiles& files) const;
    bool isQueuedForCompression(const MeetingFiles& files) const;
    bool isDeleting(const MeetingFiles& files) const;

    // Removes the meetings' recordings one after the other; publishes removalOutcome.
    void removeAudio(const QList<MeetingFiles>& meetings);
    // Queues the meetings for compression; a new batch when the queue is idle.
    void compress(const QList<MeetingFiles>& meetings);
    void cancelCompression();
    // Wraps the final passes' end-of-pass handler; the editor is held weakly.
    void connectFinalPass(MeetingTitleEditor* titles);

    // Deletions.
    QList<Work> runningWork(const MeetingFiles& files) const;
    bool isDeletable(const MeetingFiles& files) const;
    // Stops the meetings' work, waits for it (bounded by the stop limit), moves their files
    // to the Trash; publishes and gives the outcome. Cancelling the future ends the wait.
    QFuture<DeletionOutcome> deleteMeetings(const QList<MeetingFiles>& meetings, DeletionOutcome::Place place);
    QUuid addMoveHook(const MeetingFiles& files, std::function<void()> action);
    void removeMoveHook(const QUuid& key);
    // Finishes when no compression runs.
    QFuture<void> waitForCompression();

    // Called with a meeting the compression or a deletion held and let go.
    std::function<void(const MeetingFiles&)> onReleased;
    // Called for each stem whose files went to the Trash.
    std::function<void(const MeetingFiles&)> onDeleted;

Q_SIGNALS:
    void spaceChanged();
    void measureFailedChanged();
    void compressingChanged();
    void progressChanged();
    void queuedChanged();
    void removalOutcomeChanged();
    void compressionOutcomeChanged();
    void changesChanged();
    void deletionOutcomeChanged();
    void deletingChanged();
    // isDeletable may answer otherwise: an import began or ended saving.
    void deletableChanged();
    void problemsChanged();

private:
    struct Deletion;

    const Clock& clock() const;
    void setSpace(std::optional<RecordingSpace> space);
    void setMeasureFailed(bool failed);
    void setCompressing(std::optional<MeetingFiles> files);
    void setProgress(double progress);
    void setQueued(QList<MeetingFiles> queued);
    void setCompressionOutcome(std::optional<Outcome> outcome);
    void setDeleting(QList<MeetingFiles> deleting);
    void setProblem(const MeetingFiles& files, std::optional<MeetingAudio::Failure> failure);
    void addChange();

    void enqueue(const QList<MeetingFiles>& meetings);
    void compressNext();
    void finishCompression(const MeetingFiles& files, const MeetingAudio::CompressionResult& result);
    bool isBusyForCompression(const MeetingFiles& files) const;
    void compressAfterPass(const MeetingFiles& files);
    void resolveCompressionWaiters();

    bool hasRunningWork(const MeetingFiles& files) const;
    bool hasUnfinishedFinalPass(const MeetingFiles& files) const;
    void stopWork(const MeetingFiles& files);
    void pollDeletion(const std::shared_ptr<Deletion>& deletion);
    void finishDeletion(const std::shared_ptr<Deletion>& deletion);
    std::pair<std::int64_t, std::optional<DeletionOutcome::Failed>> deleteMeeting(const MeetingFiles& files);
    std::pair<QList<KnowledgeBaseRemovals::Entry>, std::optional<QString>> listKnowledgeBaseRemovals(
        const MeetingFiles& files);
    void forgetDeleted(const MeetingFiles& files);

    Services services_;
    std::optional<RecordingSpace> space_;
    bool measureFailed_ = false;
    std::optional<MeetingFiles> compressing_;
    double progress_ = 0;
    QList<MeetingFiles> queued_;
    std::optional<Outcome> removalOutcome_;
    std::optional<Outcome> compressionOutcome_;
    qint64 changes_ = 0;
    std::optional<DeletionOutcome> deletionOutcome_;
    QList<MeetingFiles> deleting_;
    QHash<QString, MeetingAudio::Failure> problems_;
    std::optional<CancellationToken> task_;
    // The compression reports its progress through it from its thread.
    std::shared_ptr<PostLink<RecordingsModel>> link_ = std::make_shared<PostLink<RecordingsModel>>(this);
    qint64 measuring_ = 0;
    qint64 deletions_ = 0;
    Batch batch_;
    QPointer<MeetingTitleEditor> titles_;
    QHash<QUuid, std::pair<MeetingFiles, std::function<void()>>> moveHooks_;
    QList<std::shared_ptr<QPromise<void>>> compressionWaiters_;
};

QString caseName(RecordingsModel::Work work);
QString caseName(RecordingsModel::DeletionOutcome::Reason reason);

} // namespace vesmar

#pragma once

#include "audio/AudioSpan.h"
#include "audio/CallSides.h"
#include "base/Tasks.h"
#include "finalpass/FinalModelStore.h"
#include "finalpass/FinalPassJob.h"
#include "finalpass/FinalPassJournal.h"
#include "finalpass/FinalPassState.h"
#include "finalpass/FinalTranscriber.h"
#include "finalpass/FinalTranscriptFile.h"
#include "meetings/MeetingTitleEditor.h"
#include "network/ModelServerConnection.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace vesmar {

// The final passes of the meetings: lists them, runs one at a time (its work on the pool,
// cancellable), asks before a recording leaves this machine, keeps the unfinished ones in
// its journal, and writes each result into the meeting. Main thread only.
class FinalTranscriptQueue : public QObject, public MeetingTitleEditor::FinalPasses {
    Q_OBJECT
    Q_PROPERTY(qint64 completed READ completed NOTIFY completedChanged)
    Q_PROPERTY(bool offerLost READ offerLost NOTIFY offerLostChanged)
    Q_PROPERTY(qint64 modelsGeneration READ modelsGeneration NOTIFY modelsGenerationChanged)
    Q_PROPERTY(bool engineBusy READ engineBusy NOTIFY engineBusyChanged)

public:
    // One listed pass; its identity is its job's.
    struct Pass {
        FinalPassJob job;
        FinalPassState state;
        std::optional<QDateTime> transcribingSince; // the base of the time-left estimate
        std::optional<bool> brokenTokenizer;        // known after the model did not load
        bool asksAnyway = false;    // asks before leaving this machine: the list could not say it was kept here
        bool keepNotListed = false; // kept on this machine, but not yet written to the list

        QString id() const { return job.id(); }
        friend bool operator==(const Pass&, const Pass&) = default;
    };

    // What one pass's work gives back before it is written.
    struct PassResult {
        QList<Segment> segments;
        std::optional<QList<AudioSpan>> skipped;
        bool sent = false;
        std::optional<QList<std::optional<CallSide>>> sides;
        std::optional<bool> echoRemoved;
        friend bool operator==(const PassResult&, const PassResult&) = default;
    };

    using ReadAudio = std::function<std::expected<std::vector<float>, FinalTranscriptError>(const QString& path)>;

    // Set once at creation. Missing functions take their defaults: the system's own WAV
    // files only, the current time, always offline, always warn, the target as given.
    struct Services {
        std::shared_ptr<FinalTranscriber> transcriber;
        std::shared_ptr<FinalModelStore> models;
        std::shared_ptr<FinalTranscriptWriter> writer;
        std::optional<FinalPassJournal> journal; // none: nothing is persisted
        ReadAudio readAudio;                     // callable from any thread
        std::function<QDateTime()> now;
        std::shared_ptr<ModelServerConnection> servers; // none: no server can be used
        std::function<bool()> isOffline;
        std::function<bool(const SendRequest&)> needsWarning;
        // The length of a recording in seconds; callable from any thread. When not given,
        // the length of the system's own WAV files (others are unknown).
        std::function<std::optional<double>(const QString& path)> recordingLength;
        std::function<std::optional<ServerTarget>(const ServerTarget&)> savedServer;
    };

    explicit FinalTranscriptQueue(Services services, QObject* parent = nullptr);
    ~FinalTranscriptQueue() override;

    // Observed state.
    const QList<Pass>& passes() const { return passes_; }
    qint64 completed() const { return completed_; }
    const QList<FinalPassJob>& offered() const { return offered_; }
    bool offerLost() const { return offerLost_; }
    const std::map<FinalModel, ModelDownload>& downloads() const { return downloads_; }
    qint64 modelsGeneration() const { return modelsGeneration_; }
    bool engineBusy() const { return engineBusy_; }
    // The meeting the engine works on now.
    const std::optional<MeetingFiles>& engineFiles() const { return engineFiles_; }

    // Callbacks of the application, on the main thread.
    std::function<void(const MeetingFiles&)> onPassEnded;
    std::function<void(const FinalPassJob&)> onTranscriptWritten;

    // Lookups.
    std::optional<Pass> runningPass() const;
    std::optional<Pass> pass(const MeetingFiles& files) const; // the meeting's latest pass
    std::optional<double> timeLeft(const Pass& pass) const;
    bool hasModel(FinalModel model) const;
    bool usesFiles(const MeetingFiles& files) const override;
    bool isDeleting(const MeetingFiles& files) const;
    bool isRunning(const QString& id) const;
    std::optional<SendRequest> sendRequest(const FinalPassJob& job) const;
    std::optional<SendRequest> sendRequest(const QString& id) const;

    // Finishes once the thread of the last pass started has ended and the engine's unload
    // after the queue last went idle has finished; for an owner that is about to go away.
    QFuture<void> idle() const;

    // Operations.
    bool enqueue(const FinalPassJob& job);
    bool consent(const QString& id);
    bool moveToThisMac(const QString& id);
    void cancel(const QString& id);
    void advance();
    void unlist(const MeetingFiles& files);
    // Passes waiting for a model wait their turn again.
    void modelsChanged();

    // The final models' downloads: one at a time per model, shown in downloads(); passes
    // waiting for a model wake when one ends.
    void downloadModel(FinalModel model);
    void cancelDownload(FinalModel model);
    void downloadProgressed(FinalModel model, double fraction);
    void downloadEnded(FinalModel model, const std::expected<void, FinalModelStoreFailure>& outcome);
    // Whether a failed pass's notice may offer to download its model again.
    bool canDownloadAgain(const Pass& pass) const;
    // Removes the broken download of the pass with this recording path and downloads it again.
    bool downloadAgain(const QString& recordingPath);
    std::optional<ModelRemovalBlock> modelRemovalBlock(FinalModel model) const;
    bool modelsRequireMarker() const;
    QFuture<std::optional<ModelRemovalFailure>> moveModelToTrash(FinalModel model, files::Trash trash);

    // The passes of an earlier run: reconciled with the meetings folder and offered,
    // never started here.
    void restoreOffers(const std::function<FinalChoice(TranscriptLanguage)>& choice);
    void acceptOffers();
    void dismissOffers();

    // Queues a listed pass again with the choice for its language, or with a model.
    bool retry(const QString& id, const std::function<FinalChoice(TranscriptLanguage)>& choice);
    bool retryWithModel(const QString& id, FinalModel model);
    // Passes waiting for a model wait their turn again; the queue advances.
    void resumeModelWaits();
    // Passes waiting for their model, and the offered jobs, take what choice gives for their
    // language now (a pass kept on this machine stays here); a pass whose new model is there
    // starts.
    void useChosenModels(const std::function<FinalChoice(TranscriptLanguage)>& choice);

    // The meetings folder the window lists. Passes of an earlier run are offered, and passes
    // waiting for their model wait, only while their meeting lies in it; the others are set
    // aside, still listed, and come back when their folder is shown again. Passes already
    // running or waiting their turn go on. Until it is first called every folder counts.
    void showFolder(const QString& folder);

    // Deletions: the meeting's pass in progress is cancelled and nothing of it starts until
    // endDeletion; dropDeletedMeeting forgets its ended passes, offers and list entries. A
    // meeting that endDeletion finds not dropped stayed: its pass is queued again and its offer
    // comes back.
    void beginDeletion(const MeetingFiles& files);
    void dropDeletedMeeting(const MeetingFiles& files);
    void endDeletion(const MeetingFiles& files);
    // Holds: a held meeting's waiting pass does not start until release.
    bool hold(const MeetingFiles& files);
    void release(const MeetingFiles& files);

    // Renames, for the title editor.
    std::expected<void, QString> recordRename(const MeetingFiles& from, const MeetingFiles& to) override;
    void clearRename(const MeetingFiles& files) override;
    void followRename(const MeetingFiles& from, const MeetingFiles& to) override;
    void setOnPassEnded(MeetingTitleEditor::PassEnded handler) override { onPassEnded = std::move(handler); }
    // False, changing nothing, while the old files are in use.
    bool followRenameOfFiles(const MeetingFiles& from, const MeetingFiles& to);


    // The work of one pass, off the main thread; it never touches the queue.
    static std::expected<PassResult, FinalPassError> runPass(const FinalPassJob& job, FinalTranscriber& transcriber,
                                                             ModelServerConnection* servers, const ReadAudio& readAudio,
                                                             const FinalTranscriber::Progress& progress,
                                                             const CancellationToken& cancel);

Q_SIGNALS:
    void passesChanged();
    void completedChanged();
    void offeredChanged();
    void offerLostChanged();
    void downloadsChanged();
    void modelsGenerationChanged();
    void engineBusyChanged();

protected:
    void setPasses(QList<Pass> passes);
    void setOffered(QList<FinalPassJob> offered);
    void setOfferLost(bool lost);
    Pass* findPass(const QString& id);
    const Pass* findPass(const QString& id) const;
    void setState(const QString& id, const FinalPassState& state);
    void park(const FinalPassJob& job, const FinalPassState& state);
    bool listPass(const FinalPassJob& job);
    void listKeptPasses();
    void setStage(const QString& id, const FinalPassStage& stage);
    void finishPass(const FinalPassJob& job, std::expected<PassResult, FinalPassError> outcome);
    void start(Pass& pass);
    void setEngineBusy(bool busy);
    void updateList(const RecordingJournal::Change& change, const char* failureLog);
    void raiseModelsGeneration();
    bool isShown(const MeetingFiles& files) const;
    bool listCannotVouch(const FinalPassJob& job) const;
    void offerRestored(QList<FinalPassJob> jobs, QList<Pass>& passes, QList<FinalPassJob>& offered) const;

    Services services_;
    QList<Pass> passes_;
    qint64 completed_ = 0;
    QList<FinalPassJob> offered_;
    // Offers and model waits of an earlier run set aside while their folder is not shown.
    QList<FinalPassJob> setAside_;
    std::optional<QString> shownFolder_;
    bool offerLost_ = false;
    std::map<FinalModel, ModelDownload> downloads_;
    std::map<FinalModel, CancellationToken> downloadTasks_;
    qint64 modelsGeneration_ = 0;
    QHash<QString, QString> consented_; // pass id -> silence key of the request consented to
    bool listReadFailed_ = false;
    // The running pass: its cancellation; none when no pass runs.
    std::optional<CancellationToken> task_;
    // The pass and the downloads report through it from their threads.
    std::shared_ptr<PostLink<FinalTranscriptQueue>> link_ = std::make_shared<PostLink<FinalTranscriptQueue>>(this);
    QFuture<void> passThread_;
    QFuture<void> unloading_;
    bool engineBusy_ = false;
    std::optional<MeetingFiles> engineFiles_;
    QList<MeetingFiles> deleting_;
    // What beginDeletion stopped or took back, for a deletion that leaves the meeting.
    QList<FinalPassJob> stoppedForDeletion_;
    QList<FinalPassJob> offersForDeletion_;
    QList<MeetingFiles> held_;
};

} // namespace vesmar

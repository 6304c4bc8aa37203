#pragma once

#include "base/Tasks.h"
#include "extracts/BuiltInExtractsModelFiles.h"
#include "extracts/ExtractsJob.h"
#include "extracts/ExtractsLanguageModel.h"
#include "extracts/ExtractsPassState.h"
#include "extracts/ExtractsStore.h"
#include "extracts/UnfinishedExtracts.h"
#include "meetings/MeetingTitleEditor.h"
#include "network/ModelTrash.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace vesmar {

// Every extracts request of this run, one pass per meeting, at most one running: its
// start checks, its run (the writer off the main thread, the store on it), consent before a
// transcript leaves this machine, the built-in model's download, and a hand edit the store
// refused. Only what open passes have still to write is kept on disk, for the next run to
// offer. Main thread only.
class ExtractsQueue : public QObject, public MeetingTitleEditor::Extracts {
    Q_OBJECT
    Q_PROPERTY(qint64 completed READ completed NOTIFY completedChanged)
    Q_PROPERTY(qint64 titlesGiven READ titlesGiven NOTIFY titlesGivenChanged)
    Q_PROPERTY(bool modelBroken READ modelBroken NOTIFY modelBrokenChanged)
    Q_PROPERTY(qint64 modelGeneration READ modelGeneration NOTIFY modelGenerationChanged)

public:
    struct Pass {
        ExtractsJob job;
        ExtractsPassState state;
        QList<ExtractDefinition> leftOut;     // of the last run
        QList<ExtractNotWritten> notWritten;  // of the last run
        std::optional<QUuid> run;             // the current or last run
        // The person picked the job's model for this meeting over the settings' choice
        // (retry with another model); queued again with the same model, it stays picked.
        bool modelPicked = false;

        QString id() const { return job.id(); }
        friend bool operator==(const Pass&, const Pass&) = default;
    };

    // Set once at creation. Missing functions take their defaults: no language model,
    // always offline, always warn, never recording, the target as given, the current time.
    struct Services {
        // The engine for a chosen model; none when it cannot be made.
        std::function<std::shared_ptr<ExtractsLanguageModel>(const ChosenModel&)> languageModel;
        std::shared_ptr<BuiltInExtractsModelStore> modelStore; // none: no built-in model files
        std::function<bool()> isOffline;
        std::function<bool(const SendRequest&)> needsWarning;
        std::function<bool()> isRecording;
        std::function<std::optional<ServerTarget>(const ServerTarget&)> savedServer;
        std::function<QDateTime()> now;
        ExtractsStore store; // with the application's corrections and speaker names
        // Where the open passes' extracts still to write are kept; none: nowhere.
        std::optional<UnfinishedExtracts> unfinished;
    };

    explicit ExtractsQueue(Services services, QObject* parent = nullptr);
    ~ExtractsQueue() override;

    // Observed state.
    const QList<Pass>& passes() const { return passes_; }
    const QHash<QString, RefusedChange>& refused() const { return refused_; }
    qint64 completed() const { return completed_; }
    qint64 titlesGiven() const { return titlesGiven_; }
    const std::optional<ExtractsModelDownload>& modelDownload() const { return modelDownload_; }
    bool modelBroken() const { return modelBroken_; }
    qint64 modelGeneration() const { return modelGeneration_; }

    // Callbacks of the application, on the main thread: after every run, and after a run
    // that ended done with extracts written.
    std::function<void(const MeetingFiles&)> onPassEnded;
    std::function<void(const ExtractsJob&, const QList<ExtractDefinition>& written)> onExtractsWritten;

    // Passes. By id (the meeting JSON's path as given): the first pass with it. By files:
    // the same meeting however its folder is spelled.
    bool enqueue(const ExtractsJob& job);
    void startNext();
    std::optional<Pass> pass(const MeetingFiles& files) const; // the last pass of the meeting
    std::optional<Pass> currentPass() const;                    // the first running pass
    bool isWorkingOn(const MeetingFiles& files) const override;
    void cancel(const QString& id);
    void cancelMeeting(const MeetingFiles& files);
    // Drops the meeting's ended passes, its consent and its refused change.
    void forget(const MeetingFiles& files);
    void moveMeeting(const MeetingFiles& from, const MeetingFiles& to);
    std::optional<SendRequest> sendRequest(const QString& id, const SendRequest::Payload& payload) const;
    bool consent(const QString& id);
    void setState(const QString& id, const ExtractsPassState& state);
    void useChosenModels(const std::function<ChosenModel(TranscriptLanguage)>& chooser);
    // Passes waiting for the recording or a model try again; those waiting for consent stay.
    void retryWaitingPasses();
    // An ended or stopped pass queued again with the model the person picked for it.
    bool retry(const QString& id, const ChosenModel& model);
    std::optional<RefusedChange> refusedChange(const MeetingFiles& files) const;
    void setRefused(std::optional<RefusedChange> change, const MeetingFiles& files);
    // The passes an earlier run left open come back as cancelled passes of the extracts
    // they had still to write, with the model chosen now for their language, for the user
    // to finish. They stay kept until they run again or their meeting is forgotten.
    void restoreUnfinished(const std::function<ChosenModel(TranscriptLanguage)>& chooser);
    // The meeting's last pass is one an earlier run was cut short in, not run again yet.
    bool isInterrupted(const MeetingFiles& files) const;

    // The built-in model's file.
    bool builtInModelPresent() const;
    void downloadBuiltInModel();
    void cancelModelDownload();
    bool needsRedownload() const;
    bool redownloadBrokenModel();
    std::optional<ModelRemovalBlock> builtInModelUse() const;
    bool canRemoveBuiltInModel() const;
    std::expected<void, ModelRemovalFailure> moveBuiltInModelToTrash(const files::Trash& trash);

    // The title editor's view of the queue.
    void followRename(const MeetingFiles& from, const MeetingFiles& to) override { moveMeeting(from, to); }
    void setOnPassEnded(MeetingTitleEditor::PassEnded handler) override { onPassEnded = std::move(handler); }

Q_SIGNALS:
    void passesChanged();
    void refusedChanged();
    void completedChanged();
    void titlesGivenChanged();
    void modelDownloadChanged();
    void modelBrokenChanged();
    void modelGenerationChanged();

private:
    using Link = PostLink<ExtractsQueue>;
    struct Run;
    // Everything a run can end with.
    using RunError = std::variant<ExtractsError, ExtractsStoreError, BuiltInExtractsModelError, CancellationError,
                                  ModelServerError, NetworkRefusal, PosixError>;
    // A built-in model file that did not load, as it was then; it is not loaded again while
    // the same file lies there.
    struct NotLoading {
        BuiltInExtractsModelStore::FileStamp stamp;
        ExtractsFailure failure;
    };

    void checkThread() const;
    // enqueue, the pass's modelPicked given.
    bool add(const ExtractsJob& job, bool picked);
    Pass* findPass(const QString& id);
    const Pass* findPass(const QString& id) const;
    void setPasses(QList<Pass> passes);
    void setModelDownload(std::optional<ExtractsModelDownload> download);
    void setModelBroken(bool broken);
    void raiseModelGeneration();
    void unloadLater(std::shared_ptr<ExtractsLanguageModel> model);

    bool startPass(const Pass& pass);
    void beginRun(const ExtractsJob& job, std::shared_ptr<ExtractsLanguageModel> model);
    void readMeeting(const std::shared_ptr<Run>& run);
    void nextDefinition(const std::shared_ptr<Run>& run);
    void definitionPrepared(const std::shared_ptr<Run>& run,
                            std::expected<ExtractWriter::Prepared, ExtractsModelFailure> prepared);
    void storeAutomaticTitle(const QString& title, const MeetingFiles& files);
    void endRun(const std::shared_ptr<Run>& run, std::optional<RunError> error);
    void setProgress(const QString& id, const ExtractsProgress& progress);
    // Writes what the open and the restored passes have still to write, when it changed.
    void keepUnfinished();

    void applyDownloadStep(const ModelDownloadStep& step);
    void downloadEnded(const std::expected<void, BuiltInModelFailure>& outcome, bool cancelled);

    Services services_;
    std::shared_ptr<Link> link_;
    QList<Pass> passes_;
    QHash<QString, RefusedChange> refused_;
    qint64 completed_ = 0;
    qint64 titlesGiven_ = 0;
    std::optional<ExtractsModelDownload> modelDownload_;
    bool modelBroken_ = false;
    qint64 modelGeneration_ = 0;
    QHash<QString, QString> consented_; // pass id -> silence key of the request consented to
    std::optional<MeetingFiles> taskFiles_;
    std::optional<CancellationToken> task_; // the one pass run; set until it ends
    std::thread writer_;                     // prepares the run's current extract
    std::optional<CancellationToken> downloadTask_;
    std::shared_ptr<ExtractsLanguageModel> lastModel_;
    std::optional<ChosenModel> lastChosen_;
    std::optional<NotLoading> notLoading_;
    // The earlier run's unfinished passes not restored yet, and what the file holds now.
    QList<UnfinishedExtracts::Entry> carried_;
    QList<UnfinishedExtracts::Entry> kept_;
    QSet<QString> restored_; // ids of restored passes that have not run again
};

} // namespace vesmar

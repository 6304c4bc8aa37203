#pragma once

#include "audio/AudioInput.h"
#include "audio/AudioSource.h"
#include "audio/CallApps.h"
#include "audio/InputLimits.h"
#include "base/Clock.h"
#include "base/Tasks.h"
#include "meetings/MeetingTitleEditor.h"
#include "meetings/MeetingsFolder.h"
#include "network/ModelTrash.h"
#include "recorder/RecorderTypes.h"
#include "recorder/RecordingJournal.h"
#include "recording/RecordingSession.h"
#include "recording/SessionTimer.h"
#include "recording/Transcriber.h"
#include "settings/UserDefaults.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimeZone>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vesmar {

// The one model behind the recorder page: the setup of the next recording, the session
// that starts, runs, stops or last finished, the live speech model, and the recordings an
// earlier run left unfinished. Main thread only; every field is read and written there.
class RecorderModel : public QObject, public MeetingTitleEditor::Recorder {
    Q_OBJECT
    // The setup of the next recording.
    Q_PROPERTY(std::vector<vesmar::AudioInputDevice> devices READ devices NOTIFY devicesChanged)
    Q_PROPERTY(std::optional<QString> selectedDeviceID READ selectedDeviceID WRITE setSelectedDeviceID NOTIFY selectedDeviceIDChanged)
    Q_PROPERTY(vesmar::TranscriptLanguage language READ language WRITE setLanguage NOTIFY languageChanged)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(QString goal READ goal WRITE setGoal NOTIFY goalChanged)
    Q_PROPERTY(std::optional<QStringList> chosenExtracts READ chosenExtracts WRITE setChosenExtracts NOTIFY chosenExtractsChanged)
    Q_PROPERTY(bool recordsCall READ recordsCall WRITE setRecordsCall NOTIFY recordsCallChanged)
    Q_PROPERTY(vesmar::CallScope callScope READ callScope WRITE setCallScope NOTIFY callScopeChanged)
    Q_PROPERTY(std::vector<vesmar::CallApp> callApps READ callApps NOTIFY callAppsChanged)
    // The live speech model.
    Q_PROPERTY(vesmar::ModelState modelState READ modelState NOTIFY modelStateChanged)
    Q_PROPERTY(bool speechModelNotReady READ speechModelNotReady NOTIFY modelStateChanged)
    // The recording.
    Q_PROPERTY(vesmar::RecordingSession* session READ session NOTIFY sessionChanged)
    Q_PROPERTY(bool hasLiveTranscript READ hasLiveTranscript NOTIFY hasLiveTranscriptChanged)
    Q_PROPERTY(std::optional<vesmar::StartFailure> startFailure READ startFailure NOTIFY startFailureChanged)
    Q_PROPERTY(bool isStarting READ isStarting NOTIFY isStartingChanged)
    Q_PROPERTY(bool isStopping READ isStopping NOTIFY isStoppingChanged)
    Q_PROPERTY(std::optional<QDateTime> consentConfirmedAt READ consentConfirmedAt NOTIFY consentConfirmedAtChanged)
    // Derived from the fields above; their signals fire when the value changes.
    Q_PROPERTY(vesmar::RecorderPhase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY phaseChanged)
    Q_PROPERTY(bool isAvailable READ isAvailable NOTIFY phaseChanged)
    Q_PROPERTY(bool canStart READ canStart NOTIFY canStartChanged)
    Q_PROPERTY(QString elapsedText READ elapsedText NOTIFY elapsedTextChanged)
    Q_PROPERTY(bool transcribesLive READ transcribesLive NOTIFY transcribesLiveChanged)
    // Recordings of an earlier run.
    Q_PROPERTY(QList<vesmar::InterruptedRecording> interrupted READ interrupted NOTIFY interruptedChanged)
    Q_PROPERTY(bool interruptedFinishFailed READ interruptedFinishFailed NOTIFY interruptedFinishFailedChanged)
    Q_PROPERTY(qint64 meetingFilesChanged READ meetingFilesChanged NOTIFY meetingFilesChangedChanged)

public:
    using Phase = RecorderPhase;

    static inline const QString transcriptLanguageKey = QStringLiteral("transcriptLanguage");
    static inline const QString consentConfirmedAtKey = QStringLiteral("recordingConsentConfirmedAt");

    using ListDevices = std::function<std::vector<AudioInputDevice>()>;
    using MakeSource = std::function<std::shared_ptr<AudioSource>(const QString& deviceID)>;
    using MakeCallSource = std::function<std::shared_ptr<AudioSource>(const CallScope& scope)>;
    using ListCallApps = std::function<std::vector<CallApp>()>;
    using FolderFunction = std::function<MeetingsFolder()>;

    // What the model works with; the application shell passes the real services, tests stubs.
    struct Services {
        std::shared_ptr<Transcriber> transcriber;
        ListDevices listDevices;
        MakeSource makeSource;
        FolderFunction meetingsFolder;
        std::shared_ptr<UserDefaults> defaults;
        // The language of a run in which none was ever chosen; the shell gives the
        // interface language.
        TranscriptLanguage unchosenLanguage = TranscriptLanguage::pl;
        InputLimits limits{std::chrono::seconds(3), std::chrono::seconds(5), 10, 40, 60};
        // The clock of start times and consent dates; the system clock when absent.
        std::function<QDateTime()> now;
        // Without a journal nothing is listed, found or finished.
        std::optional<RecordingJournal> journal;
        // The call's audio source and the running call applications (PipeWire in the
        // application). Without them no call application is listed and a call recording
        // records the microphone alone.
        MakeCallSource makeCallSource;
        ListCallApps listCallApps;
        // The levelling of a finished call recording; CallLevels on the thread pool when absent.
        RecordingSession::LevelMix levelMix;

        // Details of every session; tests fix them.
        std::chrono::milliseconds finishTimeout{120000};
        QTimeZone zone = QTimeZone::systemTimeZone();
        const Clock* clock = nullptr;  // the session's clock; the system clock when absent
        SessionTimer* timer = nullptr; // the session's timers; Qt timers when absent
    };

    explicit RecorderModel(Services services, QObject* parent = nullptr);
    ~RecorderModel() override;

    // Set by the application shell after construction.
    std::function<void(TranscriptLanguage)> onRecordingStarted;
    std::function<bool()> importIsRunning = [] { return false; };
    std::function<void(const SavedMeeting&)> onMeetingSaved;

    // MARK: fields
    const std::vector<AudioInputDevice>& devices() const { return devices_; }
    const std::optional<QString>& selectedDeviceID() const { return selectedDeviceID_; }
    void setSelectedDeviceID(const std::optional<QString>& id);
    TranscriptLanguage language() const { return language_; }
    // Every assignment stores the code under "transcriptLanguage".
    void setLanguage(TranscriptLanguage language);
    const QString& title() const { return title_; }
    // A starting or running recording takes the cleaned title at once.
    void setTitle(const QString& title);
    const QString& goal() const { return goal_; }
    void setGoal(const QString& goal);
    const std::optional<QStringList>& chosenExtracts() const { return chosenExtracts_; }
    void setChosenExtracts(const std::optional<QStringList>& chosen);
    bool recordsCall() const { return recordsCall_; }
    // Turning it on lists the call applications again.
    void setRecordsCall(bool records);
    const CallScope& callScope() const { return callScope_; }
    void setCallScope(const CallScope& scope);
    const std::vector<CallApp>& callApps() const { return callApps_; }
    const ModelState& modelState() const { return modelState_; }
    RecordingSession* session() const { return session_.get(); }
    bool hasLiveTranscript() const { return hasLiveTranscript_; }
    const std::optional<StartFailure>& startFailure() const { return startFailure_; }
    bool isStarting() const { return isStarting_; }
    bool isStopping() const { return isStopping_; }
    const std::optional<QDateTime>& consentConfirmedAt() const { return consentConfirmedAt_; }
    const QList<InterruptedRecording>& interrupted() const { return interrupted_; }
    const QList<MeetingFiles>& finishedInterrupted() const { return finishedInterrupted_; }
    bool interruptedFinishFailed() const { return interruptedFinishFailed_; }
    const QHash<QString, FinishProblem>& finishProblems() const { return finishProblems_; }
    qint64 meetingFilesChanged() const { return meetingFilesChanged_; }
    const std::optional<RecordingJournal>& journal() const { return services_.journal; }

    // MARK: computed values
    Phase phase() const;
    bool isBusy() const;
    bool isAvailable() const { return !isBusy(); }
    bool canStart() const { return !isBusy() && selectedDeviceID_.has_value(); }
    // Whether the running recording (starting, recording or stopping) is this meeting.
    bool isRecording(const MeetingFiles& files) const override;
    // The files of the running recording (starting, recording or stopping); none otherwise.
    std::optional<MeetingFiles> recordingFiles() const;
    std::optional<RecordingOutcome> outcome() const;
    QString elapsedText() const;
    bool transcribesLive() const;
    bool speechModelNotReady() const { return modelState_.kind != ModelState::Kind::ready; }
    MeetingRecord::Model liveModelInfo() const;
    // The microphones present at the last refreshDevices, which lists them also while a
    // recording runs; views read this without asking the system again.
    const std::vector<AudioInputDevice>& currentDevices() const { return present_; }

    // MARK: setup and per-meeting state
    void refreshDevices();
    void refreshCallApps();
    void confirmConsent();
    // Clears a start failure about the meetings folder, after its setting changed.
    void clearFolderFailure();
    // The title editor renamed a meeting's files.
    void followRename(const MeetingFiles& from, const MeetingFiles& to) override;
    // A meeting was deleted: its per-meeting state goes.
    void forgetMeeting(const MeetingFiles& files);
    void removeFromJournal(const MeetingFiles& files);

    // MARK: starting and stopping
    // Never fails: a failure lands in startFailure.
    QFuture<void> start();
    // The user's stop; ignored unless recording.
    QFuture<void> stop();
    // Before the system sleeps: ends when the session's stop has ended.
    QFuture<void> stopForSleep();
    // While the application quits: ends when the session's stop has ended.
    QFuture<void> stopForQuit();
    // The user picked another microphone while recording.
    void switchDevice(const QString& deviceID);

    // MARK: the live speech model
    // Loads the model when it is on this machine, else records that it is missing.
    void prepareSpeechModel(std::optional<DownloadProblem> problem = std::nullopt);
    void downloadSpeechModel(bool again);
    void cancelSpeechModelDownload();
    QFuture<std::optional<ModelRemovalFailure>> moveSpeechModelToTrash(files::Trash trash);
    std::optional<ModelRemovalBlock> speechModelRemovalBlock() const;
    qint64 speechModelBytes() const;
    std::optional<ImportBlocker> importBlocker() const;
    void attachLiveTranscriptIfReady();

    // MARK: interrupted recordings
    // Fills `interrupted` from the journal, after removing what writes of it killed in an
    // earlier run left beside it; nothing while a recording runs.
    void findInterrupted();
    // Puts the offer off until the next launch.
    void dismissInterrupted();
    void finishAllInterrupted();
    // From a meeting's page; a problem is kept for the page.
    void finishInterrupted(const MeetingFiles& files);
    std::optional<FinishProblem> finishProblem(const MeetingFiles& files) const;
    void clearFinishProblem(const MeetingFiles& files);

Q_SIGNALS:
    void devicesChanged();
    void currentDevicesChanged();
    void selectedDeviceIDChanged();
    void languageChanged();
    void titleChanged();
    void goalChanged();
    void chosenExtractsChanged();
    void recordsCallChanged();
    void callScopeChanged();
    void callAppsChanged();
    void modelStateChanged();
    void sessionChanged();
    void hasLiveTranscriptChanged();
    void startFailureChanged();
    void isStartingChanged();
    void isStoppingChanged();
    void consentConfirmedAtChanged();
    void interruptedChanged();
    void finishedInterruptedChanged();
    void interruptedFinishFailedChanged();
    void finishProblemsChanged();
    void meetingFilesChangedChanged();
    void phaseChanged();
    void canStartChanged();
    void elapsedTextChanged();
    void transcribesLiveChanged();

private:
    struct PrepareTask;
    enum class FinishOne { finished, failed, notInterrupted };

    template <class T>
    void assign(T& field, const T& value, void (RecorderModel::*changed)())
    {
        if (field == value)
            return;
        field = value;
        Q_EMIT(this->*changed)();
        updateDerived();
    }
    void updateDerived();
    void setSession(RecordingSession* session);
    void setModelState(const ModelState& state);

    void afterStart(QPointer<RecordingSession> session, std::shared_ptr<MeetingFiles> listedFiles,
                    std::expected<void, StartError> result);
    void listInJournal(RecordingSession& session, bool live, const MeetingFiles& files);
    // The model a recording of this recorder's with a live draft was transcribed with, for a
    // recording whose entry in the list is gone: the live transcriber has one model.
    std::optional<MeetingRecord::Model> liveModelOfDrafts() const;
    // The running recording's entry takes the title, goal and extracts as they are now.
    void followSetupInJournal();
    void recordingFinished(QPointer<RecordingSession> session, std::shared_ptr<MeetingFiles> listedFiles);
    void inputDeviceChanged(const AudioInputDevice& device);
    StartFailure startFailureFrom(const StartError& error, const QString& deviceName) const;

    Transcriber::Progress progressHandler();
    void applyProgress(double fraction);
    void downloadEnded(const std::shared_ptr<PrepareTask>& task, bool fromFailed, bool again,
                       std::optional<Transcriber::Result<void>> result);
    void finishDownload(bool fromFailed, bool again, std::optional<DownloadProblem> problem);

    FinishOne finishOneInterrupted(const InterruptedRecording& recording);
    void raiseMeetingFilesChanged();
    void setFinishProblem(const QString& key, std::optional<FinishProblem> problem);
    QDateTime now() const;

    Services services_;
    // The sessions' timers when none is given: one for the model's whole life.
    QtSessionTimer qtTimer_;
    std::vector<AudioInputDevice> devices_;
    std::vector<AudioInputDevice> present_;
    std::optional<QString> selectedDeviceID_;
    TranscriptLanguage language_ = TranscriptLanguage::pl;
    QString title_;
    QString goal_;
    std::optional<QStringList> chosenExtracts_;
    bool recordsCall_ = false;
    CallScope callScope_ = CallScope::wholeComputer();
    std::vector<CallApp> callApps_;
    ModelState modelState_;
    std::unique_ptr<RecordingSession, void (*)(RecordingSession*)> session_{nullptr, nullptr};
    bool hasLiveTranscript_ = false;
    std::optional<StartFailure> startFailure_;
    bool isStarting_ = false;
    bool isStopping_ = false;
    std::optional<QDateTime> consentConfirmedAt_;
    QList<InterruptedRecording> interrupted_;
    // Writes of the journal under way are of this run, never older.
    const QDateTime made_ = QDateTime::currentDateTimeUtc();
    QList<MeetingFiles> finishedInterrupted_;
    bool interruptedFinishFailed_ = false;
    QHash<QString, FinishProblem> finishProblems_;
    qint64 meetingFilesChanged_ = 0;
    std::shared_ptr<PrepareTask> prepareTask_;
    // The live model's preparation reports through it from its threads.
    std::shared_ptr<PostLink<RecorderModel>> link_ = std::make_shared<PostLink<RecorderModel>>(this);
    // The files the journal lists for the current session.
    std::shared_ptr<MeetingFiles> listedFiles_;

    // Last values of the derived properties, to signal only changes.
    Phase lastPhase_ = Phase::idle;
    bool lastCanStart_ = false;
    QString lastElapsedText_;
    bool lastTranscribesLive_ = false;
};

} // namespace vesmar

/*
 * Stands in for a real recorder with one public State value that the getters copy from and the
 * setters write to. A typical test stages the state, lets a presenter act on it, then checks calls
 * or reads the state back. Hooks decide when the asynchronous operations finish, and those
 * operations leave the phase alone, so a test that needs the phase to move must move it itself.
 */
#pragma once

#include "pages/shared/Recorder.h"

#include <QPromise>

namespace vesmar {

// A recorder whose state is set from outside: presenter tests and offscreen renders stage
// the states they show with it. Operations are recorded by name in
// calls; the asynchronous ones finish at once unless a hook is set.
class StubRecorder final : public Recorder {
    Q_OBJECT
public:
    using Recorder::Recorder;

    // The defaults describe an idle recorder with a ready model but no chosen device, so
    // canStart() is false until selectedDeviceID is set.
    struct State {
        RecorderPhase phase = RecorderPhase::idle;
        std::vector<AudioInputDevice> devices;
        std::optional<QString> selectedDeviceID;
        bool recordsCall = false;
        CallScope callScope = CallScope::wholeComputer();
        std::vector<CallApp> callApps;
        TranscriptLanguage language = TranscriptLanguage::en;
        QString title;
        QString goal;
        std::optional<QStringList> chosenExtracts;
        ModelState modelState = ModelState::ready();
        // modelSizeText() shows this value as 483 MB.
        qint64 speechModelBytes = 483000000;
        MeetingRecord::Model liveModelInfo;
        bool hasLiveTranscript = true;
        bool isListening = false;
        // A fixed text and not a clock: it stands still until a test changes it, so a render gives
        // the same picture each time.
        QString elapsedText = QStringLiteral("0:00");
        std::optional<StartFailure> startFailure;
        std::optional<SessionFacts> session;
        std::optional<QDateTime> consentConfirmedAt;
        QList<InterruptedRecording> interrupted;
        // Filled by finishInterrupted(); finishInterruptedMeeting() only logs its call and adds
        // nothing here.
        QList<MeetingFiles> finishedInterrupted;
        bool interruptedFinishFailed = false;
        // A counter, not a flag. setState() compares it with the old value, so the next state
        // needs a different number for meetingFilesChangedChanged to be sent.
        int meetingFilesChanged = 0;
        // When set, importBlocker() returns this instead of working one out from phase and
        // modelState.
        std::optional<ImportBlocker> importBlocker;
        std::optional<ModelRemovalBlock> speechModelRemovalBlock;
        QHash<QString, FinishProblem> finishProblems; // by finishProblemKey
    };

    // Writing here sends no signal. Follow a write with update(), or use setState() when
    // phaseChanged or meetingFilesChangedChanged matters, since update() sends changed() alone.
    State state;
    // Grows in call order and is not cleared by this class. Some entries carry an argument after a
    // space, such as "switchInput " with the device ID, so a check must match the whole string.
    // Setters like setTitle() leave no entry, but turning recordsCall on leaves refreshCallApps.
    QStringList calls;
    // Replace the immediate finish of an operation.
    std::function<QFuture<void>()> onStart, onStop, onStopForSleep, onStopForQuit;
    // Ignored while onTrash is set.
    std::optional<ModelRemovalFailure> trashAnswer;
    // Lets a test hold the answer back, for example with a QPromise that it finishes later.
    std::function<QFuture<std::optional<ModelRemovalFailure>>()> onTrash;
    // The microphones the lister gives now (the form's list when empty).
    std::vector<AudioInputDevice> listedDevices;

    // Tells the views that the state changed.
    void update();
    // Replaces the whole state: to change one field, pass a changed copy of the current state, as
    // fields left out of a fresh State go back to their defaults.
    void setState(State next);

    RecorderPhase phase() const override { return state.phase; }
    std::vector<AudioInputDevice> devices() const override { return state.devices; }
    std::optional<QString> selectedDeviceID() const override { return state.selectedDeviceID; }
    void setSelectedDeviceID(const std::optional<QString>& id) override;
    bool recordsCall() const override { return state.recordsCall; }
    void setRecordsCall(bool on) override;
    CallScope callScope() const override { return state.callScope; }
    void setCallScope(const CallScope& scope) override;
    std::vector<CallApp> callApps() const override { return state.callApps; }
    TranscriptLanguage language() const override { return state.language; }
    void setLanguage(TranscriptLanguage language) override;
    QString title() const override { return state.title; }
    void setTitle(const QString& title) override;
    QString goal() const override { return state.goal; }
    void setGoal(const QString& goal) override;
    std::optional<QStringList> chosenExtracts() const override { return state.chosenExtracts; }
    void setChosenExtracts(const std::optional<QStringList>& ids) override;
    bool canStart() const override;

    ModelState modelState() const override { return state.modelState; }
    std::optional<ImportBlocker> importBlocker() const override;
    qint64 speechModelBytes() const override { return state.speechModelBytes; }
    MeetingRecord::Model liveModelInfo() const override { return state.liveModelInfo; }
    bool hasLiveTranscript() const override { return state.hasLiveTranscript; }
    bool isListening() const override { return state.isListening; }

    QString elapsedText() const override { return state.elapsedText; }
    std::optional<StartFailure> startFailure() const override { return state.startFailure; }
    std::optional<SessionFacts> session() const override { return state.session; }
    std::optional<RecordingOutcome> outcome() const override;
    bool isRecording(const MeetingFiles& files) const override;
    std::optional<QDateTime> consentConfirmedAt() const override { return state.consentConfirmedAt; }

    QList<InterruptedRecording> interrupted() const override { return state.interrupted; }
    QList<MeetingFiles> finishedInterrupted() const override { return state.finishedInterrupted; }
    bool interruptedFinishFailed() const override { return state.interruptedFinishFailed; }
    int meetingFilesChanged() const override { return state.meetingFilesChanged; }

    QFuture<void> start() override;
    QFuture<void> stop() override;
    QFuture<void> stopForSleep() override;
    QFuture<void> stopForQuit() override;
    void confirmConsent() override;
    void clearFolderFailure() override;
    // Logs only: the staged devices stay as they are and no signal is sent.
    void refreshDevices() override { calls << QStringLiteral("refreshDevices"); }
    std::vector<AudioInputDevice> listDevices() const override;
    void refreshCallApps() override { calls << QStringLiteral("refreshCallApps"); }
    // The selected device is not changed by this; a test that expects a switch sets it.
    void switchInput(const QString& deviceID) override { calls << QStringLiteral("switchInput ") + deviceID; }
    void dismissInputChange() override;
    void findInterrupted() override { calls << QStringLiteral("findInterrupted"); }
    void dismissInterrupted() override;
    void finishInterrupted() override;
    std::optional<FinishProblem> finishProblem(const MeetingFiles& files) const override;
    void clearFinishProblem(const MeetingFiles& files) override;
    void finishInterruptedMeeting(const MeetingFiles& files) override;
    void prepareSpeechModel() override { calls << QStringLiteral("prepareSpeechModel"); }
    void downloadSpeechModel(bool again) override;
    void cancelSpeechModelDownload() override { calls << QStringLiteral("cancelSpeechModelDownload"); }
    std::optional<ModelRemovalBlock> speechModelRemovalBlock() const override { return state.speechModelRemovalBlock; }
    // Answers trashAnswer at once unless onTrash is set.
    QFuture<std::optional<ModelRemovalFailure>> moveSpeechModelToTrash(files::Trash trash) override;

private:
    // An empty hook means a future that is already finished. The name is read as Latin-1 and
    // becomes the entry in calls.
    QFuture<void> run(const char* name, const std::function<QFuture<void>()>& hook);
};

} // namespace vesmar

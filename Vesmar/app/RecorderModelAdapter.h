#pragma once

#include "pages/shared/Recorder.h"

#include <QMetaObject>
#include <QPointer>

namespace vesmar {

// The core recorder model behind the views' recorder. Every change of the model or of its
// running session is reported once per turn of the event loop, however many values moved.
class RecorderModelAdapter final : public Recorder {
    Q_OBJECT
public:
    explicit RecorderModelAdapter(RecorderModel& model, QObject* parent = nullptr);

    RecorderModel& model() const { return model_; }

    RecorderPhase phase() const override { return model_.phase(); }
    std::vector<AudioInputDevice> devices() const override { return model_.devices(); }
    std::optional<QString> selectedDeviceID() const override { return model_.selectedDeviceID(); }
    void setSelectedDeviceID(const std::optional<QString>& id) override { model_.setSelectedDeviceID(id); }
    bool recordsCall() const override { return model_.recordsCall(); }
    void setRecordsCall(bool on) override { model_.setRecordsCall(on); }
    CallScope callScope() const override { return model_.callScope(); }
    void setCallScope(const CallScope& scope) override { model_.setCallScope(scope); }
    std::vector<CallApp> callApps() const override { return model_.callApps(); }
    TranscriptLanguage language() const override { return model_.language(); }
    void setLanguage(TranscriptLanguage language) override { model_.setLanguage(language); }
    QString title() const override { return model_.title(); }
    void setTitle(const QString& title) override { model_.setTitle(title); }
    QString goal() const override { return model_.goal(); }
    void setGoal(const QString& goal) override { model_.setGoal(goal); }
    std::optional<QStringList> chosenExtracts() const override { return model_.chosenExtracts(); }
    void setChosenExtracts(const std::optional<QStringList>& ids) override { model_.setChosenExtracts(ids); }
    bool canStart() const override { return model_.canStart(); }

    ModelState modelState() const override { return model_.modelState(); }
    std::optional<ImportBlocker> importBlocker() const override { return model_.importBlocker(); }
    qint64 speechModelBytes() const override { return model_.speechModelBytes(); }
    MeetingRecord::Model liveModelInfo() const override { return model_.liveModelInfo(); }
    bool hasLiveTranscript() const override { return model_.hasLiveTranscript(); }
    bool isListening() const override { return model_.transcribesLive(); }

    QString elapsedText() const override { return model_.elapsedText(); }
    std::optional<StartFailure> startFailure() const override { return model_.startFailure(); }
    std::optional<SessionFacts> session() const override;
    std::optional<RecordingOutcome> outcome() const override { return model_.outcome(); }
    bool isRecording(const MeetingFiles& files) const override { return model_.isRecording(files); }
    std::optional<QDateTime> consentConfirmedAt() const override { return model_.consentConfirmedAt(); }

    QList<InterruptedRecording> interrupted() const override { return model_.interrupted(); }
    QList<MeetingFiles> finishedInterrupted() const override { return model_.finishedInterrupted(); }
    bool interruptedFinishFailed() const override { return model_.interruptedFinishFailed(); }
    int meetingFilesChanged() const override { return int(model_.meetingFilesChanged()); }

    QFuture<void> start() override { return model_.start(); }
    QFuture<void> stop() override { return model_.stop(); }
    QFuture<void> stopForSleep() override { return model_.stopForSleep(); }
    QFuture<void> stopForQuit() override { return model_.stopForQuit(); }
    void confirmConsent() override { model_.confirmConsent(); }
    void clearFolderFailure() override { model_.clearFolderFailure(); }
    void refreshDevices() override { model_.refreshDevices(); }
    std::vector<AudioInputDevice> listDevices() const override { return model_.currentDevices(); }
    void refreshCallApps() override { model_.refreshCallApps(); }
    void switchInput(const QString& deviceID) override { model_.switchDevice(deviceID); }
    void dismissInputChange() override;
    void findInterrupted() override { model_.findInterrupted(); }
    void dismissInterrupted() override { model_.dismissInterrupted(); }
    void finishInterrupted() override { model_.finishAllInterrupted(); }
    std::optional<FinishProblem> finishProblem(const MeetingFiles& files) const override
    {
        return model_.finishProblem(files);
    }
    void clearFinishProblem(const MeetingFiles& files) override { model_.clearFinishProblem(files); }
    void finishInterruptedMeeting(const MeetingFiles& files) override { model_.finishInterrupted(files); }
    void prepareSpeechModel() override { model_.prepareSpeechModel(); }
    void downloadSpeechModel(bool again) override { model_.downloadSpeechModel(again); }
    void cancelSpeechModelDownload() override { model_.cancelSpeechModelDownload(); }
    std::optional<ModelRemovalBlock> speechModelRemovalBlock() const override { return model_.speechModelRemovalBlock(); }
    QFuture<std::optional<ModelRemovalFailure>> moveSpeechModelToTrash(files::Trash trash) override
    {
        return model_.moveSpeechModelToTrash(std::move(trash));
    }

private Q_SLOTS:
    void somethingChanged();

private:
    void followSession();
    void connectAll(QObject* source, QList<QMetaObject::Connection>& into);

    RecorderModel& model_;
    QPointer<RecordingSession> session_;
    QList<QMetaObject::Connection> sessionConnections_;
    QList<QMetaObject::Connection> modelConnections_;
    bool pending_ = false;
};

} // namespace vesmar

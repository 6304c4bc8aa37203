#pragma once

#include "audio/AudioInput.h"
#include "audio/AudioSpan.h"
#include "audio/CallApps.h"
#include "audio/InputLimits.h"
#include "meetings/MeetingFiles.h"
#include "meetings/MeetingRecord.h"
#include "meetings/TranscriptTypes.h"
#include "recorder/RecorderModel.h"
#include "recorder/RecordingJournal.h"
#include "recording/AudioSink.h"
#include "recording/RecordingSession.h"

#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QStringList>

#include <optional>
#include <vector>

namespace vesmar {

// What the views read of the running (or last stopped) recording.
struct SessionFacts {
    MeetingFiles files{QString(), QString()};
    std::optional<QString> title;
    QList<Segment> segments;
    QList<AudioGap> gaps;
    QString volatileText;
    float inputLevel = 0;
    float callLevel = 0;
    bool recordsCall = false;
    InputState inputState;
    bool callSilent = false;
    double callSilentSeconds = 0;
    std::optional<InputChange> inputChange;
    bool callFailed = false;
    bool deviceDisconnected = false;
    std::optional<RecordingError> recordingError;
    std::optional<MeetingJSON::Failure> jsonWriteError;
    std::optional<TranscriptFailure> transcriptFailure;
    std::optional<StopReason> stopReason;
    QDateTime startedAt;
    std::optional<AudioInputDevice> inputDevice;
    std::optional<RecordingOutcome> outcome;

    // The facts of a real session.
    static SessionFacts of(const RecordingSession& session);
};

// What the application's views and the app shell read and do with the recorder. The
// application wires the core recorder model behind it; tests and renders use a stub.
class Recorder : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual RecorderPhase phase() const = 0;

    // The form.
    virtual std::vector<AudioInputDevice> devices() const = 0;
    virtual std::optional<QString> selectedDeviceID() const = 0;
    virtual void setSelectedDeviceID(const std::optional<QString>& id) = 0;
    virtual bool recordsCall() const = 0;
    virtual void setRecordsCall(bool on) = 0;
    virtual CallScope callScope() const = 0;
    virtual void setCallScope(const CallScope& scope) = 0;
    virtual std::vector<CallApp> callApps() const = 0;
    virtual TranscriptLanguage language() const = 0;
    virtual void setLanguage(TranscriptLanguage language) = 0;
    virtual QString title() const = 0;
    virtual void setTitle(const QString& title) = 0;
    virtual QString goal() const = 0;
    virtual void setGoal(const QString& goal) = 0;
    virtual std::optional<QStringList> chosenExtracts() const = 0;
    virtual void setChosenExtracts(const std::optional<QStringList>& ids) = 0;
    virtual bool canStart() const = 0;

    // The live speech model.
    virtual ModelState modelState() const = 0;
    virtual qint64 speechModelBytes() const = 0;
    virtual MeetingRecord::Model liveModelInfo() const = 0;
    virtual bool hasLiveTranscript() const = 0;
    virtual bool isListening() const = 0;
    // Why an audio import cannot start now: a recording, or the live model not ready.
    virtual std::optional<ImportBlocker> importBlocker() const = 0;

    // The recording.
    virtual QString elapsedText() const = 0;
    virtual std::optional<StartFailure> startFailure() const = 0;
    virtual std::optional<SessionFacts> session() const = 0;
    virtual std::optional<RecordingOutcome> outcome() const = 0;
    virtual bool isRecording(const MeetingFiles& files) const = 0;
    virtual std::optional<QDateTime> consentConfirmedAt() const = 0;

    // Interrupted recordings.
    virtual QList<InterruptedRecording> interrupted() const = 0;
    virtual QList<MeetingFiles> finishedInterrupted() const = 0;
    virtual bool interruptedFinishFailed() const = 0;
    virtual int meetingFilesChanged() const = 0;
    // One meeting's interrupted recording, finished from its page; the problem is kept for the page.
    virtual std::optional<FinishProblem> finishProblem(const MeetingFiles& files) const = 0;
    virtual void clearFinishProblem(const MeetingFiles& files) = 0;
    virtual void finishInterruptedMeeting(const MeetingFiles& files) = 0;

    // Operations.
    virtual QFuture<void> start() = 0;
    virtual QFuture<void> stop() = 0;
    virtual QFuture<void> stopForSleep() = 0;
    virtual QFuture<void> stopForQuit() = 0;
    virtual void confirmConsent() = 0;
    // Clears a start failure about the meetings folder, after its setting changed.
    virtual void clearFolderFailure() = 0;
    virtual void refreshDevices() = 0;
    virtual std::vector<AudioInputDevice> listDevices() const = 0;
    virtual void refreshCallApps() = 0;
    virtual void switchInput(const QString& deviceID) = 0;
    virtual void dismissInputChange() = 0;
    virtual void findInterrupted() = 0;
    virtual void dismissInterrupted() = 0;
    virtual void finishInterrupted() = 0;
    virtual void prepareSpeechModel() = 0;
    virtual void downloadSpeechModel(bool again) = 0;
    virtual void cancelSpeechModelDownload() = 0;
    // Why the live model cannot go to the Trash now; none when it can.
    virtual std::optional<ModelRemovalBlock> speechModelRemovalBlock() const = 0;
    virtual QFuture<std::optional<ModelRemovalFailure>> moveSpeechModelToTrash(files::Trash trash) = 0;

Q_SIGNALS:
    // Any state of the recorder or of its session changed.
    void changed();
    // The phase changed (also reported by changed()).
    void phaseChanged();
    void meetingFilesChangedChanged();
};

} // namespace vesmar

/*
 * Declares the recording session, the values it reports and the configuration it is built from.
 * Audio goes from the sources into the sink on other threads; the sink's updates come back through
 * postLink_ to the session's thread, where assign() stores them and emits the matching signal.
 * Callers start a session once, read its properties while it runs and then stop it, and the stop
 * yields a RecordingOutcome. What varies between uses, such as sources, transcriber, clock, timer,
 * rename and levelling, is handed in through Config.
 */
#pragma once

#include "audio/AudioSource.h"
#include "audio/AudioSpan.h"
#include "audio/CallMix.h"
#include "audio/InputLimits.h"
#include "base/Clock.h"
#include "base/Tasks.h"
#include "recording/AudioSink.h"
#include "recording/LiveTranscriptFile.h"
#include "meetings/MeetingFiles.h"
#include "meetings/MeetingRecord.h"
#include "meetings/MeetingRename.h"
#include "meetings/MeetingTitle.h"
#include "meetings/MeetingsFolder.h"
#include "audio/AudioInput.h"
#include "recording/SessionTimer.h"
#include "recording/Transcriber.h"

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QTimeZone>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace vesmar {

// Why a recording ended; absent when the user stopped it.
enum class StopReason { sleep, interrupted, failed };
// The word stored in the meeting record for a reason; a stop by the user has none and leaves the
// field out.
QString rawValue(StopReason reason);
// The inverse of rawValue; nullopt for a word it does not know, including an empty one.
std::optional<StopReason> stopReason(const QString& raw);

// Why the live transcript stopped or is incomplete.
struct TranscriptFailure {
    enum class Kind { engineFailed, liveFileNotWritable, finishTimedOut };
    // The kind decides what the record says: engineFailed becomes "failed", finishTimedOut becomes
    // "timeout", and liveFileNotWritable does not mark the transcript as incomplete.
    Kind kind = Kind::engineFailed;
    QString text;
    static TranscriptFailure engineFailed(QString text) { return {Kind::engineFailed, std::move(text)}; }
    static TranscriptFailure liveFileNotWritable(QString text) { return {Kind::liveFileNotWritable, std::move(text)}; }
    static TranscriptFailure finishTimedOut() { return {Kind::finishTimedOut, {}}; }
    // "finishTimedOut", or the case with its message: engineFailed("…").
    QString textForm() const;
    friend bool operator==(const TranscriptFailure&, const TranscriptFailure&) = default;
};

// Notice that the microphone changed under the recording.
struct InputChange {
    QString lost;
    QString now;
    std::optional<double> gap;
    // Equality is needed by assign(), which compares the old and the new value to decide whether
    // to signal.
    friend bool operator==(const InputChange&, const InputChange&) = default;
};

// How to rebuild the microphone's capture.
struct InputRecovery {
    // Taken as the session's input device when the session is made.
    AudioInputDevice device;
    // A function and not a list, so the devices can be asked for at the moment of a rebuild, when
    // they may differ from those at the start.
    std::function<std::vector<AudioInputDevice>()> devices;
    std::function<std::shared_ptr<AudioSource>(const QString& id)> makeSource;
};

struct RecordingOutcome {
    std::optional<MeetingFiles> files; // absent when nothing was recorded
    // Seconds of audio written, counted from samples; 0 when nothing was recorded.
    double duration = 0;
    QList<Segment> segments;
    friend bool operator==(const RecordingOutcome&, const RecordingOutcome&) = default;
};

// Why a recording did not start, as the recorder tells the cases apart.
struct StartFailure {
    // errorIdentity turns the position into a number, from deviceUnavailable as 0 to
    // permissionDenied as 4. Inserting a kind in the middle shifts the numbers after it, so new
    // kinds belong at the end.
    enum class Kind { deviceUnavailable, folderNotWritable, folderUnreachable, other, permissionDenied };
    Kind kind = Kind::other;
    QString text;
    // folderUnreachable is found before anything is created, folderNotWritable when creating the
    // folder or a file fails; both carry the folder's path as text.
    bool isFolderProblem() const { return kind == Kind::folderNotWritable || kind == Kind::folderUnreachable; }
    friend bool operator==(const StartFailure&, const StartFailure&) = default;
};
inline ErrorIdentity errorIdentity(const StartFailure& e)
{
    return coreErrorIdentity("StartFailure", static_cast<int>(e.kind));
}
using StartError = std::variant<StartFailure, CaptureError, CancellationError>;

// One recording: owns the meeting's files while they are written, the sources, the sink,
// the live transcript, the capture's supervision and rebuilds, and the stop. Main thread.
class RecordingSession : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
    Q_PROPERTY(double elapsed READ elapsed NOTIFY elapsedChanged)
    Q_PROPERTY(float inputLevel READ inputLevel NOTIFY inputLevelChanged)
    Q_PROPERTY(QString volatileText READ volatileText NOTIFY volatileTextChanged)
    Q_PROPERTY(bool deviceDisconnected READ deviceDisconnected NOTIFY deviceDisconnectedChanged)
    Q_PROPERTY(bool noAudio READ noAudio NOTIFY noAudioChanged)
    Q_PROPERTY(int reconnectAttempts READ reconnectAttempts NOTIFY reconnectAttemptsChanged)
    Q_PROPERTY(double zeroSeconds READ zeroSeconds NOTIFY zeroSecondsChanged)
    Q_PROPERTY(double quietSeconds READ quietSeconds NOTIFY quietSecondsChanged)
    Q_PROPERTY(float callLevel READ callLevel NOTIFY callLevelChanged)
    Q_PROPERTY(double callSilentSeconds READ callSilentSeconds NOTIFY callSilentSecondsChanged)
    Q_PROPERTY(bool callFailed READ callFailed NOTIFY callFailedChanged)
    Q_PROPERTY(bool recordsCall READ recordsCall CONSTANT)

public:
    using LevelMix = std::function<QFuture<void>(const MeetingFiles&)>;
    using RenameAfterTitle = std::function<std::expected<MeetingFiles, MeetingRename::Failure>(
        const MeetingFiles&, const std::optional<QString>&)>;

    // Moved into the session at construction. The clock and the timer are plain pointers that the
    // session does not own, so they must outlive it.
    struct Config {
        QString folder;
        TranscriptLanguage language = TranscriptLanguage::en;
        // Required: start() calls prepare on it without testing for null.
        std::shared_ptr<AudioSource> source;
        // May be null; the recording then has no feed, and its record gets no live transcript.
        std::shared_ptr<Transcriber> transcriber;
        QDateTime startedAt;
        // Two minutes for the feed, the transcriber and its last events together, not for each.
        std::chrono::milliseconds finishTimeout{120000};
        // Besides driving the warnings, the reconnect limit in here also bounds how long a stop
        // waits for a source or a running rebuild.
        InputLimits limits{std::chrono::seconds(3), std::chrono::seconds(5), 10, 40, 60};
        std::optional<InputRecovery> recovery;
        // When set, a missing folder is made at the start; the flag is also passed to the check
        // for a reachable folder.
        bool createsFolder = false;
        // Cleaned before use, so the title the session reports may differ from this text.
        std::optional<QString> title;
        // Its presence turns on everything about the call: two more audio files, the mix, the
        // silence check and the levelling.
        std::shared_ptr<AudioSource> call;
        // Runs at the end of a stop, only for a call whose record was written; when empty, the
        // stop finishes without it.
        LevelMix levelMix;
        // How long the stop waits for the levelling of a call.
        std::chrono::milliseconds levelTimeout{600000};
        // Renames the files after the title at stop; the file system's own moves unless
        // replaced.
        RenameAfterTitle renameAfterTitle = [](const MeetingFiles& files, const std::optional<QString>& title) {
            return MeetingRename::renameAfterTitle(files, title);
        };
        // Passed along with startedAt when the file names are made.
        QTimeZone zone = QTimeZone::systemTimeZone();
        const Clock* clock = nullptr;     // the system clock when absent
        SessionTimer* timer = nullptr;    // Qt timers when absent
    };

    // One request for a rebuild, with the same three values that rebuildCapture takes, so that it
    // can be kept for later in pendingRebuild_.
    struct Rebuild {
        GapReason reason = GapReason::noData;
        std::optional<QString> wanted;
        std::optional<AudioInputDevice> lost;
    };

    explicit RecordingSession(Config config, QObject* parent = nullptr);
    ~RecordingSession() override;

    // Once per session. Finishes when the capture runs, or with why it did not start.
    QFuture<std::expected<void, StartError>> start();
    // Attaches a transcriber to the running recording; false when it cannot.
    bool startLiveTranscript(std::shared_ptr<Transcriber> transcriber);
    // Ends the recording once; every call gets the same outcome.
    QFuture<RecordingOutcome> stop(std::optional<StopReason> reason = std::nullopt);

    // Changes the title in memory only; the files are renamed at the stop.
    void setTitle(const std::optional<QString>& title);
    // Replaces the paths without moving any file: the caller has already done the rename.
    void followRename(const MeetingFiles& files);
    void dismissInputChange();
    void switchInput(const QString& deviceId);
    void rebuildCapture(GapReason reason, std::optional<QString> wanted, std::optional<AudioInputDevice> lost);

    // Observed state.
    const MeetingFiles& files() const { return files_; }
    const std::optional<QString>& title() const { return title_; }
    const std::optional<MeetingRename::Failure>& renameFailure() const { return renameFailure_; }
    bool isRecording() const { return isRecording_; }
    double elapsed() const { return elapsed_; }
    float inputLevel() const { return inputLevel_; }
    const QList<Segment>& segments() const { return segments_; }
    QString volatileText() const { return volatileText_; }
    const std::optional<TranscriptFailure>& transcriptFailure() const { return transcriptFailure_; }
    bool deviceDisconnected() const { return deviceDisconnected_; }
    bool noAudio() const { return noAudio_; }
    int reconnectAttempts() const { return reconnectAttempts_; }
    double zeroSeconds() const { return zeroSeconds_; }
    double quietSeconds() const { return quietSeconds_; }
    const QList<AudioGap>& gaps() const { return gaps_; }
    const std::optional<InputChange>& inputChange() const { return inputChange_; }
    const std::optional<AudioInputDevice>& inputDevice() const { return inputDevice_; }
    const std::optional<StopReason>& stopReason() const { return stopReason_; }
    const std::optional<RecordingError>& recordingError() const { return recordingError_; }
    const std::optional<MeetingJSON::Failure>& jsonWriteError() const { return jsonWriteError_; }
    const std::optional<RecordingOutcome>& outcome() const { return outcome_; }
    float callLevel() const { return callLevel_; }
    double callSilentSeconds() const { return callSilentSeconds_; }
    bool callFailed() const { return callFailed_; }

    // The property is CONSTANT and has no signal, so config_.call must not be set or cleared
    // during the session's life.
    bool recordsCall() const { return config_.call != nullptr; }
    // Computed on each call and without a signal of its own. Whoever shows it must follow the
    // signals of isRecording, noAudio, zeroSeconds and quietSeconds.
    InputState inputState() const;
    // Also without a signal; it changes with isRecording, callFailed and callSilentSeconds.
    bool callSilent() const;

    // Unobserved state read by the recorder and the tests.
    TranscriptLanguage language() const { return config_.language; }
    const QDateTime& startedAt() const { return config_.startedAt; }
    double transcriptShift() const { return transcriptShift_; }
    // Narrowed from the 64-bit counter.
    int generation() const { return int(generation_); }
    bool rebuildRunning() const { return rebuildRunning_; }
    const std::optional<Rebuild>& pendingRebuild() const { return pendingRebuild_; }

    std::function<void(const Segment&)> onSegment;
    // Runs once the outcome is set and before the futures of the waiting stops finish.
    std::function<void()> onFinish;
    std::function<void(const AudioInputDevice&)> onInputDevice;

Q_SIGNALS:
    void filesChanged();
    void titleChanged();
    void renameFailureChanged();
    void isRecordingChanged();
    void elapsedChanged();
    void inputLevelChanged();
    void segmentsChanged();
    void volatileTextChanged();
    void transcriptFailureChanged();
    void deviceDisconnectedChanged();
    void noAudioChanged();
    void reconnectAttemptsChanged();
    void zeroSecondsChanged();
    void quietSecondsChanged();
    void gapsChanged();
    void inputChangeChanged();
    void inputDeviceChanged();
    void stopReasonChanged();
    void recordingErrorChanged();
    void jsonWriteErrorChanged();
    void outcomeChanged();
    void callLevelChanged();
    void callSilentSecondsChanged();
    void callFailedChanged();

private:
    using StartPromise = std::shared_ptr<QPromise<std::expected<void, StartError>>>;
    // Only declared here; the shared pointer live_ can hold it without the full definition.
    struct LiveTasks;

    // Stores and signals only on a real change, so setting isRecording_ to false twice emits once.
    // The signal comes after the store, and directly connected slots run before assign returns, so
    // they see fields assigned later still with their old values.
    template <class T, class V>
    void assign(T& field, V&& value, void (RecordingSession::*changed)())
    {
        if (field == value)
            return;
        field = std::forward<V>(value);
        (this->*changed)();
    }

    // Start.
    void afterPrepare(const StartPromise& promise, const AudioSource::Result& prepared);
    void afterCallStart(const StartPromise& promise);
    // Every path of a start must end here exactly once: it finishes the promise and releases the
    // waiting stops. No error means success.
    void endStart(const StartPromise& promise, std::optional<StartError> error);
    // Undoes a start that had already created files; the caller still has to call endStart.
    void abandonStart();

    // Capture supervision.
    void startSource(const std::shared_ptr<AudioSource>& source, std::function<void(std::optional<CaptureError>)> done);
    void handleSourceEvent(const AudioSourceEvent& event, std::int64_t generation);
    void failWith(const QString& text);
    void endRecording();
    void startCall(std::function<void()> done);
    void handleCallEvent(const AudioSourceEvent& event);
    // The stop continues only from done, so done must be called even when there is no call to
    // stop.
    void stopCall(std::function<void()> done);
    void applyUpdate(const AudioSink::Update& update);

    // No-audio watch and rebuilds.
    void startNoAudioWatch();
    void scheduleWatchTick(std::uint64_t watch, std::chrono::nanoseconds start);
    void watchTick(std::uint64_t watch, std::chrono::nanoseconds start);
    bool attemptAllowed(std::chrono::nanoseconds now) const;
    void runRebuild(std::shared_ptr<AudioSource> old, std::int64_t oldGeneration, std::optional<AudioInputDevice> lost,
                    std::optional<QString> wanted);
    void continueRebuild(std::optional<AudioInputDevice> lost, std::optional<QString> wanted);
    void finishRebuild();

    // Live transcript.
    void startLiveFeed(const std::shared_ptr<Transcriber>& transcriber, const std::shared_ptr<ChunkStream>& feed);
    void startTranscriberTasks(const std::shared_ptr<Transcriber>& transcriber, const std::shared_ptr<ChunkStream>& feed);
    void handleTranscriptEvent(const TranscriptEvent& event);
    void reportTranscriptFailure(const TranscriptFailure& failure);
    void closeLiveFile();

    // Stop.
    void continueStop(std::shared_ptr<QPromise<RecordingOutcome>> promise);
    // The steps run in the order they are listed, each calling the next when its wait ends or
    // times out. A step that returns without calling the next leaves every stop future unfinished.
    void performStop();
    void stopAfterCall();
    void stopAfterRebuild();
    void stopAfterSource();
    void stopAfterTranscriber();
    void finishStop(RecordingOutcome outcome);
    // Closes the sink and returns its final state. During a stop the result is kept in snapshot_,
    // so it runs once.
    AudioSink::Snapshot closeCapture();
    void writeMeetingRecord(const std::vector<AudioGap>& gaps, const std::vector<AudioSpan>& zeroRuns,
                            const std::optional<QString>& incomplete);
    // Does nothing when the configured function is empty. A failed rename does not fail the stop.
    void renameAfterTitleAtStop();
    void removeFiles(const QStringList& paths);
    QStringList ownFiles(bool withJson) const;

    // Waits for the future at most the limit, timed by the session's clock (completesWithin
    // times on the main loop's real clock); done(true) when it finished in time.
    void within(std::chrono::nanoseconds limit, QFuture<void> operation, std::function<void(bool)> done);

    // The capture, sink and feed threads post to the session through it.
    std::shared_ptr<PostLink<RecordingSession>> postLink_ = std::make_shared<PostLink<RecordingSession>>(this);
    Config config_;
    // A reference into the configuration or to the system clock, so it must be declared after
    // config_.
    const Clock& clock_;
    // Declared before timer_, which may refer to it.
    std::unique_ptr<SessionTimer> ownTimer_;
    SessionTimer& timer_;

    // Holds the planned names until the start claims a stem, then the claimed ones, and after a
    // rename the new ones. Paths should be read from here when needed and not kept.
    MeetingFiles files_;
    std::optional<QString> title_;
    // The title as it was at construction; setTitle leaves it alone.
    std::optional<QString> startTitle_;
    std::optional<MeetingRename::Failure> renameFailure_;
    bool isRecording_ = false;
    double elapsed_ = 0;
    float inputLevel_ = 0;
    QList<Segment> segments_;
    QString volatileText_;
    std::optional<TranscriptFailure> transcriptFailure_;
    bool deviceDisconnected_ = false;
    bool noAudio_ = false;
    int reconnectAttempts_ = 0;
    double zeroSeconds_ = 0;
    double quietSeconds_ = 0;
    QList<AudioGap> gaps_;
    std::optional<InputChange> inputChange_;
    std::optional<AudioInputDevice> inputDevice_;
    std::optional<StopReason> stopReason_;
    std::optional<RecordingError> recordingError_;
    std::optional<MeetingJSON::Failure> jsonWriteError_;
    // Once present, the session is over, and further stops get this value at once.
    std::optional<RecordingOutcome> outcome_;
    float callLevel_ = 0;
    double callSilentSeconds_ = 0;
    bool callFailed_ = false;

    std::shared_ptr<AudioSource> source_;
    bool callRunning_ = false;
    bool callStarting_ = false;
    std::shared_ptr<Transcriber> transcriber_;
    double transcriptShift_ = 0;
    // Null before the files are created and again after an abandoned start; a normal stop closes
    // it but keeps it.
    std::shared_ptr<AudioSink> sink_;
    std::unique_ptr<LiveTranscriptFile> liveFile_;
    // Null when no transcript runs; the stop then skips the wait for the transcriber.
    std::shared_ptr<LiveTasks> live_;
    bool acceptingEvents_ = false;
    bool stopping_ = false; // the stop task exists
    // One promise for each stop call that waits for the ending; emptied by finishStop.
    std::vector<std::shared_ptr<QPromise<RecordingOutcome>>> stopWaiters_;
    std::uint64_t watch_ = 0; // the running no-audio watch; 0 when none
    std::uint64_t nextWatch_ = 0;
    std::int64_t generation_ = 0;
    bool rebuildRunning_ = false;
    // Finished when the running rebuild ends; the stop waits on it only while rebuildRunning_ is
    // set.
    std::shared_ptr<QPromise<void>> rebuildDone_;
    std::optional<Rebuild> pendingRebuild_;
    std::optional<AudioInputDevice> startingDevice_;
    std::optional<AudioGap> recoveredSinceRebuild_;
    std::optional<std::chrono::nanoseconds> lastAttempt_;
    QString lastVolatile_;
    std::int64_t appliedSamples_ = 0;
    // Set by the first start and not reset when that start fails, so another attempt needs a new
    // session.
    bool started_ = false;
    // True from start() until endStart; while it is set, stops are parked in startWaiters_.
    bool isStarting_ = false;
    // Tells the running start that a stop is waiting. It is tested after prepare and again after
    // the call has started.
    bool stopRequested_ = false;
    std::vector<std::function<void()>> startWaiters_;
    // The sink's final state. A sleep stop sets it early, and the later steps then use it instead
    // of closing again.
    std::optional<AudioSink::Snapshot> snapshot_;
};

} // namespace vesmar

#pragma once

#include "Screenshots/AudioStubs.h"
#include "Screenshots/DeletionShot.h"
#include "Screenshots/DemoServers.h"
#include "Screenshots/FinalPassStubs.h"
#include "Screenshots/ScreenshotRecords.h"

#include "audio/AudioInput.h"
#include "audio/CallApps.h"
#include "base/Clock.h"
#include "importing/AudioImportDecoder.h"
#include "meetings/MeetingsFolder.h"
#include "pages/recordings/RecordingsPagePresenter.h"
#include "recorder/RecordingJournal.h"
#include "settings/InterfaceLanguage.h"
#include "settings/RemovableModel.h"

#include <QDateTime>
#include <QObject>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <vector>

namespace vesmar {
class AppSettings;
class AudioCoding;
class AudioImporter;
class ExtractsQueue;
class FinalTranscriptQueue;
class KnowledgeBaseRemovals;
class KnowledgeBaseSync;
class MeetingTitleEditor;
class MeetingLibrary;
class MemoryDefaults;
class MemoryKeyStore;
class MeetingNotifier;
class RecorderModel;
class RecorderModelAdapter;
class RecordingsModel;
class RecordingSession;
class RememberedVoices;
class SpeakersModel;
} // namespace vesmar

namespace vesmar::Screenshots {

class ScreenshotWindows;
class StubKnowledgeBaseConnection;
class StubExtractsModel;
class StubExtractsModelStore;
class StubOllama;
class StubServerConnection;
class StubSpeakerEngine;
class StubNotificationCenter;

// Holders the stage hands its models closures over, so a step can change what a model
// sees without building it again. Main thread.
struct FolderBox {
    MeetingsFolder value;
};
struct DevicesBox {
    std::vector<AudioInputDevice> value;
};
struct ClockBox {
    QDateTime value;
};
struct FlagBox {
    bool on = false;
};

// The application's core composed for the tour: the real models, made with their
// production constructors over stub services, in-memory settings, files below the run's
// work folder and fixed clocks, and the off-screen windows of the shots. Built once per
// run; every step acts on it. Main thread.
class Stage final : public QObject {
public:
    using Built = std::expected<std::unique_ptr<Stage>, ScreenshotFailure>;
    // Everything the stage writes lies below the work folder.
    static MainTask<Built> build(QString work);
    ~Stage() override;

    const QString work;
    // The boxes come before the models, which read them until they go.
    FolderBox recordingFolder;
    FolderBox listFolder;
    DevicesBox devices;
    ClockBox clock;
    FlagBox queuesSavedMeetings;
    // The recorder's clock (14:30) and that of the rest and of the views (16:00).
    QDateTime recorderNow;
    QDateTime afternoon;
    FixedClock afternoonClock;
    MeetingsFolder meetings;
    MeetingsFolder listMeetings;
    RecordingJournal journal;
    QString finalList;

    // The recordings' time: it moves with the microphone's audio and with the steps, never
    // with the machine's clock.
    std::shared_ptr<FixedClock> audioClock = std::make_shared<FixedClock>();
    std::shared_ptr<StubMicrophone> microphone = std::make_shared<StubMicrophone>(audioClock);
    std::shared_ptr<StubMicrophone> call = std::make_shared<StubMicrophone>();
    std::shared_ptr<StubTranscriber> transcriber = std::make_shared<StubTranscriber>();
    std::shared_ptr<MemoryDefaults> recorderDefaults;
    std::shared_ptr<MemoryDefaults> settingsDefaults;

    std::unique_ptr<RecorderModel> model;
    // The recorder as the views read it.
    std::unique_ptr<RecorderModelAdapter> recorder;
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<MeetingLibrary> library;
    // The final passes on the stub engine and model store, and the titles' renames.
    std::shared_ptr<StubFinalTranscriber> finalEngine = std::make_shared<StubFinalTranscriber>();
    std::shared_ptr<StubModelStore> finalModels = std::make_shared<StubModelStore>();
    std::unique_ptr<FinalTranscriptQueue> finals;
    std::unique_ptr<MeetingTitleEditor> titles;
    // Imports into the listed folder: the decoding and the live pass pass gates the steps
    // may hold; the request the import sheet shows and the import steps start.
    ImportGate decodeGate;
    ImportGate feedGate;
    SwitchBox importEngineFails;
    QString importSource;
    FileDatesLookup importDates;
    std::optional<AudioImportRequest> importDraft;
    std::unique_ptr<AudioCoding> coding;
    std::unique_ptr<AudioImporter> importer;
    // The recordings space, composed as the application composes it; its Trash is the run's
    // own folder. The recordings page opens with the start a step left, else its defaults.
    std::unique_ptr<RecordingsModel> recordings;
    std::optional<RecordingsPagePresenter::Start> recordingsStart;
    // The compression or removal the audio sheet shot asks about.
    std::optional<AudioAction> audioAction;
    // The remembered voices, in W/"voices.json".
    std::unique_ptr<RememberedVoices> voices;
    // The speakers of meetings on the stub engine; the analysis reads no samples.
    std::shared_ptr<StubSpeakerEngine> speakerEngine;
    std::unique_ptr<SpeakersModel> speakers;
    // The meeting notifications, on a notification centre whose permission a step sets.
    std::shared_ptr<StubNotificationCenter> notifications;
    std::unique_ptr<MeetingNotifier> notifier;
    // The model servers and the keys of the saved ones.
    std::shared_ptr<StubServerConnection> servers;
    std::shared_ptr<MemoryKeyStore> serverKeys;
    // The knowledge base on the stub server, its key in serverKeys, its removals in
    // W/"support/knowledge-base-removals.json"; the views read the sync.
    std::shared_ptr<StubKnowledgeBaseConnection> knowledgeBaseConnection;
    std::unique_ptr<KnowledgeBaseRemovals> knowledgeBaseRemovals;
    std::unique_ptr<KnowledgeBaseSync> knowledgeBase;
    // What the sheets and the models pane show; empty until a step fills them.
    std::optional<SendRequest> sendRequest;
    std::optional<QHash<QString, ServerCheckOutcome>> serverChecks;
    std::optional<AddServerState> addServer;
    std::optional<ModelRole> languageRole;
    // Settings the models pane shows instead of the stage's own; shared with the shot.
    std::shared_ptr<AppSettings> paneSettings;
    // This computer's Ollama, and the offer window's state.
    std::shared_ptr<StubOllama> ollama;
    std::optional<OllamaOfferState> ollamaOffer;
    // The extracts on the built-in model's stub file, written by the stub language model.
    std::shared_ptr<StubExtractsModelStore> extractsModelStore;
    std::shared_ptr<StubExtractsModel> extractsModel;
    std::unique_ptr<ExtractsQueue> extracts;
    // The model the removal question asks about, and the failed removals the models pane shows.
    std::optional<RemovableModel> removalQuestion;
    std::vector<std::pair<RemovableModel, ModelRemovalFailure>> removalFailed;
    // The meetings the delete sheet asks about.
    std::optional<DeletionShot> deletion;
    std::unique_ptr<ScreenshotWindows> windows;

    // The recorder's current session, or none.
    RecordingSession* session() const;

    // Tests the condition now and after each 10 ms pause, at most `checks` times, then
    // fails with timeout(label).
    MainTask<StepResult> waitUntil(QString label, std::function<bool()> condition, int checks = 500);
    // Awaits the importer's task, then its last state: the task queues that state before it
    // ends, so the state may lag behind the task (timeout "the import's end").
    MainTask<StepResult> waitForImport();
    // A pause on the event loop; the core's own work goes on meanwhile.
    MainTask<StepResult> sleep(std::chrono::milliseconds duration);
    // Settles the stage for the models pane: saved recordings no longer queued, no recording,
    // offline mode off, the built-in model the extracts default, the language model no longer
    // held, the passes cancelled and
    // the downloads ended (the held live model's download passes), every model file back;
    // the speaker analysis and download cancelled and its model present; then waits for the
    // live model (timeout "the live model") and for every model to be free (timeout "the
    // models to be free") and checks the files are all there.
    MainTask<StepResult> waitUntilIdle();
    // Rescans the library's folder and measures the recordings space of what it lists;
    // unexpected("the space was not measured") when no space came of it.
    MainTask<StepResult> reloadLibrary();
    // Awaits the knowledge-base sync's run and any run after it; a sync that does not end
    // within 10 s fails with timeout("the sync").
    MainTask<StepResult> waitForKnowledgeBase();
    // Ends the knowledge-base pictures: the removal failures off, the removals of other bases
    // dropped, the demo meeting taken out of the base, the sync awaited (unexpected("removals
    // are left: N") when any removal stays), the base disconnected, offline mode on.
    MainTask<StepResult> clearKnowledgeBase();
    // Brings every open final pass to an end: a pass held by the stub engine is answered with
    // the demo final segments, a pass waiting for its model is cancelled, 0.1 s between
    // rounds; after 40 rounds unexpected("passes left open: " + their recordings' paths).
    MainTask<StepResult> waitForPass();

    // The demo microphones: the built-in one (the default) and a USB speakerphone.
    static const std::vector<AudioInputDevice>& demoDevices();
    // The devices as a system in the language would name them.
    static std::vector<AudioInputDevice> namedDevices(std::vector<AudioInputDevice> devices, InterfaceLanguage language);
    // The running call applications the recorder lists: Google Chrome, Microsoft Teams, Zoom.
    static const std::vector<CallApp>& demoCallApps();

private:
    explicit Stage(QString work);
    void makeKnowledgeBase();
};

// Awaits a future on the context's thread. The tour's waits resume through the application
// object, never through the stage, so a step may end with the stage going away.
struct FinishedAwaiter {
    QFuture<void> future;
    QObject* context;
    bool await_ready() const noexcept { return future.isFinished(); }
    void await_suspend(std::coroutine_handle<> h)
    {
        whenDone(future, context, [h](const QFuture<void>&) { h.resume(); });
    }
    void await_resume() const noexcept {}
};
inline FinishedAwaiter finished(QFuture<void> future, QObject* context)
{
    return {std::move(future), context};
}

} // namespace vesmar::Screenshots

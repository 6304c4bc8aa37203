/*
 * Composes the application's real models over stub services for the screenshot tour, settles them
 * between steps and takes them apart again. Stage::build makes the parts in dependency order and
 * hands the models closures that read the stage's boxes and settings when called, so a step can
 * change a value without a rebuild. Gates and stub engines hold work that a picture shows
 * unfinished; the waiting coroutines release or answer it while the event loop keeps running.
 * Failures travel back as values, a StepResult or a Built. The destructor frees held work, drains
 * the thread pool and then destroys the models, readers before what they read.
 */
#include "Screenshots/ScreenshotStage.h"

#include "Screenshots/DemoExtracts.h"
#include "Screenshots/DemoMeetings.h"
#include "Screenshots/DemoValues.h"
#include "Screenshots/ExtractsStubs.h"
#include "Screenshots/ImportStubs.h"
#include "Screenshots/KnowledgeBaseStubs.h"
#include "Screenshots/ScreenshotWindows.h"
#include "Screenshots/ServerStubs.h"
#include "Screenshots/SpeakerStubs.h"
#include "Screenshots/StageHelpers.h"

#include "app/RecorderModelAdapter.h"
#include "extracts/ExtractsQueue.h"
#include "finalpass/FinalTranscriptFile.h"
#include "finalpass/FinalTranscriptQueue.h"
#include "ffmpeg/FFmpegAudioCoding.h"
#include "importing/AudioImporter.h"
#include "knowledgebase/KnowledgeBaseSync.h"
#include "importing/RecordingsModel.h"
#include "meetings/MeetingLibrary.h"
#include "meetings/MeetingTitleEditor.h"
#include "notifications/MeetingNotifier.h"
#include "recorder/RecorderModel.h"
#include "settings/AppSettings.h"
#include "settings/ServerKeyStore.h"
#include "settings/UserDefaults.h"
#include "speakers/RememberedVoices.h"
#include "speakers/SpeakersModel.h"
#include "texts/Texts.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QThreadPool>
#include <QTimeZone>

namespace vesmar::Screenshots {

using namespace std::chrono_literals;

namespace {

// Creates the missing parent folders too, and succeeds when the folder is already there. The
// failure names the path, so the caller can pass it on as it is.
StepResult makeFolder(const QString& path)
{
    if (!QDir().mkpath(path))
        return std::unexpected(ScreenshotFailure::file(path, QStringLiteral("the folder cannot be created")));
    return {};
}

} // namespace

// The parameter has the member's name and is moved from in the first initialiser, so the later
// paths are built from this->work. That relies on work being declared before journal and
// finalList, because members are initialised in declaration order.
Stage::Stage(QString work)
    : work(std::move(work))
    , journal{this->work + QStringLiteral("/support/recordings-in-progress.json")}
    , finalList(this->work + QStringLiteral("/support/final-transcripts-pending.json"))
{
}

// Also runs for a half-built stage, when build returns early with a failure. That is why the
// models made during build are tested for null before use, while transcriber and finalEngine,
// which have default initialisers in the class, are used directly.
Stage::~Stage()
{
    // Work a step held (a model download, a load, a final pass, an import) ends before the
    // stubs it reads go.
    for (ImportGate* gate : {&transcriber->loading, &transcriber->downloading, &decodeGate, &feedGate})
        gate->setState({});
    if (importer)
        importer->cancel();
    finalEngine->failPass(CancellationError{});
    if (finals)
        for (FinalModel m : finalModel::allCases)
            finals->cancelDownload(m);
    if (extracts)
        extracts->cancelModelDownload();
    if (speakers) {
        speakers->cancel();
        speakers->cancelDownload();
    }
    // A held answer ends, so the pool has nothing left of the stage.
    if (extractsModel)
        extractsModel->setHeld(false);
    // Tasks on the pool may still use the stage's stubs and gates, so they get up to 10 seconds to
    // finish before anything is destroyed. This comes after the releases above, since a task still
    // held at a gate would use up the whole wait.
    QThreadPool::globalInstance()->waitForDone(10000);
    // The views go first, then what they read; the models before the settings their hooks use.
    windows.reset();
    knowledgeBase.reset();
    // It holds links to the queues and the importer.
    recordings.reset();
    importer.reset();
    // The titles editor was built over the recorder model and the final queue, so it goes before
    // both. For the same reason speakers goes before voices, and the recorder adapter before
    // model.
    titles.reset();
    notifier.reset();
    speakers.reset();
    voices.reset();
    library.reset();
    recorder.reset();
    // The extracts queue asks model whether a recording is running, so it goes first. The stubs,
    // boxes, gates and coding are not reset here: they are members, destroyed after this body
    // ends, and so outlive the models that use them.
    extracts.reset();
    model.reset();
    finals.reset();
    settings.reset();
}

const std::vector<AudioInputDevice>& Stage::demoDevices()
{
    static const std::vector<AudioInputDevice> devices{
        {QStringLiteral("stub-builtin"), QStringLiteral("Mikrofon wbudowany"), true},
        {QStringLiteral("stub-usb"), QStringLiteral("Jabra Speak 510"), false},
    };
    return devices;
}

// Takes the list by value, so renaming leaves the shared demo list unchanged. The match is by id,
// not by name: for English "Mikrofon wbudowany" becomes "Built-in Microphone", while "Jabra Speak
// 510" stays the same; for another language the list comes back untouched.
std::vector<AudioInputDevice> Stage::namedDevices(std::vector<AudioInputDevice> devices, InterfaceLanguage language)
{
    // The built-in microphone is named in the system's language; the USB one by its maker.
    if (language == InterfaceLanguage::en)
        for (AudioInputDevice& device : devices)
            if (device.id == QStringLiteral("stub-builtin"))
                device.name = QStringLiteral("Built-in Microphone");
    return devices;
}

const std::vector<CallApp>& Stage::demoCallApps()
{
    static const std::vector<CallApp> apps{
        {QStringLiteral("com.google.Chrome"), QStringLiteral("Google Chrome")},
        {QStringLiteral("com.microsoft.teams2"), QStringLiteral("Microsoft Teams")},
        {QStringLiteral("us.zoom.xos"), QStringLiteral("zoom.us")},
    };
    return apps;
}

RecordingSession* Stage::session() const
{
    return model ? model->session() : nullptr;
}

// With the default 500 checks and 10 ms pauses this gives up after about 5 seconds, or later when
// the event loop is busy. Each pause returns to the event loop, which lets the awaited work
// progress. The label and condition are taken by value because they must live in the coroutine's
// frame across the pauses; whatever the condition captures by reference has to outlive the wait.
MainTask<StepResult> Stage::waitUntil(QString label, std::function<bool()> condition, int checks)
{
    for (int check = 0; check < checks; ++check) {
        if (condition())
            co_return StepResult{};
        co_await pause(10ms, qApp);
    }
    co_return timeout(label);
}

MainTask<StepResult> Stage::waitForImport()
{
    co_await finished(importer->waitUntilFinished(), qApp);
    co_return co_await waitUntil(QStringLiteral("the import's end"), [this] { return !importer->isRunning(); });
}

MainTask<StepResult> Stage::sleep(std::chrono::milliseconds duration)
{
    co_await pause(duration, qApp);
    co_return StepResult{};
}

MainTask<StepResult> Stage::waitUntilIdle()
{
    // Must be off before the recorder stops. Stopping can save a meeting, and the onMeetingSaved
    // hook set in build would then queue a new final pass while this method is trying to clear
    // them.
    queuesSavedMeetings.on = false;
    if (model->isBusy())
        co_await finished(model->stop(), qApp);
    settings->setOfflineMode(false);
    settings->setDefaultModel(ModelRole::extracts, builtInModel::id(BuiltInModel::extractsDefault));
    extractsModel->setHeld(false);
    // Work an earlier chapter left waiting or held ends as the user would end it.
    extracts->cancelModelDownload();
    // Iterates over a copy, so that cancelling a pass may change the queue's own list without
    // disturbing the loop. The final passes below are handled the same way.
    const QList<ExtractsQueue::Pass> extractsPasses = extracts->passes();
    for (const ExtractsQueue::Pass& pass : extractsPasses)
        if (pass.state.isOpen())
            extracts->cancel(pass.id());
    const QList<FinalTranscriptQueue::Pass> finalPasses = finals->passes();
    for (const FinalTranscriptQueue::Pass& pass : finalPasses)
        if (pass.state.inProgress())
            finals->cancel(pass.id());
    // Cancelling in the queue does not by itself answer a pass the stub engine is holding; this
    // ends that one with a cancellation, so that the wait for free models below can succeed.
    finalEngine->failPass(CancellationError{});
    for (FinalModel m : finalModel::allCases)
        finals->cancelDownload(m);
    // Earlier steps may have taken model files away. They are put back after the downloads are
    // cancelled, and the checks at the end confirm that the queues see them.
    finalModels->setPresent({finalModel::allCases.begin(), finalModel::allCases.end()});
    extractsModelStore->setPresent(true);
    speakers->cancel();
    speakers->cancelDownload();
    speakerEngine->setPresent(true);
    speakers->checkModel();
    // The live model's download, held since the privacy chapter, may pass now.
    for (ImportGate* gate : {&transcriber->downloading, &transcriber->loading})
        gate->setState({gate->state().passed, std::numeric_limits<int>::max()});
    transcriber->missing.set(false);

    // Preparation is started again only from a state that is neither ready nor downloading. A
    // running download needs no second start, since its gate has just been opened.
    if (model->modelState() != ModelState::ready() && model->modelState().kind != ModelState::Kind::downloading)
        model->prepareSpeechModel();
    if (auto ready = co_await waitUntil(QStringLiteral("the live model"),
                                        [this] { return model->modelState() == ModelState::ready(); });
        !ready)
        co_return ready;
    if (auto free = co_await waitUntil(QStringLiteral("the models to be free"), [this] {
            return !extracts->builtInModelUse()
                && std::ranges::none_of(finalModel::allCases,
                                        [this](FinalModel m) { return finals->modelRemovalBlock(m).has_value(); })
                && !model->speechModelRemovalBlock() && !speakers->modelRemovalBlock();
        });
        !free)
        co_return free;
    // A model can be free and still be absent, so presence is checked separately after the waits.
    // A failure here names the missing kind of model instead of letting a later picture show the
    // wrong state.
    if (!extracts->builtInModelPresent() || extracts->modelBroken())
        co_return unexpected(QStringLiteral("the extracts model is not here"));
    if (!speakers->modelPresent())
        co_return unexpected(QStringLiteral("the speaker model is not here"));
    if (!std::ranges::all_of(finalModel::allCases, [this](FinalModel m) { return finals->hasModel(m); }))
        co_return unexpected(QStringLiteral("a Whisper model is not here"));
    co_return StepResult{};
}

// The order matters: refresh takes the meetings the library lists at that moment, so the rescan
// has to be finished first or the space would be measured for the old list.
MainTask<StepResult> Stage::reloadLibrary()
{
    co_await finished(library->reload(), qApp);
    co_await finished(recordings->refresh(library->meetings()), qApp);
    if (!recordings->space())
        co_return unexpected(QStringLiteral("the space was not measured"));
    co_return StepResult{};
}

// Works in rounds, because answering one pass may let the next reach the engine. With two open
// passes, for example, the first round can finish the held one and a later round the second; the
// round that finds none open returns success.
MainTask<StepResult> Stage::waitForPass()
{
    const auto openPasses = [this] {
        QList<FinalTranscriptQueue::Pass> left;
        for (const FinalTranscriptQueue::Pass& pass : finals->passes())
            if (pass.state.inProgress())
                left << pass;
        return left;
    };
    for (int attempt = 0; attempt < 40; ++attempt) {
        const QList<FinalTranscriptQueue::Pass> left = openPasses();
        if (left.isEmpty())
            co_return StepResult{};
        if (finalEngine->hasPass()) {
            // The one drain for every chapter: the held pass gets the demo text, so the
            // meetings it ends for show a final transcript.
            finalEngine->finishPass(demoFinalSegments());
            // The engine has to let go of the answered pass before the next round, which would
            // otherwise see hasPass() still true and answer the same pass again.
            if (auto ended = co_await waitUntil(QStringLiteral("the pass to end"), [this] { return !finalEngine->hasPass(); });
                !ended)
                co_return ended;
        } else {
            // A pass that lacks its model does not reach the engine, so waiting would not end it.
            // One such pass is cancelled a round, and only when the engine holds nothing.
            const auto needsModel = std::ranges::find_if(
                left, [](const FinalTranscriptQueue::Pass& pass) { return pass.state == FinalPassState::needsModel(); });
            if (needsModel != left.end())
                finals->cancel(needsModel->id());
        }
        co_await pause(100ms, qApp);
    }
    // The list is read afresh, since the last round may have changed it. Two passes left give a
    // message such as: passes left open: ["/a.wav", "/b.wav"].
    QStringList paths;
    for (const FinalTranscriptQueue::Pass& pass : openPasses())
        paths << QLatin1Char('"') + pass.job.files().audio() + QLatin1Char('"');
    co_return unexpected(QStringLiteral("passes left open: [") + paths.join(QStringLiteral(", ")) + QLatin1Char(']'));
}

MainTask<Stage::Built> Stage::build(QString work)
{
    // The constructor is private, so std::make_unique cannot call it. The closures below capture
    // s, a reference to the object on the heap, which stays valid when the owning pointer is moved
    // out to the caller at the end. An early return destroys the partial stage through its
    // destructor.
    std::unique_ptr<Stage> stage(new Stage(work));
    Stage& s = *stage;
    // The stubs' held work waits on pool threads; the loads of the views need some left.
    QThreadPool::globalInstance()->setMaxThreadCount(std::max(QThreadPool::globalInstance()->maxThreadCount(), 12));

    // First half: what the recorder needs, then its live speech model.
    // The recorder saves into the demo user's default meetings folder, as the application would.
    s.meetings = MeetingsFolder{demoHome(work) + QStringLiteral("/Documents/Vesmar"), true};
    if (auto made = makeFolder(s.meetings.url); !made)
        co_return std::unexpected(made.error());
    s.recordingFolder.value = s.meetings;
    s.devices.value = demoDevices();
    s.recorderNow = demoDate(14, 30);
    if (!s.recorderNow.isValid())
        co_return unexpected(QStringLiteral("no date"));
    s.clock.value = s.recorderNow;
    s.recorderDefaults = std::make_shared<MemoryDefaults>();

    RecorderModel::Services services;
    services.transcriber = s.transcriber;
    services.listDevices = [&s] { return namedDevices(s.devices.value, runInterfaceLanguage()); };
    // The recorder does not exist yet when this closure is written, so the pointer starts empty
    // and is filled at a call once s.model is set. QPointer becomes null again if the model is
    // destroyed, hence the second test below.
    services.makeSource = [&s, model = QPointer<RecorderModel>()](const QString&) mutable {
        if (!model)
            model = s.model.get();
        // True for a source made while a recording is starting, false for one asked for in any
        // other phase or before the model is there.
        const bool first = model && model->phase() == RecorderModel::Phase::starting;
        return std::make_shared<StubSource>(s.microphone, first);
    };
    services.meetingsFolder = [&s] { return s.recordingFolder.value; };
    services.defaults = s.recorderDefaults;
    services.limits = InputLimits(1s, 2s, 10, 40, 60);
    // The time is captured by value, so the recorder stays at 14:30 for the whole run. The queues
    // further down read s.clock at each call instead and follow a step that moves it.
    services.now = [now = s.recorderNow.toUTC()] { return now; };
    services.clock = s.audioClock.get();
    services.journal = s.journal;
    services.makeCallSource = [&s](const CallScope&) { return std::make_shared<StubCallSource>(s.call); };
    services.listCallApps = [] { return demoCallApps(); };
    s.model = std::make_unique<RecorderModel>(std::move(services));
    s.recorder = std::make_unique<RecorderModelAdapter>(*s.model);
    s.model->prepareSpeechModel();
    if (auto ready = co_await s.waitUntil(QStringLiteral("the speech model"),
                                          [&s] { return s.model->modelState() == ModelState::ready(); });
        !ready)
        co_return std::unexpected(ready.error());

    // Second half: the settings over the demo home, the library and the windows.
    s.settingsDefaults = std::make_shared<MemoryDefaults>();
    s.settings = std::make_unique<AppSettings>(s.settingsDefaults, demoFolders(work), nullptr);
    s.settings->setSystemLanguages({QStringLiteral("pl-PL"), QStringLiteral("en-GB")});
    // Set here and not with the services above because it needs the settings, which have only just
    // been made.
    s.model->onRecordingStarted = [&s](TranscriptLanguage language) { s.settings->noteRecentLanguage(language); };
    // The recorder's folder was written out by hand above, while the settings work out their own
    // default from the demo folders. If the two differed, the views would show another folder than
    // the one recordings go to, so the build stops.
    if (MeetingsFolder::storedPath(s.settings->meetingsFolder()) != MeetingsFolder::storedPath(s.meetings.url))
        co_return unexpected(QStringLiteral("the folder is not the default"));
    s.listFolder.value = s.meetings;
    s.library = std::make_unique<MeetingLibrary>([&s] { return s.listFolder.value; }, s.journal,
                                                 QTimeZone::systemTimeZone());
    s.afternoon = demoDate(16);
    if (!s.afternoon.isValid())
        co_return unexpected(QStringLiteral("no date"));
    s.afternoonClock.setNow(s.afternoon.toUTC());
    // The demo meetings lie under the demo home too, so the views write them with "~".
    s.listMeetings = MeetingsFolder{demoHome(work) + QStringLiteral("/list/meetings"), false};

    FinalTranscriptQueue::Services finalServices;
    finalServices.transcriber = s.finalEngine;
    finalServices.models = s.finalModels;
    finalServices.writer = std::make_shared<MeetingFinalTranscriptWriter>();
    finalServices.journal = FinalPassJournal{RecordingJournal{s.finalList}, s.settingsDefaults};
    // The stub engine ignores the samples; the demo recordings are long silences.
    finalServices.readAudio = [](const QString&) { return std::vector<float>(); };
    finalServices.now = [&s] { return s.clock.value.toUTC(); };
    finalServices.isOffline = [&s] { return s.settings->offlineMode(); };
    s.servers = std::make_shared<StubServerConnection>();
    finalServices.servers = s.servers;
    // Every demo recording is taken as 52 minutes long.
    finalServices.recordingLength = [](const QString&) { return std::optional(3120.0); };
    // A pass on a server follows the saved server: its label now, or none once removed.
    finalServices.savedServer = [&s](const ServerTarget& target) {
        // Looks the server up again by model id at each call, so a renamed or removed server shows
        // at once in passes that were queued earlier.
        return s.settings->modelChoices().serverTarget(target.model.id());
    };
    finalServices.needsWarning = [&s](const SendRequest& request) { return s.settings->sendWarning(request).has_value(); };
    s.finals = std::make_unique<FinalTranscriptQueue>(std::move(finalServices));
    s.titles = std::make_unique<MeetingTitleEditor>(*s.model, *s.finals, nullptr);
    // A saved recording: its rename problem first, then, when asked, its final pass.
    s.importSource = work + QStringLiteral("/import/warsztat-2026-12-02.wav");
    if (auto written = writeImportSource(s.importSource); !written)
        co_return std::unexpected(written.error());
    // Reads the dates of the file just written, so it has to follow writeImportSource.
    s.importDates = importFileDates(s.importSource);
    s.coding = std::make_unique<FFmpegAudioCoding>();
    AudioImporter::Services importServices;
    importServices.meetingsFolder = [&s] { return s.listMeetings; };
    importServices.makeTranscriber = [&s] { return std::make_shared<GatedTranscriber>(s.feedGate, s.importEngineFails); };
    importServices.decoder.coding = s.coding.get();
    importServices.decoder.availableBytes = [](const QString&) { return std::optional<std::int64_t>(); };
    // The hook doubles as a holding point: when the decoder asks whether it is cancelled, the call
    // blocks at the gate until a step lets it pass. The answer is then false, so a cancellation is
    // not reported this way. The destructor opens this gate before it cancels the importer and
    // waits for the pool.
    importServices.decoder.isCancelled = [&s] {
        s.decodeGate.passBlocking();
        return false;
    };
    importServices.now = [&s] { return s.afternoon.toUTC(); };
    // An imported meeting gets its final pass unconditionally, unlike a recorded one, which is
    // queued only while queuesSavedMeetings is on.
    importServices.onSaved = [&s](const SavedMeeting& saved) {
        s.finals->enqueue(FinalPassJob(saved.files, saved.startedAt, saved.language, FinalModel::largeV3, std::nullopt, false));
    };
    s.importer = std::make_unique<AudioImporter>(std::move(importServices));
    // A rename changes the paths of a meeting's files, so the importer is told the old and new
    // place. The signal can also come with no move to report, which is ignored. The editor is the
    // connection's context too, so the link ends with it.
    QObject::connect(s.titles.get(), &MeetingTitleEditor::lastMoveChanged, s.titles.get(), [&s] {
        if (const auto& move = s.titles->lastMove())
            s.importer->followMove(move->from, move->to);
    });
    s.model->onMeetingSaved = [&s](const SavedMeeting& saved) {
        s.titles->noteSavedMeeting(saved.files, saved.renameFailure);
        if (s.queuesSavedMeetings.on)
            s.finals->enqueue(FinalPassJob(saved.files, saved.startedAt, saved.language, FinalModel::largeV3,
                                           std::nullopt, false));
    };
    s.voices = std::make_unique<RememberedVoices>(work + QStringLiteral("/voices.json"));
    // "This is me" follows its voice, as in the application.
    QObject::connect(s.voices.get(), &RememberedVoices::voicesChanged, s.voices.get(),
                     [&s] { s.settings->checkThisIsMe(*s.voices); });
    s.speakerEngine = std::make_shared<StubSpeakerEngine>();
    s.speakers = std::make_unique<SpeakersModel>(*s.speakerEngine, *s.voices, nullptr, s.afternoonClock);
    // The stub engine ignores the samples; the demo recordings are long silences.
    s.speakers->setAudioReader([](const QString&) { return std::expected<std::vector<float>, QString>(); });
    s.notifications = std::make_shared<StubNotificationCenter>();
    s.notifier = std::make_unique<MeetingNotifier>(
        *s.notifications,
        [&s] {
            const MeetingNotifierSwitches switches = s.settings->notificationSwitches();
            return MeetingNotifier::Switches{switches.recordingEnded, switches.transcriptReady, switches.extractsReady};
        },
        &NotifiedMeeting::read);
    s.serverKeys = std::make_shared<MemoryKeyStore>();
    s.makeKnowledgeBase();
    s.ollama = std::make_shared<StubOllama>();
    s.extractsModelStore = std::make_shared<StubExtractsModelStore>();
    ExtractsQueue::Services extractsServices;
    s.extractsModel = std::make_shared<StubExtractsModel>();
    // The queue's factory is made from the same stub the stage keeps, so setHeld on
    // s.extractsModel affects the work the queue has under way.
    extractsServices.languageModel = StubExtractsModel::factory(s.extractsModel);
    extractsServices.modelStore = s.extractsModelStore;
    extractsServices.isOffline = [&s] { return s.settings->offlineMode(); };
    extractsServices.needsWarning = [&s](const SendRequest& request) { return s.settings->sendWarning(request).has_value(); };
    extractsServices.isRecording = [&s] { return s.model->isBusy(); };
    extractsServices.savedServer = [&s](const ServerTarget& target) {
        return s.settings->modelChoices().serverTarget(target.model.id());
    };
    extractsServices.now = [&s] { return s.clock.value.toUTC(); };
    extractsServices.store = extractsStore(s);
    s.extracts = std::make_unique<ExtractsQueue>(std::move(extractsServices));
    // The recordings space as the application makes it; its Trash is the run's own folder.
    RecordingsModel::Services recordingsServices;
    // The links need the recorder, the final queue and the extracts queue to exist already, so the
    // recordings space is composed after all three and destroyed before them.
    recordingsServices.recorder = RecordingsModel::link(*s.model);
    recordingsServices.finals = RecordingsModel::link(*s.finals);
    recordingsServices.extracts = RecordingsModel::link(*s.extracts);
    recordingsServices.trash = runTrash(work);
    recordingsServices.compressesAfterFinal = [&s] { return s.settings->compressAfterFinal(); };
    // While an import saves, every meeting counts as being imported.
    recordingsServices.isImporting = [&s](const MeetingFiles&) { return s.importer->isSaving(); };
    recordingsServices.stopLimit = 30s;
    recordingsServices.clock = &s.afternoonClock;
    recordingsServices.knowledgeBase = [&s] { return s.settings->knowledgeBase(); };
    // Adds to the services through a reference, so it must come before they are moved into the
    // model. The coding object belongs to the stage and has to outlive recordings.
    RecordingsModel::useCoding(recordingsServices, *s.coding);
    s.recordings = std::make_unique<RecordingsModel>(std::move(recordingsServices));
    s.recordings->connectFinalPass(s.titles.get());
    s.recordings->onDeleted = [&s](const MeetingFiles& files) { s.importer->forget(files); };
    // Made last, because the windows receive the whole stage and may read any model in it.
    s.windows = std::make_unique<ScreenshotWindows>(s);
    co_return std::move(stage);
}

} // namespace vesmar::Screenshots

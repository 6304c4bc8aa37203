/*
 * Builds the object graph of a run on demand: an accessor returns its cached object or first makes
 * it, calling the accessors of what it needs, so asking for one model can make several others.
 * Constructor arguments fix the order of creation, while callbacks look their targets up when they
 * run, which lets models that need each other, such as the final passes and the follow-ups, be
 * made without a loop. A replacement in the platform wins over the system's own part. Raw pointers
 * and references run between the models, so teardown keeps a set order. The accessors take no lock
 * and belong on one thread.
 */
#include "app/AppServices.h"

#include "app/AppIcon.h"
#include "app/AppLog.h"
#include "app/FollowUps.h"
#include "app/KnowledgeBaseReaders.h"
#include "app/RecorderModelAdapter.h"
#include "corrections/CorrectionDocument.h"
#include "corrections/TranscriptCorrections.h"
#include "dbus/LogindSleep.h"
#include "dbus/SystemNotificationCenter.h"
#include "engines/LlamaExtractsModel.h"
#include "engines/ParakeetSpeechEngine.h"
#include "engines/WeSpeakerSpeakerEngine.h"
#include "engines/WhisperEngineRuntime.h"
#include "audio/MeetingAudio.h"
#include "base/Files.h"
#include "base/Tasks.h"
#include "extracts/ExtractsQueue.h"
#include "extracts/ExtractsStore.h"
#include "extracts/ServerExtractsModel.h"
#include "extracts/UnfinishedExtracts.h"
#include "ffmpeg/FFmpegAudioCoding.h"
#include "ffmpeg/FFmpegAudioFileDecoding.h"
#include "finalpass/FinalAudio.h"
#include "finalpass/FinalPassJournal.h"
#include "finalpass/FinalTranscriptQueue.h"
#include "finalpass/WhisperModels.h"
#include "importing/AudioImporter.h"
#include "importing/RecordingsModel.h"
#include "knowledgebase/KnowledgeBaseConnection.h"
#include "knowledgebase/KnowledgeBaseRemovals.h"
#include "knowledgebase/KnowledgeBaseSync.h"
#include "meetings/MeetingLibrary.h"
#include "meetings/MeetingTitleEditor.h"
#include "network/CurlTransport.h"
#include "network/ModelServerConnection.h"
#include "network/OllamaConnection.h"
#include "notifications/MeetingNotifier.h"
#include "pipewire/CallApps.h"
#include "pipewire/CallAudioSource.h"
#include "pipewire/MicrophoneSource.h"
#include "recorder/RecorderModel.h"
#include "recorder/RecordingJournal.h"
#include "recording/ParakeetLiveTranscriber.h"
#include "secrets/KeychainKeyStore.h"
#include "settings/AppSettings.h"
#include "speakers/RememberedVoices.h"
#include "speakers/SpeakersModel.h"
#include "settings/UserDefaults.h"
#include "texts/NotificationMessages.h"
#include "texts/RecordingMessages.h"
#include "texts/Texts.h"

#include <QEventLoop>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QFuture>
#include <QTimeZone>

namespace vesmar {

// The two constants have to change together; the build stops when only one does.
static_assert(SpeakersModel::downloadSize == WeSpeakerSpeakerEngine::downloadSize,
              "the views show the size of the speaker engine's download");

AppServices::AppServices(std::shared_ptr<UserDefaults> defaults, AppPlatform platform)
    : defaults_(std::move(defaults))
    , platform_(std::move(platform))
{
    // The gate and the transport are filled in at once, while the other empty members wait for the
    // accessor that uses them. gated() is const and copies both, and settings() hands the gate on,
    // so they must be there before the first accessor runs.
    if (!platform_.gate)
        platform_.gate = NetworkGate::shared();
    if (!platform_.transport)
        platform_.transport = CurlTransport::shared();
}

// Callers get a transport of their own over the run's one gate and one transport. The purpose
// stays with it, so the requests of one service reach the gate under what they are for.
GatedTransport AppServices::gated(NetworkPurpose purpose) const
{
    return GatedTransport(platform_.gate, purpose, platform_.transport);
}

// What the body does not reset goes after it, in reverse order of declaration in the class. That
// order counts: speakers_ is declared after voices_ and speakerEngine_, and knowledgeBase_ after
// knowledgeBaseRemovals_, so each goes before what it refers to. Moving a member in the class
// changes this.
AppServices::~AppServices()
{
    // The recordings model holds links to the queues and the importer; it goes first. A
    // compression under way is cancelled, leaving the recording as it was, and ends before
    // the coding and the Trash it uses go; its last step runs on this thread's loop.
    if (recordings_) {
        recordings_->cancelCompression();
        // Blocking on this future would hold up the very loop the last step needs, and the wait
        // would not end. A local loop runs instead, and only where the future is unfinished. User
        // input is kept out, so no click starts new work during the teardown.
        const QFuture<void> idle = recordings_->waitForCompression();
        if (!idle.isFinished()) {
            QEventLoop loop;
            whenDone(idle, &loop, [&loop](QFuture<void>) { loop.quit(); });
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        }
    }
    recordings_.reset();
    // Those that hold the final passes go first. The queue cancels a running pass as it
    // goes (the pass journal offers it again next run); its thread and the engine's unload
    // then end before the services they use.
    if (importer_) {
        // The future is taken first, since there is nobody left to ask once the importer is gone.
        // Waiting comes after the reset, so that the cancel cuts the import short instead of
        // letting it run to its end.
        QFuture<void> imported = importer_->waitUntilFinished();
        importer_.reset(); // cancels an import under way
        imported.waitForFinished();
    }
    followUps_.reset();
    // The title editor was built over the final pass queue, so it goes before the queue does.
    titleEditor_.reset();
    if (finalPasses_) {
        // The same three steps as for the importer: take the future, cancel by destroying the
        // owner, then wait.
        QFuture<void> idle = finalPasses_->idle();
        finalPasses_.reset();
        idle.waitForFinished();
    }
}

// The readers of the final passes and the knowledge base capture this shared pointer by value and
// so keep the decoder alive themselves. The speakers model gets the bare pointer and relies on
// audioDecoder_ being declared before speakers_.
const std::shared_ptr<FFmpegAudioFileDecoding>& AppServices::audioDecoder()
{
    if (!audioDecoder_)
        audioDecoder_ = std::make_shared<FFmpegAudioFileDecoding>();
    return audioDecoder_;
}

// Many callbacks below hold a reference to this object. It stays valid because settings_ is not
// replaced once made and is declared before the models that own those callbacks, so it outlives
// them.
AppSettings& AppServices::settings()
{
    if (!settings_)
        settings_ = std::make_unique<AppSettings>(defaults_, QDir::homePath(), platform_.gate);
    return *settings_;
}

// Each call makes a new transcriber, but all of them share speechEngine_, so a recording and an
// import work with the same engine object. A replacement in the platform is asked first, and then
// no engine is made at all.
std::shared_ptr<Transcriber> AppServices::makeLiveTranscriber(bool wholeFile)
{
    if (platform_.liveTranscriber)
        return platform_.liveTranscriber(wholeFile);
    if (!speechEngine_) {
        ParakeetSpeechEngine::Options engine;
        engine.transport = platform_.transport;
        speechEngine_ = std::make_shared<ParakeetSpeechEngine>(std::move(engine));
    }
    ParakeetLiveTranscriber::Options live;
    live.gate = platform_.gate;
    if (wholeFile) {
        // An import needs no live latency: long chunks encode each second about once.
        const StreamingWindow window = ParakeetSpeechEngine::wholeFileWindow();
        live.chunkSeconds = window.chunkSeconds;
        live.leftContextSeconds = window.leftContextSeconds;
        live.rightContextSeconds = window.rightContextSeconds;
    } else {
        // A recording sets only the preview period and the chunk length; both context lengths keep
        // the defaults of the options.
        live.previewPeriod = 0.5;
        live.chunkSeconds = 2.0;
    }
    return std::make_shared<ParakeetLiveTranscriber>(speechEngine_, std::move(live));
}

// recorderModel_ does the work and recorder_ is an adapter that refers to it. They are made
// together, so testing recorder_ answers for both, and the adapter is declared second so that it
// goes first.
Recorder& AppServices::recorder()
{
    if (!recorder_) {
        AppSettings& settings = this->settings();
        RecorderModel::Services services;
        services.transcriber = makeLiveTranscriber();
        // An empty std::function counts as false, so the platform's function is used where one was
        // given and the system's own elsewhere. The sources and the call apps below are chosen the
        // same way.
        services.listDevices = platform_.listDevices ? platform_.listDevices : [] { return AudioInputDevices::all(); };
        services.makeSource = platform_.makeSource ? platform_.makeSource : [](const QString& id) -> std::shared_ptr<AudioSource> {
            return std::make_shared<MicrophoneSource>(id);
        };
        // The folder is read at each call, so a change in the settings applies without a new
        // recorder model.
        services.meetingsFolder = [&settings] { return settings.currentMeetingsFolder(); };
        services.defaults = defaults_;
        // Nothing chosen yet: the person most likely speaks the language they read.
        services.unchosenLanguage =
            transcriptLanguage::fromCode(rawValue(runInterfaceLanguage())).value_or(TranscriptLanguage::pl);
        services.limits = InputLimits(std::chrono::seconds(3), std::chrono::seconds(5), 10, 40, 60);
        services.journal = RecordingJournal::standard();
        services.makeCallSource = platform_.makeCallSource
            ? platform_.makeCallSource
            : [](const CallScope& scope) -> std::shared_ptr<AudioSource> { return std::make_shared<CallAudioSource>(scope); };
        services.listCallApps = platform_.listCallApps ? platform_.listCallApps : [] { return CallApps::list(); };
        recorderModel_ = std::make_unique<RecorderModel>(std::move(services));
        recorderModel_->onRecordingStarted = [&settings](TranscriptLanguage language) {
            settings.noteRecentLanguage(language);
        };
        // The follow-ups are looked up only when a meeting is saved, so making the recorder does
        // not make them too.
        recorderModel_->onMeetingSaved = [this](const SavedMeeting& saved) { followUps().meetingSaved(saved); };
        // The live model stays in use while an import runs on it.
        recorderModel_->importIsRunning = [this] { return importer_ && importer_->isRunning(); };
        recorder_ = std::make_unique<RecorderModelAdapter>(*recorderModel_);
    }
    return *recorder_;
}

RecorderModel& AppServices::recorderModel()
{
    // On first use this call creates recorderModel_; without it the line below would dereference a
    // null pointer.
    recorder();
    return *recorderModel_;
}

MeetingLibrary& AppServices::library()
{
    if (!library_) {
        AppSettings& settings = this->settings();
        library_ = std::make_unique<MeetingLibrary>([&settings] { return settings.currentMeetingsFolder(); },
                                                    RecordingJournal::standard(), QTimeZone::systemTimeZone());
        // Before the recorder exists there is no recording, so the answer is nullopt. The member
        // is tested directly, so that listing meetings does not create the recorder.
        library_->setRecording([this] { return recorderModel_ ? recorderModel_->recordingFiles() : std::nullopt; });
    }
    return *library_;
}

SystemSleep& AppServices::systemSleep()
{
    // The system's own service is stored in platform_ itself, not in a member of its own, so
    // platform() shows it from then on.
    if (!platform_.sleep)
        platform_.sleep = std::make_shared<LogindSleep>();
    return *platform_.sleep;
}

// The model server connection and the knowledge base sync share this one store, so both see the
// same keys.
const std::shared_ptr<ServerKeyStore>& AppServices::keyStore()
{
    if (!keyStore_)
        keyStore_ = platform_.keyStore ? platform_.keyStore : std::make_shared<KeychainKeyStore>();
    return keyStore_;
}

// One connection serves the final passes and the extracts. Both hold it by shared pointer.
const std::shared_ptr<OpenAICompatibleConnection>& AppServices::modelServers()
{
    if (!modelServers_)
        modelServers_ = std::make_shared<OpenAICompatibleConnection>(gated(NetworkPurpose::modelRequest), keyStore(),
                                                                     OpenAICompatibleConnection::readWholeFile());
    return modelServers_;
}

// Making the queue touches the settings, the decoder and the model servers, but not the
// follow-ups. These are reached only through onTranscriptWritten, because they in turn enqueue
// passes here.
FinalTranscriptQueue& AppServices::finalPasses()
{
    if (!finalPasses_) {
        AppSettings& settings = this->settings();
        FinalTranscriptQueue::Services services;
        // The built-in transcriber is made from the same WhisperModels object that the queue gets
        // as its models, so both work from one source of model files.
        auto models = std::make_shared<WhisperModels>(WhisperModels::standard());
        services.transcriber = platform_.finalTranscriber ? platform_.finalTranscriber : makeWhisperFinalTranscriber(*models);
        services.models = models;
        services.writer = std::make_shared<MeetingFinalTranscriptWriter>();
        services.journal = FinalPassJournal{RecordingJournal{FinalPassJournal::standardPath()}, defaults_};
        services.readAudio = [decoder = audioDecoder()](const QString& path) {
            return FinalAudio::read(path, decoder.get());
        };
        services.recordingLength = [decoder = audioDecoder()](const QString& path) {
            return MeetingAudio::duration(path, decoder.get());
        };
        services.now = [] { return QDateTime::currentDateTimeUtc(); };
        services.servers = modelServers();
        services.isOffline = [&settings] { return settings.offlineMode(); };
        // The queue learns only whether a warning is due, not which one.
        services.needsWarning = [&settings](const SendRequest& request) {
            return settings.sendWarning(request).has_value();
        };
        // The lookup goes by the model's id in the choices as they stand at the call, not as they
        // were when the pass was queued.
        services.savedServer = [&settings](const ServerTarget& target) {
            return settings.modelChoices().serverTarget(target.model.id());
        };
        finalPasses_ = std::make_unique<FinalTranscriptQueue>(std::move(services));
        finalPasses_->onTranscriptWritten = [this](const FinalPassJob& job) { followUps().transcriptWritten(job); };
    }
    return *finalPasses_;
}

MeetingTitleEditor& AppServices::titleEditor()
{
    if (!titleEditor_) {
        // These arguments make the recorder, the final passes and the extracts queue if they are
        // not there yet, so the first use of the editor can be a large step.
        titleEditor_ = std::make_unique<MeetingTitleEditor>(recorderModel(), finalPasses(), &extractsQueue());
        // The editor is both sender and context, so the connection ends with it. A change that
        // leaves no last move passes nothing on. An importer that was never made has no meeting to
        // follow, so it is skipped and not created here.
        QObject::connect(titleEditor_.get(), &MeetingTitleEditor::lastMoveChanged, titleEditor_.get(), [this] {
            if (const auto& move = titleEditor_->lastMove()) {
                if (importer_)
                    importer_->followMove(move->from, move->to);
                followUps().meetingMoved(move->from, move->to);
            }
        });
    }
    return *titleEditor_;
}

NotificationCenterClient& AppServices::notificationCenter()
{
    if (!notificationCenter_) {
        if (platform_.notificationCenter) {
            notificationCenter_ = platform_.notificationCenter;
        } else {
            auto center = std::make_shared<SystemNotificationCenter>([](const MeetingNotification& notification) {
                return SystemNotificationCenter::Texts{notifiedMeetingName(notification.meeting),
                                                       notificationBody(notification.kind),
                                                       localizedText("notify.notice.open")};
            });
            // This can write the icon file, so the first use of the notification centre may touch
            // the disk.
            center->appIcon = AppIcon::forNotifications(
                QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/Vesmar"));
            // The plain pointer is taken before the move below empties center. notificationCenter_
            // owns the object; with a replacement this pointer stays null.
            systemNotificationCenter_ = center.get();
            notificationCenter_ = std::move(center);
        }
    }
    return *notificationCenter_;
}

SystemNotificationCenter* AppServices::systemNotificationCenter()
{
    // The centre has to be made before the pointer is read, or the null of an unused member would
    // look like a replacement.
    notificationCenter();
    return systemNotificationCenter_;
}

MeetingNotifier& AppServices::notifier()
{
    if (!notifier_) {
        AppSettings& settings = this->settings();
        notifier_ = std::make_unique<MeetingNotifier>(
            notificationCenter(),
            [&settings] {
                const MeetingNotifierSwitches switches = settings.notificationSwitches();
                // The values go over by position, so their order must match the fields of
                // MeetingNotifier::Switches. They are read at each call, so a switch turned off
                // applies to the next notification.
                return MeetingNotifier::Switches{switches.recordingEnded, switches.transcriptReady,
                                                 switches.extractsReady};
            },
            &NotifiedMeeting::read);
        // onOpen is set only after notifier_ is assigned, since the callback captures its plain
        // pointer. A replacement centre gets no such callback here.
        if (SystemNotificationCenter* center = systemNotificationCenter())
            center->onOpen = [notifier = notifier_.get()](const MeetingFiles& files, MeetingPlace place) {
                notifier->openFromNotification(files, place);
            };
    }
    return *notifier_;
}

// Requests to Ollama pass the gate under the same purpose as those to the other model servers.
OllamaService& AppServices::ollama()
{
    if (!ollama_)
        ollama_ = platform_.ollama ? platform_.ollama
                                   : std::make_shared<OllamaConnection>(OllamaDetector{
                                         gated(NetworkPurpose::modelRequest), QDir::homePath(),
                                         [](const QString& path) { return QFileInfo::exists(path); }});
    return *ollama_;
}

// Only the notifier is made along with the follow-ups; the other services are callbacks that fetch
// their model when called. Control can come round again: a pass enqueued through enqueueFinalPass
// ends in onTranscriptWritten, which calls transcriptWritten on this same object, and extracts
// queued here report back through onExtractsWritten.
FollowUps& AppServices::followUps()
{
    if (!followUps_) {
        AppSettings& settings = this->settings();
        FollowUps::Services services;
        services.notifier = &notifier();
        services.noteSavedMeeting = [this](const SavedMeeting& saved) {
            titleEditor().noteSavedMeeting(saved.files, saved.renameFailure);
        };
        services.savePlan = [](const MeetingFiles& files, const MeetingExtractsPlan& plan) {
            return ExtractsStore::savePlan(plan.goal, plan.chosen, files);
        };
        services.finalChoice = [&settings](TranscriptLanguage language) { return settings.finalChoice(language); };
        services.enqueueFinalPass = [this](const FinalPassJob& job) { finalPasses().enqueue(job); };
        services.readExtracts = [this](const MeetingFiles& files) { return extractsStore().read(files); };
        // The result is true only when a job was really queued. A built-in choice whose file is
        // absent ends at the first return, before the transcript is read. A server choice skips
        // that test, and can still end without a job when the document cannot be read or
        // extractsJobAfterFinalPass gives none.
        services.queueExtracts = [this, &settings](const MeetingFiles& files, TranscriptLanguage language,
                                                   const MeetingExtractsPlan& plan) {
            ExtractsQueue& queue = extractsQueue();
            const ChosenModel model = settings.chosenModel(ModelRole::extracts, language);
            // Without a usable built-in model the user starts the download or the run.
            if (std::holds_alternative<BuiltInModel>(model.value) && (!queue.builtInModelPresent() || queue.modelBroken()))
                return false;
            const auto document = extractsStore().read(files);
            if (!document)
                return false;
            const auto job = extractsJobAfterFinalPass(files, language, plan, settings.extractTemplates(), model,
                                                       document->transcript);
            if (!job)
                return false;
            // A refusal by the queue is logged, unlike the earlier returns, since here a complete
            // job was ready.
            if (queue.enqueue(*job))
                return true;
            qCInfo(followExtractsLog, "Extracts not started on their own: the meeting has a pass open");
            return false;
        };
        services.startSync = [this] { knowledgeBase().startSync(); };
        // The sync that follows the move reads the meeting list: it must list the new files,
        // or the moved state goes with the old ones as no longer listed.
        services.knowledgeBaseMoved = [this](const MeetingFiles& from, const MeetingFiles& to) {
            // from and to are captured by value: the callback runs after the reload, when the
            // caller's references may be gone.
            whenDone(library().reload(), &knowledgeBase(), [this, from, to](QFuture<void>) {
                knowledgeBase().meetingChanged(from, to);
            });
        };
        followUps_ = std::make_unique<FollowUps>(std::move(services));
    }
    return *followUps_;
}

// The paths come from the same functions the accessors use, so the list and the files in use
// agree. It is static and kept by hand: a new state file has to be added here to be listed.
QStringList AppServices::stateFiles()
{
    return {RecordingJournal::standard().path, FinalPassJournal::standardPath(), UnfinishedExtracts::standard().path,
            RememberedVoices::defaultPath(), KnowledgeBaseRemovals::fileURL()};
}

// The corrections reader is set in either case. An empty ownName leaves ownNames as the store has
// it by default, so a caller that passes none gets corrected text without a name of the user's
// own.
ExtractsStore AppServices::extractsStore(std::function<std::optional<QString>()> ownName)
{
    ExtractsStore store;
    store.corrections = TranscriptCorrections::textReader();
    if (ownName)
        store.ownNames = CorrectionDocument::ownNameReader(std::move(ownName));
    return store;
}

// The name is fetched through the settings when it is asked for, so a new choice of "This is me"
// needs no new store. The store is returned by value but refers to this run's settings, so no copy
// may be used after this object is gone.
ExtractsStore AppServices::extractsStore()
{
    return extractsStore([&settings = settings()]() -> std::optional<QString> {
        if (const auto me = settings.thisIsMe())
            return me->name;
        return std::nullopt;
    });
}

ExtractsQueue& AppServices::extractsQueue()
{
    if (!extractsQueue_) {
        AppSettings& settings = this->settings();
        RecorderModel& recorder = recorderModel();
        ExtractsQueue::Services services;
        // The same files object tells the built-in runner where its model lies and serves the
        // queue as its model store, so the path that is checked and the path that is loaded agree.
        auto files = std::make_shared<BuiltInExtractsModelFiles>(
            BuiltInExtractsModelFiles::standard(WhisperModels::standard().root(), platform_.gate));
        // One runner for the whole run: it keeps the built-in model loaded between passes.
        std::shared_ptr<ExtractsLanguageModel> builtIn = platform_.builtInExtractsModel;
        if (!builtIn)
            builtIn = std::make_shared<LlamaExtractsModel>(files->modelPath(), files->model().sha256.value_or(QString()));
        // A server choice gets a new light object over the shared connection each time it is asked
        // for. Any other choice gets the one built-in runner.
        services.languageModel = [chat = modelServers(), builtIn](const ChosenModel& chosen)
            -> std::shared_ptr<ExtractsLanguageModel> {
            if (const auto* target = std::get_if<ServerTarget>(&chosen.value))
                return std::make_shared<ServerExtractsModel>(*target, chat);
            return builtIn;
        };
        services.modelStore = files;
        services.isOffline = [&settings] { return settings.offlineMode(); };
        services.needsWarning = [&settings](const SendRequest& request) {
            return settings.sendWarning(request).has_value();
        };
        // The queue asks the recorder model at each call whether it is busy. The reference holds
        // because recorderModel_ is declared before extractsQueue_ and so goes after it.
        services.isRecording = [&recorder] { return recorder.isBusy(); };
        services.savedServer = [&settings](const ServerTarget& target) {
            return settings.modelChoices().serverTarget(target.model.id());
        };
        // The queue keeps its own store, made the same way as the one the follow-ups read with, so
        // both see the same corrected transcript.
        services.store = extractsStore();
        services.unfinished = UnfinishedExtracts::standard();
        extractsQueue_ = std::make_unique<ExtractsQueue>(std::move(services));
        extractsQueue_->onExtractsWritten = [this](const ExtractsJob& job, const QList<ExtractDefinition>& written) {
            followUps().extractsWritten(job.files(), written);
        };
    }
    return *extractsQueue_;
}

// Making the voices also connects them to the settings, so they have to be fetched through this
// accessor and not built elsewhere.
RememberedVoices& AppServices::rememberedVoices()
{
    if (!voices_) {
        voices_ = std::make_unique<RememberedVoices>(RememberedVoices::defaultPath());
        // "This is me" goes to nobody once its voice is removed, and follows a rename.
        QObject::connect(voices_.get(), &RememberedVoices::voicesChanged, voices_.get(),
                         [this] { settings().checkThisIsMe(*voices_); });
    }
    return *voices_;
}

SpeakersModel& AppServices::speakers()
{
    if (!speakers_) {
        RememberedVoices& voices = rememberedVoices();
        // The engine is kept in a member because the speakers model takes only a reference to it;
        // a local shared pointer would let it go at the end of this block.
        speakerEngine_ = platform_.speakerEngine;
        if (!speakerEngine_) {
            WeSpeakerSpeakerEngine::Options engine;
            engine.gate = platform_.gate;
            // The engine takes its transport as a shared pointer, so the value from gated() is
            // wrapped in one.
            engine.transport = std::make_shared<GatedTransport>(gated(NetworkPurpose::modelDownload));
            speakerEngine_ = std::make_shared<WeSpeakerSpeakerEngine>(std::move(engine));
        }
        speakers_ = std::make_unique<SpeakersModel>(*speakerEngine_, voices, audioDecoder().get(), Clock::system(),
                                                    WeSpeakerSpeakerEngine::modelRecord());
    }
    return *speakers_;
}

KnowledgeBaseSync& AppServices::knowledgeBase()
{
    if (!knowledgeBase_) {
        AppSettings& settings = this->settings();
        MeetingLibrary& library = this->library();
        // The removals are made before the sync, which is built over a reference to them.
        // recordings() later uses the same object.
        knowledgeBaseRemovals_ = std::make_unique<KnowledgeBaseRemovals>(KnowledgeBaseRemovals::fileURL());
        KnowledgeBaseSync::Services services;
        // The list is taken from the library at each call and holds what its last load found; this
        // callback does not reload it.
        services.meetings = [&library] {
            QList<MeetingFiles> files;
            for (const MeetingSummary& meeting : library.meetings())
                files.append(meeting.files);
            return files;
        };
        useMeetingReaders(services, settings);
        services.now = [] { return QDateTime::currentDateTimeUtc(); };
        // This is set after useMeetingReaders, so it is the length reader that holds.
        services.readers.recordingLength = [decoder = audioDecoder()](const QString& path) {
            return MeetingAudio::duration(path, decoder.get());
        };
        knowledgeBase_ = std::make_unique<KnowledgeBaseSync>(settings, keyStore(), knowledgeBaseConnection(),
                                                             *knowledgeBaseRemovals_, std::move(services));
    }
    return *knowledgeBase_;
}

// The pointer is to a const connection, so the sync and the settings can share it without either
// changing it.
const std::shared_ptr<const KnowledgeBaseConnection>& AppServices::knowledgeBaseConnection()
{
    if (!knowledgeBaseConnection_)
        knowledgeBaseConnection_ = std::make_shared<OpenAICompatibleKnowledgeBase>(gated(NetworkPurpose::knowledgeBase));
    return knowledgeBaseConnection_;
}

// The importer and the recordings share this one object. It stays owned here, since the importer
// is given only a plain pointer.
const AudioCoding& AppServices::audioCoding()
{
    if (!audioCoding_)
        audioCoding_ = std::make_unique<FFmpegAudioCoding>();
    return *audioCoding_;
}

AudioImporter& AppServices::importer()
{
    if (!importer_) {
        AppSettings& settings = this->settings();
        // The call is made for its effect: it fills audioCoding_, whose pointer is taken below and
        // would otherwise be null on first use.
        audioCoding();
        AudioImporter::Services services;
        services.meetingsFolder = [&settings] { return settings.currentMeetingsFolder(); };
        // The argument true asks for the long chunks, and the transcriber is made only when the
        // importer calls for it.
        services.makeTranscriber = [this] { return makeLiveTranscriber(true); };
        services.decoder.coding = audioCoding_.get();
        services.onSaved = [this](const SavedMeeting& saved) { followUps().importSaved(saved); };
        services.trash = platform_.trash;
        importer_ = std::make_unique<AudioImporter>(std::move(services));
    }
    return *importer_;
}

RecordingsModel& AppServices::recordings()
{
    if (!recordings_) {
        AppSettings& settings = this->settings();
        AudioImporter& importer = this->importer();
        // The sync is fetched before the services are filled because knowledgeBase() is what
        // creates knowledgeBaseRemovals_. Taken earlier, the plain pointer passed below could be
        // null.
        KnowledgeBaseSync& sync = knowledgeBase();
        RecordingsModel::Services services;
        // The links tie this model to four others, which are all made here if they were not yet.
        services.recorder = RecordingsModel::link(recorderModel());
        services.finals = RecordingsModel::link(finalPasses());
        services.extracts = RecordingsModel::link(extractsQueue());
        services.speakers = RecordingsModel::link(speakers());
        services.trash = platform_.trash ? platform_.trash : files::systemTrash();
        services.compressesAfterFinal = [&settings] { return settings.compressAfterFinal(); };
        // While an import saves, every meeting counts as being imported.
        services.isImporting = [&importer](const MeetingFiles&) { return importer.isSaving(); };
        services.stopLimit = std::chrono::seconds(30);
        services.knowledgeBaseRemovals = knowledgeBaseRemovals_.get();
        services.knowledgeBase = [&settings] { return settings.knowledgeBase(); };
        RecordingsModel::useCoding(services, audioCoding());
        recordings_ = std::make_unique<RecordingsModel>(std::move(services));
        recordings_->connectFinalPass(&titleEditor());
        // isImporting above depends on the importer's state, so a change there has to be announced
        // as a change in what can be deleted, or the views would go on showing the old answer.
        QObject::connect(&importer, &AudioImporter::stateChanged, recordings_.get(), &RecordingsModel::deletableChanged);
        // The meeting's state is dropped before startSync, so the sync begins without it. The
        // references to the importer and the sync hold because the destructor lets recordings_ go
        // first.
        recordings_->onDeleted = [this, &importer, &sync](const MeetingFiles& files) {
            followUps().meetingDeleted(files);
            importer.forget(files);
            sync.forgetState(files);
            sync.startSync();
        };
    }
    return *recordings_;
}

} // namespace vesmar

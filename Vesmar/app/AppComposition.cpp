#include "app/AppComposition.h"

#include "app/AppLog.h"
#include "app/AppServices.h"
#include "app/Desktop.h"
#include "app/FollowUps.h"
#include "app/RunLanguage.h"
#include "texts/Texts.h"
#include "base/Files.h"
#include "base/Tasks.h"
#include "dbus/SystemNotificationCenter.h"
#include "extracts/ExtractsQueue.h"
#include "finalpass/FinalTranscriptQueue.h"
#include "importing/AudioImporter.h"
#include "importing/RecordingsModel.h"
#include "knowledgebase/KnowledgeBaseSync.h"
#include "meetings/MeetingFiles.h"
#include "meetings/MeetingLibrary.h"
#include "meetings/MeetingTitleEditor.h"
#include "pipewire/AudioDeviceWatch.h"
#include "pipewire/SystemAudioPlayback.h"
#include "settings/AppSettings.h"
#include "speakers/RememberedVoices.h"
#include "speakers/SpeakersModel.h"

#include <QDBusConnection>
#include <QtConcurrent>
#include <QFileInfo>
#include <QUrl>

namespace vesmar {

AppComposition::AppComposition(AppServices& services, Options options)
    : services_(services)
    , options_(std::move(options))
    , frame_(services.defaults())
{
    // Idle, not merely the lowest: Linux's normal scheduling gives every other level the same
    // share as the main thread's.
    backgroundWork_.setMaxThreadCount(1);
    backgroundWork_.setThreadPriority(QThread::IdlePriority);
    const AppPlatform& platform = services.platform();
    const RevealFiles revealFiles = platform.revealFiles ? platform.revealFiles : RevealFiles(&Desktop::revealFiles);
    const std::function<bool()> openSoundSettings = [open = platform.openSoundSettings] {
        return open ? open() : Desktop::openSoundSettings();
    };
    const Clock& clock = *options_.clock;
    const QTimeZone zone = options_.zone;

    // The notifier comes first, so a click on a notification of an earlier run finds it.
    MeetingNotifier& notifier = services.notifier();
    Recorder& recorder = services.recorder();
    AppSettings& settings = services.settings();
    MeetingLibrary& library = services.library();
    FinalTranscriptQueue& finals = services.finalPasses();
    MeetingTitleEditor& titles = services.titleEditor();
    AudioImporter& importer = services.importer();
    // Made now, so a recording is compressed after its final pass when the setting asks.
    RecordingsModel& recordings = services.recordings();
    ExtractsQueue& extracts = services.extractsQueue();

    quitFlow_ = std::make_unique<QuitFlow>(recorder, [this] {
        frame_.save();
        if (options_.exit)
            options_.exit();
    });
    quitFlow_->isDelivering = [&notifier] { return notifier.isDelivering(); };
    mainWindow_ = std::make_unique<MainWindowPresenter>(recorder, settings, library, clock, zone,
                                                        MainWindowPresenter::Services{.revealFiles = revealFiles,
                                                                                      .notifier = &notifier,
                                                                                      .finals = &finals,
                                                                                      .ollama = &services.ollama(),
                                                                                      .extracts = &extracts,
                                                                                      .titles = &titles,
                                                                                      .recordings = &recordings,
                                                                                      .importer = &importer});
    MainWindowPresenter& mainWindow = *mainWindow_;
    recorderPage_ = std::make_unique<RecorderPagePresenter>(
        recorder, settings,
        RecorderPagePresenter::Actions{.start = [&mainWindow] { mainWindow.startRecording(); },
                                       .revealFiles = revealFiles,
                                       .openSoundSettings = openSoundSettings,
                                       .importRunning = [&importer] { return importer.isRunning(); }},
        &finals);
    pageEnvironment_.settingsPane = &settingsPane_;
    pageEnvironment_.openSettings = [this] {
        if (settingsWindow_)
            settingsWindow_->open();
    };
    pageEnvironment_.revealFiles = revealFiles;
    pageEnvironment_.speakers = &services.speakers();
    pageEnvironment_.knowledgeBase = &services.knowledgeBase();
    sidebar_ = std::make_unique<SidebarPresenter>(
        mainWindow, recorder, settings, library, zone,
        SidebarPresenter::Services{.finals = &finals,
                                   .extracts = &services.extractsQueue(),
                                   .importer = &importer,
                                   .recordings = &recordings,
                                   .notifier = &notifier},
        PageEnvironment{.settingsPane = &settingsPane_, .revealFiles = revealFiles});
    importPage_ = std::make_unique<ImportPagePresenter>(
        importer, recorder, settings, clock, zone,
        ImportPagePresenter::Actions{.showMeeting = [&mainWindow](const MeetingFiles& files) {
            mainWindow.select(SidebarItem{SidebarItem::Kind::meeting, files.stem()});
        }},
        &finals);
    // The ages of the recordings page are judged by the moment the list was made.
    recordingsPage_ = std::make_unique<RecordingsPagePresenter>(
        recordings, library, settings, recorder, &finals, zone,
        RecordingsPagePresenter::Actions{.revealFiles = revealFiles, .now = [&mainWindow] { return mainWindow.listTime(); }});
    const AudioPlaybackOpener playback = platform.playback ? platform.playback : SystemAudioPlayback::opener();
    meetingPages_ = std::make_unique<MeetingPages>(mainWindow, library, [this, &services, &settings, &recorder, &titles,
                                                                         &finals, &recordings, playback] {
        return MeetingPagePresenter::Services{
            .recorder = recorder, .settings = settings, .titles = &titles, .finals = &finals,
            .extracts = &services.extractsQueue(), .recordings = &recordings,
            .environment = pageEnvironment_,
            .systemPlayback = playback,
            .extractsPanel = [&services, &settings](std::function<void(double)> playFrom) {
                return ExtractsPanel::Services{
                    .queue = services.extractsQueue(), .settings = settings, .store = services.extractsStore(),
                    .removePendingExtractsPlans = [&services](const MeetingFiles& files) {
                        services.followUps().removePendingExtractsPlans(files);
                    },
                    .playFrom = std::move(playFrom)};
            }};
    });
    if (platform.watchesSession) {
        devices_ = std::make_unique<AudioDeviceWatch>();
        QObject::connect(devices_.get(), &AudioDeviceWatch::devicesChanged, &mainWindow,
                         &MainWindowPresenter::devicesChanged);
    }

    sleepWatch_ = std::make_unique<SleepWatch>(recorder, services.systemSleep(), sleepTimer_);
    if (platform.watchesSession) {
        endOfSession_ = std::make_unique<EndOfSessionWatch>(recorder, QDBusConnection::systemBus(),
                                                            [this] { quitFlow_->requestQuit(); });
        endOfSession_->watchSignals();
    }

    RememberedVoices& voices = services.rememberedVoices();
    folderChooser_ = std::make_unique<MeetingsFolderChooser>(settings, recorder, [&importer] { return importer.isRunning(); });
    MeetingsFolderChooser& chooser = *folderChooser_;
    const bool notificationSettings = services.systemNotificationCenter()
                                      && SystemNotificationCenter::notificationSettingsCommand();
    generalPane_ = std::make_unique<GeneralPanePresenter>(
        settings, recorder, &notifier, &voices, runSystemLanguage(),
        GeneralPanePresenter::Services{
            .importRunning = [&importer] { return importer.isRunning(); },
            .changeFolder = [&chooser] { chooser.open(); },
            .useFolder = [&chooser](const QString& folder) { chooser.choose(QUrl::fromLocalFile(folder)); },
            .folderChooser = &chooser,
            .revealFiles = revealFiles,
            .openNotificationSettings = notificationSettings
                ? std::function<bool()>([] { return SystemNotificationCenter::openNotificationSettings(); })
                : std::function<bool()>()});
    QObject::connect(&importer, &AudioImporter::stateChanged, generalPane_.get(), &GeneralPanePresenter::importChanged);
    privacyPane_ = std::make_unique<PrivacyPanePresenter>(settings, recorder, &voices);
    knowledgeBasePane_ = std::make_unique<KnowledgeBasePanePresenter>(
        settings, services.knowledgeBase(), services.knowledgeBaseConnection(), *services.keyStore(), &settingsPane_);
    modelsPane_ = std::make_unique<ModelsPanePresenter>(
        settings, &settingsPane_, services.modelServers(), services.keyStore(),
        SavedModelsSection::Owners{.finals = &finals, .extracts = &extracts, .recorder = &recorder,
                                      .speakers = &services.speakers()},
        &services.ollama());
    settingsWindow_ = std::make_unique<SettingsWindowPresenter>(settingsPane_, *generalPane_, *privacyPane_,
                                                                knowledgeBasePane_.get(), modelsPane_.get());

    environment_.settings = settingsWindow_.get();
    environment_.mainWindow = &mainWindow;
    environment_.recorderPage = recorderPage_.get();
    environment_.sidebar = sidebar_.get();
    environment_.settingsPane = &settingsPane_;
    environment_.importPage = importPage_.get();
    environment_.recordingsPage = recordingsPage_.get();
    environment_.quitFlow = quitFlow_.get();
    environment_.meetingPages = meetingPages_.get();
    environment_.frame = &frame_;
    environment_.pages = pageEnvironment_;

    connectReactions();
}

AppComposition::~AppComposition()
{
    endBackgroundWork();
}

void AppComposition::connectReactions()
{
    AppSettings& settings = services_.settings();
    MeetingLibrary& library = services_.library();
    KnowledgeBaseSync& sync = services_.knowledgeBase();

    // The knowledge base and the meeting list keep in step with the settings and the sync.
    offline_ = settings.offlineMode();
    QObject::connect(&settings, &AppSettings::offlineModeChanged, &context_, [this, &settings, &sync] {
        const bool wasOffline = std::exchange(offline_, settings.offlineMode());
        if (wasOffline && !offline_)
            sync.startSync();
    });
    // The sync copies the new folder's meetings once they are listed.
    QObject::connect(&settings, &AppSettings::meetingsFolderChanged, &context_, [this, &library, &sync] {
        whenDone(library.reload(), &context_, [&sync](QFuture<void>) { sync.startSync(); });
    });
    // The meetings' knowledge-base marks are read again after a sync and a change of base.
    QObject::connect(&sync, &KnowledgeBaseSync::isWorkingChanged, &context_, [&library, &sync] {
        if (!sync.isWorking())
            library.reload();
    });
    QObject::connect(&settings, &AppSettings::knowledgeBaseChanged, &context_, [&library] { library.reload(); });

    // A page the window leaves shows as new when it comes back: what was ticked, typed or
    // open on it goes, whichever way another page was chosen (the sidebar, a notification).
    QObject::connect(mainWindow_.get(), &MainWindowPresenter::pageChanged, &context_,
                     [this, shown = mainWindow_->page()]() mutable {
                         const QString left = std::exchange(shown, mainWindow_->page());
                         if (left == shown)
                             return;
                         if (left == QLatin1String("importer"))
                             importPage_->left();
                         else if (left == QLatin1String("recordings"))
                             recordingsPage_->left();
                     });
    // The list follows its folder whatever happens to it on disk, not only the changes
    // the application makes itself.
    folderWatch_.setFolder(settings.currentMeetingsFolder().url);
    QObject::connect(&settings, &AppSettings::meetingsFolderChanged, &context_,
                     [this, &settings] { folderWatch_.setFolder(settings.currentMeetingsFolder().url); });
    QObject::connect(&folderWatch_, &MeetingsFolderWatch::changed, &context_, [&library] { library.reload(); });

    // The final passes offered, or waiting for a model, are those of the meetings the list shows.
    FinalTranscriptQueue& finals = services_.finalPasses();
    finals.showFolder(settings.currentMeetingsFolder().url);
    QObject::connect(&settings, &AppSettings::meetingsFolderChanged, &context_,
                     [&finals, &settings] { finals.showFolder(settings.currentMeetingsFolder().url); });
    // A pass waiting for its model follows the final role at once, not at the next start.
    for (const auto signal : {&AppSettings::modelChoicesChanged, &AppSettings::finalTranscriptModelChanged,
                              &AppSettings::offlineModeChanged})
        QObject::connect(&settings, signal, &context_, [&finals, &settings] {
            finals.useChosenModels([&settings](TranscriptLanguage language) { return settings.finalChoice(language); });
        });

    // Info files of moves to the Trash an earlier run was killed in before the file went, and
    // their temporary names: after the window's first frame, off the main thread and at a low
    // priority, as every entry of the Trashes is read, however many other programs keep there;
    // on a busy machine a sweep that began with the window held its first frame back.
    QObject::connect(mainWindow_.get(), &MainWindowPresenter::firstFrameWasShown, &context_, [this, &settings] {
        QStringList folders{settings.currentMeetingsFolder().url};
        if (!options_.supportFolder.isEmpty())
            folders.prepend(options_.supportFolder);
        (void)QtConcurrent::run(&backgroundWork_, [folders, before = options_.runStart, ending = endingBackgroundWork_] {
            if (const int removed = files::sweepTrashLeftovers(folders, before, [&ending] { return ending->load(); }))
                qCInfo(appLog, "Removed %d Trash entries whose file never went to the Trash", removed);
        });
    });
}

void AppComposition::start()
{
    AppSettings& settings = services_.settings();
    services_.importer().sweepLeftovers();
    // Temporary files of atomic writes that an earlier run was killed in the middle of: only
    // of the files the run writes there, as the folders may hold other programs' files.
    int removed = MeetingFiles::sweepWriteLeftovers(settings.currentMeetingsFolder().url, options_.runStart);
    if (!options_.supportFolder.isEmpty()) {
        QStringList stateFiles;
        for (const QString& path : AppServices::stateFiles()) {
            const QFileInfo file(path);
            if (file.absolutePath() == QFileInfo(options_.supportFolder).absoluteFilePath())
                stateFiles.append(file.fileName());
        }
        removed += files::sweepWriteLeftovers(options_.supportFolder, options_.runStart,
                                              [&stateFiles](const QString& name) { return stateFiles.contains(name); });
    }
    if (removed)
        qCInfo(appLog, "Removed %d files an earlier run left half written", removed);
    // Extract files whose write an earlier run was killed in, made to agree with their JSON.
    services_.extractsStore().settleUnfinished(settings.currentMeetingsFolder().url);
    // Extracts an earlier run's pass had still to write are offered on their meetings' pages.
    services_.extractsQueue().restoreUnfinished(
        [&settings](TranscriptLanguage language) { return settings.chosenModel(ModelRole::extracts, language); });
    Recorder& recorder = services_.recorder();
    recorder.findInterrupted();
    recorder.prepareSpeechModel();
    settings.checkThisIsMe(services_.rememberedVoices());
    services_.finalPasses().restoreOffers([&settings](TranscriptLanguage language) { return settings.finalChoice(language); });
    // The knowledge base copies what changed once the meetings are listed.
    whenDone(services_.library().reload(), &context_, [this](QFuture<void>) { services_.knowledgeBase().startSync(); });
}

void AppComposition::becameActive()
{
    mainWindow_->becameActive();
    generalPane_->becameActive();
}

} // namespace vesmar

#include "app/WindowedApp.h"

#include "app/AppLog.h"
#include "app/AppServices.h"
#include "base/Files.h"
#include "base/Tasks.h"
#include "app/Desktop.h"
#include "app/FollowUps.h"
#include "app/IconProvider.h"
#include "pipewire/AudioDeviceWatch.h"
#include "app/MainWindowFrame.h"
#include "app/MainWindowPresenter.h"
#include "app/OfflineNetworkAccess.h"
#include "app/QuitFlow.h"
#include "pages/import/ImportPagePresenter.h"
#include "pages/recorder/RecorderPagePresenter.h"
#include "pages/recordings/RecordingsPagePresenter.h"
#include "pages/settings/SettingsPaneSelection.h"
#include "pages/sidebar/SidebarPresenter.h"
#include "pages/settings/SettingsWindowPresenter.h"
#include "pages/shared/MeetingsFolderChooser.h"
#include "pages/shared/PageEnvironment.h"
#include "recorder/RecorderModel.h"
#include "pages/meeting/MeetingPages.h"
#include "pages/recorder/RecorderPagePresenter.h"
#include "pipewire/SystemAudioPlayback.h"
#include "importing/RecordingsModel.h"
#include "app/RunLanguage.h"
#include "texts/Texts.h"
#include "app/SystemEvents.h"
#include "app/ViewEnvironment.h"
#include "dbus/SystemNotificationCenter.h"
#include "finalpass/FinalTranscriptQueue.h"
#include "importing/AudioImporter.h"
#include "knowledgebase/KnowledgeBaseSync.h"
#include "meetings/MeetingLibrary.h"
#include "meetings/MeetingTitleEditor.h"
#include "notifications/MeetingNotifier.h"
#include "settings/AppSettings.h"
#include "settings/UserDefaults.h"
#include "speakers/RememberedVoices.h"
#include "speakers/SpeakersModel.h"

#include <QCryptographicHash>
#include <QDir>
#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTextStream>
#include <QUrl>

namespace vesmar {
namespace {

// The address on which the running instance listens for a second start.
QString instanceSocket(const QString& support)
{
    const QByteArray digest = QCryptographicHash::hash(support.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return QDir::tempPath() + QStringLiteral("/vesmar-") + QString::fromLatin1(digest);
}

void raise(QQmlApplicationEngine& engine)
{
    for (QObject* root : engine.rootObjects())
        if (auto* window = qobject_cast<QQuickWindow*>(root)) {
            window->show();
            window->raise();
            window->requestActivate();
        }
}

} // namespace
} // namespace vesmar

int runWindowedApp(int argc, char* argv[])
{
    using namespace vesmar;
    // Before anything slow, the application included: a termination signal during start-up
    // then quits through the quit flow once the loop runs, instead of killing the process.
    catchTerminationSignals();
    const QDateTime runStart = QDateTime::currentDateTimeUtc();
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Vesmar"));
    QCoreApplication::setApplicationName(QStringLiteral("Vesmar"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Vesmar"));
    QGuiApplication::setDesktopFileName(QStringLiteral("vesmar"));
    // The windows end through the quit flow, never by the last window closing on its own.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    QQuickStyle::setStyle(QStringLiteral("Fusion"));

    // One running instance per user; a second start brings the running window forward.
    const QString support = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Vesmar");
    QDir().mkpath(support);
    QLockFile instanceLock(support + QStringLiteral("/vesmar.lock"));
    instanceLock.setStaleLockTime(0);
    const QString socketName = instanceSocket(support);
    if (!instanceLock.tryLock()) {
        QLocalSocket socket;
        socket.connectToServer(socketName);
        if (socket.waitForConnected(2000)) {
            socket.write("raise\n");
            socket.waitForBytesWritten(2000);
        }
        QTextStream(stderr) << "Vesmar is already running; its window was brought to the front.\n";
        return 1;
    }

    auto defaults = std::make_shared<QSettingsDefaults>(parseLaunchArguments(app.arguments().mid(1)));
    AppServices services(defaults);
    setUpInterfaceLanguage(services.settings(), *defaults, systemPreferredLanguages());

    // The notifier comes first, so a click on a notification of an earlier run finds it.
    MeetingNotifier& notifier = services.notifier();
    Recorder& recorder = services.recorder();
    AppSettings& settings = services.settings();
    MeetingLibrary& library = services.library();
    FinalTranscriptQueue& finals = services.finalPasses();
    MeetingTitleEditor& titles = services.titleEditor();
    // Made now, so a recording is compressed after its final pass when the setting asks.
    RecordingsModel& recordings = services.recordings();

    MainWindowFrame frame(*defaults);
    QuitFlow quitFlow(recorder, [&] {
        frame.save();
        defaults->sync();
        // exit(), not quit(): quit() asks the windows to close, and the main window turns
        // that into this very flow.
        QCoreApplication::exit(0);
    });
    quitFlow.isDelivering = [&notifier] { return notifier.isDelivering(); };
    MainWindowPresenter mainWindow(recorder, settings, library, Clock::system(), QTimeZone::systemTimeZone(),
                                   {.revealFiles = &Desktop::revealFiles,
                                    .notifier = &notifier,
                                    .finals = &finals,
                                    .ollama = &services.ollama(),
                                    .extracts = &services.extractsQueue(),
                                    .titles = &titles,
                                    .recordings = &recordings});
    RecorderPagePresenter recorderPage(recorder, settings,
                                       {.start = [&] { mainWindow.startRecording(); },
                                        .revealFiles = &Desktop::revealFiles,
                                        .openSoundSettings = [] { Desktop::openSoundSettings(); },
                                        .importRunning = [&services] { return services.importer().isRunning(); }},
                                       &finals);
    // One pane selection for the run: the settings window and every view that opens it.
    SettingsPaneSelection settingsPane;
    // The settings window's presenter comes later; views reach it through this.
    std::function<void()> openSettingsWindow;
    // What the pages' presenters find around them.
    PageEnvironment pageEnvironment;
    pageEnvironment.settingsPane = &settingsPane;
    pageEnvironment.openSettings = [&openSettingsWindow] {
        if (openSettingsWindow)
            openSettingsWindow();
    };
    pageEnvironment.revealFiles = &Desktop::revealFiles;
    pageEnvironment.speakers = &services.speakers();
    pageEnvironment.knowledgeBase = &services.knowledgeBase();
    SidebarPresenter sidebar(mainWindow, recorder, settings, library, QTimeZone::systemTimeZone(),
                             {.finals = &finals, .importer = &services.importer(), .recordings = &recordings, .notifier = &notifier},
                             {.settingsPane = &settingsPane, .revealFiles = &Desktop::revealFiles});
    ImportPagePresenter importPage(services.importer(), recorder, settings, Clock::system(), QTimeZone::systemTimeZone(),
                                   {.showMeeting = [&](const MeetingFiles& files) {
                                       mainWindow.select(SidebarItem{SidebarItem::Kind::meeting, files.stem()});
                                   }},
                                   &finals);
    RecordingsPagePresenter recordingsPage(recordings, library, settings, recorder, &finals, QTimeZone::systemTimeZone(),
                                           {.revealFiles = &Desktop::revealFiles});
    MeetingPages meetingPages(mainWindow, library, [&] {
        return MeetingPagePresenter::Services{
            .recorder = recorder, .settings = settings, .titles = &titles, .finals = &finals,
            .extracts = &services.extractsQueue(), .recordings = &recordings,
            .environment = pageEnvironment,
            .systemPlayback = SystemAudioPlayback::opener(),
            .extractsPanel = [&](std::function<void(double)> playFrom) {
                return ExtractsPanel::Services{
                    .queue = services.extractsQueue(), .settings = settings, .store = services.extractsStore(),
                    .removePendingExtractsPlans = [&](const MeetingFiles& files) { services.followUps().removePendingExtractsPlans(files); },
                    .playFrom = std::move(playFrom)};
            }};
    });
    AudioDeviceWatch devices;
    QObject::connect(&devices, &AudioDeviceWatch::devicesChanged, &mainWindow, &MainWindowPresenter::devicesChanged);

    QtSessionTimer sleepTimer;
    SleepWatch sleepWatch(recorder, services.systemSleep(), sleepTimer);
    EndOfSessionWatch endOfSession(recorder, QDBusConnection::systemBus(), [&] { quitFlow.requestQuit(); });
    endOfSession.watchSignals();

    RememberedVoices& voices = services.rememberedVoices();
    AudioImporter& importer = services.importer();
    MeetingsFolderChooser settingsFolderChooser(settings, recorder, [&importer] { return importer.isRunning(); });
    GeneralPanePresenter generalPane(
        settings, recorder, &notifier, &voices, runSystemLanguage(),
        {.importRunning = [&importer] { return importer.isRunning(); },
         .changeFolder = [&settingsFolderChooser] { settingsFolderChooser.open(); },
         .useFolder = [&settingsFolderChooser](const QString& folder) {
             settingsFolderChooser.choose(QUrl::fromLocalFile(folder));
         },
         .folderChooser = &settingsFolderChooser,
         .revealFiles = &Desktop::revealFiles,
         .openNotificationSettings = SystemNotificationCenter::notificationSettingsCommand()
             ? std::function<void()>([] { SystemNotificationCenter::openNotificationSettings(); })
             : std::function<void()>()});
    QObject::connect(&importer, &AudioImporter::stateChanged, &generalPane, &GeneralPanePresenter::importChanged);
    PrivacyPanePresenter privacyPane(settings, recorder, &voices);
    KnowledgeBasePanePresenter knowledgeBasePane(settings, services.knowledgeBase(), services.knowledgeBaseConnection(),
                                                 *services.keyStore(), &settingsPane);
    ModelsPanePresenter modelsPane(settings, &settingsPane, services.modelServers(), services.keyStore(),
                                   {.finals = &finals, .extracts = &services.extractsQueue(), .recorder = &recorder,
                                    .speakers = &services.speakers()},
                                   &services.ollama());
    SettingsWindowPresenter settingsWindow(settingsPane, generalPane, privacyPane, &knowledgeBasePane, &modelsPane);
    openSettingsWindow = [&settingsWindow] { settingsWindow.open(); };

    ViewEnvironment environment;
    environment.settings = &settingsWindow;
    environment.mainWindow = &mainWindow;
    environment.recorderPage = &recorderPage;
    environment.sidebar = &sidebar;
    environment.settingsPane = &settingsPane;
    environment.importPage = &importPage;
    environment.recordingsPage = &recordingsPage;
    environment.quitFlow = &quitFlow;
    environment.meetingPages = &meetingPages;
    environment.frame = &frame;
    environment.pages.revealFiles = &Desktop::revealFiles;
    environment.pages.speakers = &services.speakers();
    environment.pages.knowledgeBase = &services.knowledgeBase();

    // Made last, so its views go before the presenters they read.
    QQmlApplicationEngine engine;
    QLocalServer::removeServer(socketName);
    QLocalServer instanceServer;
    instanceServer.setSocketOptions(QLocalServer::UserAccessOption);
    if (!instanceServer.listen(socketName))
        qCWarning(appLog, "A second start cannot reach this one: %s", qUtf8Printable(instanceServer.errorString()));
    QObject::connect(&instanceServer, &QLocalServer::newConnection, &app, [&] {
        while (QLocalSocket* socket = instanceServer.nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            raise(engine);
        }
    });
    services.notificationCenter().onActivate = [&engine] { raise(engine); };

    QObject::connect(&app, &QGuiApplication::applicationStateChanged, &mainWindow, [&](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) {
            mainWindow.becameActive();
            generalPane.becameActive();
        }
    });

    // Start-up work of the main window's first showing: recordings and final passes an
    // earlier run left, the live speech model; the meeting list loads when the window shows.
    services.importer().sweepLeftovers();
    // Temporary files of atomic writes that an earlier run was killed in the middle of.
    for (const QString& folder : {support, settings.currentMeetingsFolder().url}) {
        if (const int removed = files::sweepWriteLeftovers(folder, runStart))
            qCInfo(appLog, "Removed %d files an earlier run left half written", removed);
    }
    // Extract files whose write an earlier run was killed in, made to agree with their JSON.
    services.extractsStore().settleUnfinished(settings.currentMeetingsFolder().url);
    recorder.findInterrupted();
    recorder.prepareSpeechModel();
    settings.checkThisIsMe(services.rememberedVoices());
    finals.restoreOffers([&settings](TranscriptLanguage language) { return settings.finalChoice(language); });
    // The knowledge base copies what changed once the meetings are listed.
    whenDone(library.reload(), &app, [&services](QFuture<void>) { services.knowledgeBase().startSync(); });

    int exitCode = 0;
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreationFailed, &app, [&] {
        exitCode = 1;
        QCoreApplication::exit(1);
    }, Qt::QueuedConnection);
    installOfflineNetworkAccess(engine);
    engine.addImageProvider(QStringLiteral("icon"), new IconProvider);
    engine.setInitialProperties({{QStringLiteral("env"), QVariant::fromValue(&environment)}});
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Vesmar/qml/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    const int code = app.exec();
    return exitCode ? exitCode : code;
}

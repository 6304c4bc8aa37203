#include "app/WindowedApp.h"

#include "app/AppComposition.h"
#include "app/AppIcon.h"
#include "app/AppLog.h"
#include "app/AppServices.h"
#include "app/IconProvider.h"
#include "app/MainWindowFrame.h"
#include "app/OfflineNetworkAccess.h"
#include "app/RunLanguage.h"
#include "app/SystemEvents.h"
#include "base/Tasks.h"
#include "dbus/SystemNotificationCenter.h"
#include "settings/AppSettings.h"
#include "settings/UserDefaults.h"
#include "texts/Texts.h"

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
        if (auto* window = qobject_cast<QQuickWindow*>(root))
            MainWindowFrame::bringForward(*window);
}

} // namespace

bool loadMainWindow(QQmlApplicationEngine& engine, ViewEnvironment& environment)
{
    // Every window of the application, the settings window included.
    QGuiApplication::setWindowIcon(AppIcon::window());
    installOfflineNetworkAccess(engine);
    engine.addImageProvider(QStringLiteral("icon"), new IconProvider);
    engine.setInitialProperties({{QStringLiteral("env"), QVariant::fromValue(&environment)}});
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Vesmar/qml/Main.qml")));
    return !engine.rootObjects().isEmpty();
}

} // namespace vesmar

int runWindowedApp(int argc, char* argv[])
{
    using namespace vesmar;
    // Before anything slow, the application included: a termination signal during start-up
    // then quits through the quit flow once the loop runs, instead of killing the process.
    catchTerminationSignals();
    const QDateTime runStart = QDateTime::currentDateTimeUtc();
    QGuiApplication app(argc, argv);
    PostedCallsGoFirst postedCallsGoFirst;
    QCoreApplication::setOrganizationName(QStringLiteral("Vesmar"));
    QCoreApplication::setApplicationName(QStringLiteral("Vesmar"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Vesmar"));
    // The installed desktop entry's id (the Wayland app id), which the notifications name too.
    QGuiApplication::setDesktopFileName(QStringLiteral("com.example.vesmar"));
    // The windows end through the quit flow, never by the last window closing on its own.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    QQuickStyle::setStyle(QStringLiteral("Fusion"));

    auto defaults = std::make_shared<QSettingsDefaults>(parseLaunchArguments(app.arguments()));
    AppServices services(defaults);
    // First, so a second start speaks the run's language too.
    setUpInterfaceLanguage(services.settings(), *defaults, systemPreferredLanguages());

    // One running instance per user; a second start brings the running window forward.
    const QString support = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Vesmar");
    QDir().mkpath(support);
    QLockFile instanceLock(support + QStringLiteral("/vesmar.lock"));
    instanceLock.setStaleLockTime(0);
    const QString socketName = instanceSocket(support);
    if (!instanceLock.tryLock()) {
        QLocalSocket socket;
        socket.connectToServer(socketName);
        // The running one raises its window for every connection; the line only says why.
        const bool handedOver = socket.waitForConnected(2000) && socket.write("raise\n") > 0
                                && (socket.bytesToWrite() == 0 || socket.waitForBytesWritten(2000));
        QTextStream(stderr) << localizedText(handedOver ? QStringLiteral("app.handedOver")
                                                        : QStringLiteral("app.runningUnreachable"))
                            << '\n';
        // Done as asked: launchers and scripts read 0 as success.
        return handedOver ? 0 : 1;
    }

    AppComposition composition(services, {.exit = [&defaults] {
                                              defaults->sync();
                                              // exit(), not quit(): quit() asks the windows to close,
                                              // and the main window turns that into the quit flow.
                                              QCoreApplication::exit(0);
                                          },
                                          .runStart = runStart,
                                          .supportFolder = support});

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
    if (SystemNotificationCenter* center = services.systemNotificationCenter())
        center->onActivate = [&engine] { raise(engine); };

    QObject::connect(&app, &QGuiApplication::applicationStateChanged, &app, [&](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            composition.becameActive();
    });

    // Start-up work of the main window's first showing; the meeting list loads when the window shows.
    composition.start();

    int exitCode = 0;
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreationFailed, &app, [&] {
        exitCode = 1;
        QCoreApplication::exit(1);
    }, Qt::QueuedConnection);
    if (!loadMainWindow(engine, composition.environment()))
        return 1;
    const int code = app.exec();
    return exitCode ? exitCode : code;
}

#include "app/WindowedApp.h"

#include <QDir>
#include <QGuiApplication>
#include <QLockFile>
#include <QQmlApplicationEngine>
#include <QStandardPaths>
#include <QTextStream>
#include <QUrl>

int runWindowedApp(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Vesmar"));
    QCoreApplication::setApplicationName(QStringLiteral("Vesmar"));

    // One running instance per user.
    const QString support = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Vesmar");
    QDir().mkpath(support);
    QLockFile instanceLock(support + QStringLiteral("/vesmar.lock"));
    instanceLock.setStaleLockTime(0);
    if (!instanceLock.tryLock()) {
        QTextStream(stderr) << "Vesmar is already running.\n";
        return 1;
    }

    QQmlApplicationEngine engine;
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreationFailed, &app,
                     [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Vesmar/qml/Main.qml")));
    return app.exec();
}

// The tests' private buses hold only what their tests start, whatever the machine has installed.
#include "support/PrivateBus.h"

#include "support/TestSupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vesmar {
namespace {

// The desktop's services as a machine installs them, in a data folder the standard session
// configuration reads; each leaves a mark when it is started.
TEST(PrivateBus, StartsNoServiceTheMachineHasInstalled)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    const QString services = data.filePath(QStringLiteral("dbus-1/services"));
    ASSERT_TRUE(QDir().mkpath(services));
    const QStringList names{QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("org.freedesktop.secrets"),
                            QStringLiteral("org.freedesktop.portal.Desktop")};
    for (const QString& name : names) {
        QFile file(services + QLatin1Char('/') + name + QStringLiteral(".service"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("[D-BUS Service]\nName=%1\nExec=/bin/sh -c \"touch %2; exit 1\"\n")
                       .arg(name, data.filePath(name + QStringLiteral(".started")))
                       .toUtf8());
    }
    const QByteArray savedDataDirs = qgetenv("XDG_DATA_DIRS");
    qputenv("XDG_DATA_DIRS", QFile::encodeName(data.path()));
    test::PrivateBus bus;
    if (savedDataDirs.isNull())
        qunsetenv("XDG_DATA_DIRS");
    else
        qputenv("XDG_DATA_DIRS", savedDataDirs);
    if (bus.address().isEmpty())
        GTEST_SKIP() << "dbus-daemon did not start";

    QDBusConnection connection = QDBusConnection::connectToBus(bus.address(), QStringLiteral("private-bus-test"));
    ASSERT_TRUE(connection.isConnected());
    const QStringList activatable = connection.interface()->activatableServiceNames().value();
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(activatable.contains(name));
        const auto started = connection.interface()->startService(name);
        EXPECT_EQ(started.error().type(), QDBusError::ServiceUnknown) << started.error().message().toStdString();
        EXPECT_FALSE(QFile::exists(data.filePath(name + QStringLiteral(".started"))));
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("private-bus-test"));
}

} // namespace
} // namespace vesmar

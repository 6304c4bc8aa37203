#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace vesmar::test {

// Writes the configuration of a private session bus into folder, as bus.conf with its socket
// beside it, and gives the file's path (empty when it cannot be written). It names no service
// folders: the standard session configuration reads the machine's (and $XDG_DATA_DIRS's) and
// starts whatever is installed there on the first call to its name, so a test's "no service"
// would find the desktop's notification daemon or keyring. On this bus a name exists only when
// the test starts it.
QString writePrivateBusConfiguration(const QString& folder);

// A private D-Bus daemon for the test's life; address() is empty when it did not start.
class PrivateBus {
public:
    PrivateBus()
    {
        const QString config = folder_.isValid() ? writePrivateBusConfiguration(folder_.path()) : QString();
        if (config.isEmpty())
            return;
        daemon_.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config,
                                                      QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        if (daemon_.waitForReadyRead(10000))
            address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        daemon_.kill();
        daemon_.waitForFinished();
    }
    const QString& address() const { return address_; }

private:
    QTemporaryDir folder_;
    QProcess daemon_;
    QString address_;
};

} // namespace vesmar::test

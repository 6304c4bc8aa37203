// The Secret Service store against a real GNOME Keyring on a private session bus.
#include "support/PrivateBus.h"
#include "support/TestSupport.h"

#include "secrets/KeychainKeyStore.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtConcurrent>

#include <qt6keychain/keychain.h>

#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/stat.h>

#include <csignal>

using namespace vesmar;

namespace {

// The stored key; a failure fails the test.
std::optional<QString> stored(const ServerKeyStore& store, const QString& account)
{
    const auto key = store.key(account);
    if (!key) {
        ADD_FAILURE() << "key store failed: " << key.error().status;
        return std::nullopt;
    }
    return *key;
}

const QString secretsName = QStringLiteral("org.freedesktop.secrets");

// One private bus per test program (the keyring client keeps its bus connection for the
// life of the process); the keyring runs on it while a test needs it.
class SecretService : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) {
            skipReason_ = "dbus-daemon is not installed";
            return;
        }
        dir_ = new QTemporaryDir;
        const QString runtime = dir_->filePath(QStringLiteral("run"));
        QDir().mkpath(runtime);
        ::chmod(QFile::encodeName(runtime).constData(), 0700);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        // The keychain client picks its back-end by the desktop; none here.
        qunsetenv("XDG_CURRENT_DESKTOP");
        qunsetenv("DESKTOP_SESSION");
        qunsetenv("KDE_FULL_SESSION");

        // A bus of our own, starting no service, so the keyring is the one the test starts.
        const QString config = test::writePrivateBusConfiguration(dir_->path());
        if (config.isEmpty()) {
            skipReason_ = "cannot write the bus configuration";
            return;
        }

        bus_ = new QProcess;
        bus_->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        bus_->start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                     QStringLiteral("--config-file=") + config});
        if (!bus_->waitForStarted()
            || !test::waitUntil([] { return bus_->canReadLine() || bus_->state() != QProcess::Running; })) {
            skipReason_ = "dbus-daemon does not start";
            return;
        }
        address_ = QString::fromUtf8(bus_->readLine()).trimmed();
        if (address_.isEmpty()) {
            skipReason_ = "dbus-daemon gives no address";
            return;
        }
        qputenv("DBUS_SESSION_BUS_ADDRESS", address_.toUtf8());
    }

    static void TearDownTestSuite()
    {
        // The bus stays up until the process ends (it dies with it): the keychain client's
        // bus connection ends the process when its bus goes away under it.
        stopKeyring();
    }

    void SetUp() override
    {
        if (skipReason_)
            GTEST_SKIP() << skipReason_;
    }

    // A fresh login keyring, created and unlocked with the password given on stdin.
    static std::optional<std::string> startKeyring()
    {
        if (keyring_)
            return std::nullopt;
        if (QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty())
            return "gnome-keyring-daemon is not installed";
        keyring_ = new QProcess;
        keyring_->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        keyring_->start(QStringLiteral("gnome-keyring-daemon"),
                        {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                         QStringLiteral("--components=secrets")});
        if (!keyring_->waitForStarted())
            return "gnome-keyring-daemon does not start";
        keyring_->write("test-password");
        keyring_->closeWriteChannel();

        QDBusConnection probe = QDBusConnection::connectToBus(address_, QStringLiteral("probe"));
        const auto registered = [&] { return probe.interface()->isServiceRegistered(secretsName).value(); };
        test::waitUntil([&] { return keyring_->state() != QProcess::Running || registered(); });
        const bool up = registered();
        QDBusConnection::disconnectFromBus(QStringLiteral("probe"));
        if (!up)
            return "gnome-keyring-daemon offers no Secret Service here: " + keyring_->readAllStandardError().toStdString();
        return std::nullopt;
    }

    static void stopKeyring()
    {
        stop(keyring_);
        delete keyring_;
        keyring_ = nullptr;
    }

    static void stop(QProcess* p)
    {
        if (p && p->state() != QProcess::NotRunning) {
            p->terminate();
            if (!p->waitForFinished(5000))
                p->kill();
            p->waitForFinished();
        }
    }

    // Whether any file under the home folder holds the text: a key must never land on disk
    // outside the keyring's own encrypted file.
    static bool homeHoldsInClear(const QByteArray& text)
    {
        QDirIterator it(QDir::homePath(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text))
                return true;
        }
        return false;
    }

    static inline QTemporaryDir* dir_ = nullptr;
    static inline QProcess* bus_ = nullptr;
    static inline QProcess* keyring_ = nullptr;
    static inline QString address_;
    static inline const char* skipReason_ = nullptr;
};

#define REQUIRE_KEYRING()                                  \
    if (const auto reason = startKeyring()) {              \
        GTEST_SKIP() << *reason;                           \
    }

TEST_F(SecretService, KeysAreWrittenReplacedReadAndRemoved)
{
    REQUIRE_KEYRING();

    KeychainKeyStore store;
    EXPECT_EQ(stored(store, QStringLiteral("s1")), std::optional<QString>());

    ASSERT_TRUE(store.setKey(QStringLiteral("sk-first"), QStringLiteral("s1")).has_value());
    ASSERT_TRUE(store.setKey(QStringLiteral("sk-zażółć"), QStringLiteral("s1")).has_value());
    EXPECT_EQ(stored(store, QStringLiteral("s1")), std::optional<QString>(QStringLiteral("sk-zażółć")));
    EXPECT_EQ(stored(store, QStringLiteral("s2")), std::optional<QString>());

    // An empty key is a key, not an absent one.
    ASSERT_TRUE(store.setKey(QString(), ServerKeyStore::knowledgeBaseAccount).has_value());
    EXPECT_EQ(stored(store, ServerKeyStore::knowledgeBaseAccount), std::optional<QString>(QString()));

    EXPECT_TRUE(store.removeKey(QStringLiteral("s1")).has_value());
    EXPECT_TRUE(store.removeKey(QStringLiteral("s1")).has_value());
    EXPECT_EQ(stored(store, QStringLiteral("s1")), std::optional<QString>());
    EXPECT_FALSE(homeHoldsInClear("sk-first"));
}

TEST_F(SecretService, WorksFromAPoolThread)
{
    REQUIRE_KEYRING();
    auto future = QtConcurrent::run([] {
        KeychainKeyStore store;
        if (!store.setKey(QStringLiteral("sk-pool"), QStringLiteral("s3")))
            return std::optional<QString>(QStringLiteral("<write failed>"));
        return store.key(QStringLiteral("s3")).value_or(std::optional<QString>(QStringLiteral("<read failed>")));
    });
    ASSERT_TRUE(test::waitForFuture(future));
    EXPECT_EQ(future.result(), std::optional<QString>(QStringLiteral("sk-pool")));
}

TEST_F(SecretService, AStoredKeyThatIsNotUtf8IsAFailureNotAbsent)
{
    REQUIRE_KEYRING();

    // Jobs of the process all run on the store's own thread.
    QKeychain::Error error = QKeychain::OtherError;
    KeychainKeyStore::onKeychainThread([&] {
        QKeychain::WritePasswordJob job(KeychainKeyStore::service);
        job.setAutoDelete(false);
        job.setKey(QStringLiteral("s1"));
        job.setBinaryData(QByteArray("\xff\xfe\x80", 3));
        QEventLoop loop;
        QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
        job.start();
        loop.exec();
        error = job.error();
    });
    ASSERT_EQ(error, QKeychain::NoError);

    KeychainKeyStore store;
    const auto key = store.key(QStringLiteral("s1"));
    ASSERT_FALSE(key.has_value());
    EXPECT_EQ(key.error(), KeychainError{KeychainError::notUTF8});
}

TEST_F(SecretService, WithoutASecretServiceEveryCallFailsAndNothingIsKeptInTheClear)
{
    stopKeyring();
    KeychainKeyStore store;
    const auto written = store.setKey(QStringLiteral("sk-must-not-leak"), QStringLiteral("s1"));
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error(), KeychainError{KeychainError::noBackendAvailable});
    EXPECT_FALSE(store.key(QStringLiteral("s1")).has_value());
    EXPECT_FALSE(store.removeKey(QStringLiteral("s1")).has_value());
    EXPECT_FALSE(homeHoldsInClear("sk-must-not-leak"));
}

} // namespace

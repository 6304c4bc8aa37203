#include "KeychainKeyStore.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QCoreApplication>
#include <QEventLoop>
#include <QStringDecoder>
#include <QThread>

#include <qt6keychain/keychain.h>

#include <memory>

namespace vesmar {

namespace {

// The thread every keychain job runs on, and an object living there to post work to;
// the thread stops when the application object goes.
struct KeychainThread {
    QThread* thread = nullptr;
    QObject* context = nullptr;
};

const KeychainThread& keychainThread()
{
    static const KeychainThread keychain = [] {
        KeychainThread k{new QThread, new QObject};
        k.thread->setObjectName(QStringLiteral("vesmar.keychain"));
        k.context->moveToThread(k.thread);
        k.thread->start();
        qAddPostRoutine([] {
            keychainThread().thread->quit();
            keychainThread().thread->wait();
        });
        return k;
    }();
    return keychain;
}

// Runs a job to its end on the calling thread. The jobs talk D-Bus, so they need an
// event loop; a local one keeps the store synchronous on any thread.
template <class Job>
QKeychain::Error runJob(Job& job, const QString& account)
{
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    job.setKey(account);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return job.error();
}

// Whether any Secret Service can answer on the session bus, now or once activated.
bool secretServiceReachable()
{
    const QString name = QStringLiteral("org.freedesktop.secrets");
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    if (!bus)
        return false;
    if (bus->isServiceRegistered(name).value())
        return true;
    const QDBusReply<QStringList> activatable =
        bus->call(QStringLiteral("ListActivatableNames"));
    return activatable.isValid() && activatable.value().contains(name);
}

KeychainError failure(QKeychain::Error error)
{
    // The client reports a missing service as a general failure; say what it is.
    if (error == QKeychain::OtherError && !secretServiceReachable())
        return KeychainError{KeychainError::noBackendAvailable};
    return KeychainError{static_cast<std::int32_t>(error)};
}

std::expected<std::optional<QString>, KeychainError> readKey(const QString& account)
{
    QKeychain::ReadPasswordJob job(KeychainKeyStore::service);
    const QKeychain::Error error = runJob(job, account);
    if (error == QKeychain::EntryNotFound)
        return std::optional<QString>();
    if (error != QKeychain::NoError)
        return std::unexpected(failure(error));
    const QByteArray bytes = job.binaryData();
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::unexpected(KeychainError{KeychainError::notUTF8});
    return std::optional<QString>(std::move(text));
}

std::expected<void, KeychainError> writeKey(const QString& key, const QString& account)
{
    QKeychain::WritePasswordJob job(KeychainKeyStore::service);
    job.setTextData(key);
    const QKeychain::Error error = runJob(job, account);
    if (error != QKeychain::NoError)
        return std::unexpected(failure(error));
    return {};
}

std::expected<void, KeychainError> deleteKey(const QString& account)
{
    QKeychain::DeletePasswordJob job(KeychainKeyStore::service);
    const QKeychain::Error error = runJob(job, account);
    if (error != QKeychain::NoError && error != QKeychain::EntryNotFound)
        return std::unexpected(failure(error));
    return {};
}

} // namespace

void KeychainKeyStore::onKeychainThread(const std::function<void()>& work)
{
    const KeychainThread& keychain = keychainThread();
    if (QThread::currentThread() == keychain.thread) {
        work();
        return;
    }
    QMetaObject::invokeMethod(keychain.context, work, Qt::BlockingQueuedConnection);
}

std::expected<std::optional<QString>, KeychainError> KeychainKeyStore::key(const QString& account) const
{
    std::expected<std::optional<QString>, KeychainError> result;
    onKeychainThread([&] { result = readKey(account); });
    return result;
}

std::expected<void, KeychainError> KeychainKeyStore::setKey(const QString& key, const QString& account)
{
    std::expected<void, KeychainError> result;
    onKeychainThread([&] { result = writeKey(key, account); });
    return result;
}

std::expected<void, KeychainError> KeychainKeyStore::removeKey(const QString& account)
{
    std::expected<void, KeychainError> result;
    onKeychainThread([&] { result = deleteKey(account); });
    return result;
}

} // namespace vesmar

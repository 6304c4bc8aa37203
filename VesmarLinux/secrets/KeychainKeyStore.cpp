#include "KeychainKeyStore.h"

#include <QEventLoop>
#include <QStringDecoder>

#include <qt6keychain/keychain.h>

#include <memory>

namespace vesmar {

namespace {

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

KeychainError failure(QKeychain::Error error)
{
    return KeychainError{static_cast<std::int32_t>(error)};
}

} // namespace

std::expected<std::optional<QString>, KeychainError> KeychainKeyStore::key(const QString& account) const
{
    QKeychain::ReadPasswordJob job(service);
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

std::expected<void, KeychainError> KeychainKeyStore::setKey(const QString& key, const QString& account)
{
    QKeychain::WritePasswordJob job(service);
    job.setTextData(key);
    const QKeychain::Error error = runJob(job, account);
    if (error != QKeychain::NoError)
        return std::unexpected(failure(error));
    return {};
}

std::expected<void, KeychainError> KeychainKeyStore::removeKey(const QString& account)
{
    QKeychain::DeletePasswordJob job(service);
    const QKeychain::Error error = runJob(job, account);
    if (error != QKeychain::NoError && error != QKeychain::EntryNotFound)
        return std::unexpected(failure(error));
    return {};
}

} // namespace vesmar

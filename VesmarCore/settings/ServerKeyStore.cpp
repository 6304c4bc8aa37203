#include "ServerKeyStore.h"

namespace vesmar {

QString describe(const KeychainError& e)
{
    switch (e.status) {
    case KeychainError::couldNotDelete:
        return QStringLiteral("the key could not be removed");
    case KeychainError::accessDeniedByUser:
        return QStringLiteral("access to the key store was denied by the user");
    case KeychainError::accessDenied:
        return QStringLiteral("access to the key store was denied");
    case KeychainError::noBackendAvailable:
        return QStringLiteral("no Secret Service is available");
    case KeychainError::notImplemented:
        return QStringLiteral("the key store does not offer this operation");
    case KeychainError::notUTF8:
        return QStringLiteral("the stored key is not UTF-8 text");
    default:
        return QStringLiteral("the key store failed (status %1)").arg(e.status);
    }
}

MemoryKeyStore::MemoryKeyStore(QHash<QString, QString> keys) : keys_(std::move(keys)) {}

std::expected<std::optional<QString>, KeychainError> MemoryKeyStore::key(const QString& account) const
{
    std::lock_guard lock(mutex_);
    if (const auto it = keys_.constFind(account); it != keys_.constEnd())
        return std::optional<QString>(*it);
    return std::optional<QString>();
}

std::expected<void, KeychainError> MemoryKeyStore::setKey(const QString& key, const QString& account)
{
    std::lock_guard lock(mutex_);
    keys_.insert(account, key);
    return {};
}

std::expected<void, KeychainError> MemoryKeyStore::removeKey(const QString& account)
{
    std::lock_guard lock(mutex_);
    keys_.remove(account);
    return {};
}

QHash<QString, QString> MemoryKeyStore::keys() const
{
    std::lock_guard lock(mutex_);
    return keys_;
}

} // namespace vesmar

#pragma once

#include "base/ErrorLog.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>

namespace vesmar {

// A failure of the key store: the status of the call that failed. It carries no text, so
// it can never hold a key.
struct KeychainError {
    std::int32_t status = 0;

    // The statuses of the Secret Service store.
    static constexpr std::int32_t couldNotDelete = 2;
    static constexpr std::int32_t accessDeniedByUser = 3;
    static constexpr std::int32_t accessDenied = 4;
    static constexpr std::int32_t noBackendAvailable = 5;
    static constexpr std::int32_t notImplemented = 6;
    static constexpr std::int32_t otherError = 7;
    static constexpr std::int32_t notUTF8 = 100;   // a stored key whose bytes are not UTF-8

    friend bool operator==(const KeychainError&, const KeychainError&) = default;
};
inline ErrorIdentity errorIdentity(const KeychainError& e)
{
    return coreErrorIdentity("KeychainError", e.status);
}
// A plain description of the failure for the log (never any key).
QString describe(const KeychainError& e);

// API keys of model servers and of the knowledge base, one text key per account. May be
// called from any thread.
class ServerKeyStore {
public:
    // The knowledge base's key is kept under this account; a server's under its id.
    static inline const QString knowledgeBaseAccount = QStringLiteral("knowledge-base");

    virtual ~ServerKeyStore() = default;
    // No value when the account has no key.
    virtual std::expected<std::optional<QString>, KeychainError> key(const QString& account) const = 0;
    // Replaces any earlier key of the account.
    virtual std::expected<void, KeychainError> setKey(const QString& key, const QString& account) = 0;
    // Removing a key that is not there succeeds.
    virtual std::expected<void, KeychainError> removeKey(const QString& account) = 0;
};

// Keys in memory, behind a lock of its own: tests and the screenshot tour.
class MemoryKeyStore final : public ServerKeyStore {
public:
    explicit MemoryKeyStore(QHash<QString, QString> keys = {});

    std::expected<std::optional<QString>, KeychainError> key(const QString& account) const override;
    std::expected<void, KeychainError> setKey(const QString& key, const QString& account) override;
    std::expected<void, KeychainError> removeKey(const QString& account) override;

    QHash<QString, QString> keys() const;

private:
    mutable std::mutex mutex_;
    QHash<QString, QString> keys_;
};

} // namespace vesmar

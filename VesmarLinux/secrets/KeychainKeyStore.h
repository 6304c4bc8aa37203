#pragma once

#include "settings/ServerKeyStore.h"

#include <functional>

namespace vesmar {

// Keys in the user's Secret Service (GNOME Keyring, KWallet) through QtKeychain. There is
// no plain-text fallback: without a Secret Service every call fails with
// KeychainError::noBackendAvailable and no key is written anywhere else.
class KeychainKeyStore final : public ServerKeyStore {
public:
    static inline const QString service = QStringLiteral("com.example.vesmar.model-server");

    std::expected<std::optional<QString>, KeychainError> key(const QString& account) const override;
    std::expected<void, KeychainError> setKey(const QString& key, const QString& account) override;
    std::expected<void, KeychainError> removeKey(const QString& account) override;

    // QtKeychain serves all its jobs on the thread of its first job, so every job of the
    // process runs on this one thread ("vesmar.keychain"); work runs there and the caller
    // waits for it.
    static void onKeychainThread(const std::function<void()>& work);
};

} // namespace vesmar

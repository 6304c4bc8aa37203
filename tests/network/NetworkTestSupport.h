#pragma once

#include "support/TestSupport.h"

#include "settings/ServerKeyStore.h"

#include <QFuture>

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>

namespace vesmar::test {

template <class T>
T await(QFuture<T> future)
{
    EXPECT_TRUE(waitForFuture(future));
    return future.result();
}

// A key store whose every call fails.
class BrokenKeyStore final : public ServerKeyStore {
public:
    std::expected<std::optional<QString>, KeychainError> key(const QString&) const override { return failure(); }
    std::expected<void, KeychainError> setKey(const QString&, const QString&) override { return failure(); }
    std::expected<void, KeychainError> removeKey(const QString&) override { return failure(); }

private:
    static std::unexpected<KeychainError> failure() { return std::unexpected(KeychainError{KeychainError::otherError}); }
};

// A TCP peer on 127.0.0.1 that answers every connection with fixed bytes and closes.
class RawPeer {
public:
    explicit RawPeer(QByteArray answer);
    ~RawPeer();
    int port() const { return port_; }

private:
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::atomic_bool stopping_{false};
    QByteArray answer_;
};

} // namespace vesmar::test

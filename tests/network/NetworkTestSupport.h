#pragma once

#include "support/TestSupport.h"

#include "settings/ServerKeyStore.h"

#include <QFuture>

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <map>
#include <mutex>

namespace vesmar::test {

template <class T>
T await(QFuture<T> future)
{
    EXPECT_TRUE(waitForFuture(future));
    return future.result();
}

// Keys in memory; a store that fails every read when broken.
class FakeKeyStore final : public ServerKeyStore {
public:
    explicit FakeKeyStore(std::map<QString, QString> keys = {}, bool broken = false)
        : keys_(std::move(keys)), broken_(broken) {}
    std::expected<std::optional<QString>, KeychainError> key(const QString& account) const override
    {
        if (broken_)
            return std::unexpected(KeychainError{KeychainError::otherError});
        std::lock_guard lock(mutex_);
        const auto it = keys_.find(account);
        if (it == keys_.end())
            return std::nullopt;
        return it->second;
    }
    std::expected<void, KeychainError> setKey(const QString& key, const QString& account) override
    {
        std::lock_guard lock(mutex_);
        keys_[account] = key;
        return {};
    }
    std::expected<void, KeychainError> removeKey(const QString& account) override
    {
        std::lock_guard lock(mutex_);
        keys_.erase(account);
        return {};
    }

private:
    mutable std::mutex mutex_;
    std::map<QString, QString> keys_;
    bool broken_;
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

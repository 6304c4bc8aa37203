#pragma once

#include "base/Tasks.h"
#include "network/ModelServerConnection.h"
#include "settings/ServerKeyStore.h"

#include <QtConcurrent>

#include <atomic>
#include <mutex>

namespace vesmar::test {

// A key store that keeps keys in memory and fails the operations it is told to.
class ScriptedKeyStore final : public ServerKeyStore {
public:
    std::optional<KeychainError> failReads, failWrites, failRemovals;
    mutable std::atomic_int reads = 0;
    std::atomic_int writes = 0;
    std::atomic_int removals = 0;
    MemoryKeyStore keys;

    std::expected<std::optional<QString>, KeychainError> key(const QString& account) const override
    {
        ++reads;
        if (failReads)
            return std::unexpected(*failReads);
        return keys.key(account);
    }
    std::expected<void, KeychainError> setKey(const QString& key, const QString& account) override
    {
        ++writes;
        if (failWrites)
            return std::unexpected(*failWrites);
        return keys.setKey(key, account);
    }
    std::expected<void, KeychainError> removeKey(const QString& account) override
    {
        ++removals;
        if (failRemovals)
            return std::unexpected(*failRemovals);
        return keys.removeKey(account);
    }
};

// A model server that answers with fixed names or a fixed failure, and records the key.
class FakeConnection final : public ModelServerConnection {
public:
    ModelServerResult<QStringList> answer = QStringList{};
    mutable std::mutex mutex;
    mutable int calls = 0;
    mutable std::optional<QString> lastKey;

    QFuture<ModelServerResult<QStringList>> listModels(const QUrl&, const std::optional<QString>& key,
                                                       CancellationToken) const override
    {
        {
            std::lock_guard lock(mutex);
            ++calls;
            lastKey = key;
        }
        return QtConcurrent::run([a = answer] { return a; });
    }
    QFuture<TranscriptionResult<QList<Segment>>> transcribe(const QString&, TranscriptLanguage, const ServerTarget&,
                                                            CancellationToken) const override
    {
        return readyFuture(
            TranscriptionResult<QList<Segment>>(std::unexpect, ModelServerError::badAnswer(QStringLiteral("unused"))));
    }
};

} // namespace vesmar::test

/*
 * Stands in for a real model in tests. Replies and failures share one queue, and each answer takes
 * the front entry, so a test queues them in the order the calls will come. Questions and unloads
 * are recorded under the same mutex as the queue, so a test can read them while another thread is
 * writing.
 */
#pragma once

#include "base/Tasks.h"
#include "extracts/ExtractsLanguageModel.h"

#include <QFuture>
#include <QList>
#include <QString>

#include <deque>
#include <functional>
#include <mutex>

namespace vesmar::test {

// A language model that answers from a script, in order, and records what it was asked.
class ScriptedModel final : public ExtractsLanguageModel {
public:
    struct Asked {
        QString system;
        QString user;
    };

    explicit ScriptedModel(std::int64_t context = 32768) : context_(context) {}

    void reply(const QString& text) { push(ExtractsModelResult<QString>(text)); }
    void fail(ExtractsModelFailure failure) { push(std::unexpected(std::move(failure))); }
    void failContext(ExtractsModelFailure failure) { contextFailure_ = std::move(failure); }
    // Runs before each answer, on the writing thread, with the answer's token.
    std::function<void(const CancellationToken&)> beforeAnswer;

    QFuture<ExtractsModelResult<std::int64_t>> contextTokens(CancellationToken) override
    {
        // Unlike a queued failure, this one is not used up: once set, every later call returns it.
        if (contextFailure_)
            return readyFuture(ExtractsModelResult<std::int64_t>(std::unexpected(*contextFailure_)));
        return readyFuture(ExtractsModelResult<std::int64_t>(context_));
    }

    QFuture<ExtractsModelResult<QString>> answer(const QString& system, const QString& user,
                                                 CancellationToken token) override
    {
        // Runs before the lock is taken, so the hook may itself call reply() or asked(); the mutex
        // is not recursive and would deadlock otherwise.
        if (beforeAnswer)
            beforeAnswer(token);
        std::lock_guard lock(mutex_);
        asked_.append({system, user});
        // An empty script is no error: with one reply queued, the second question gets an answer
        // with no lines.
        if (script_.empty())
            return readyFuture(ExtractsModelResult<QString>(QStringLiteral("{\"lines\": []}")));
        auto next = script_.front();
        script_.pop_front();
        return readyFuture(next);
    }

    QFuture<void> unload() override
    {
        std::lock_guard lock(mutex_);
        ++unloads_;
        return readyFuture();
    }

    QList<Asked> asked() const
    {
        // Returns a copy, so the caller's list stays unchanged while later questions are appended.
        std::lock_guard lock(mutex_);
        return asked_;
    }
    int unloads() const
    {
        std::lock_guard lock(mutex_);
        return unloads_;
    }

private:
    void push(ExtractsModelResult<QString> result)
    {
        std::lock_guard lock(mutex_);
        script_.push_back(std::move(result));
    }

    std::int64_t context_;
    std::optional<ExtractsModelFailure> contextFailure_;
    mutable std::mutex mutex_;
    std::deque<ExtractsModelResult<QString>> script_;
    QList<Asked> asked_;
    int unloads_ = 0;
};

} // namespace vesmar::test

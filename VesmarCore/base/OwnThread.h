#pragma once

#include "base/Tasks.h"

#include <QFuture>
#include <QList>
#include <QPromise>
#include <QString>

#include <functional>
#include <memory>
#include <type_traits>

namespace vesmar {

// Runs job on a new named thread of its own and hands its result back through a future: a
// long job that blocks on other work (an import, a final pass) never holds a thread of a shared
// pool, where the work it waits for may be queued behind it. The thread ends with the job and
// nothing joins it: whoever needs the job ended waits for the future.
void startOwnThread(const QString& name, std::function<void()> job);

template <class F>
auto runOnOwnThread(const QString& name, F job) -> QFuture<std::invoke_result_t<F>>
{
    using T = std::invoke_result_t<F>;
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    auto work = std::make_shared<F>(std::move(job));
    startOwnThread(name, [promise, work]() mutable {
        if constexpr (std::is_void_v<T>) {
            (*work)();
        } else {
            promise->addResult((*work)());
        }
        // The job's captures go before the future reads as finished: a waiter may then tear
        // down what they point at.
        work.reset();
        promise->finish();
    });
    return future;
}

// Finishes once every one of the futures has ended, finished or cancelled; called from any
// thread, it blocks none.
QFuture<void> whenAllEnd(QList<QFuture<void>> futures);

} // namespace vesmar

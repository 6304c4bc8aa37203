/*
 * Starts detached named threads and folds a list of futures into one by watching them in turn, so
 * that no caller blocks.
 */
#include "base/OwnThread.h"

#include <pthread.h>

#include <thread>

namespace vesmar {

void startOwnThread(const QString& name, std::function<void()> job)
{
    // Linux thread names hold at most 15 bytes.
    std::thread([name = name.toUtf8().left(15), job = std::move(job)]() mutable {
        pthread_setname_np(pthread_self(), name.constData());
        job();
    }).detach();
}

namespace {

// Takes one future off the shared list per call and continues when it ends: three futures mean
// four calls, the last of which finds the list empty and finishes the promise.
void endAfter(std::shared_ptr<QList<QFuture<void>>> left, std::shared_ptr<QPromise<void>> promise)
{
    if (left->isEmpty()) {
        promise->finish();
        return;
    }
    const QFuture<void> next = left->takeFirst();
    detail::watch(next, [left, promise](const QFuture<void>&) { endAfter(left, promise); });
}

} // namespace

QFuture<void> whenAllEnd(QList<QFuture<void>> futures)
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> all = promise->future();
    endAfter(std::make_shared<QList<QFuture<void>>>(std::move(futures)), std::move(promise));
    return all;
}

} // namespace vesmar

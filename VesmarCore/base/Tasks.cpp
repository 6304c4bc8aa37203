/*
 * Carries work between threads: calls posted to event loops, a serial job queue, cancellation
 * listeners, a time limit on a future and a parallel loop. Waiting for futures is gathered on one
 * thread that is started at first use and kept running, where watchers turn a finished or
 * cancelled future into a call. Cancelling a token goes through the shared listener list, and each
 * listener runs on the thread that reports the cancellation. The executor and the loop use plain
 * mutexes and condition variables instead of an event loop.
 */
#include "Tasks.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <pthread.h>

namespace vesmar {

void detail::expectContextThread(const QObject* context, const char* helper)
{
    // On in every build: it costs a comparison, and a call that gets past it can reach an
    // object being destroyed, which crashes later and far from the caller.
    if (context && QThread::currentThread() != context->thread())
        qFatal("%s called off the context's thread", helper);
}

void onMainThread(std::function<void()> f)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(f), Qt::QueuedConnection);
}

void postTo(QObject* context, std::function<void()> f)
{
    detail::expectContextThread(context, "postTo");
    QMetaObject::invokeMethod(context, std::move(f), Qt::QueuedConnection);
}

QObject* detail::watchingContext()
{
    // Never stopped: what ends as the application goes (the requests the network thread
    // abandons then) is still continued, and blocked callers still get their answer.
    static QObject* const context = [] {
        auto* thread = new QThread;
        thread->setObjectName(QStringLiteral("vesmar.futures"));
        auto* anchor = new QObject;
        // A queued call runs on the thread its receiver lives in, so the anchor has to belong to
        // the new thread, whose default run() provides the event loop.
        anchor->moveToThread(thread);
        thread->start();
        return anchor;
    }();
    return context;
}

struct CancellationToken::Listening::Entry {
    std::function<void()> heard;
    // Counts the calls under way, which run outside the lock, so that a listener may cancel a
    // token itself and be heard again within its own call; its end waits until none is under way.
    std::mutex mutex;
    std::condition_variable idle;
    int calls = 0;
    bool ended = false;
};

namespace {

struct CancelListeners {
    std::mutex mutex;
    std::vector<std::shared_ptr<CancellationToken::Listening::Entry>> entries;

    static CancelListeners& instance()
    {
        // Allocated once and not freed, so a cancellation during static destruction still finds
        // the list and its mutex.
        static CancelListeners* const listeners = new CancelListeners;
        return *listeners;
    }
};

} // namespace

CancellationToken::Listening CancellationToken::onEveryCancel(std::function<void()> heard)
{
    auto entry = std::make_shared<Listening::Entry>();
    entry->heard = std::move(heard);
    CancelListeners& listeners = CancelListeners::instance();
    std::lock_guard lock(listeners.mutex);
    listeners.entries.push_back(entry);
    return Listening(std::move(entry));
}

// Leaving the list hides the entry from later cancellations. One that copied the list earlier is
// stopped by the ended flag, and one already inside heard is waited out through the call count. A
// second end() finds no entry and returns.
void CancellationToken::Listening::end()
{
    if (!entry_)
        return;
    {
        CancelListeners& listeners = CancelListeners::instance();
        std::lock_guard lock(listeners.mutex);
        std::erase(listeners.entries, entry_);
    }
    std::unique_lock lock(entry_->mutex);
    entry_->ended = true;
    entry_->idle.wait(lock, [this] { return entry_->calls == 0; });
    lock.unlock();
    entry_.reset();
}

void detail::heardCancel()
{
    CancelListeners& listeners = CancelListeners::instance();
    std::vector<std::shared_ptr<CancellationToken::Listening::Entry>> entries;
    {
        // Copied so that heard runs without this mutex: a listener that cancels a token comes back
        // here and would otherwise lock it twice.
        std::lock_guard lock(listeners.mutex);
        entries = listeners.entries;
    }
    for (const auto& entry : entries) {
        {
            std::lock_guard lock(entry->mutex);
            if (entry->ended)
                continue;
            ++entry->calls;
        }
        entry->heard();
        std::lock_guard lock(entry->mutex);
        if (--entry->calls == 0)
            entry->idle.notify_all();
    }
}

void detail::hearCancelOf(QFuture<void> future)
{
    // Without the application object no thread waits on events: nothing would be heard, and no
    // request runs then that would listen.
    if (future.isFinished() || !QCoreApplication::instance())
        return;
    QObject* context = watchingContext();
    QMetaObject::invokeMethod(
        context,
        [future, context] {
            auto* watcher = new QFutureWatcher<void>(context);
            QObject::connect(watcher, &QFutureWatcherBase::canceled, context, [] { heardCancel(); });
            QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, &QObject::deleteLater);
            // Set after both connections, since a future that is already cancelled or finished
            // reports it through events sent from here on.
            watcher->setFuture(future);
        },
        Qt::QueuedConnection);
}

PostedCallsGoFirst::~PostedCallsGoFirst()
{
    // A null receiver means the events of all objects on the calling thread, so this must run on
    // the main thread.
    QCoreApplication::removePostedEvents(nullptr);
}

SerialExecutor::SerialExecutor(QString name)
    : name_(std::move(name))
{
    thread_ = std::thread([this] {
        // Linux thread names hold at most 15 bytes.
        pthread_setname_np(pthread_self(), name_.toUtf8().left(15).constData());
        run();
    });
}

SerialExecutor::~SerialExecutor()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void SerialExecutor::post(std::function<void()> job)
{
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

bool SerialExecutor::isCurrentThread() const
{
    return std::this_thread::get_id() == thread_.get_id();
}

void SerialExecutor::run()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            // Stopping alone does not end the loop: with three jobs queued when stopping_ is set,
            // all three run before the queue is found empty here.
            if (jobs_.empty())
                return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Runs unlocked, so a job may post another one. The job's captures are released at the end
        // of this round, before the next wait.
        job();
    }
}

namespace {

struct Race {
    QPromise<bool> promise;
    std::atomic_bool answered{false};

    void answer(bool value)
    {
        // The timer and the operation can answer from different threads at the same moment; the
        // exchange lets one through, so the promise is finished once.
        if (answered.exchange(true))
            return;
        promise.addResult(value);
        promise.finish();
    }
};

std::shared_ptr<Race> startRace(std::chrono::milliseconds limit)
{
    auto race = std::make_shared<Race>();
    race->promise.start();
    // A timer needs a thread with an event loop, which the caller may not have, so it is created
    // on the main thread. The limit counts from when that thread handles the call.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [race, limit] {
        QTimer::singleShot(limit, QCoreApplication::instance(), [race] { race->answer(false); });
    }, Qt::QueuedConnection);
    return race;
}

} // namespace

QFuture<bool> completesWithin(std::chrono::milliseconds limit, QFuture<void> operation)
{
    auto race = startRace(limit);
    QFuture<bool> result = race->promise.future();
    // An operation that ends cancelled has ended too.
    detail::watch(operation, [race](const QFuture<void>&) { race->answer(true); });
    return result;
}

void parallelFor(qsizetype count, const std::function<void(qsizetype)>& body)
{
    std::atomic<qsizetype> next{0};
    std::mutex mutex;
    std::condition_variable finished;
    int running = 0;
    const auto work = [&] {
        // Each index is claimed by one thread. With a count of 3, the claims 0, 1 and 2 run the
        // body, and a claim of 3 or more ends that thread's loop.
        for (qsizetype i = next.fetch_add(1); i < count; i = next.fetch_add(1))
            body(i);
    };
    QThreadPool* pool = QThreadPool::globalInstance();
    // The calling thread takes a share too: a count of 3 asks for at most 2 helpers, and a count
    // of 0 gives -1, so none.
    const qsizetype helpers = std::min<qsizetype>(count - 1, pool->maxThreadCount());
    for (qsizetype h = 0; h < helpers; ++h) {
        {
            std::lock_guard lock(mutex);
            // Counted before the start, because a helper may be finished before tryStart returns;
            // a refused start takes it back.
            ++running;
        }
        const bool started = pool->tryStart([&] {
            work();
            std::lock_guard lock(mutex);
            --running;
            finished.notify_all();
        });
        if (!started) {
            std::lock_guard lock(mutex);
            --running;
            break;
        }
    }
    work();
    std::unique_lock lock(mutex);
    // Helpers use this frame's locals by reference, so it must outlive them. They also notify
    // while holding the mutex, which keeps the condition variable alive until the last notify is
    // done.
    finished.wait(lock, [&] { return running == 0; });
}

} // namespace vesmar

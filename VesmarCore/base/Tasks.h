#pragma once

#include "ErrorLog.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QString>
#include <QThread>

#include <atomic>
#include <chrono>
#include <concepts>
#include <expected>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>

namespace vesmar {

// Which helper to use.
// - Once a future has finished, on an object's thread, called there: whenDone(future,
//   context, f) hands f the future; thenOn(future, context, f) hands f its value and gives
//   f's answer as a future. Both are dropped when the context goes first.
// - Once a future has finished, with no object, from any thread: continueWith(future, f).
// - Whether a future finishes in time: completesWithin(limit, future).
// - From another thread to an object: through the object's PostLink (an AsyncChannel's
//   listener too). onMainThread(f) only where f reaches no object, or one it keeps alive
//   itself. Later on the object's own thread: postTo.
// Never Qt's then/onCanceled/onFailed/unwrap on a future another thread finishes: Qt 6.4 runs a
// continuation attached as that thread finishes the future twice (see continueWith).
// Work on a pool that captures an object ends before the object does: the object waits for
// it or cancels it as it goes (a pool of its own and waitForDone, or a future it waits for).

// Runs f on the main thread's event loop, later; from any thread, while the application
// object lives. Nothing checks what f reaches: an object goes through its PostLink.
void onMainThread(std::function<void()> f);
// Runs f on the context's event loop, later, unless the context goes first. Called on the
// context's own thread: from another, the context could be destroyed while the call is being
// posted to it.
void postTo(QObject* context, std::function<void()> f);

namespace detail {
// Ends the program when a helper bound to a context is called off the context's thread.
void expectContextThread(const QObject* context, const char* helper);
} // namespace detail

// Declared right after the application object: as its scope ends, it deletes the calls still
// posted to the main thread, outside Qt's lock. Qt deletes what is left while holding that
// lock, and a left call that owns an object with future watchers then waits on it for ever.
class PostedCallsGoFirst {
public:
    PostedCallsGoFirst() = default;
    PostedCallsGoFirst(const PostedCallsGoFirst&) = delete;
    PostedCallsGoFirst& operator=(const PostedCallsGoFirst&) = delete;
    ~PostedCallsGoFirst();
};

// A future that already holds its value. Reported through a future interface started at
// construction: g++ 12 reads the copy in QtFuture::makeReadyFuture of an expected holding a
// variant as maybe uninitialised.
template <class T>
QFuture<std::decay_t<T>> readyFuture(T&& value)
{
    QFutureInterface<std::decay_t<T>> promise(QFutureInterfaceBase::Started);
    promise.reportResult(std::forward<T>(value));
    promise.reportFinished();
    return promise.future();
}
inline QFuture<void> readyFuture()
{
    QFutureInterface<void> promise(QFutureInterfaceBase::Started);
    promise.reportFinished();
    return promise.future();
}

// Calls f with the finished (or cancelled) future on the context's thread, later; dropped
// when the context goes first. A watcher, not a continuation: Qt 6.4 keeps one continuation
// per future, so a second waiter replaced the first, whose chain then answered at once with
// the future still running; a watcher never touches the future's own continuation.
// Called on the context's thread, where the watcher is made at once (see postTo).
template <class T, class F>
void whenDone(QFuture<T> future, QObject* context, F f)
{
    if (!context)
        return;
    detail::expectContextThread(context, "whenDone");
    auto* watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, f = std::move(f)]() mutable {
        watcher->deleteLater();
        f(watcher->future());
    }, Qt::SingleShotConnection);
    watcher->setFuture(future);
}

namespace detail {
template <class T, class F>
struct ThenResult {
    using type = std::invoke_result_t<F, T>;
};
template <class F>
struct ThenResult<void, F> {
    using type = std::invoke_result_t<F>;
};
// An answer that is itself a future is awaited: its result is the one handed on.
template <class R>
struct Flattened {
    using type = R;
    static constexpr bool isFuture = false;
};
template <class U>
struct Flattened<QFuture<U>> {
    using type = U;
    static constexpr bool isFuture = true;
};

// The object of a thread that only waits for futures to finish.
QObject* watchingContext();

// continueWith's wait: calls run with the future once it has finished, at once when it has,
// else on the watching thread.
template <class T, class Run>
void watch(QFuture<T> future, Run run)
{
    // Nothing touches a finished future any more: no thread or event loop is needed.
    if (future.isFinished()) {
        run(future);
        return;
    }
    QObject* context = watchingContext();
    QMetaObject::invokeMethod(
        context, [future, context, run = std::move(run)]() mutable { whenDone(future, context, std::move(run)); },
        Qt::QueuedConnection);
}

// Hands a finished future's result to f, and f's answer to the promise; a future that ended
// without its result cancels the promise, and an answer that is a future is awaited.
template <class T, class R, class F>
auto settling(std::shared_ptr<QPromise<typename Flattened<R>::type>> promise, F f)
{
    return [promise, f = std::move(f)](const QFuture<T>& done) mutable {
        if (done.isCanceled() || (!std::is_void_v<T> && done.resultCount() == 0)) {
            promise->future().cancel();
            promise->finish();
            return;
        }
        const auto call = [&]() -> R {
            if constexpr (std::is_void_v<T>)
                return f();
            else
                return f(done.result());
        };
        if constexpr (std::is_void_v<R>) {
            call();
        } else if constexpr (Flattened<R>::isFuture) {
            using U = typename Flattened<R>::type;
            static_assert(!std::is_void_v<U>, "an answer that is a future carries a result");
            watch(call(), settling<U, U>(promise, [](U value) { return value; }));
            return;
        } else {
            promise->addResult(call());
        }
        promise->finish();
    };
}
} // namespace detail

// QFuture::then(context, f), safe for a future that finishes on another thread: Qt 6.4 checks
// there that the context lives and then posts the call to it, so a context destroyed in
// between received the call after it had gone, and attached as the future finished it posted
// the call twice (see continueWith). f takes the result (nothing for a void
// future) on the context's thread; a future already finished calls f at once, as Qt does.
// The future returned is cancelled when the first one ends without a result or the context
// goes first. Called on the context's thread, as whenDone.
template <class T, class F>
auto thenOn(QFuture<T> future, QObject* context, F f)
{
    using R = typename detail::ThenResult<T, F>::type;
    auto promise = std::make_shared<QPromise<typename detail::Flattened<R>::type>>();
    promise->start();
    auto answer = promise->future();
    auto run = detail::settling<T, R>(promise, std::move(f));
    if (context && future.isFinished() && QThread::currentThread() == context->thread())
        run(future);
    else
        whenDone(future, context, std::move(run));
    return answer;
}

// QFuture::then(f) for a future another thread may be finishing, called from any thread: f
// takes the result at once when the future has finished, else on a thread kept for waiting;
// the future returned gives f's answer (an answer that is a future is awaited), or is
// cancelled as thenOn's. Qt 6.4's then() attached while another thread finishes the future
// runs its continuation at once and keeps it, and the finishing thread then runs it again
// with its promise already given away: that thread dies in QFutureInterfaceBase::reportStarted.
// f must not block.
template <class T, class F>
auto continueWith(QFuture<T> future, F f)
{
    using R = typename detail::ThenResult<T, F>::type;
    auto promise = std::make_shared<QPromise<typename detail::Flattened<R>::type>>();
    promise->start();
    auto answer = promise->future();
    detail::watch(std::move(future), detail::settling<T, R>(promise, std::move(f)));
    return answer;
}

// Lets work on other threads post calls to an object for as long as it lives: the object
// holds it in a shared_ptr that the work copies. The object detaches the link first thing in
// its destructor, and a post holds the link's lock, so a call is posted before that (and Qt
// drops it with the object) or not at all. A QPointer checked on the other thread is not
// enough: the object can go between the check and the post.
template <class T>
class PostLink {
public:
    explicit PostLink(T* target) : target_(target) {}
    PostLink(const PostLink&) = delete;
    PostLink& operator=(const PostLink&) = delete;

    // From any thread; f runs on the object's thread, later.
    void post(std::function<void(T&)> f)
    {
        std::lock_guard lock(mutex_);
        if (!target_)
            return;
        T* target = target_;
        QMetaObject::invokeMethod(target, [target, f = std::move(f)] { f(*target); }, Qt::QueuedConnection);
    }
    // On the object's thread, before it goes.
    void detach()
    {
        std::lock_guard lock(mutex_);
        target_ = nullptr;
    }

private:
    std::mutex mutex_;
    T* target_;
};

// The value of a future once it has finished, or `otherwise` when it ended without one:
// cancelled, or its promise dropped unanswered. Waits like result().
template <class T>
T resultOr(QFuture<T> future, T otherwise)
{
    // Not isValid(): a continuation's future reads as invalid until the continuation starts.
    future.waitForFinished();
    return future.resultCount() > 0 ? future.result() : std::move(otherwise);
}

// The same for a future of an expected: one without a value reads as a cancellation, in the
// failure type the caller already uses.
template <class V, class E>
    requires std::constructible_from<E, CancellationError>
std::expected<V, E> resultOrCancelled(QFuture<std::expected<V, E>> future)
{
    return resultOr(future, std::expected<V, E>(std::unexpected(E(CancellationError{}))));
}

// One call at a time, in order, on one named thread of its own (the serialised objects
// and named queues). The destructor finishes what was queued, then joins.
class SerialExecutor {
public:
    explicit SerialExecutor(QString name);
    ~SerialExecutor();
    SerialExecutor(const SerialExecutor&) = delete;
    SerialExecutor& operator=(const SerialExecutor&) = delete;

    const QString& name() const { return name_; }
    void post(std::function<void()> job);
    bool isCurrentThread() const;

    // Runs job on the executor and hands its result back through a future.
    template <class F>
    auto submit(F job) -> QFuture<std::invoke_result_t<F>>
    {
        using T = std::invoke_result_t<F>;
        auto promise = std::make_shared<QPromise<T>>();
        QFuture<T> future = promise->future();
        promise->start();
        post([promise, job = std::move(job)]() mutable {
            if constexpr (std::is_void_v<T>) {
                job();
            } else {
                promise->addResult(job());
            }
            promise->finish();
        });
        return future;
    }

private:
    void run();

    QString name_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread thread_;
};

namespace detail {
// Tells those who listen for cancellations once the future is cancelled, through a watcher on the
// thread kept for waiting.
void hearCancelOf(QFuture<void> future);
// Runs every listener for cancellations.
void heardCancel();
} // namespace detail

// Shared between who asks for cancellation and the work that checks it.
class CancellationToken {
public:
    CancellationToken() : flag_(std::make_shared<std::atomic_bool>(false)) {}
    // A token that also reads as cancelled once the future is cancelled (for example the future
    // of the work that holds it) or the token it follows is.
    static CancellationToken following(QFuture<void> watched, CancellationToken parent = {});
    void cancel() const
    {
        if (!flag_->exchange(true, std::memory_order_relaxed))
            detail::heardCancel();
    }
    bool isCancelled() const;

    // Runs heard each time any token is cancelled, on the thread that cancels it (for a followed
    // future, the thread kept for waiting), so that a thread that sleeps until something happens
    // looks at its own tokens again. heard must be short, must not block and must not end its own
    // listening; it may cancel a token, and is then heard again within its own call. Heard until
    // the returned listening ends.
    class Listening;
    [[nodiscard]] static Listening onEveryCancel(std::function<void()> heard);

private:
    struct Followed;
    std::shared_ptr<std::atomic_bool> flag_;
    std::shared_ptr<const Followed> followed_;
};

// Hearing cancellations until this ends; once it has, heard is never called again and no call of
// it is still running.
class CancellationToken::Listening {
public:
    struct Entry;
    Listening() = default;
    explicit Listening(std::shared_ptr<Entry> entry) : entry_(std::move(entry)) {}
    Listening(Listening&&) noexcept = default;
    Listening& operator=(Listening&& other) noexcept
    {
        if (this != &other) {
            end();
            entry_ = std::move(other.entry_);
        }
        return *this;
    }
    ~Listening() { end(); }
    void end();

private:
    std::shared_ptr<Entry> entry_;
};

struct CancellationToken::Followed {
    QFuture<void> future;
    CancellationToken parent;
};

inline CancellationToken CancellationToken::following(QFuture<void> watched, CancellationToken parent)
{
    CancellationToken token;
    token.followed_ = std::make_shared<const Followed>(Followed{watched, std::move(parent)});
    detail::hearCancelOf(std::move(watched));
    return token;
}

inline bool CancellationToken::isCancelled() const
{
    return flag_->load(std::memory_order_relaxed)
           || (followed_ && (followed_->future.isCanceled() || followed_->parent.isCancelled()));
}

// True when the operation ends within the limit, false when the limit passes first.
// One answer only; the operation is not cancelled when the limit passes. The limit is timed
// on the main thread's event loop.
QFuture<bool> completesWithin(std::chrono::milliseconds limit, QFuture<void> operation);

// Runs body(i) for every i in [0, count): on this thread, helped by whichever threads of
// the global pool are free at the call. It never waits for a pool thread to come free, so
// a task already running on a busy pool cannot stall on it. body must not throw.
void parallelFor(qsizetype count, const std::function<void(qsizetype)>& body);

} // namespace vesmar

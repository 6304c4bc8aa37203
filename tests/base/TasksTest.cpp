#include "base/Clock.h"
#include "base/Tasks.h"
#include "ThreadHold.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QProcess>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <semaphore>
#include <thread>
#include <utility>
#include <vector>

#include <pthread.h>

using namespace vesmar;
using namespace std::chrono_literals;

TEST(SerialExecutor, RunsJobsInOrderOnItsNamedThread)
{
    SerialExecutor executor("vesmar.capture.samples");
    std::vector<int> order;
    std::string threadName;
    for (int i = 0; i < 100; ++i)
        executor.post([&order, i] { order.push_back(i); });
    auto future = executor.submit([&] {
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        threadName = name;
        return executor.isCurrentThread();
    });
    ASSERT_TRUE(test::waitForFuture(future));
    EXPECT_TRUE(future.result());
    EXPECT_EQ(threadName, "vesmar.capture.");
    std::vector<int> expected(100);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(order, expected);
    EXPECT_FALSE(executor.isCurrentThread());
}

TEST(CompletesWithin, AnswersOnceForWhicheverEndsFirst)
{
    auto quick = completesWithin(2s, readyFuture());
    ASSERT_TRUE(test::waitForFuture(quick));
    EXPECT_TRUE(quick.result());

    QPromise<void> operation;
    operation.start();
    auto stuck = completesWithin(50ms, operation.future());
    ASSERT_TRUE(test::waitForFuture(stuck));
    EXPECT_FALSE(stuck.result());
    // The operation was not cancelled; it ends later and changes nothing.
    EXPECT_FALSE(operation.future().isCanceled());
    operation.finish();
    QCoreApplication::processEvents();
    EXPECT_FALSE(stuck.result());
}

TEST(CompletesWithin, WatchesAFuture)
{
    QPromise<void> promise;
    promise.start();
    auto answer = completesWithin(5s, promise.future());
    EXPECT_FALSE(answer.isFinished());
    promise.finish();
    ASSERT_TRUE(test::waitForFuture(answer));
    EXPECT_TRUE(answer.result());
}

TEST(Cancellation, TokenIsSharedByCopies)
{
    CancellationToken token;
    const CancellationToken seen = token;
    EXPECT_FALSE(seen.isCancelled());
    token.cancel();
    EXPECT_TRUE(seen.isCancelled());
    EXPECT_EQ(errorLogText(CancellationError{}), QStringLiteral("CancellationError VesmarCore.CancellationError 1"));
}

// A token that follows a future and another token reads as cancelled as soon as either is, and
// every cancel is heard: a token's on the thread that cancels it, a future's soon after, from
// the thread kept for waiting.
TEST(Cancellation, EveryCancelIsHeardAndFollowed)
{
    std::atomic_int heard{0};
    CancellationToken::Listening listening = CancellationToken::onEveryCancel([&heard] { ++heard; });

    CancellationToken parent;
    QPromise<void> work;
    work.start();
    const CancellationToken token = CancellationToken::following(work.future(), parent);
    EXPECT_FALSE(token.isCancelled());
    int before = heard;
    parent.cancel();
    EXPECT_TRUE(token.isCancelled());
    EXPECT_GT(heard, before);

    QPromise<void> other;
    other.start();
    const CancellationToken following = CancellationToken::following(other.future());
    before = heard;
    other.future().cancel();
    EXPECT_TRUE(following.isCancelled());
    EXPECT_TRUE(test::waitUntil([&] { return heard > before; }));
    other.finish();
    work.finish();

    // Once its listening ends, a listener is never called again: a thread that goes can take
    // what its listener reaches with it.
    listening.end();
    before = heard;
    CancellationToken().cancel();
    EXPECT_EQ(heard, before);
}

// A listener may cancel a token, another one or the one it hears, on the thread that cancels:
// each cancel is heard, and none waits on the listener's own hearing. Run in a child, which ends
// at once when the cancel is still stuck past the bound.
TEST(Cancellation, ListenersMayCancelTokens)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const CancellationToken first;
            const CancellationToken second;
            std::atomic_int heard{0};
            CancellationToken::Listening cancelsAnother = CancellationToken::onEveryCancel([&] {
                ++heard;
                second.cancel();
            });
            CancellationToken::Listening cancelsTheSame = CancellationToken::onEveryCancel([&] {
                ++heard;
                first.cancel();
            });
            std::atomic_bool done{false};
            std::thread cancelling([&] {
                first.cancel();
                done = true;
            });
            if (!test::holdUntil([&] { return done.load(); }))
                std::_Exit(2);
            cancelling.join();
            cancelsAnother.end();
            cancelsTheSame.end();
            // Each listener heard the first cancel and the second within it.
            std::_Exit(second.isCancelled() && heard == 4 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// A listening that ends while its listener is being heard on another thread ends once that
// call has returned.
TEST(Cancellation, ListeningEndsAfterTheCallUnderWay)
{
    std::atomic_bool entered{false};
    std::atomic_bool released{false};
    std::atomic_bool returned{false};
    CancellationToken::Listening listening = CancellationToken::onEveryCancel([&] {
        if (entered.exchange(true))
            return;
        while (!released)
            std::this_thread::yield();
        returned = true;
    });
    std::thread cancelling([] { CancellationToken().cancel(); });
    ASSERT_TRUE(test::holdUntil([&] { return entered.load(); }));
    std::atomic_bool ended{false};
    bool returnedAtEnd = false;
    std::thread ending([&] {
        listening.end();
        returnedAtEnd = returned;
        ended = true;
    });
    // Time for an end that would not wait to show it.
    EXPECT_FALSE(test::holdUntil([&] { return ended.load(); }, 500ms));
    released = true;
    ending.join();
    cancelling.join();
    EXPECT_TRUE(returnedAtEnd);
}

TEST(OnMainThread, RunsLaterOnTheMainThread)
{
    std::atomic<QThread*> ranOn{nullptr};
    QtConcurrent::run([&] { onMainThread([&] { ranOn = QThread::currentThread(); }); }).waitForFinished();
    EXPECT_EQ(ranOn.load(), nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return ranOn.load() != nullptr; }));
    EXPECT_EQ(ranOn.load(), QCoreApplication::instance()->thread());

    bool ran = false;
    auto* context = new QObject;
    postTo(context, [&] { ran = true; });
    delete context;
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
}

// The call that releases a finished run can still be posted when the program's loop ends.
TEST(OnMainThread, ACallLeftPostedWhenTheApplicationGoesEndsTheProcess)
{
    QProcess child;
    child.start(QStringLiteral(VESMAR_EXIT_CHILD), {});
    const bool ended = child.waitForFinished(30'000);
    if (!ended) {
        child.kill();
        child.waitForFinished(10'000);
    }
    ASSERT_TRUE(ended) << "the child hung at exit";
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
}

TEST(FixedClock, SleepMovesWallAndBootTimeButNotMonotonic)
{
    FixedClock clock;
    const auto start = clock.now();
    const auto mono = clock.monotonic();
    const auto boot = clock.sinceBoot();
    clock.advance(2s);
    clock.sleep(60s);
    EXPECT_EQ(clock.now(), start.addSecs(62));
    EXPECT_EQ(clock.monotonic(), mono + 2s);
    EXPECT_EQ(clock.sinceBoot(), boot + 62s);
}

TEST(ParallelFor, VisitsEveryIndexOnceEvenWhenThePoolIsBusy)
{
    for (const bool poolBusy : {false, true}) {
        SCOPED_TRACE(poolBusy ? "busy pool" : "free pool");
        QThreadPool* pool = QThreadPool::globalInstance();
        std::binary_semaphore release(0);
        std::atomic<int> blocked = 0;
        QList<QFuture<void>> blockers;
        if (poolBusy) {
            for (int i = 0; i < pool->maxThreadCount(); ++i)
                blockers.append(QtConcurrent::run([&] {
                    ++blocked;
                    (void)release.try_acquire_for(test::kHoldLimit);
                    release.release();
                }));
            ASSERT_TRUE(test::waitUntil([&] { return blocked == pool->maxThreadCount(); }));
        }
        std::vector<std::atomic<int>> visits(1000);
        parallelFor(qsizetype(visits.size()), [&](qsizetype i) { ++visits[std::size_t(i)]; });
        release.release();
        for (auto& blocker : blockers)
            blocker.waitForFinished();
        EXPECT_TRUE(std::all_of(visits.begin(), visits.end(), [](const auto& v) { return v == 1; }));
    }
    parallelFor(0, [](qsizetype) { FAIL() << "nothing to run"; });
}

TEST(WhenDone, EveryWaiterOfOneFutureHearsOnceWhenItEnds)
{
    QPromise<int> promise;
    QFuture<int> future = promise.future();
    promise.start();
    QObject context;
    std::vector<int> heard;
    for (int waiter = 0; waiter < 3; ++waiter)
        whenDone(future, &context, [&heard, waiter](QFuture<int> done) {
            EXPECT_TRUE(done.isFinished());
            heard.push_back(waiter);
        });
    QCoreApplication::processEvents();
    EXPECT_TRUE(heard.empty());
    promise.addResult(7);
    promise.finish();
    ASSERT_TRUE(test::waitUntil([&] { return heard.size() == 3; }));
    QCoreApplication::processEvents();
    std::ranges::sort(heard);
    EXPECT_EQ(heard, (std::vector<int>{0, 1, 2}));
}

TEST(WhenDone, HearsEndsOnThePoolOnTheContextsThreadAndNotAfterTheContext)
{
    // Futures ending on the pool while their waiters attach: each is heard once, on the
    // context's thread; a promise dropped unfinished counts as ended.
    QObject context;
    constexpr int count = 2000;
    std::vector<int> heard(count, 0);
    bool offThread = false;
    for (int i = 0; i < count; ++i) {
        QFuture<int> future = QtConcurrent::run([i] { return i; });
        whenDone(future, &context, [&, i](QFuture<int> done) {
            offThread |= QThread::currentThread() != context.thread();
            if (done.isFinished() && done.resultCount() == 1 && done.result() == i)
                ++heard[i];
        });
    }
    auto dropped = std::make_shared<QPromise<void>>();
    bool droppedHeard = false;
    whenDone(dropped->future(), &context, [&](QFuture<void> done) { droppedHeard = done.isCanceled(); });
    dropped.reset();
    ASSERT_TRUE(test::waitUntil([&] { return std::ranges::count(heard, 1) == count && droppedHeard; }));
    EXPECT_FALSE(offThread);

    bool late = false;
    QPromise<void> pending;
    pending.start();
    {
        QObject gone;
        whenDone(pending.future(), &gone, [&](QFuture<void>) { late = true; });
    }
    pending.finish();
    QCoreApplication::processEvents();
    EXPECT_FALSE(late);
}

// A helper bound to a context, called from another thread, ends the program in every build:
// the context could be going on its own thread while the call reaches it.
TEST(ContextCalls, AHelperCalledOffTheContextsThreadEndsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::vector<std::pair<const char*, std::function<void(QObject*)>>> helpers{
        {"whenDone", [](QObject* context) { whenDone(readyFuture(), context, [](const QFuture<void>&) {}); }},
        {"thenOn", [](QObject* context) { thenOn(readyFuture(), context, [] {}); }},
        {"postTo", [](QObject* context) { postTo(context, [] {}); }},
    };
    for (const auto& [name, call] : helpers) {
        SCOPED_TRACE(name);
        EXPECT_DEATH(
            {
                QObject context;
                std::thread([&] { call(&context); }).join();
            },
            "called off the context's thread");
    }
}

// The context goes on its own thread while another thread ends the work that calls it back.
// That thread is held where the context could go under it: a future's finisher between the
// finish and the continuation's run, a poster inside its post (for the post link with its
// lock held, so the context's end waits for it and the hold opens as that end starts).
// Qt 6.4's then(context) and a QPointer checked before posting both posted to the context
// after it had gone, and the process died with SIGSEGV when the call was delivered.
TEST(ContextCalls, AContextThatGoesWhileAnotherThreadCallsItBackGetsNoCall)
{
    struct Shape {
        const char* name;
        test::HoldPoint holdAt;
        bool opensAsTheContextGoes;
        // Starts the work on another thread, armed for the hold; it calls back into the
        // context through the shape.
        std::function<std::thread(QObject*, test::ThreadHold&, bool&)> start;
    };
    const auto finishing = [](std::shared_ptr<QPromise<int>> promise, test::ThreadHold& hold) {
        return std::thread([promise, &hold] {
            hold.arm();
            promise->addResult(1);
            promise->finish();
        });
    };
    const std::vector<Shape> shapes{
        {"thenOn", test::HoldPoint::continuation, false,
         [&](QObject* context, test::ThreadHold& hold, bool& called) {
             auto promise = std::make_shared<QPromise<int>>();
             promise->start();
             thenOn(promise->future(), context, [&called](int) { called = true; });
             return finishing(promise, hold);
         }},
        {"whenDone", test::HoldPoint::continuation, false,
         [&](QObject* context, test::ThreadHold& hold, bool& called) {
             auto promise = std::make_shared<QPromise<int>>();
             promise->start();
             whenDone(promise->future(), context, [&called](const QFuture<int>&) { called = true; });
             return finishing(promise, hold);
         }},
        {"PostLink", test::HoldPoint::post, true,
         [](QObject* context, test::ThreadHold& hold, bool& called) {
             auto link = std::make_shared<PostLink<QObject>>(context);
             QObject::connect(context, &QObject::destroyed, [link] { link->detach(); });
             return std::thread([link, &hold, &called] {
                 hold.arm();
                 link->post([&called](QObject&) { called = true; });
             });
         }},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        test::ThreadHold hold(shape.holdAt);
        bool called = false;
        auto* context = new QObject;
        if (shape.opensAsTheContextGoes)
            QObject::connect(context, &QObject::destroyed, [&hold] { hold.release(); });
        std::thread work = shape.start(context, hold, called);
        EXPECT_TRUE(hold.waitUntilHeld());
        delete context;
        hold.release();
        work.join();
        QCoreApplication::processEvents();
        EXPECT_FALSE(called);
    }
}

// thenOn as a continuation: on the context's thread, with the value; at once for a future
// already finished on that thread; cancelled when the first future ends without a value or
// the context goes first.
TEST(ThenOn, CallsOnTheContextsThreadWithTheValue)
{
    QObject context;
    QFuture<int> later = thenOn(QtConcurrent::run([] { return 20; }), &context, [&](int value) {
        EXPECT_EQ(QThread::currentThread(), context.thread());
        return value + 1;
    });
    ASSERT_TRUE(test::waitForFuture(later));
    EXPECT_EQ(later.result(), 21);

    bool ran = false;
    QFuture<void> atOnce = thenOn(readyFuture(), &context, [&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_TRUE(atOnce.isFinished());

    auto dropped = std::make_shared<QPromise<int>>();
    QFuture<int> afterDropped = thenOn(dropped->future(), &context, [](int value) { return value; });
    dropped.reset();
    ASSERT_TRUE(test::waitUntil([&] { return afterDropped.isFinished(); }));
    EXPECT_TRUE(afterDropped.isCanceled());

    QPromise<int> pending;
    pending.start();
    QFuture<int> afterGone;
    {
        QObject gone;
        afterGone = thenOn(pending.future(), &gone, [](int value) { return value; });
    }
    pending.addResult(1);
    pending.finish();
    QCoreApplication::processEvents();
    EXPECT_TRUE(afterGone.isFinished());
    EXPECT_TRUE(afterGone.isCanceled());
}

// A future's value read safely: a cancelled future, a promise dropped unanswered and an empty
// future read as a cancellation; one still under way, a continuation included, is waited for.
TEST(ResultOrCancelled, ReadsAFutureWithoutAValueAsACancellation)
{
    using Result = std::expected<int, std::variant<PosixError, CancellationError>>;
    const Result cancelled = std::unexpected(CancellationError{});
    const auto dropped = [] {
        QPromise<Result> promise;
        promise.start();
        return promise.future();
    };
    const auto withCancel = [] {
        QPromise<Result> promise;
        QFuture<Result> future = promise.future();
        promise.start();
        future.cancel();
        promise.addResult(Result(7));
        promise.finish();
        return future;
    };
    struct Case {
        const char* name;
        std::function<QFuture<Result>()> make;
        Result expected;
    };
    const std::vector<Case> cases{
        {"a value", [] { return readyFuture(Result(7)); }, Result(7)},
        {"a failure", [] { return readyFuture(Result(std::unexpected(PosixError{5}))); },
         Result(std::unexpected(PosixError{5}))},
        {"an empty future", [] { return QFuture<Result>(); }, cancelled},
        {"a promise dropped", dropped, cancelled},
        {"a cancelled future", withCancel, cancelled},
        {"work under way", [] { return QtConcurrent::run([] { return Result(7); }); }, Result(7)},
        // Its source finishes only once the read waits, so the continuation has not begun.
        {"a continuation not yet run",
         [] {
             auto source = std::make_shared<QPromise<int>>();
             source->start();
             QFuture<Result> answer = continueWith(source->future(), [](int v) { return Result(v + 1); });
             auto hold = std::make_shared<test::ThreadHold>(test::HoldPoint::wait);
             hold->arm();
             std::thread([source, hold] {
                 hold->waitUntilHeld();
                 source->addResult(6);
                 source->finish();
                 hold->release();
             }).detach();
             return answer;
         },
         Result(7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(resultOrCancelled(c.make()), c.expected);
    }
    EXPECT_EQ(resultOr(QFuture<int>(), 3), 3);
}

// A continuation attached while another thread finishes the future runs once, with the
// value. The finishing thread is held between marking the future finished and running its
// continuation while the continuation is attached. Qt 6.4's then() ran it a second time with
// its promise already given away: then(f) on the finishing thread, then(context, f) through a
// second call posted to the context (the meeting library's scans); either died in
// QFutureInterfaceBase::reportStarted.
TEST(Continuations, AttachedAsAnotherThreadFinishesTheFutureRunOnce)
{
    QObject context;
    using Attach = std::function<QFuture<int>(QFuture<int>, std::atomic_int&)>;
    const std::vector<std::pair<const char*, Attach>> ways{
        {"continueWith",
         [](QFuture<int> future, std::atomic_int& calls) {
             return continueWith(future, [&calls](int value) {
                 ++calls;
                 return value + 1;
             });
         }},
        {"thenOn",
         [&context](QFuture<int> future, std::atomic_int& calls) {
             return thenOn(future, &context, [&calls](int value) {
                 ++calls;
                 return value + 1;
             });
         }},
    };
    for (const auto& [name, attach] : ways) {
        SCOPED_TRACE(name);
        test::ThreadHold hold(test::HoldPoint::continuation);
        QPromise<int> promise;
        promise.start();
        std::thread finisher([&] {
            hold.arm();
            promise.addResult(6);
            promise.finish();
        });
        EXPECT_TRUE(hold.waitUntilHeld());
        EXPECT_TRUE(promise.future().isFinished());
        std::atomic_int calls{0};
        const QFuture<int> mapped = attach(promise.future(), calls);
        hold.release();
        finisher.join();
        while (!mapped.isFinished())
            QCoreApplication::processEvents();
        // A second call would have been posted by now.
        QCoreApplication::processEvents();
        EXPECT_EQ(mapped.result(), 7);
        EXPECT_EQ(calls, 1);
    }
}

// Without a result nothing is called and the answer is cancelled; a void future calls f with
// nothing; an answer that is a future is awaited.
TEST(ContinueWith, CancelledVoidAndFutureAnswers)
{
    QFuture<int> dropped;
    {
        QPromise<int> promise;
        promise.start();
        dropped = promise.future();
    }
    bool called = false;
    QFuture<int> fromDropped = continueWith(dropped, [&called](int value) {
        called = true;
        return value;
    });
    fromDropped.waitForFinished();
    EXPECT_TRUE(fromDropped.isCanceled());
    EXPECT_FALSE(called);

    EXPECT_EQ(continueWith(QtConcurrent::run([] {}), [] { return 7; }).result(), 7);
    EXPECT_EQ(continueWith(readyFuture(20), [](int value) { return QtConcurrent::run([value] { return value + 2; }); })
                  .result(),
              22);
}

#include "recording/LiveDraft.h"
#include "recording/ParakeetLiveTranscriber.h"

#include "FakeSpeechEngine.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <QScopeGuard>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

namespace vesmar {
namespace {

using test::tok;

std::vector<TranscriptEvent> drain(const std::shared_ptr<TranscriptEventStream>& events)
{
    std::vector<TranscriptEvent> out;
    while (auto e = events->next())
        out.push_back(*e);
    return out;
}

QString volatileOf(const TranscriptEvent& e)
{
    auto* v = std::get_if<TranscriptEvent::Volatile>(&e.value);
    return v ? v->text : QStringLiteral("<not volatile>");
}

template <class T>
T result(QFuture<T> future)
{
    EXPECT_TRUE(test::waitForFuture(future));
    return future.result();
}

TEST(TailBuffer, KeepsTheNewestSamples)
{
    TailBuffer tail(320000);
    tail.append(std::vector<float>(400000, 1.0f));
    EXPECT_EQ(tail.end(), 400000);
    auto [start, samples] = tail.samples(0, 1000000);
    EXPECT_EQ(start, 80000);
    EXPECT_EQ(samples.size(), 320000u);
    std::tie(start, samples) = tail.samples(0, 240000);
    EXPECT_EQ(start, 160000);
}

TEST(PreviewJoin, JoinsAfterTheStreamingText)
{
    struct Case {
        const char* base;
        std::vector<TimedToken> tokens;
        const char* expected;
    } cases[] = {
        {"hello wor", {tok("ld", 2.0, 2.2)}, "hello world"},
        {"hello wor", {tok("\u2581there", 2.0, 2.2)}, "hello wor there"},
        {"", {tok("\u2581there", 2.0, 2.2)}, "there"},
        {"hello", {}, "hello"},
        {"hello", {tok("\u2581early", 0.5, 0.9)}, "hello"}, // starts before the streaming text ends
    };
    for (const auto& c : cases) {
        PreviewJoin join;
        join.place(c.tokens, 0);
        EXPECT_EQ(join.text(QString::fromUtf8(c.base), 1.0), QString::fromUtf8(c.expected)) << c.expected;
    }
}

TEST(LiveDraft, PreviewTailTakesTheNewestAudio)
{
    struct Case {
        std::int64_t fed;
        std::optional<double> lastTokenEnd;
        std::int64_t expectedStart;
        std::size_t expectedCount;
    } cases[] = {
        {160000, std::nullopt, 0, 160000},
        {480000, std::nullopt, 240000, 240000},
        {160000, 6.0, 32000, 128000},
        {4000, std::nullopt, 0, 0}, // under 0.3 s: no pass
    };
    for (const auto& c : cases) {
        auto events = TranscriptEventStream::make();
        auto draft = std::make_shared<LiveDraft>(events, nullptr, nullptr, true);
        if (c.lastTokenEnd)
            draft->apply(0, {tok("\u2581a", *c.lastTokenEnd - 0.5, *c.lastTokenEnd)}, 0, false);
        draft->appendTail(std::vector<float>(std::size_t(c.fed), 0.1f));
        std::int64_t seenStart = -1;
        std::size_t seenCount = 0;
        test::FakePreviewEngine engine;
        engine.answer = [&](std::span<const float> s, const CancellationToken&) {
            seenCount = s.size();
            return std::vector<TimedToken>{};
        };
        EXPECT_TRUE(draft->runPreviewPass(engine, {}));
        if (seenCount)
            seenStart = c.fed - std::int64_t(seenCount);
        EXPECT_EQ(seenCount, c.expectedCount) << c.fed;
        if (c.expectedCount) {
            EXPECT_EQ(seenStart, c.expectedStart);
        }
        EXPECT_EQ(draft->previewedUpTo(), c.expectedCount ? c.fed : 0);
    }
}

TEST(LiveDraft, PreviewWordsShowUntilTheTerminalUpdate)
{
    auto events = TranscriptEventStream::make();
    std::vector<double> previewStarts;
    auto draft = std::make_shared<LiveDraft>(events, nullptr,
                                             [&](double, const std::vector<double>& s) { previewStarts = s; }, true);
    draft->apply(0, {tok("\u2581hello", 0.0, 0.5), tok("\u2581wor", 0.5, 0.8)}, 0, false);
    draft->appendTail(std::vector<float>(32000, 0.1f));
    test::FakePreviewEngine engine;
    engine.answer = [](std::span<const float>, const CancellationToken&) {
        return std::vector<TimedToken>{tok("\u2581wor", 0.5, 0.8), tok("ld", 0.8, 1.0)};
    };
    EXPECT_TRUE(draft->runPreviewPass(engine, {}));
    EXPECT_EQ(previewStarts, (std::vector<double>{0.8}));
    draft->apply(2, {}, 0, true);
    // A pass after the terminal update finds the previews closed.
    EXPECT_FALSE(draft->runPreviewPass(engine, {}));
    events->finish();
    const auto all = drain(events);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(volatileOf(all[0]), QStringLiteral("hello wor"));
    EXPECT_EQ(volatileOf(all[1]), QStringLiteral("hello world"));
    EXPECT_EQ(std::get<TranscriptEvent::Settled>(all[2].value).segment.text, QStringLiteral("hello wor"));
    EXPECT_EQ(volatileOf(all[3]), QString());
}

TEST(LiveDraft, FailingPassStopsPreviewsAndKeepsTheReason)
{
    auto events = TranscriptEventStream::make();
    auto draft = std::make_shared<LiveDraft>(events, nullptr, nullptr, true);
    draft->appendTail(std::vector<float>(16000, 0.1f));
    test::FakePreviewEngine engine;
    engine.answer = [](std::span<const float>, const CancellationToken&) {
        return std::unexpected(SpeechEngineError{SpeechEngineError::Kind::failed, QStringLiteral("boom")});
    };
    EXPECT_FALSE(draft->runPreviewPass(engine, {}));
    EXPECT_EQ(draft->previewStopped(), LiveDraft::PreviewStop::passFailed);
    draft->stopPreview(LiveDraft::PreviewStop::passDidNotEnd);
    EXPECT_EQ(draft->previewStopped(), LiveDraft::PreviewStop::passFailed);
    EXPECT_FALSE(draft->previewOpen());
}

TEST(LiveDraft, RunnerThatDoesNotEndIsLeftBehind)
{
    auto events = TranscriptEventStream::make();
    auto draft = std::make_shared<LiveDraft>(events, nullptr, nullptr, true);
    draft->appendTail(std::vector<float>(16000, 0.1f));
    auto release = std::make_shared<test::Latch>();
    auto entered = std::make_shared<test::Latch>();
    draft->startPreview(std::chrono::milliseconds(50), [release, entered] {
        auto engine = std::make_unique<test::FakePreviewEngine>();
        engine->answer = [release, entered](std::span<const float>, const CancellationToken&) {
            entered->open();
            release->wait(); // ignores cancellation
            return std::vector<TimedToken>{};
        };
        return std::expected<std::unique_ptr<PreviewEngine>, SpeechEngineError>(std::move(engine));
    });
    ASSERT_TRUE(entered->waitFor(std::chrono::seconds(10)));
    draft->stopPreviews(std::chrono::milliseconds(20));
    EXPECT_EQ(draft->previewStopped(), LiveDraft::PreviewStop::passDidNotEnd);
    release->open();
}

TEST(LiveDraft, EngineThatCannotBeMadeStopsPreviews)
{
    auto events = TranscriptEventStream::make();
    auto draft = std::make_shared<LiveDraft>(events, nullptr, nullptr, true);
    draft->startPreview(std::chrono::milliseconds(50), [] {
        return std::expected<std::unique_ptr<PreviewEngine>, SpeechEngineError>(
            std::unexpected(SpeechEngineError{SpeechEngineError::Kind::failed, QStringLiteral("no")}));
    });
    EXPECT_EQ(draft->previewStopped(), LiveDraft::PreviewStop::engineNotLoaded);
    draft->stopPreviews(std::chrono::milliseconds(20)); // no runner: returns at once
}

class TranscriberTest : public testing::Test {
protected:
    std::shared_ptr<test::FakeSpeechEngine> engine = std::make_shared<test::FakeSpeechEngine>();
    std::shared_ptr<NetworkGate> gate = std::make_shared<NetworkGate>(false, NetworkGate::LibraryLocks{});
    std::unique_ptr<ParakeetLiveTranscriber> make(ParakeetLiveTranscriber::Options options = {})
    {
        options.gate = gate;
        return std::make_unique<ParakeetLiveTranscriber>(engine, std::move(options));
    }
};

TEST_F(TranscriberTest, ModelLoadAndErrors)
{
    auto t = make();
    EXPECT_EQ(t->downloadBytes(), 2509332480);
    EXPECT_EQ(t->modelInfo().licence, QStringLiteral("CC-BY-4.0"));
    auto started = result(t->start(TranscriptLanguage::pl));
    ASSERT_FALSE(started);
    EXPECT_EQ(std::get<TranscriberError>(started.error()), TranscriberError::notPrepared);

    engine->present = false;
    auto loaded = result(t->prepare({}));
    ASSERT_FALSE(loaded);
    EXPECT_EQ(std::get<TranscriberError>(loaded.error()), TranscriberError::modelMissing);
    started = result(t->start(TranscriptLanguage::pl)); // no model was loaded
    ASSERT_FALSE(started);
    EXPECT_EQ(std::get<TranscriberError>(started.error()), TranscriberError::notPrepared);
    EXPECT_EQ(engine->loads, 0);

    engine->present = true;
    EXPECT_TRUE(result(t->prepare({})));
    EXPECT_TRUE(result(t->prepare({})));
    EXPECT_EQ(engine->loads, 1);

    QString trashed;
    EXPECT_TRUE(result(t->moveToTrash([&](const QString& p) -> std::expected<void, PosixError> {
        trashed = p;
        return {};
    })));
    EXPECT_EQ(trashed, engine->folder);
    started = result(t->start(TranscriptLanguage::pl));
    ASSERT_FALSE(started);
    EXPECT_EQ(std::get<TranscriberError>(started.error()), TranscriberError::notPrepared);
}

TEST_F(TranscriberTest, RefusedNetworkBecomesNetworkRefused)
{
    auto t = make();
    gate->setOffline(true); // the hub stays reachable for a download the user asked for
    EXPECT_TRUE(result(t->download(false, {})));
    EXPECT_EQ(engine->downloads, 1);
    EXPECT_EQ(gate->openDownloads(ModelLibrary::speechToolkit), 0);
    engine->downloadError = SpeechEngineError{SpeechEngineError::Kind::networkDisabled, QStringLiteral("offline")};
    auto done = result(t->download(true, {}));
    ASSERT_FALSE(done);
    EXPECT_EQ(std::get<TranscriberError>(done.error()), TranscriberError::networkRefused);
    engine->downloadError = SpeechEngineError{SpeechEngineError::Kind::failed, QStringLiteral("disk full")};
    done = result(t->download(true, {}));
    ASSERT_FALSE(done);
    EXPECT_EQ(std::get<SpeechEngineError>(done.error()).text, QStringLiteral("disk full"));
}

TEST_F(TranscriberTest, JobTurnsUpdatesIntoEventsAndEnds)
{
    std::vector<int> retainedSeen;
    auto t = make({.chunkSeconds = 1.5,
                   .leftContextSeconds = 3.0,
                   .onTokens = [&](double, int r, const std::vector<double>&) { retainedSeen.push_back(r); }});
    ASSERT_TRUE(result(t->prepare({})));
    engine->script.onAppend = [](test::FakeRecognizer& r, std::int64_t total) {
        if (total == 16000)
            r.push({0, {tok("\u2581Hi", 0.1, 0.3), tok("\u2581all.", 0.4, 0.7), tok("\u2581Go", 0.8, 1.0)}, 3, false});
    };
    engine->script.finalUpdate = {3, {tok("\u2581on.", 1.0, 1.2)}, 4, true};
    auto events = result(t->start(TranscriptLanguage::de));
    ASSERT_TRUE(events);
    EXPECT_EQ(engine->lastLanguage, TranscriptLanguage::de);
    EXPECT_EQ(engine->lastWindow.chunkSeconds, 1.5);
    EXPECT_EQ(engine->lastWindow.leftContextSeconds, 3.0);
    EXPECT_EQ(engine->lastWindow.rightContextSeconds, 2.0);
    EXPECT_TRUE(result(t->feed({})));
    EXPECT_TRUE(result(t->feed(std::vector<float>(16000, 0.0f))));
    EXPECT_TRUE(result(t->finish()));
    EXPECT_TRUE(result(t->finish()));
    const auto all = drain(*events);
    std::vector<QString> settled;
    for (const auto& e : all) {
        if (auto* s = std::get_if<TranscriptEvent::Settled>(&e.value))
            settled.push_back(s->segment.text);
    }
    EXPECT_EQ(settled, (std::vector<QString>{QStringLiteral("Hi all."), QStringLiteral("Go on.")}));
    EXPECT_EQ(retainedSeen, (std::vector<int>{0, 3}));
    auto fed = result(t->feed({1.0f}));
    ASSERT_FALSE(fed);
    EXPECT_EQ(std::get<TranscriberError>(fed.error()), TranscriberError::notStarted);
    EXPECT_FALSE(t->lastDraft()->previewStopped());
}

TEST_F(TranscriberTest, FailedStreamEmitsFailedThenStopsFeeding)
{
    auto t = make();
    ASSERT_TRUE(result(t->prepare({})));
    auto events = result(t->start(TranscriptLanguage::en));
    ASSERT_TRUE(events);
    engine->recognizer(0)->push({0, {tok("\u2581so", 0, 0.2)}, 0, false});
    engine->recognizer(0)->end(SpeechEngineError{SpeechEngineError::Kind::failed, QStringLiteral("decoder")});
    auto fed = result(t->feed({0.5f}));
    ASSERT_FALSE(fed);
    EXPECT_EQ(std::get<TranscriberError>(fed.error()), TranscriberError::stopped);
    EXPECT_TRUE(result(t->finish()));
    const auto all = drain(*events);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(std::get<TranscriptEvent::Failed>(all[1].value).text, QStringLiteral("Parakeet: decoder"));
}

TEST_F(TranscriberTest, LateFinishEndsOnlyItsOwnJob)
{
    auto t = make();
    ASSERT_TRUE(result(t->prepare({})));
    auto gate = std::make_shared<test::Latch>();
    engine->script.finishGate = gate;
    auto first = result(t->start(TranscriptLanguage::en));
    ASSERT_TRUE(first);
    auto finishing = t->finish(); // blocks in the engine
    engine->script.finishGate.reset();
    auto second = result(t->start(TranscriptLanguage::en));
    ASSERT_TRUE(second);
    gate->open();
    EXPECT_TRUE(result(finishing));
    EXPECT_TRUE((*first)->isFinished());
    EXPECT_FALSE((*second)->isFinished());
    EXPECT_TRUE(result(t->feed({0.1f})));
    EXPECT_EQ(engine->recognizer(1)->fed(), 1);
    EXPECT_TRUE(result(t->finish()));
}

// The finish waits for the recogniser to work through what it was fed; on a pool of one thread,
// as on a machine of one core, other work of the pool still runs meanwhile, and so do feeds of
// the next job.
TEST_F(TranscriberTest, AFinishUnderWayLeavesThePoolFree)
{
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    auto gate = std::make_shared<test::Latch>();
    const auto restored = qScopeGuard([&] {
        gate->open();
        pool->setMaxThreadCount(threads);
    });
    auto t = make();
    ASSERT_TRUE(result(t->prepare({})));
    engine->script.finishGate = gate;
    ASSERT_TRUE(result(t->start(TranscriptLanguage::en)));
    EXPECT_TRUE(result(t->feed({0.1f})));
    auto finishing = t->finish();
    ASSERT_TRUE(test::waitUntil([&] { return gate->reached(); }));
    auto other = QtConcurrent::run([] { return 7; });
    EXPECT_TRUE(test::waitForFuture(other));
    engine->script.finishGate.reset();
    ASSERT_TRUE(result(t->start(TranscriptLanguage::en)));
    EXPECT_TRUE(result(t->feed({0.2f, 0.3f})));
    EXPECT_EQ(engine->recognizer(1)->fed(), 2);
    EXPECT_FALSE(finishing.isFinished());
    gate->open();
    EXPECT_TRUE(result(finishing));
    EXPECT_TRUE(result(t->finish()));
}

TEST_F(TranscriberTest, FeedsReachTheRecognizerInCallOrderBeforeTheFinish)
{
    auto t = make();
    ASSERT_TRUE(result(t->prepare({})));
    std::mutex mutex;
    std::vector<std::int64_t> totals;
    engine->script.onAppend = [&](test::FakeRecognizer&, std::int64_t total) {
        std::lock_guard lock(mutex);
        totals.push_back(total);
    };
    auto events = result(t->start(TranscriptLanguage::en));
    ASSERT_TRUE(events);
    // Chunks of 1, 2, 3… samples fed without waiting: the running totals tell their order.
    constexpr int chunks = 200;
    std::vector<QFuture<Transcriber::Result<void>>> fed;
    for (int n = 1; n <= chunks; ++n)
        fed.push_back(t->feed(std::vector<float>(std::size_t(n), 0.0f)));
    auto finished = t->finish();
    EXPECT_TRUE(result(finished)); // the job's recognizer is gone now; the totals tell what it took
    for (auto& f : fed)
        EXPECT_TRUE(result(f));
    std::vector<std::int64_t> expected;
    for (std::int64_t n = 1, sum = 0; n <= chunks; ++n)
        expected.push_back(sum += n);
    std::lock_guard lock(mutex);
    EXPECT_EQ(totals, expected);
}

TEST_F(TranscriberTest, PreviewsPauseWhileTheStreamIsBehindAndResumeOnceCaughtUp)
{
    // A period no tick reaches while the test runs: the passes run here, one at a time.
    auto t = make({.previewPeriod = ParakeetLiveTranscriber::maxPreviewPeriod});
    ASSERT_TRUE(result(t->prepare({})));
    auto events = result(t->start(TranscriptLanguage::en));
    ASSERT_TRUE(events);
    const auto draft = t->lastDraft();
    test::LogCapture log;
    int passes = 0;
    test::FakePreviewEngine preview;
    preview.answer = [&passes](std::span<const float>, const CancellationToken&) {
        ++passes;
        return std::vector<TimedToken>{};
    };
    // The default window: each chunk (2 s) runs once its right context (2 s) is fed too.
    struct Step {
        double feedSeconds;
        std::optional<double> nextChunkAt; // an update of the stream
        bool paused;
        int passes;
    } steps[] = {
        {1.0, std::nullopt, false, 1}, // the first chunk's audio is not all there yet
        {3.0, std::nullopt, true, 1},  // 4 s: the first chunk waits for the stream
        {1.0, std::nullopt, true, 1},  // 5 s: still behind
        {0.0, 6.0, false, 2},          // the first chunk done, the next needs 6 s
        {1.0, std::nullopt, true, 2},  // 6 s: behind again
        {0.0, 8.0, false, 3},
    };
    for (const Step& step : steps) {
        if (step.feedSeconds > 0) {
            EXPECT_TRUE(result(t->feed(std::vector<float>(std::size_t(step.feedSeconds * 16000), 0.1f))));
        }
        if (step.nextChunkAt)
            engine->recognizer(0)->push({0, {}, 0, false, step.nextChunkAt});
        EXPECT_TRUE(draft->runPreviewPass(preview, {}));
        EXPECT_EQ(draft->previewPaused(), step.paused) << step.passes;
        EXPECT_EQ(passes, step.passes);
    }
    EXPECT_EQ(draft->previewPauses(), 2);
    EXPECT_EQ(log.count(QStringLiteral("Preview passes pause while the stream is behind")), 1);
    EXPECT_TRUE(result(t->finish()));
    EXPECT_FALSE(draft->previewStopped());
}

TEST_F(TranscriberTest, FailingRecognizerStartIsPassedOn)
{
    auto t = make();
    ASSERT_TRUE(result(t->prepare({})));
    engine->script.startError = SpeechEngineError{SpeechEngineError::Kind::failed, QStringLiteral("no start")};
    auto events = result(t->start(TranscriptLanguage::en));
    ASSERT_FALSE(events);
    EXPECT_EQ(std::get<SpeechEngineError>(events.error()).text, QStringLiteral("no start"));
}

} // namespace
} // namespace vesmar

/*
 * Runs the live pass over short WAV files with a scripted engine and compares the collected
 * segments, the chunks fed and the progress. A test builds a script, hands the engine to the
 * fixture's run and then reads what the engine recorded. The pass works on a pool thread while the
 * test waits, so the tests touch the shared progress list and the cancel token only between runs.
 */
#include "importing/ImportLivePass.h"

#include "audio/AudioTestFiles.h"
#include "importing/ImportTestFiles.h"
#include "importing/ScriptedTranscriber.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <QtConcurrent>

#include <gtest/gtest.h>

using namespace vesmar;
using namespace vesmar::test;
using namespace std::chrono_literals;

namespace {

class LivePass : public ::testing::Test {
protected:
    TemporaryHome home;
    CancellationToken cancel;
    // Grows over the runs of a test, since nothing clears it; a comparison of the whole list has
    // to come after the first run.
    std::vector<double> progress;

    QString wav(std::int64_t samples)
    {
        const QString path = home.path() + QStringLiteral("/import.wav");
        writeAppWAV(path, toneFrames(samples, 16000, 1));
        return path;
    }
    std::expected<ImportLivePass::Result, AudioImportFailure> run(const QString& path,
                                                                 std::shared_ptr<ScriptedTranscriber> engine,
                                                                 std::chrono::milliseconds limit = 10s)
    {
        // The task holds its own reference to the engine but borrows the other arguments. That
        // holds because result() below blocks until the task is over, even when the wait before it
        // has given up.
        auto future = QtConcurrent::run([&, engine] {
            return ImportLivePass::run(path, TranscriptLanguage::en, engine, limit,
                                       [this](double f) { progress.push_back(f); }, cancel);
        });
        EXPECT_TRUE(waitForFuture(future, 20s));
        return future.result();
    }
};

ImportLivePass::Result result(QList<Segment> segments, std::optional<QString> incomplete = std::nullopt)
{
    return {std::move(segments), std::move(incomplete)};
}

const Segment one{0, 1, QStringLiteral("one")};
const Segment two{1, 2, QStringLiteral("two")};

} // namespace

TEST_F(LivePass, FeedsEverySecondAndCollectsTheSettledSegments)
{
    // The volatile "tw" must not turn up in the result: only settled segments are collected, "one"
    // during the feeding and "two" from the finish.
    auto engine = std::make_shared<ScriptedTranscriber>(ScriptedTranscriber::Script{
        .afterChunk = {{0, {settled(0, "one"), {TranscriptEvent::Volatile{QStringLiteral("tw")}}}}},
        .onFinish = {settled(1, "two")}});
    EXPECT_EQ(run(wav(32000), engine), result({one, two}));
    EXPECT_EQ(engine->fed, (std::vector<std::size_t>{16000, 16000}));
    // 32000 samples make two chunks of 16000, so 0.5 and 1.0; one more 1.0 follows them.
    EXPECT_EQ(progress, (std::vector<double>{0.5, 1.0, 1.0}));

    auto empty = std::make_shared<ScriptedTranscriber>(ScriptedTranscriber::Script{});
    EXPECT_EQ(run(wav(0), empty), result({}));
    EXPECT_TRUE(empty->fed.empty());
    EXPECT_TRUE(empty->finishCalled);
}

TEST_F(LivePass, EndsIncompleteWhenTheEngineFails)
{
    struct Case {
        const char* name;
        ScriptedTranscriber::Script script;
        ImportLivePass::Result expected;
        std::size_t chunksFed;
    };
    LogCapture log;
    // The first chunk answers once the pass has noted the failure it sent.
    const auto failureNoted = [&](int) {
        // Without this wait the pass could feed a second chunk before it reads the event, and the
        // expected count of 1 would hang on timing. The log lives over all cases, so the waiting
        // case comes first: a line from an earlier one would end the wait at once.
        EXPECT_TRUE(holdUntil([&] { return log.count(QStringLiteral("Live engine failed during an import")) > 0; }));
    };
    // 48000 samples are three chunks. A refused chunk still counts as fed, hence 2 when the second
    // one (index 1) is refused.
    const QList<Case> cases{
        {"a failed event stops the feeding",
         {.afterSending = failureNoted,
          .afterChunk = {{0, {settled(0, "one"), {TranscriptEvent::Failed{QStringLiteral("boom")}}}}},
          .onFinish = {settled(1, "two")}},
         result({one, two}, QStringLiteral("failed")), 1},
        {"a refused chunk", {.refuseChunk = 1, .afterChunk = {{0, {settled(0, "one")}}}},
         result({one}, QStringLiteral("failed")), 2},
        {"a failed finish", {.finishFails = true, .onFinish = {settled(1, "two")}}, result({two}, QStringLiteral("failed")), 3},
        {"a start that fails", {.startFails = true}, result({}, QStringLiteral("failed")), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto engine = std::make_shared<ScriptedTranscriber>(c.script);
        EXPECT_EQ(run(wav(48000), engine), c.expected);
        EXPECT_EQ(engine->fed.size(), c.chunksFed);
        // The engine is finished after a failure too, which is how "two" still arrives in the
        // first case; only an engine that did not start is spared.
        EXPECT_EQ(engine->finishCalled, !c.script.startFails);
    }
}

TEST_F(LivePass, AFinishThatOverrunsTheLimitKeepsWhatCameAndItsEngine)
{
    auto engine = std::make_shared<ScriptedTranscriber>(ScriptedTranscriber::Script{
        .finishHangs = true, .afterChunk = {{0, {settled(0, "one")}}}, .onFinish = {settled(1, "two")}});
    std::weak_ptr<ScriptedTranscriber> weak = engine;
    const QString path = wav(16000);
    EXPECT_EQ(run(path, engine, 100ms), result({one}, QStringLiteral("timeout")));
    engine.reset();
    auto held = weak.lock();
    ASSERT_TRUE(held); // the finishing still owns it
    held->release();
}

TEST_F(LivePass, RefusesFilesThatAreNotTheRecordingFormatAndStopsWhenCancelled)
{
    const QString cd = home.path() + QStringLiteral("/cd.wav");
    writeWavFile(cd, toneFrames(4410, 44100, 2), 44100, 2, WavSampleFormat::pcm16);
    auto engine = std::make_shared<ScriptedTranscriber>(ScriptedTranscriber::Script{});
    EXPECT_EQ(run(cd, engine), std::unexpected(AudioImportFailure(AudioImportError::verificationFailed)));
    EXPECT_EQ(run(home.path() + QStringLiteral("/missing.wav"), engine),
              std::unexpected(AudioImportFailure(AudioImportError::verificationFailed)));
    EXPECT_FALSE(engine->started);

    // The token stays cancelled from here on, so this comes last. No chunk is fed, yet the engine
    // is finished.
    cancel.cancel();
    EXPECT_EQ(run(wav(32000), engine), std::unexpected(AudioImportFailure(CancellationError{})));
    EXPECT_TRUE(engine->fed.empty());
    EXPECT_TRUE(engine->finishCalled);
}

/*
 * Runs the final transcriber against a scripted runtime in place of a real engine, with empty
 * files on disk standing for the models. A test sets the script, starts a pass, then compares the
 * result, the reported stages and the runtime's event list, which shows the order of loads,
 * decodes and unloads. Flags set by the runtime tell the test thread when a load or decode is
 * under way, so cancelling and unloading can be timed to fall inside it. The runtime's script and
 * last settings have no lock: tests set the script before a pass and read the settings after it.
 */
#include "finalpass/WhisperFinalTranscriber.h"

#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace vesmar {
namespace {

using namespace std::chrono_literals;
using test::waitForFuture;

// A runtime that records what happens to its engines and replays scripted segments.
class ScriptedRuntime : public WhisperRuntime {
public:
    // The engine plays the fields in a fixed order: it reports the segments, calls whileRunning,
    // waits if waitForCancel is set, then returns the failure if there is one, and otherwise the
    // segments. A script with both segments and a failure therefore still reports progress before
    // it fails.
    struct Script {
        QList<Segment> segments;
        std::optional<QString> failure;
        bool waitForCancel = false; // run until cancelled or unloaded
        std::function<void()> whileRunning;
    };

    class ScriptedEngine : public Engine {
    public:
        ScriptedEngine(ScriptedRuntime& runtime, QString file) : runtime_(runtime), file_(std::move(file)) {}

        std::expected<QList<Segment>, Failure> transcribe(std::span<const float>, const Settings& settings,
                                                          const Found& found,
                                                          const std::function<bool()>& cancelled) override
        {
            // Held for the whole decode, so unload() cannot record its event until this call has
            // returned.
            std::unique_lock running(running_);
            runtime_.event("transcribe " + file_);
            runtime_.lastSettings = settings;
            const Script script = runtime_.script;
            // Segments are handed over one at a time, so the transcriber gets a separate progress
            // call for each.
            for (const Segment& s : script.segments)
                found({s});
            if (script.whileRunning)
                script.whileRunning();
            if (script.waitForCancel) {
                // Set after the "transcribe" event is recorded, so a test that has seen this flag
                // knows the event is already in the list.
                runtime_.running = true;
                test::holdUntil([&] { return cancelled() || unloading_; }, test::kHoldLimit);
                return std::unexpected(Cancelled{});
            }
            if (script.failure)
                return std::unexpected(*script.failure);
            return script.segments;
        }

        void unload() override
        {
            // The flag must be set before the lock is taken. A waiting decode holds the lock and
            // watches this flag, so in the opposite order unload() would block on a decode that
            // had not been told to stop.
            unloading_ = true;
            std::lock_guard wait(running_);
            runtime_.event("unload " + file_);
        }

    private:
        ScriptedRuntime& runtime_;
        QString file_;
        std::mutex running_;
        // Atomic because unload() writes it without the lock while a decode on another thread
        // reads it.
        std::atomic_bool unloading_ = false;
    };

    std::expected<std::shared_ptr<Engine>, Failure> load(const QString& modelFile,
                                                         const std::function<bool()>& cancelled) override
    {
        const QString name = QFileInfo(modelFile).fileName();
        event("load " + name);
        if (loadWaitsForCancel) {
            loading = true;
            test::holdUntil(cancelled, test::kHoldLimit);
            return std::unexpected(Cancelled{});
        }
        if (loadFailure)
            return std::unexpected(*loadFailure);
        // The engine keeps a plain reference to this runtime, so the runtime must outlive every
        // engine it hands out.
        return std::make_shared<ScriptedEngine>(*this, name);
    }

    void event(const QString& e)
    {
        std::lock_guard lock(mutex);
        events << e;
    }
    QStringList takeEvents()
    {
        std::lock_guard lock(mutex);
        // Empties the list as it returns it, so each call covers only what happened since the
        // previous one.
        return std::exchange(events, {});
    }

    std::mutex mutex;
    QStringList events;
    Script script;
    std::optional<QString> loadFailure;
    bool loadWaitsForCancel = false; // the load runs until it is told the pass is cancelled
    // Atomic because the test thread polls it while the load is still running. Nothing resets it,
    // so it can signal only the first waiting load of a runtime.
    std::atomic_bool loading = false;
    Settings lastSettings;
    std::atomic_bool running = false;
};

class WhisperFinalTranscriberTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (FinalModel m : finalModel::allCases)
            complete(m);
    }

    // Creates the model file and its marker, both empty. That is enough here because the scripted
    // load uses only the file's name and never opens it.
    void complete(FinalModel m)
    {
        for (const QString& path : {models.modelFile(m), models.markerFile(m)}) {
            QDir().mkpath(QFileInfo(path).path());
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
    }

    // Runs one pass to its end and returns its result. Tests that must act in the middle of a pass
    // call the transcriber directly instead, since this helper blocks. The audio is a constant
    // signal at 16000 samples per second, so the default 40 seconds is 640000 samples.
    std::expected<QList<Segment>, FinalTranscriberFailure> transcribe(
        FinalModel model, std::optional<QList<AudioSpan>> clips = std::nullopt, CancellationToken cancel = {},
        double seconds = 40.0)
    {
        // Cleared for each pass, so index 0 is always the first stage of the latest one.
        stages.clear();
        auto future = transcriber.transcribe(std::vector<float>(static_cast<std::size_t>(seconds * 16000), 0.1f),
                                             TranscriptLanguage::pl, model, std::move(clips),
                                             [this](const FinalPassStage& s) {
                                                 // The stage callback may run on a worker thread,
                                                 // hence the lock around the list.
                                                 std::lock_guard lock(mutex);
                                                 stages.push_back(s);
                                             },
                                             cancel);
        EXPECT_TRUE(waitForFuture(future, 10s));
        return future.result();
    }

    // The declaration order matters: the models need the folder and the gate, and the transcriber
    // needs the models and the runtime. Members are destroyed in reverse, so the transcriber goes
    // before the runtime its engines refer to.
    QTemporaryDir root;
    std::shared_ptr<NetworkGate> gate = std::make_shared<NetworkGate>(false, NetworkGate::LibraryLocks{});
    WhisperModels models{root.path(), true, gate};
    std::shared_ptr<ScriptedRuntime> runtime = std::make_shared<ScriptedRuntime>();
    WhisperFinalTranscriber transcriber{models, runtime};
    std::mutex mutex;
    std::vector<FinalPassStage> stages;
};

TEST_F(WhisperFinalTranscriberTest, KeepsOneEngineAndSwapsItForTheOtherModel)
{
    // The first text is wrapped in time tokens that must be stripped along with the leading space.
    // The second is empty once its token is gone, so the whole segment is dropped and one remains.
    runtime->script.segments = {{0.0f, 2.5f, "<|0.00|> Dzień dobry<|2.50|>"}, {2.5f, 4.0f, " <|nospeech|> "}};
    const auto first = transcribe(FinalModel::turbo);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(*first, (QList<Segment>{{0.0, 2.5, "Dzień dobry"}}));
    EXPECT_EQ(runtime->takeEvents(), (QStringList{"load ggml-large-v3-turbo.bin", "transcribe ggml-large-v3-turbo.bin"}));
    EXPECT_EQ(runtime->lastSettings, WhisperFinalTranscriber::decodingSettings(TranscriptLanguage::pl, std::nullopt));
    EXPECT_EQ(runtime->lastSettings.language, "pl");
    EXPECT_EQ(runtime->lastSettings.windowClipTime, 1.0f);

    // The same model again: no file check (the marker is gone), no new load.
    QFile::remove(models.markerFile(FinalModel::turbo));
    ASSERT_TRUE(transcribe(FinalModel::turbo).has_value());
    EXPECT_EQ(runtime->takeEvents(), QStringList{"transcribe ggml-large-v3-turbo.bin"});
    ASSERT_GE(stages.size(), 2u);
    // The loading stage is reported even though this pass reused the engine and loaded nothing.
    EXPECT_EQ(stages[0], FinalPassStage::loadingModel());
    EXPECT_EQ(stages[1], FinalPassStage::transcribing(0.0));

    // The other model: the first engine is unloaded before the second loads.
    ASSERT_TRUE(transcribe(FinalModel::largeV3).has_value());
    EXPECT_EQ(runtime->takeEvents(), (QStringList{"unload ggml-large-v3-turbo.bin", "load ggml-large-v3.bin",
                                                  "transcribe ggml-large-v3.bin"}));
    EXPECT_EQ(transcriber.loadedModel(), FinalModel::largeV3);

    waitForFuture(transcriber.unload());
    EXPECT_EQ(runtime->takeEvents(), QStringList{"unload ggml-large-v3.bin"});
    EXPECT_EQ(transcriber.loadedModel(), std::nullopt);
    waitForFuture(transcriber.unload()); // nothing loaded: at once
    EXPECT_TRUE(runtime->takeEvents().isEmpty());
}

TEST_F(WhisperFinalTranscriberTest, FailuresOfTheModelAndTheEngine)
{
    // Capturing has to begin before the failing load, or the message checked below would be
    // missed.
    test::LogCapture logs;
    // Without its marker the model is missing, before any library use.
    QFile::remove(models.markerFile(FinalModel::turbo));
    EXPECT_EQ(transcribe(FinalModel::turbo),
              std::unexpected(FinalTranscriberFailure(FinalTranscriptError::modelMissing(FinalModel::turbo))));
    EXPECT_TRUE(runtime->takeEvents().isEmpty());

    runtime->loadFailure = "VesmarEngines.WhisperLoadFailure 2 (truncated)";
    EXPECT_EQ(transcribe(FinalModel::largeV3),
              std::unexpected(FinalTranscriberFailure(FinalTranscriptError::modelBroken(
                  FinalModel::largeV3, false, "VesmarEngines.WhisperLoadFailure 2 (truncated)"))));
    EXPECT_TRUE(logs.texts().contains("Final model does not load: VesmarEngines.WhisperLoadFailure 2 (truncated)"));
    // A failed load leaves no model behind, so the next pass for the same model tries to load it
    // again.
    EXPECT_EQ(transcriber.loadedModel(), std::nullopt);

    // With the load working again, the failure has to come from the decode, and is reported as
    // engineFailed instead of modelBroken.
    runtime->loadFailure.reset();
    runtime->script.failure = "the model does not know the language pl";
    EXPECT_EQ(transcribe(FinalModel::largeV3),
              std::unexpected(FinalTranscriberFailure(
                  FinalTranscriptError::engineFailed("the model does not know the language pl"))));
}

TEST_F(WhisperFinalTranscriberTest, CancellationWins)
{
    CancellationToken before;
    before.cancel();
    EXPECT_EQ(transcribe(FinalModel::turbo, std::nullopt, before), std::unexpected(FinalTranscriberFailure(CancellationError{})));
    EXPECT_TRUE(runtime->takeEvents().isEmpty()) << "nothing loads for a pass cancelled before its turn";

    // Cancelled while its model loads: the load is told and ends, and nothing stays loaded.
    runtime->loadWaitsForCancel = true;
    CancellationToken loading;
    auto loaded = transcriber.transcribe(std::vector<float>(16000, 0.1f), TranscriptLanguage::en, FinalModel::turbo,
                                         std::nullopt, {}, loading);
    // Cancelling before the load has begun would only repeat the case above, so the test waits for
    // the runtime to report it.
    ASSERT_TRUE(test::waitUntil([&] { return runtime->loading.load(); }));
    loading.cancel();
    ASSERT_TRUE(waitForFuture(loaded));
    EXPECT_EQ(loaded.result(), std::unexpected(FinalTranscriberFailure(CancellationError{})));
    EXPECT_EQ(transcriber.loadedModel(), std::nullopt);
    // There is no "unload" event because the cancelled load never produced an engine.
    EXPECT_EQ(runtime->takeEvents(), QStringList{"load ggml-large-v3-turbo.bin"});
    runtime->loadWaitsForCancel = false;

    // Cancelled while the engine decodes: the finished result is dropped.
    CancellationToken during;
    runtime->script.segments = {{0.0f, 1.0f, " word"}};
    // The lambda cancels its own copy of the token. Copies share their state, so the pass that was
    // given the original sees it too.
    runtime->script.whileRunning = [during] { during.cancel(); };
    EXPECT_EQ(transcribe(FinalModel::turbo, std::nullopt, during),
              std::unexpected(FinalTranscriberFailure(CancellationError{})));

    // Unloaded while it decodes: the pass stops first, then the engine goes.
    runtime->script = {};
    runtime->script.waitForCancel = true;
    auto running = transcriber.transcribe(std::vector<float>(16000, 0.1f), TranscriptLanguage::en, FinalModel::turbo,
                                          std::nullopt, {}, {});
    ASSERT_TRUE(test::waitUntil([&] { return runtime->running.load(); }));
    // Drops the events up to the start of the decode, so that only the unload can remain in the
    // list at the end.
    runtime->takeEvents();
    auto unloaded = transcriber.unload();
    ASSERT_TRUE(waitForFuture(running));
    ASSERT_TRUE(waitForFuture(unloaded));
    // The caller cancelled nothing here, yet a pass stopped by an unload is reported as cancelled,
    // not as an engine failure.
    EXPECT_EQ(running.result(), std::unexpected(FinalTranscriberFailure(CancellationError{})));
    EXPECT_EQ(runtime->takeEvents(), QStringList{"unload ggml-large-v3-turbo.bin"});
}

TEST_F(WhisperFinalTranscriberTest, ProgressRunsOverTheClips)
{
    // Four clips of 10 seconds make 40 seconds to cover. Progress counts the clip time before a
    // segment's end: 25 gives 10 + 5 = 15, or 0.375, and 45 gives 10 + 10 + 5 = 25, or 0.625.
    const QList<AudioSpan> clips{{0, 10}, {20, 30}, {40, 50}, {60, 70}};
    runtime->script.segments = {{5.0f, 25.0f, " a"}, {25.0f, 45.0f, " b"}, {45.0f, 47.0f, " c"}};
    ASSERT_TRUE(transcribe(FinalModel::turbo, clips, {}, 70.0).has_value());
    EXPECT_EQ(runtime->lastSettings.clipTimestamps, (std::vector<float>{0, 10, 20, 30, 40, 50, 60, 70}));
    // The loading stage, transcribing at 0, and one stage for each of the three segments.
    ASSERT_EQ(stages.size(), 5u);
    EXPECT_EQ(stages[2], FinalPassStage::transcribing(0.375));
    EXPECT_EQ(stages[3], FinalPassStage::transcribing(0.625));
    // The last segment ends at 47, which is 27 of 40 seconds or 0.675. That has no exact binary
    // form, so it is checked against bounds.
    const double third = std::get<FinalPassStage::Transcribing>(stages[4].value).progress;
    EXPECT_GT(third, 0.5); // inside the third of four equal clips
    EXPECT_LT(third, 0.75);

    struct Case {
        QList<AudioSpan> clips;
        double t;
        double expected;
    };
    // With clips 0 to 10 and 20 to 30, time 15 falls in the gap: 10 of 20 seconds are covered,
    // which gives 0.5. Clips with no length count as finished, which avoids a division by zero.
    const Case cases[] = {
        {{}, 3.0, 1.0},                     // no clips
        {{{5, 5}}, 0.0, 1.0},               // no time in the clips
        {{{0, 40}}, 10.0, 0.25},            // the whole recording
        {{{0, 10}, {20, 30}}, 15.0, 0.5},   // gaps do not count
        {{{0, 10}}, 60.0, 1.0},             // past the end
        {{{10, 20}}, 5.0, 0.0},             // before the start
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(WhisperFinalTranscriber::clipCoverage(c.clips, c.t), c.expected) << c.t;

    // Without clips, the progress runs over the recording's length.
    runtime->script.segments = {{0.0f, 10.0f, " a"}};
    ASSERT_TRUE(transcribe(FinalModel::turbo, std::nullopt, {}, 40.0).has_value());
    ASSERT_EQ(stages.size(), 3u);
    // The segment ends at 10 of 40 seconds. The same end time would give another value if the
    // audio length passed above changed.
    EXPECT_EQ(stages[2], FinalPassStage::transcribing(0.25));
    EXPECT_TRUE(runtime->lastSettings.clipTimestamps.empty());
}

} // namespace
} // namespace vesmar

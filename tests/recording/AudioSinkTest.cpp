#include "recording/AudioSink.h"

#include "audio/WAVReader.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vesmar {
namespace {

using namespace std::chrono_literals;

class AudioSinkTest : public testing::Test {
protected:
    QTemporaryDir dir;
    FixedClock clock;
    std::vector<AudioSink::Update> updates;

    std::unique_ptr<AudioSink> make(bool call = false, double keepZeroRuns = 10,
                                    std::int64_t mainLimit = WAVWriter::maxSamples)
    {
        AudioSink::State state;
        state.writer.emplace(std::move(*WAVWriter::create(dir.filePath(QStringLiteral("m.wav")), mainLimit)));
        if (call) {
            state.callWriter.emplace(std::move(*WAVWriter::create(dir.filePath(QStringLiteral("m.system.wav")))));
            state.micWriter.emplace(std::move(*WAVWriter::create(dir.filePath(QStringLiteral("m.mic.wav")))));
        }
        state.watch.keepZeroRuns = keepZeroRuns;
        return std::make_unique<AudioSink>(std::move(state), 3s, [this](const AudioSink::Update& u) { updates.push_back(u); },
                                           call ? std::make_shared<CallMix>() : nullptr, clock);
    }
    std::vector<float> read(const char* name)
    {
        return *readAppWAVSamples(dir.filePath(QString::fromLatin1(name)));
    }
};

TEST_F(AudioSinkTest, SilentChunkCompletesZeroBlocks)
{
    auto sink = make();
    sink->append(std::vector<float>(3200, 0.0f), 0);
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].level, 0.0f);
    EXPECT_DOUBLE_EQ(updates[0].zeroSeconds, 0.2);
    EXPECT_EQ(updates[0].samples, 3200);
}

TEST_F(AudioSinkTest, LateChunkIsPaddedAsANoDataGap)
{
    struct Case {
        std::chrono::milliseconds late;
        std::int64_t padding;
    } cases[] = {{5000ms, 78400}, {2500ms, 0}};
    for (const auto& c : cases) {
        updates.clear();
        auto sink = make();
        sink->append(std::vector<float>(1600, 0.1f), 0);
        clock.advance(c.late);
        sink->append(std::vector<float>(1600, 0.1f), 0);
        const auto snapshot = sink->close(clock.monotonic());
        EXPECT_EQ(snapshot.samples, 3200 + c.padding);
        if (c.padding) {
            ASSERT_EQ(snapshot.gaps.size(), 1u);
            EXPECT_EQ(snapshot.gaps[0], (AudioGap{0.1, 0.1 + 4.9, GapReason::noData}));
            EXPECT_EQ(updates.back().recovered, snapshot.gaps[0]);
        } else {
            EXPECT_TRUE(snapshot.gaps.empty());
        }
    }
}

TEST_F(AudioSinkTest, ExpectedGapIsPaddedWhateverItsLength)
{
    auto sink = make();
    sink->append(std::vector<float>(1600, 0.1f), 0);
    sink->withState([](AudioSink::State& s) {
        s.generation = 1;
        s.expectedGap = GapReason::deviceChanged;
    });
    clock.advance(1100ms);
    sink->append(std::vector<float>(800, 0.1f), 0); // stale: written and counted
    sink->append(std::vector<float>(1600, 0.1f), 1);
    const auto snapshot = sink->close(clock.monotonic());
    ASSERT_EQ(snapshot.gaps.size(), 1u);
    EXPECT_EQ(snapshot.gaps[0].reason, GapReason::deviceChanged);
    EXPECT_EQ(snapshot.samples, 1600 + 800 + 15200 + 1600); // 1.1 s less the 0.15 s delivered
}

TEST_F(AudioSinkTest, AbandonedGenerationChangesNothing)
{
    auto sink = make();
    sink->withState([](AudioSink::State& s) {
        s.generation = 2;
        s.abandonedThrough = 1;
    });
    sink->append(std::vector<float>(1600, 0.1f), 1);
    EXPECT_TRUE(updates.empty());
    EXPECT_EQ(sink->close(clock.monotonic()).samples, 0);
}

TEST_F(AudioSinkTest, SteadyLevelRunsAndKeptZeroRuns)
{
    auto sink = make(false, 10);
    auto block = [](double db) { return std::vector<float>(1600, float(std::pow(10.0, db / 20.0))); };
    for (double db : {-30.0, -25.0, -34.5})
        sink->append(block(db), 0);
    EXPECT_DOUBLE_EQ(updates.back().quietSeconds, 0.3);
    sink->append(block(-41.0), 0);
    EXPECT_DOUBLE_EQ(updates.back().quietSeconds, 0.1);
    sink->append(std::vector<float>(16000 * 10, 0.0f), 0);
    sink->append(block(-20.0), 0);
    sink->append(std::vector<float>(16000 * 9 + 14400, 0.0f), 0);
    const auto snapshot = sink->close(clock.monotonic());
    ASSERT_EQ(snapshot.zeroRuns.size(), 1u);
    EXPECT_DOUBLE_EQ(snapshot.zeroRuns[0].start, 0.4);
    EXPECT_DOUBLE_EQ(snapshot.zeroRuns[0].end, 10.4);
}

TEST_F(AudioSinkTest, StopAfterSilencePadsTheTailOfAllTracks)
{
    auto sink = make(true);
    sink->append(std::vector<float>(1600, 0.1f), 0);
    clock.advance(4s);
    const auto snapshot = sink->close(clock.monotonic());
    EXPECT_EQ(snapshot.samples, 1600 + 64000);
    ASSERT_EQ(snapshot.gaps.size(), 1u);
    EXPECT_EQ(snapshot.gaps[0].reason, GapReason::noData);
    EXPECT_EQ(read("m.wav").size(), 65600u);
    EXPECT_EQ(read("m.mic.wav").size(), 65600u);
    EXPECT_EQ(read("m.system.wav").size(), 65600u);
}

TEST_F(AudioSinkTest, CallIsMixedAndClamped)
{
    auto sink = make(true);
    sink->callMix()->append(std::vector<float>(1000, 0.7f));
    sink->append(std::vector<float>(1600, 0.8f), 0);
    sink->close(clock.monotonic());
    const auto mix = read("m.wav");
    const auto call = read("m.system.wav");
    const auto mic = read("m.mic.wav");
    ASSERT_EQ(mix.size(), 1600u);
    EXPECT_FLOAT_EQ(mix[0], 1.0f);
    EXPECT_NEAR(mix[1500], 0.8f, 1e-4);
    EXPECT_NEAR(call[999], 0.7f, 1e-4);
    EXPECT_EQ(call[1000], 0.0f);
    EXPECT_NEAR(mic[0], 0.8f, 1e-4);
    EXPECT_GT(updates.back().callLevel, 0.0f);
}

TEST_F(AudioSinkTest, WriteFailureIsReportedOnceAndStopsWriting)
{
    AudioSink::State state;
    state.writer.emplace(std::move(*WAVWriter::create(dir.filePath(QStringLiteral("m.wav")), 1600)));
    auto feed = ChunkStream::make();
    state.feed = feed;
    AudioSink sink(std::move(state), 3s, [this](const AudioSink::Update& u) { updates.push_back(u); }, nullptr, clock);
    sink.append(std::vector<float>(1600, 0.1f), 0);
    sink.append(std::vector<float>(1600, 0.1f), 0);
    ASSERT_EQ(updates.size(), 2u);
    ASSERT_TRUE(updates[1].error);
    EXPECT_EQ(updates[1].error->kind, RecordingError::Kind::wavWrite);
    sink.append(std::vector<float>(1600, 0.1f), 0);
    EXPECT_EQ(updates.size(), 2u);
    const auto snapshot = sink.close(clock.monotonic());
    EXPECT_EQ(snapshot.samples, 1600);
    EXPECT_EQ(snapshot.error, updates[1].error);
    EXPECT_TRUE(feed->isFinished());
    EXPECT_EQ(feed->next()->size(), 1600u); // only the written chunk reached the transcriber
    EXPECT_FALSE(feed->next());
}

TEST_F(AudioSinkTest, FailedMainWriteCutsTheCallTracksBackToItsLength)
{
    struct Case {
        const char* name;
        std::chrono::seconds lateBeforeStop;
    } cases[] = {{"chunk", 0s}, {"tail padding at stop", 4s}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        updates.clear();
        // Room for two chunks in the main file; the call tracks have no limit.
        auto sink = make(true, 10, 3200);
        sink->append(std::vector<float>(1600, 0.1f), 0);
        sink->append(std::vector<float>(1600, 0.1f), 0);
        clock.advance(c.lateBeforeStop);
        if (c.lateBeforeStop == 0s)
            sink->append(std::vector<float>(1600, 0.1f), 0);
        const auto snapshot = sink->close(clock.monotonic());
        ASSERT_TRUE(snapshot.error);
        EXPECT_EQ(snapshot.samples, 3200);
        EXPECT_EQ(read("m.wav").size(), 3200u);
        EXPECT_EQ(read("m.mic.wav").size(), 3200u);
        EXPECT_EQ(read("m.system.wav").size(), 3200u);
    }
}

TEST_F(AudioSinkTest, CallPadsTheMicrophoneWhileNoMicrophoneChunkArrives)
{
    auto sink = make(true);
    auto feed = ChunkStream::make();
    sink->withState([&](AudioSink::State& s) { s.feed = feed; });
    sink->appendCall(std::vector<float>(1600, 0.5f));
    EXPECT_EQ(sink->withState([](AudioSink::State& s) { return s.samples; }), 0); // within the limit: queued
    clock.advance(4s);
    sink->appendCall(std::vector<float>(1600, 0.25f));
    clock.advance(100ms);
    sink->appendCall(std::vector<float>(1600, -0.25f));
    // Nothing is left waiting in the call's queue, however long the microphone stays away.
    EXPECT_EQ(sink->callMix()->queued(), 0);
    clock.advance(100ms);
    sink->append(std::vector<float>(1600, 0.1f), 0); // the microphone returns: no further padding
    const auto snapshot = sink->close(clock.monotonic());
    EXPECT_EQ(snapshot.samples, 6400);
    ASSERT_EQ(snapshot.gaps.size(), 1u);
    EXPECT_EQ(snapshot.gaps[0], (AudioGap{0, 0.3, GapReason::noData}));
    const auto mix = read("m.wav");
    const auto call = read("m.system.wav");
    const auto mine = read("m.mic.wav");
    ASSERT_EQ(mix.size(), 6400u);
    ASSERT_EQ(call.size(), 6400u);
    ASSERT_EQ(mine.size(), 6400u);
    EXPECT_NEAR(call[0], 0.5f, 1e-4);
    EXPECT_NEAR(call[1600], 0.25f, 1e-4);
    EXPECT_NEAR(call[3200], -0.25f, 1e-4);
    EXPECT_NEAR(mix[3200], -0.25f, 1e-4);
    EXPECT_EQ(mine[3200], 0.0f);
    EXPECT_NEAR(mix[4800], 0.1f, 1e-4);
    std::size_t fed = 0;
    while (auto chunk = feed->next())
        fed += chunk->size();
    EXPECT_EQ(fed, 6400u);
}

TEST_F(AudioSinkTest, SourceErrorIsReportedWhenNothingFailedToWrite)
{
    auto sink = make();
    sink->withState([](AudioSink::State& s) { s.sourceError = RecordingError::capture(QStringLiteral("gone")); });
    EXPECT_EQ(sink->close(clock.monotonic()).error, RecordingError::capture(QStringLiteral("gone")));
}

} // namespace
} // namespace vesmar

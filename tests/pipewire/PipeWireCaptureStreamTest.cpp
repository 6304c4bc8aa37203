// The capture stream while its loop thread is late: what the sink plays arrives whole.
#include "PipeWireDaemons.h"
#include "support/TestSupport.h"

#include "pipewire/PipeWireCaptureStream.h"

#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace vesmar {

namespace {

using test::PipeWireDaemons;

constexpr int kRate = 16000;
constexpr float kLoud = 0.1f;

// How the loop thread comes to be late, for longer than the stream's few buffers last.
enum class Lateness { slowConsumer, lockHeldElsewhere };

const char* nameOf(Lateness lateness)
{
    return lateness == Lateness::slowConsumer ? "SlowConsumer" : "LockHeldElsewhere";
}

void PrintTo(Lateness lateness, std::ostream* out)
{
    *out << nameOf(lateness);
}

class PipeWireCaptureStreamTest : public ::testing::TestWithParam<Lateness> {};

TEST_P(PipeWireCaptureStreamTest, ALateLoopThreadLosesNothing)
{
    constexpr auto kLate = std::chrono::milliseconds(400);
    PipeWireDaemons daemons;
    if (!daemons.isRunning())
        GTEST_SKIP() << "no PipeWire daemon in this environment: " << daemons.whyNotRunning().toStdString();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString wav = dir.filePath("tone.wav");
    constexpr double seconds = 2;
    test::writeWavFile(wav, test::sineWave(440, seconds, kRate), kRate, 1);

    auto graph = PipeWireGraph::connect(QStringLiteral("test.capture"));
    ASSERT_TRUE(graph);
    std::mutex mutex;
    std::vector<float> samples;
    std::size_t loudChunks = 0;
    std::unique_ptr<PipeWireCaptureStream> stream;
    {
        PipeWireGraph::Locker lock(**graph);
        pw_properties* props = pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Capture",
                                                 PW_KEY_NODE_NAME, "vesmar-test-capture", PW_KEY_TARGET_OBJECT,
                                                 "vesmar-test-sink", PW_KEY_STREAM_CAPTURE_SINK, "true", nullptr);
        PipeWireCaptureStream::Handlers handlers;
        handlers.data = [&](std::span<const float> chunk, const PipeWireCaptureStream::Format&) {
            const bool loud = std::ranges::any_of(chunk, [](float s) { return std::abs(s) > kLoud; });
            std::unique_lock guard(mutex);
            samples.insert(samples.end(), chunk.begin(), chunk.end());
            if (loud && loudChunks++ == 3 && GetParam() == Lateness::slowConsumer) {
                guard.unlock();
                std::this_thread::sleep_for(kLate);
            }
        };
        stream = PipeWireCaptureStream::create(**graph, "test capture", props, {SPA_AUDIO_CHANNEL_MONO}, true,
                                               std::move(handlers));
        ASSERT_TRUE(stream);
    }
    const auto count = [&] {
        std::lock_guard guard(mutex);
        return std::pair(samples.size(), loudChunks);
    };
    // The stream runs once the sink does.
    ASSERT_TRUE(test::waitUntil([&] { return count().first >= kRate / 10; }, std::chrono::seconds(20)));

    QProcess* player = daemons.play(wav, QStringLiteral("Tone"), QStringLiteral("tone"));
    if (GetParam() == Lateness::lockHeldElsewhere) {
        ASSERT_TRUE(test::waitUntil([&] { return count().second > 3; }, std::chrono::seconds(20)));
        PipeWireGraph::Locker lock(**graph);
        std::this_thread::sleep_for(kLate);
    }
    ASSERT_TRUE(test::waitUntil([&] { return player->state() == QProcess::NotRunning; }, std::chrono::seconds(20)));
    // The player has handed over all; what the sink still holds follows within half a second.
    const std::size_t ended = count().first;
    ASSERT_TRUE(test::waitUntil([&] { return count().first >= ended + kRate / 2; }, std::chrono::seconds(20)));
    {
        PipeWireGraph::Locker lock(**graph);
        stream.reset();
    }

    const auto isLoud = [](float s) { return std::abs(s) > kLoud; };
    const auto first = std::ranges::find_if(samples, isLoud);
    const auto last = std::ranges::find_if(samples.rbegin(), samples.rend(), isLoud).base();
    ASSERT_LT(first, last);
    // The player may leave off the last few milliseconds, and a player late on a loaded
    // machine may stretch the tone with gaps; lost frames shorten it.
    EXPECT_GT(double(last - first) / kRate, seconds - 0.05);
}

INSTANTIATE_TEST_SUITE_P(Lateness, PipeWireCaptureStreamTest,
                         ::testing::Values(Lateness::slowConsumer, Lateness::lockHeldElsewhere),
                         [](const auto& info) { return std::string(nameOf(info.param)); });

} // namespace

} // namespace vesmar

// The two live sources against a real PipeWire daemon and session manager of the test's own.
#include "PipeWireDaemons.h"
#include "support/TestSupport.h"

#include "pipewire/CallApps.h"
#include "pipewire/CallAudioSource.h"
#include "pipewire/MicrophoneSource.h"

#include <QTemporaryDir>

#include <gmock/gmock.h>

#include <atomic>
#include <cmath>
#include <mutex>

namespace vesmar {

namespace {

using test::PipeWireDaemons;

// What a source handed over, gathered from its queues.
struct Capture {
    std::mutex mutex;
    std::vector<float> samples;
    std::vector<AudioSourceEvent> events;
    std::atomic<bool> emptyChunk = false;

    AudioSource::Deliver deliver()
    {
        return [this](const AudioChunk& chunk) {
            if (chunk.empty())
                emptyChunk = true;
            std::lock_guard lock(mutex);
            samples.insert(samples.end(), chunk.begin(), chunk.end());
        };
    }
    AudioSource::OnEvent onEvent()
    {
        return [this](const AudioSourceEvent& event) {
            std::lock_guard lock(mutex);
            events.push_back(event);
        };
    }
    size_t sampleCount()
    {
        std::lock_guard lock(mutex);
        return samples.size();
    }
    // Samples past the first after-th, once count of them have arrived.
    bool waitForSignal(size_t after, size_t count)
    {
        // Silence while the graph starts up does not count.
        return test::waitUntil([&] {
            std::lock_guard lock(mutex);
            const auto loud = std::find_if(samples.begin(), samples.end(), [](float s) { return std::abs(s) > 0.01f; });
            return loud != samples.end() && samples.end() - loud >= static_cast<std::ptrdiff_t>(after + count);
        }, std::chrono::seconds(20));
    }
    std::vector<float> signal(size_t after, size_t count)
    {
        std::lock_guard lock(mutex);
        const auto loud = std::find_if(samples.begin(), samples.end(), [](float s) { return std::abs(s) > 0.01f; });
        return {loud + after, loud + after + count};
    }
};

double rms(std::span<const float> x)
{
    double sum = 0;
    for (float v : x)
        sum += double(v) * v;
    return std::sqrt(sum / x.size());
}

// The median over blocks of 0.1 s: a block the loaded machine could not fill in time does
// not decide.
double medianOverBlocks(const std::vector<float>& x, const std::function<double(std::span<const float>)>& measure)
{
    std::vector<double> values;
    for (size_t at = 0; at + 1600 <= x.size(); at += 1600)
        values.push_back(measure(std::span<const float>(x).subspan(at, 1600)));
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

double amplitudeOf(const std::vector<float>& x, double frequency)
{
    return medianOverBlocks(x, [frequency](std::span<const float> block) {
        return test::amplitudeAt(block, frequency, kAudioSampleRate);
    });
}

double levelOf(const std::vector<float>& x)
{
    return medianOverBlocks(x, [](std::span<const float> block) { return rms(block); });
}

class LiveCaptureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        daemons_ = std::make_unique<PipeWireDaemons>();
        if (!daemons_->isRunning())
            GTEST_SKIP() << "no PipeWire daemon in this environment: " << daemons_->whyNotRunning().toStdString();
        ASSERT_TRUE(tones_.isValid());
    }
    void TearDown() override { daemons_.reset(); }

    // A tone of half amplitude at 48 kHz, the same in every channel, long enough to outlast the test.
    QString tone(double frequency, int channels = 2)
    {
        const QString path = tones_.filePath(QStringLiteral("tone-%1-%2.wav").arg(frequency).arg(channels));
        const std::vector<float> mono = test::sineWave(frequency, 30, 48000, 0.5f);
        std::vector<float> frames;
        frames.reserve(mono.size() * channels);
        for (float s : mono)
            frames.insert(frames.end(), channels, s);
        test::writeWavFile(path, frames, 48000, channels);
        return path;
    }

    std::unique_ptr<PipeWireDaemons> daemons_;
    QTemporaryDir tones_;
};

TEST_F(LiveCaptureTest, CallSourceCapturesTheChosenApplicationOnly)
{
    const CallApp chosen{QStringLiteral("vesmar-fake-call"), QStringLiteral("Fake Call")};
    CallAudioSource source(CallScope::app(chosen));
    Capture capture;
    // The application has no stream yet: capture starts and waits for one.
    auto started = source.start(capture.deliver(), capture.onEvent());
    ASSERT_TRUE(test::waitForFuture(started));
    ASSERT_TRUE(started.result().has_value());

    daemons_->play(tone(440), chosen.name, chosen.bundleID);
    daemons_->play(tone(1000), QStringLiteral("Other Call"), QStringLiteral("vesmar-other-call"));
    const std::vector<CallApp> both{chosen, CallApp{QStringLiteral("vesmar-other-call"), QStringLiteral("Other Call")}};
    EXPECT_TRUE(test::waitUntil([&] { return CallApps::list() == both; })) << CallApps::list().size();

    ASSERT_TRUE(capture.waitForSignal(8000, 16000));
    const std::vector<float> signal = capture.signal(8000, 16000);
    auto stopped = source.stop();
    ASSERT_TRUE(test::waitForFuture(stopped));

    EXPECT_NEAR(amplitudeOf(signal, 440), 0.5, 0.1);
    EXPECT_LT(amplitudeOf(signal, 1000), 0.01);
    EXPECT_NEAR(levelOf(signal), 0.5 / std::sqrt(2.0), 0.07);
    EXPECT_FALSE(capture.emptyChunk);
    std::lock_guard lock(capture.mutex);
    EXPECT_THAT(capture.events, ::testing::IsEmpty());
}

TEST_F(LiveCaptureTest, WholeComputerCapturesEveryApplication)
{
    daemons_->play(tone(440), QStringLiteral("Fake Call"), QStringLiteral("vesmar-fake-call"));
    daemons_->play(tone(1000), QStringLiteral("Other Call"), QStringLiteral("vesmar-other-call"));
    ASSERT_TRUE(test::waitUntil([] { return CallApps::list().size() == 2; }));
    CallAudioSource source(CallScope::wholeComputer());
    Capture capture;
    auto started = source.start(capture.deliver(), capture.onEvent());
    ASSERT_TRUE(test::waitForFuture(started));
    ASSERT_TRUE(started.result().has_value());

    ASSERT_TRUE(capture.waitForSignal(8000, 16000));
    auto stopped = source.stop();
    ASSERT_TRUE(test::waitForFuture(stopped));
    const std::vector<float> signal = capture.signal(8000, 16000);
    EXPECT_NEAR(amplitudeOf(signal, 440), 0.5, 0.1);
    EXPECT_NEAR(amplitudeOf(signal, 1000), 0.5, 0.1);

    // A stopped source starts again with new callbacks; the old ones hear nothing more.
    const size_t before = capture.sampleCount();
    Capture again;
    started = source.start(again.deliver(), again.onEvent());
    ASSERT_TRUE(test::waitForFuture(started));
    ASSERT_TRUE(started.result().has_value());
    ASSERT_TRUE(again.waitForSignal(0, 1600));
    stopped = source.stop();
    ASSERT_TRUE(test::waitForFuture(stopped));
    EXPECT_EQ(capture.sampleCount(), before);
}

TEST_F(LiveCaptureTest, MicrophoneRecordsItsDeviceAndReportsItsRemoval)
{
    const QString deviceID = QStringLiteral("vesmar-test-mic");
    // A virtual input that plays back what is sent to its sink side.
    QProcess* device = daemons_->launch(
        QStringLiteral("pw-loopback"),
        {QStringLiteral("-m"), QStringLiteral("[ MONO ]"),
         QStringLiteral("--capture-props=media.class=Audio/Sink node.name=vesmar-test-mic-in"),
         QStringLiteral("--playback-props=media.class=Audio/Source node.name=vesmar-test-mic "
                        "node.description=\"Test microphone\"")});
    ASSERT_TRUE(test::waitUntil([&] {
        const auto devices = AudioInputDevices::all();
        return std::any_of(devices.begin(), devices.end(), [&](const AudioInputDevice& d) { return d.id == deviceID; });
    }));
    const auto devices = AudioInputDevices::all();
    EXPECT_EQ(devices.front().name, QStringLiteral("Test microphone"));
    daemons_->launch(QStringLiteral("pw-play"), {QStringLiteral("--target"), QStringLiteral("vesmar-test-mic-in"), tone(440, 1)});

    MicrophoneSource source(deviceID);
    auto prepared = source.prepare();
    ASSERT_TRUE(test::waitForFuture(prepared));
    EXPECT_TRUE(prepared.result().has_value());
    Capture capture;
    auto started = source.start(capture.deliver(), capture.onEvent());
    ASSERT_TRUE(test::waitForFuture(started));
    ASSERT_TRUE(started.result().has_value()) << int(started.result().error().kind);
    ASSERT_TRUE(capture.waitForSignal(8000, 8000));
    EXPECT_NEAR(amplitudeOf(capture.signal(8000, 8000), 440), 0.5, 0.1);

    PipeWireDaemons::end(device);
    ASSERT_TRUE(test::waitUntil([&] {
        std::lock_guard lock(capture.mutex);
        return !capture.events.empty();
    }));
    auto stopped = source.stop();
    ASSERT_TRUE(test::waitForFuture(stopped));
    std::lock_guard lock(capture.mutex);
    EXPECT_THAT(capture.events, ::testing::ElementsAre(AudioSourceEvent::deviceDisconnected()));
}

TEST_F(LiveCaptureTest, MicrophoneStartFailsForAnUnknownDevice)
{
    MicrophoneSource source(QStringLiteral("no-such-device"));
    Capture capture;
    auto started = source.start(capture.deliver(), capture.onEvent());
    ASSERT_TRUE(test::waitForFuture(started));
    EXPECT_EQ(started.result(), std::unexpected(CaptureError::deviceNotFound()));
    auto stopped = source.stop();
    EXPECT_TRUE(test::waitForFuture(stopped));
}

// No daemon at all: every entry point fails clearly and nothing hangs.
TEST(NoPipeWireTest, SourcesFailAtStartAndListsAreEmpty)
{
    QTemporaryDir empty;
    const QByteArray saved = qgetenv("PIPEWIRE_RUNTIME_DIR");
    qputenv("PIPEWIRE_RUNTIME_DIR", QFile::encodeName(empty.path()));
    qunsetenv("PIPEWIRE_REMOTE");

    EXPECT_TRUE(AudioInputDevices::all().empty());
    EXPECT_TRUE(CallApps::list().empty());
    MicrophoneSource microphone(QStringLiteral("any"));
    auto micStarted = microphone.start([](const AudioChunk&) {}, [](const AudioSourceEvent&) {});
    ASSERT_TRUE(test::waitForFuture(micStarted));
    EXPECT_EQ(micStarted.result(), std::unexpected(CaptureError::cannotUseDevice(QStringLiteral("any"))));
    CallAudioSource call(CallScope::wholeComputer());
    auto callStarted = call.start([](const AudioChunk&) {}, [](const AudioSourceEvent&) {});
    ASSERT_TRUE(test::waitForFuture(callStarted));
    EXPECT_EQ(callStarted.result(), std::unexpected(CaptureError::cannotUseDevice(QStringLiteral("system audio"))));
    auto stopped = call.stop();
    EXPECT_TRUE(test::waitForFuture(stopped));

    if (saved.isNull())
        qunsetenv("PIPEWIRE_RUNTIME_DIR");
    else
        qputenv("PIPEWIRE_RUNTIME_DIR", saved);
}

} // namespace
} // namespace vesmar

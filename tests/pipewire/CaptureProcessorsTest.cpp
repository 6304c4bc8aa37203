#include "pipewire/CaptureProcessors.h"

#include <gmock/gmock.h>

namespace vesmar {
namespace {

using ::testing::ElementsAre;

struct Received {
    std::vector<AudioChunk> chunks;
    std::vector<AudioSourceEvent> events;
    AudioSource::Deliver deliver()
    {
        return [this](const AudioChunk& c) { chunks.push_back(c); };
    }
    AudioSource::OnEvent onEvent()
    {
        return [this](const AudioSourceEvent& e) { events.push_back(e); };
    }
};

TEST(CaptureProcessorsTest, MixesFramesDownToOneChannel)
{
    const std::vector<float> stereo = {0.5f, -0.5f, 1.0f, 0.5f, 0.25f};
    EXPECT_THAT(mixDownToMono(stereo, 2), ElementsAre(0.0f, 0.75f)); // a trailing half frame is dropped
    EXPECT_THAT(mixDownToMono(stereo, 1), ElementsAre(0.5f, -0.5f, 1.0f, 0.5f, 0.25f));
    EXPECT_TRUE(mixDownToMono(stereo, 0).empty());
    EXPECT_TRUE(mixDownToMono({}, 2).empty());
}

TEST(CaptureProcessorsTest, MicrophoneSendsOnlyTheFirstEventAndKeepsDelivering)
{
    Received got;
    SampleProcessor processor(got.deliver(), got.onEvent());
    processor.handle(std::vector<float>{0.1f, 0.2f}, 16000, 1);
    processor.handle(std::vector<float>{}, 16000, 1); // nothing to deliver
    processor.handle(std::vector<float>{0.3f}, 48000, 1);
    processor.send(AudioSourceEvent::deviceDisconnected());
    processor.handle(std::vector<float>{0.4f, 0.6f}, 16000, 2);
    EXPECT_THAT(got.chunks, ElementsAre(AudioChunk{0.1f, 0.2f}, AudioChunk{0.5f}));
    EXPECT_THAT(got.events, ElementsAre(AudioSourceEvent::failed(
                                QStringLiteral("failed(\"the microphone's buffer does not match 48000 Hz, 1 ch\")"))));
}

TEST(CaptureProcessorsTest, MicrophoneRuntimeErrorWinsOverALaterDisconnect)
{
    Received got;
    SampleProcessor processor(got.deliver(), got.onEvent());
    processor.send(AudioSourceEvent::interrupted(QStringLiteral("stream error")));
    processor.send(AudioSourceEvent::deviceDisconnected());
    EXPECT_THAT(got.events, ElementsAre(AudioSourceEvent::interrupted(QStringLiteral("stream error"))));
}

TEST(CaptureProcessorsTest, NothingArrivesAfterAFlush)
{
    Received got;
    SampleProcessor microphone(got.deliver(), got.onEvent());
    CallProcessor call(got.deliver(), got.onEvent());
    microphone.flush();
    call.flush();
    EXPECT_TRUE(microphone.isFlushed());
    microphone.handle(std::vector<float>{0.1f}, 16000, 1);
    microphone.send(AudioSourceEvent::deviceDisconnected());
    call.handle(std::vector<float>{0.1f}, 16000, 1);
    call.fail(QStringLiteral("late"));
    EXPECT_TRUE(got.chunks.empty());
    EXPECT_TRUE(got.events.empty());
}

TEST(CaptureProcessorsTest, CallStopsDeliveringOnceFailed)
{
    Received got;
    CallProcessor processor(got.deliver(), got.onEvent());
    processor.configure(16000, 2);
    processor.handle(std::vector<float>{0.2f, 0.4f}, 16000, 2);
    processor.handle(std::vector<float>{0.2f, 0.4f}, 44100, 2);
    EXPECT_TRUE(processor.hasFailed());
    processor.handle(std::vector<float>{0.2f, 0.4f}, 16000, 2);
    processor.fail(QStringLiteral("the tap could not be made again"));
    EXPECT_THAT(got.chunks, ElementsAre(AudioChunk{0.3f}));
    EXPECT_THAT(got.events, ElementsAre(AudioSourceEvent::failed(
                                QStringLiteral("failed(\"the call's buffer does not match 44100 Hz, 2 ch\")"))));
}

} // namespace
} // namespace vesmar

// The samples a player plays: exact positions, pitch-keeping speeds, decoding failures.
#include "ffmpeg/M4AEncoder.h"
#include "ffmpeg/PlaybackSamples.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace vesmar;
using namespace vesmar::test;

namespace {

constexpr int kRate = 16000;

// Everything from the current position to the end, read in pieces a stream would ask for.
std::vector<float> readAll(PlaybackSamples& samples, std::optional<FFmpegError>* failure = nullptr)
{
    std::vector<float> all;
    // 341 frames divide neither the 1024 samples of an AAC frame nor the lengths of the test
    // files, so pieces straddle the decoder's own blocks.
    std::vector<float> piece(341 * samples.channels());
    for (;;) {
        auto read = samples.read(piece);
        if (!read) {
            if (failure)
                *failure = read.error();
            // Samples read before the failure are kept. A caller that passes no failure sees only
            // a shorter result.
            return all;
        }
        // read returns frames, not samples, hence the factor; for stereo a full piece is 341
        // frames and 682 samples.
        all.insert(all.end(), piece.begin(), piece.begin() + std::ptrdiff_t(*read * samples.channels()));
        // A short piece means the end or a failure that came after some good samples. The empty
        // read that follows brings out such a failure, which would otherwise pass for the end of
        // the file.
        if (*read * samples.channels() < piece.size()) {
            auto last = samples.read({});
            if (!last && failure)
                *failure = last.error();
            return all;
        }
    }
}

// A rising tone: every place in it has its own value.
std::vector<float> ramp(std::size_t frames)
{
    std::vector<float> x(frames);
    // The value starts again after 30000 frames to stay below 1: frame 29999 is about 0.916, frame
    // 30000 is 0. Dividing by a power of two keeps each value exact in a float, so the tests can
    // compare for equality.
    for (std::size_t i = 0; i < frames; ++i)
        x[i] = float(i % 30000) / 32768.0f;
    return x;
}

// Each test gets its own folder. It outlives the locals of the test body, so an opened file is
// closed before the folder is removed.
class PlaybackSamplesTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

TEST_F(PlaybackSamplesTest, WavPlaysExactlyFromAnyFrame)
{
    const std::vector<float> written = ramp(40000);
    writeWavFile(path("ramp.wav"), written, kRate, 1, WavSampleFormat::float32);
    auto samples = PlaybackSamples::open(path("ramp.wav"));
    ASSERT_TRUE(samples);
    PlaybackSamples& s = **samples;
    EXPECT_EQ(s.frameCount(), 40000);
    EXPECT_DOUBLE_EQ(s.duration(), 2.5);
    EXPECT_EQ(s.channels(), 1);
    EXPECT_EQ(s.sampleRate(), kRate);

    EXPECT_EQ(readAll(s), written);
    EXPECT_EQ(s.position(), 40000);
    // The first frame, one in the middle, the last one, and the end itself, from where nothing is
    // left to read.
    for (std::int64_t from : {std::int64_t(0), std::int64_t(12345), std::int64_t(39999), std::int64_t(40000)}) {
        SCOPED_TRACE(from);
        ASSERT_TRUE(s.restart(from, 1.0));
        EXPECT_EQ(s.position(), from);
        EXPECT_EQ(readAll(s), std::vector<float>(written.begin() + from, written.end()));
    }
    // Past either end: the nearest end.
    ASSERT_TRUE(s.restart(-50, 1.0));
    // A negative start is taken as frame 0, so all 40000 frames come back.
    EXPECT_EQ(readAll(s).size(), written.size());
}

TEST_F(PlaybackSamplesTest, StereoAndMoreChannelsPlayAsStereo)
{
    std::vector<float> frames;
    for (float v : sineWave(440, 1, 44100))
        frames.insert(frames.end(), {v, v, v});
    writeWavFile(path("three.wav"), frames, 44100, 3, WavSampleFormat::pcm16);
    auto samples = PlaybackSamples::open(path("three.wav"));
    ASSERT_TRUE(samples);
    EXPECT_EQ((*samples)->channels(), 2);
    EXPECT_EQ((*samples)->sampleRate(), 44100);
    // Three channels are mixed down to two, so one second gives 44100 * 2 samples.
    EXPECT_EQ(readAll(**samples).size(), 2u * 44100);
}

TEST_F(PlaybackSamplesTest, AacSeeksToTheRightPlace)
{
    const std::vector<float> tone = sineWave(440, 4, kRate);
    ASSERT_TRUE(writeM4A(path("tone.m4a"), tone, kRate));
    auto samples = PlaybackSamples::open(path("tone.m4a"));
    ASSERT_TRUE(samples);
    PlaybackSamples& s = **samples;
    ASSERT_EQ(s.frameCount(), std::int64_t(tone.size()));
    const std::vector<float> whole = readAll(s);
    ASSERT_EQ(whole.size(), tone.size());

    // From the middle of a coded frame: the same samples as read straight through, once
    // the decoder has settled (one coded frame).
    const std::int64_t from = 30001;
    ASSERT_TRUE(s.restart(from, 1.0));
    const std::vector<float> after = readAll(s);
    ASSERT_EQ(after.size(), tone.size() - from);
    double worst = 0;
    // The first 2048 samples are left out while the decoder settles. The limit below still catches
    // a shift by a single sample: at amplitude 0.5 and 440 Hz neighbouring samples differ by up to
    // 0.086.
    for (std::size_t i = 2048; i < after.size(); ++i)
        worst = std::max(worst, double(std::abs(after[i] - whole[from + i])));
    EXPECT_LT(worst, 0.02);
}

TEST_F(PlaybackSamplesTest, SpeedsKeepThePitch)
{
    const std::vector<float> tone = sineWave(440, 4, kRate);
    writeWavFile(path("tone.wav"), tone, kRate, 1, WavSampleFormat::pcm16);
    auto samples = PlaybackSamples::open(path("tone.wav"));
    ASSERT_TRUE(samples);
    PlaybackSamples& s = **samples;
    for (double tempo : {1.0, 1.25, 1.5, 2.0}) {
        SCOPED_TRACE(tempo);
        ASSERT_TRUE(s.restart(8000, tempo));
        const std::vector<float> out = readAll(s);
        // 56000 frames remain after frame 8000; at tempo 2 they become about 28000.
        const double expected = double(tone.size() - 8000) / tempo;
        EXPECT_NEAR(double(out.size()), expected, expected * 0.02);
        // The middle half leaves out the edges, where the tempo change starts and runs out.
        const std::span<const float> middle = std::span<const float>(out).subspan(out.size() / 4, out.size() / 2);
        // Merely playing the samples faster would raise the tone, to 880 Hz at tempo 2.
        EXPECT_NEAR(zeroCrossingFrequency(middle, kRate), 440, 440 * 0.01);
        EXPECT_NEAR(amplitudeAt(middle, 440, kRate), 0.5, 0.05);
        // The position counts frames of the file and not of the output, so it ends near 64000 at
        // each tempo.
        EXPECT_NEAR(s.position(), double(tone.size()), 0.02 * double(tone.size()));
    }
}

TEST_F(PlaybackSamplesTest, DataThatDoesNotDecodeFailsAfterWhatCameBefore)
{
    ASSERT_TRUE(writeM4A(path("tone.m4a"), sineWave(440, 4, kRate), kRate));
    // Garbage over the middle of the coded audio; the file's index stays whole.
    ASSERT_TRUE(spoilMiddle(path("tone.m4a"), "mdat", 200));

    auto samples = PlaybackSamples::open(path("tone.m4a"));
    // Opening still succeeds because the damage shows only when the audio is decoded.
    ASSERT_TRUE(samples) << samples.error().text.toStdString();
    std::optional<FFmpegError> failure;
    const std::vector<float> played = readAll(**samples, &failure);
    ASSERT_TRUE(failure);
    EXPECT_LT(failure->code, 0);
    // The damage lies in the middle of 4 s, so more than the first second must have been played
    // before the failure.
    EXPECT_GT(played.size(), std::size_t(kRate));
}

} // namespace

/*
 * Checks the converter that turns PCM of other rates, channel counts and sample layouts into 16
 * kHz mono float samples. The converter keeps state between calls: a resampler holds samples back,
 * so the output of one convert is not the whole of its input, and a flush after the last one
 * brings the rest. convertAll runs that sequence for the tests that compare a whole signal; the
 * tests of format changes and bad input call the converter directly to see what each step returns.
 */
#include "ffmpeg/AudioFormatConverter.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace vesmar;

namespace {

// The range is half open, from up to but not including to, and must not be empty because its
// length is the divisor.
double rms(const std::vector<float>& v, std::size_t from, std::size_t to)
{
    double sum = 0;
    for (std::size_t i = from; i < to; ++i)
        sum += double(v[i]) * v[i];
    return std::sqrt(sum / double(to - from));
}

// A piece is counted in frames, so it is multiplied by the channel count to keep a cut from
// falling inside a frame; the last piece may be shorter. The flush has to follow the loop, or the
// tail held by the resampler would be missing from the length.
std::vector<float> convertAll(AudioFormatConverter& converter, const std::vector<float>& samples, double rate,
                              int channels, std::size_t piece)
{
    std::vector<float> out;
    for (std::size_t at = 0; at < samples.size(); at += piece * std::size_t(channels)) {
        const std::size_t n = std::min(piece * std::size_t(channels), samples.size() - at);
        auto part = converter.convert(PcmBuffer::fromFloat(std::span(samples).subspan(at, n), rate, channels));
        EXPECT_TRUE(part);
        out.insert(out.end(), part->begin(), part->end());
    }
    auto rest = converter.flush();
    EXPECT_TRUE(rest);
    out.insert(out.end(), rest->begin(), rest->end());
    return out;
}

} // namespace

TEST(AudioFormatConverter, OutputCapacity)
{
    // The capacity is the input length at 16 kHz plus 1024 spare samples, rounded down: 4096 *
    // 16000 / 48000 is 1365.3, which gives 2389. With no input the spare 1024 remain.
    EXPECT_EQ(AudioFormatConverter::outputCapacity(48000, 4096), 2389);
    EXPECT_EQ(AudioFormatConverter::outputCapacity(16000, 4096), 5120);
    EXPECT_EQ(AudioFormatConverter::outputCapacity(44100, 0), 1024);
}

TEST(AudioFormatConverter, RatesAndPiecesKeepLengthAndLevel)
{
    // The piece sizes run from large blocks down to a single frame, since the result must not
    // depend on how the input is cut.
    const struct {
        double rate;
        std::size_t piece;
    } cases[] = {{48000, 4096}, {44100, 441}, {16000, 1600}, {8000, 333}, {96000, 1}};
    for (const auto& c : cases) {
        const auto input = test::sineWave(440, 1.0, int(c.rate), 0.5f);
        AudioFormatConverter converter;
        const auto out = convertAll(converter, input, c.rate, 1, c.piece);
        EXPECT_NEAR(double(out.size()), 16000, 2) << c.rate;
        // The edges are left out because a resampler distorts the start and end of a signal. The
        // 12000 samples between hold 330 whole periods of 440 Hz, so the level is that of a full
        // sine, 0.5 / sqrt(2), about 0.354.
        EXPECT_NEAR(rms(out, 2000, 14000), 0.5 / std::sqrt(2.0), 0.01) << c.rate;
        // The flush at the end of convertAll lets go of the converter.
        EXPECT_FALSE(converter.holdsConverter());
    }
}

TEST(AudioFormatConverter, SameFormatPassesThrough)
{
    const auto input = test::sineWave(300, 0.1, 16000, 0.3f);
    AudioFormatConverter converter;
    const auto out = convertAll(converter, input, 16000, 1, 160);
    ASSERT_EQ(out.size(), input.size());
    for (std::size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR(out[i], input[i], 1e-6) << i;
}

TEST(AudioFormatConverter, ChannelsAreMixedIntoOne)
{
    const struct {
        int channels;
        std::vector<float> frame;
        // Channels are averaged with equal weight: (0.5 + 0.1) / 2 is 0.3, opposite signals
        // cancel, and one channel of six at 0.6 gives 0.1.
        float expected;
    } cases[] = {{2, {0.5f, 0.1f}, 0.3f}, {2, {0.4f, -0.4f}, 0.0f}, {6, {0.6f, 0, 0, 0, 0, 0}, 0.1f}};
    for (const auto& c : cases) {
        std::vector<float> input;
        for (int i = 0; i < 1600; ++i)
            input.insert(input.end(), c.frame.begin(), c.frame.end());
        AudioFormatConverter converter;
        const auto out = convertAll(converter, input, 16000, c.channels, 1600);
        ASSERT_EQ(out.size(), 1600u);
        EXPECT_NEAR(out[800], c.expected, 1e-5) << c.channels;
    }
    // Planar 16-bit input with two channels.
    PcmBuffer planar;
    planar.format = {PcmFormat::SampleType::int16, 16000, 2, false};
    planar.frames = 2;
    const std::int16_t left[] = {16384, 16384}, right[] = {0, 0};
    // Each channel has its own plane of 2 frames * 2 bytes. 16384 is half of full scale, so the
    // mix of 0.5 and 0 is 0.25.
    planar.planes = {QByteArray(reinterpret_cast<const char*>(left), 4),
                     QByteArray(reinterpret_cast<const char*>(right), 4)};
    AudioFormatConverter converter;
    auto out = converter.convert(planar);
    ASSERT_TRUE(out);
    auto rest = converter.flush();
    out->insert(out->end(), rest->begin(), rest->end());
    ASSERT_EQ(out->size(), 2u);
    EXPECT_NEAR((*out)[0], 0.25f, 1e-4);
}

TEST(AudioFormatConverter, FormatChangeDrainsTheOldConverterFirst)
{
    AudioFormatConverter converter;
    const auto first = test::sineWave(440, 0.1, 48000, 0.5f);
    auto a = converter.convert(PcmBuffer::fromFloat(first, 48000, 1));
    ASSERT_TRUE(a);
    // 0.1 s is 1600 samples at 16 kHz; what the first call did not return is still in the
    // resampler.
    const std::size_t held = 1600 - a->size();
    EXPECT_GT(held, 0u); // the resampler holds some samples back

    // An empty buffer in the same format changes nothing.
    auto same = converter.convert(PcmBuffer::fromFloat({}, 48000, 1));
    ASSERT_TRUE(same);
    EXPECT_TRUE(same->empty());

    // A new format: the old converter's rest comes first, then the new samples.
    const std::vector<float> second(160, 0.25f);
    auto b = converter.convert(PcmBuffer::fromFloat(second, 16000, 1));
    ASSERT_TRUE(b);
    // The count shows that nothing is lost or doubled at the change: exactly the held samples,
    // then the 160 new ones, which are at 16 kHz already and keep their number.
    ASSERT_EQ(b->size(), held + 160);
    EXPECT_FLOAT_EQ(b->back(), 0.25f);
    EXPECT_TRUE(converter.holdsConverter());

    // An empty buffer in a new format gives the drained rest and makes the new converter.
    auto c = converter.convert(PcmBuffer::fromFloat({}, 44100, 1));
    ASSERT_TRUE(c);
    EXPECT_TRUE(converter.holdsConverter());
    // The converter made for 44.1 kHz has been given no samples, so it has nothing to drain, and a
    // further flush is allowed and empty too.
    EXPECT_TRUE(converter.flush()->empty());
    EXPECT_TRUE(converter.flush()->empty());
}

TEST(AudioFormatConverter, BadInputFailsClearly)
{
    AudioFormatConverter converter;
    // A rate has to be a positive whole number of hertz, so 44100.5 is refused like zero, a
    // negative rate and NaN.
    for (const double rate : {0.0, -8000.0, std::nan(""), 44100.5}) {
        const auto r = converter.convert(PcmBuffer::fromFloat(std::vector<float>(10), rate, 1));
        ASSERT_FALSE(r) << rate;
        EXPECT_EQ(r.error().kind, AudioConversionError::Kind::unsupportedFormat);
    }
    EXPECT_EQ(converter.convert(PcmBuffer::fromFloat({}, 48000, 0)).error().text,
              "0 ch, 48000.0 Hz, Float32, interleaved");
    PcmBuffer lying = PcmBuffer::fromFloat(std::vector<float>(10), 16000, 1);
    // The buffer claims 100 frames while its plane holds 10. The format itself is valid, so this
    // fails as a conversion and not as an unsupported format.
    lying.frames = 100;
    const auto r = converter.convert(lying);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, AudioConversionError::Kind::failed);
    EXPECT_EQ(errorLogText(r.error()), "AudioConversionError VesmarCore.AudioConversionError 1");
}

// The Kaldi-style filterbank against a direct double-precision computation (a plain DFT
// instead of FFTW, triangles worked out on their own), and where a tone's energy lands.
#include "speakers/KaldiFilterbank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace vesmar::speakers::test {
namespace {

// The mel scale with natural logarithm: 20 Hz gives about 31.7, 1000 Hz about 1000 and 8000 Hz
// about 2840.
double melOf(double hz)
{
    return 1127.0 * std::log1p(hz / 700.0);
}

// Log-mel energies of each frame before the mean is taken away.
std::vector<double> directLogMel(const std::vector<float>& samples)
{
    // One frame for the first 400 samples and one more for each further 160; samples left at the
    // end are dropped. The input must hold at least 400 samples, since the formula does not catch
    // shorter ones.
    const std::int64_t frames = 1 + (static_cast<std::int64_t>(samples.size()) - 400) / 160;
    std::vector<double> out;
    for (std::int64_t f = 0; f < frames; ++f) {
        std::vector<double> x(400);
        double mean = 0;
        // Stores the sample and adds it to the sum in one step. The factor brings samples from
        // -1..1 to the 16-bit range that Kaldi works in.
        for (int i = 0; i < 400; ++i)
            mean += x[static_cast<std::size_t>(i)] = samples[static_cast<std::size_t>(f * 160 + i)] * 32768.0;
        mean /= 400;
        // The 400 samples are padded with 112 zeros to 512, which puts the DFT bins 31.25 Hz
        // apart.
        std::vector<double> y(512, 0.0);
        for (int i = 0; i < 400; ++i) {
            const double current = x[static_cast<std::size_t>(i)] - mean;
            // The first sample has no predecessor and uses itself, so 0.03 of it remains after the
            // pre-emphasis. Reading from `x` and writing to `y` keeps the previous value
            // unfiltered.
            const double previous = (i == 0 ? x[0] : x[static_cast<std::size_t>(i - 1)]) - mean;
            const double hamming = 0.54 - 0.46 * std::cos(2 * std::numbers::pi * i / 399.0);
            y[static_cast<std::size_t>(i)] = (current - 0.97 * previous) * hamming;
        }
        // Bins 0 to 255 reach 7968.75 Hz. The bin at 8000 Hz can be left out because it lies on
        // the right edge of the last triangle, where the weight is zero.
        std::vector<double> power(256);
        for (int k = 0; k < 256; ++k) {
            double re = 0, im = 0;
            for (int n = 0; n < 512; ++n) {
                re += y[static_cast<std::size_t>(n)] * std::cos(2 * std::numbers::pi * k * n / 512);
                im -= y[static_cast<std::size_t>(n)] * std::sin(2 * std::numbers::pi * k * n / 512);
            }
            power[static_cast<std::size_t>(k)] = re * re + im * im;
        }
        // 80 overlapping triangles need 82 edge points, hence 81 steps of about 34.7 mel.
        const double low = melOf(20), high = melOf(8000), step = (high - low) / 81;
        for (int b = 0; b < 80; ++b) {
            double e = 0;
            for (int k = 0; k < 256; ++k) {
                const double m = melOf(k * 16000.0 / 512);
                const double left = low + b * step, centre = low + (b + 1) * step, right = low + (b + 2) * step;
                double w = 0;
                if (m > left && m <= centre)
                    w = (m - left) / (centre - left);
                else if (m > centre && m < right)
                    w = (right - m) / (right - centre);
                e += w * power[static_cast<std::size_t>(k)];
            }
            // The floor is the float epsilon, so an empty bin gives about -15.9.
            out.push_back(std::log(std::max(e, 1.1920928955078125e-07)));
        }
    }
    return out;
}

TEST(SpeakerFeatures, matchesADirectComputation)
{
    std::mt19937 random(3);
    std::normal_distribution<float> noise(0.0f, 0.02f);
    // 2197 samples: 12 whole frames and 37 left over, which must not make a thirteenth. The
    // constant 0.05 added below gives the removal of each frame's mean something to do.
    std::vector<float> samples(400 + 160 * 11 + 37);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.3f * static_cast<float>(std::sin(2 * std::numbers::pi * 440.0 * i / 16000.0)) + noise(random) + 0.05f;
    const auto got = filterbank(samples);
    ASSERT_EQ(filterbankFrames(static_cast<std::int64_t>(samples.size())), 12);
    ASSERT_EQ(got.size(), 12u * 80u);
    auto expected = directLogMel(samples);
    // filterbank() returns its values with each bin's mean over the frames taken away; the
    // reference does not, so it is done here before comparing.
    for (int b = 0; b < 80; ++b) {
        double mean = 0;
        for (int f = 0; f < 12; ++f)
            mean += expected[static_cast<std::size_t>(f * 80 + b)];
        mean /= 12;
        for (int f = 0; f < 12; ++f)
            expected[static_cast<std::size_t>(f * 80 + b)] -= mean;
    }
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], expected[i], 2e-3) << "frame " << i / 80 << " bin " << i % 80;
}

TEST(SpeakerFeatures, framesAndEdgeCases)
{
    // The pairs sit on both sides of each step: 559 samples still give 1 frame, 560 give 2. For
    // 24000, 23600 / 160 rounds down to 147, plus the first makes 148.
    const struct {
        std::int64_t samples, frames;
    } cases[] = {{0, 0}, {399, 0}, {400, 1}, {559, 1}, {560, 2}, {24000, 148}};
    for (const auto& c : cases) {
        EXPECT_EQ(filterbankFrames(c.samples), c.frames) << c.samples;
        EXPECT_EQ(filterbank(std::vector<float>(static_cast<std::size_t>(c.samples), 0.01f)).size(),
                  static_cast<std::size_t>(c.frames * 80));
    }
    // Digital silence stays finite: the floor keeps the logarithm away from minus infinity.
    for (float v : filterbank(std::vector<float>(4000, 0.0f)))
        EXPECT_TRUE(std::isfinite(v));
}

TEST(SpeakerFeatures, aToneLandsInTheBinAroundItsFrequency)
{
    // Against a quiet noise floor, so the per-bin means do not cancel the tone out.
    std::vector<float> samples(16000);
    std::mt19937 random(1);
    std::normal_distribution<float> noise(0.0f, 0.001f);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = noise(random) + (i >= 8000 ? 0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * 1000.0 * i / 16000.0)) : 0.0f);
    const auto f = filterbank(samples);
    const std::int64_t frames = static_cast<std::int64_t>(f.size()) / 80;
    // The tone starts at sample 8000. The last of the 98 frames covers samples 15520 to 15919, so
    // it lies wholly inside the tone.
    const float* last = f.data() + (frames - 1) * 80;
    const int loudest = static_cast<int>(std::max_element(last, last + 80) - last);
    // Bin centres: 1 kHz lies near the centre of bin 23 of 80 on this scale.
    const double low = melOf(20), step = (melOf(8000) - low) / 81;
    // Bin b is centred at low + (b + 1) * step, hence the -1. For 1000 Hz, (1000 - 31.7) / 34.7 is
    // about 27.9, which rounds to 28 and gives index 27, counted from zero.
    const int expected = static_cast<int>(std::lround((melOf(1000) - low) / step)) - 1;
    EXPECT_NEAR(loudest, expected, 1);
}

} // namespace
} // namespace vesmar::speakers::test

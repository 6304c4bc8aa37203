#include "whisper/WhisperMel.h"
#include "common/ThreadPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace vesmar::whisper {

using namespace engines;
namespace {

constexpr int melBins = 24;

// Triangular filters over the 201 bins, each 16 bins wide, overlapping by half.
std::vector<float> triangleFilters()
{
    std::vector<float> filters(melBins * frequencyBins, 0.0f);
    for (int m = 0; m < melBins; ++m)
        for (int k = 0; k < frequencyBins; ++k) {
            const double centre = 8.0 * m + 8.0;
            const double w = 1.0 - std::fabs(k - centre) / 8.0;
            filters[m * frequencyBins + k] = static_cast<float>(std::max(0.0, w));
        }
    return filters;
}

// The same quantity from a direct DFT in double precision.
std::vector<double> directLogMel(const std::vector<float>& samples, std::int64_t frame, const std::vector<float>& filters)
{
    std::vector<double> x(fftSize);
    for (int n = 0; n < fftSize; ++n) {
        std::int64_t s = frame * hopLength - fftSize / 2 + n;
        s = std::llabs(s);
        const double hann = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * n / fftSize);
        x[n] = s < static_cast<std::int64_t>(samples.size()) ? samples[s] * hann : 0.0;
    }
    std::vector<double> power(frequencyBins);
    for (int k = 0; k < frequencyBins; ++k) {
        double re = 0, im = 0;
        for (int n = 0; n < fftSize; ++n) {
            re += x[n] * std::cos(2 * std::numbers::pi * k * n / fftSize);
            im -= x[n] * std::sin(2 * std::numbers::pi * k * n / fftSize);
        }
        power[k] = re * re + im * im;
    }
    std::vector<double> mel(melBins);
    for (int m = 0; m < melBins; ++m) {
        double sum = 0;
        for (int k = 0; k < frequencyBins; ++k)
            sum += filters[m * frequencyBins + k] * power[k];
        mel[m] = std::log10(std::max(sum, 1e-10));
    }
    return mel;
}

std::vector<float> tone(double frequency, int samples)
{
    std::vector<float> v(samples);
    for (int i = 0; i < samples; ++i)
        v[i] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * frequency * i / sampleRate));
    return v;
}

TEST(WhisperMel, PureToneMatchesADirectTransform)
{
    const auto filters = triangleFilters();
    LogMelSpectrogram mel(filters, melBins);
    const auto samples = tone(1000.0, 8000); // 1 kHz is bin 25, the peak of filter 2
    ThreadPool pool(3);
    constexpr std::int64_t count = 53; // past the end, where only zeros remain
    std::vector<float> out(melBins * count);
    mel.logMel(samples, 0, count, out.data(), &pool);
    for (std::int64_t f : {0, 1, 2, 17, 50, 51, 52}) {
        const auto expected = directLogMel(samples, f, filters);
        for (int m = 0; m < melBins; ++m)
            ASSERT_NEAR(out[m * count + f], expected[m], 2e-3) << "frame " << f << " mel " << m;
    }
    const auto middle = directLogMel(samples, 25, filters);
    EXPECT_EQ(std::max_element(middle.begin(), middle.end()) - middle.begin(), 2);
    EXPECT_FLOAT_EQ(out[0 * count + 52], -10.0f);
}

TEST(WhisperMel, WindowsAreNormalisedAgainstTheLoudestFrame)
{
    const auto filters = triangleFilters();
    LogMelSpectrogram mel(filters, melBins);
    auto samples = tone(440.0, 3200);
    std::vector<double> loudest;
    double maximum = -10;
    for (std::int64_t f = 0; f < 23; ++f)
        for (double v : directLogMel(samples, f, filters))
            maximum = std::max(maximum, v);
    EXPECT_NEAR(mel.maximum(samples), maximum, 2e-3);
    EXPECT_FLOAT_EQ(mel.maximum(std::vector<float>{}), -10.0f);

    std::vector<float> window;
    mel.window(samples, 0, 10, static_cast<float>(maximum), window);
    ASSERT_EQ(window.size(), static_cast<std::size_t>(melBins * windowFrames));
    const float silence = (static_cast<float>(maximum) - 8.0f + 4.0f) / 4.0f;
    for (int m = 0; m < melBins; ++m) {
        const auto expected = directLogMel(samples, 3, filters);
        EXPECT_NEAR(window[m * windowFrames + 3], (std::max(expected[m], maximum - 8) + 4) / 4, 1e-3);
        // Frames past the valid ones are silence even where the recording goes on.
        EXPECT_FLOAT_EQ(window[m * windowFrames + 12], silence);
        EXPECT_FLOAT_EQ(window[m * windowFrames + 2999], silence);
    }
}

} // namespace
} // namespace vesmar::whisper

#include "audio/EchoCanceller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace vesmar;

namespace {

std::vector<float> noise(std::size_t n, float amplitude, unsigned seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<float> normal(0.0f, amplitude);
    std::vector<float> v(n);
    for (float& x : v)
        x = normal(random);
    return v;
}

// The microphone hears the call `delay` samples late, scaled by `gain`.
std::vector<float> echoOf(const std::vector<float>& call, int delay, float gain)
{
    std::vector<float> mic(call.size(), 0.0f);
    for (std::size_t t = std::size_t(delay); t < call.size(); ++t)
        mic[t] = gain * call[t - std::size_t(delay)];
    return mic;
}

double energy(const std::vector<float>& v, std::size_t from, std::size_t to)
{
    double s = 0;
    for (std::size_t i = from; i < to; ++i)
        s += double(v[i]) * v[i];
    return s;
}

} // namespace

TEST(EchoCanceller, FindsDelayAndGainAndRemovesTheEcho)
{
    const auto call = noise(16000 * 12, 0.1f, 1);
    const auto mic = echoOf(call, 480, 0.3f);

    const auto delays = EchoCanceller::delays(mic, call);
    ASSERT_EQ(delays.size(), 3u);
    for (const auto& d : delays)
        EXPECT_EQ(d, 480);
    EXPECT_NEAR(EchoCanceller::echoGain(mic, call, delays), 0.3f, 0.01f);

    const auto removed = EchoCanceller::remove(mic, call);
    ASSERT_TRUE(removed && *removed);
    const auto& out = **removed;
    ASSERT_EQ(out.size(), mic.size());
    // After the first seconds of training the echo is at least 20 dB down.
    const double before = energy(mic, 16000 * 4, mic.size());
    const double after = energy(out, 16000 * 4, out.size());
    EXPECT_LT(after, before / 100.0);
}

TEST(EchoCanceller, NearEndSpeechSurvives)
{
    const auto call = noise(16000 * 8, 0.1f, 2);
    auto mic = echoOf(call, 800, 0.2f);
    // The user speaks (a tone) in the second half.
    std::vector<float> voice(mic.size(), 0.0f);
    for (std::size_t t = mic.size() / 2; t < mic.size(); ++t)
        voice[t] = 0.2f * float(std::sin(2 * M_PI * 220 * double(t) / 16000));
    for (std::size_t t = 0; t < mic.size(); ++t)
        mic[t] += voice[t];
    const auto out = EchoCanceller::cleaned(mic, call);
    ASSERT_EQ(out.size(), mic.size());
    double residual = 0;
    for (std::size_t t = mic.size() / 2; t < mic.size(); ++t)
        residual += (double(out[t]) - voice[t]) * (double(out[t]) - voice[t]);
    EXPECT_LT(residual, energy(voice, mic.size() / 2, mic.size()) / 10.0);
}

TEST(EchoCanceller, NothingToRemove)
{
    const auto call = noise(16000 * 5, 0.1f, 3);
    // Empty tracks, a call of digital silence, tracks too short for a window, no echo.
    EXPECT_EQ(EchoCanceller::remove({}, {}), std::nullopt);
    const std::vector<float> silentCall(call.size(), 1.0f / 32767.0f);
    EXPECT_EQ(EchoCanceller::remove(call, silentCall), std::nullopt);
    const std::vector<float> shortCall(call.begin(), call.begin() + 9600);
    EXPECT_EQ(EchoCanceller::remove(echoOf(shortCall, 10, 0.5f), shortCall), std::nullopt);
    EXPECT_EQ(EchoCanceller::remove(noise(call.size(), 0.1f, 4), call), std::nullopt);
}

TEST(EchoCanceller, DifferentLengthsAreRefusedOrCut)
{
    const auto call = noise(16000 * 12, 0.1f, 5);
    const auto mic = echoOf(call, 100, 0.5f);
    const std::vector<float> longer(mic.begin(), mic.end());
    const std::vector<float> shorter(call.begin(), call.begin() + 16000 * 10);
    const auto refused = EchoCanceller::remove(longer, shorter);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), (EchoCanceller::LengthsDiffer{16000 * 12, 16000 * 10}));
    EXPECT_EQ(EchoCanceller::cleaned(longer, shorter).size(), 16000u * 10);
}

TEST(EchoCanceller, LastShortWindowTakesThePreviousDelay)
{
    const auto call = noise(64000 + 9600, 0.1f, 6);
    const auto mic = echoOf(call, 200, 0.5f);
    const auto delays = EchoCanceller::delays(mic, call);
    ASSERT_EQ(delays.size(), 2u);
    EXPECT_EQ(delays[0], 200);
    EXPECT_EQ(delays[1], std::nullopt);
}

TEST(EchoCanceller, PhaseCorrelationPeaksAtTheShift)
{
    std::vector<float> a(64, 0.0f), b(64, 0.0f);
    a[20] = 1;
    b[5] = 1;
    const auto r = EchoCanceller::phaseCorrelation(a, b, 64, 32);
    ASSERT_EQ(r.size(), 32u);
    const auto peak = std::max_element(r.begin(), r.end()) - r.begin();
    EXPECT_EQ(peak, 15);
    EXPECT_TRUE(EchoCanceller::phaseCorrelation(a, b, 48, 10).empty()); // not a power of two
    EXPECT_TRUE(EchoCanceller::phaseCorrelation(std::vector<float>(65), b, 64, 10).empty());
}

TEST(EchoCanceller, ZeroRunsAndLouderBlocks)
{
    std::vector<float> mic(8000, 0.5f);
    std::fill(mic.begin() + 100, mic.begin() + 260, 0.0f); // 160 zeros
    std::fill(mic.begin() + 300, mic.begin() + 459, 0.0f); // 159 zeros
    std::vector<float> out(8000, 0.1f);
    EchoCanceller::zeroRuns(out, mic);
    EXPECT_EQ(out[100], 0.0f);
    EXPECT_EQ(out[259], 0.0f);
    EXPECT_EQ(out[300], 0.1f);

    std::vector<float> louder(8000, 0.1f);
    std::fill(louder.begin() + 4000, louder.end(), 0.9f);
    EXPECT_EQ(EchoCanceller::restoreLouderBlocks(louder, mic), 1);
    EXPECT_EQ(louder[3999], 0.1f);
    EXPECT_EQ(louder[4000], 0.5f);
    // Equal energy keeps the output.
    std::vector<float> same(mic);
    std::fill(same.begin(), same.end(), -0.5f);
    std::vector<float> flat(8000, 0.5f);
    EXPECT_EQ(EchoCanceller::restoreLouderBlocks(same, flat), 0);
}

namespace {

// The filter passes written sample by sample, without any of the fast paths, as the
// reference for the vectorised passes.
std::vector<float> literalFilter(const std::vector<float>& mic, const std::vector<float>& call,
                                 const std::vector<int>& delays, float gain)
{
    const auto n = std::int64_t(mic.size());
    auto callAt = [&](std::int64_t i) { return i >= 0 && i < std::int64_t(call.size()) ? call[std::size_t(i)] : 0.0f; };
    const float f = std::max(2 * gain, 0.5f);
    std::vector<float> w(2048, 0.0f);
    std::vector<float> out(mic);
    for (const bool output : {false, true}) {
        const float mu = output ? 0.15f : 0.3f;
        int hold = 0, suspicious = 0;
        out = mic;
        for (std::int64_t t = 0; t < n; t += 160) {
            const std::int64_t e = std::min(n, t + 160);
            const int u = delays[std::size_t(t / 64000)];
            auto reg = [&](std::int64_t F, int i) { return callAt(F - u - 1791 + i); };
            float micPeak = 0, callPeak = 0, energy0 = 0, absSum = 0;
            for (std::int64_t F = t; F < e; ++F)
                micPeak = std::max(micPeak, std::fabs(mic[std::size_t(F)]));
            for (std::int64_t i = t - u - 1791; i <= e - 1 - u + 256; ++i)
                callPeak = std::max(callPeak, std::fabs(callAt(i)));
            for (int i = 0; i < 2048; ++i) {
                energy0 += reg(t, i) * reg(t, i);
                absSum += std::fabs(w[std::size_t(i)]);
            }
            const bool doubleTalk = micPeak > callPeak * std::max(f, 1.5f * absSum);
            auto unlessHeld = [&] {
                const bool a = hold == 0;
                hold = std::max(hold - 1, 0);
                return a;
            };
            bool adapt = false;
            if (!output) {
                if (doubleTalk)
                    hold = 3;
                else
                    adapt = unlessHeld();
            } else {
                float predictedPeak = 0;
                for (std::int64_t F = t; F < e; ++F) {
                    float y = 0;
                    for (int i = 0; i < 2048; ++i)
                        y += w[std::size_t(i)] * reg(F, i);
                    predictedPeak = std::max(predictedPeak, std::fabs(y));
                }
                if (micPeak <= 2 * predictedPeak + 32.0f / 32767.0f) {
                    adapt = unlessHeld();
                    suspicious = 0;
                } else if (energy0 <= 0.0002048f || ++suspicious <= 100 || doubleTalk) {
                    hold = 3;
                } else {
                    adapt = unlessHeld();
                }
            }
            float energy = energy0;
            for (std::int64_t F = t; F < e; ++F) {
                if (F > t)
                    energy = std::max(0.0f, energy + reg(F, 2047) * reg(F, 2047) - reg(F - 1, 0) * reg(F - 1, 0));
                if (energy <= 0.0002048f)
                    continue;
                float y = 0;
                for (int i = 0; i < 2048; ++i)
                    y += w[std::size_t(i)] * reg(F, i);
                const float err = mic[std::size_t(F)] - y;
                out[std::size_t(F)] = err;
                if (adapt)
                    for (int i = 0; i < 2048; ++i)
                        w[std::size_t(i)] += mu * err / (energy + 0.002048f) * reg(F, i);
            }
        }
    }
    return out;
}

} // namespace

TEST(EchoCanceller, FastPassesMatchTheLiteralAlgorithm)
{
    // Two windows with different delays, double talk in the middle, a silent stretch, and
    // an odd length.
    auto call = noise(80001, 0.1f, 8);
    std::fill(call.begin() + 20000, call.begin() + 26000, 0.0f);
    auto mic = echoOf(call, 480, 0.3f);
    const auto voice = noise(mic.size(), 0.2f, 9);
    for (std::size_t t = 40000; t < 48000; ++t)
        mic[t] += voice[t];
    const std::vector<int> delays{480, 700};
    const auto literal = literalFilter(mic, call, delays, 0.3f);
    // The kernels this machine picks, and the portable ones every x86-64 has.
    for (const bool portable : {false, true}) {
        SCOPED_TRACE(portable ? "portable kernels" : "best kernels");
        EchoCanceller::usePortableKernels(portable);
        const auto fast = EchoCanceller::filter(mic, call, delays, 0.3f);
        EchoCanceller::usePortableKernels(false);
        ASSERT_EQ(fast.size(), literal.size());
        double worst = 0;
        for (std::size_t i = 0; i < fast.size(); ++i)
            worst = std::max(worst, double(std::fabs(fast[i] - literal[i])));
        EXPECT_LT(worst, 1e-5);
        EXPECT_LT(energy(fast, 50000, 64000), energy(mic, 50000, 64000) / 10); // it did remove the echo
    }
}

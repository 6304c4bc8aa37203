#include "speakers/KaldiFilterbank.h"

#include <fftw3.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <mutex>
#include <numbers>

namespace vesmar::speakers {

namespace {

constexpr int fftSize = 512;
constexpr int spectrumBins = fftSize / 2 + 1;

// FFTW's planner is not thread-safe; its plan may be executed from any thread.
fftwf_plan forwardPlan()
{
    static std::once_flag once;
    static fftwf_plan plan = nullptr;
    std::call_once(once, [] {
        static std::mutex planner;
        std::lock_guard lock(planner);
        std::unique_ptr<float, decltype(&fftwf_free)> in(fftwf_alloc_real(fftSize), fftwf_free);
        std::unique_ptr<fftwf_complex, decltype(&fftwf_free)> out(fftwf_alloc_complex(spectrumBins), fftwf_free);
        plan = fftwf_plan_dft_r2c_1d(fftSize, in.get(), out.get(), FFTW_ESTIMATE);
    });
    return plan;
}

double mel(double hz)
{
    return 1127.0 * std::log(1.0 + hz / 700.0);
}

const std::vector<float>& hamming()
{
    static const std::vector<float> window = [] {
        std::vector<float> w(frameLength);
        for (int i = 0; i < frameLength; ++i)
            w[static_cast<std::size_t>(i)] =
                static_cast<float>(0.54 - 0.46 * std::cos(2.0 * std::numbers::pi * i / (frameLength - 1)));
        return w;
    }();
    return window;
}

} // namespace

const std::vector<float>& melTriangles()
{
    // Triangles in the mel domain, evaluated at each FFT bin's frequency; the Nyquist bin has
    // no weight, as in Kaldi.
    static const std::vector<float> weights = [] {
        std::vector<float> w(static_cast<std::size_t>(melBins * spectrumBins), 0.0f);
        const double low = mel(20.0), high = mel(sampleRate / 2.0);
        const double delta = (high - low) / (melBins + 1);
        const double binWidth = static_cast<double>(sampleRate) / fftSize;
        for (int b = 0; b < melBins; ++b) {
            const double left = low + b * delta, centre = left + delta, right = centre + delta;
            for (int k = 0; k < fftSize / 2; ++k) {
                const double m = mel(binWidth * k);
                const double up = (m - left) / (centre - left), down = (right - m) / (right - centre);
                const double v = std::max(0.0, std::min(up, down));
                w[static_cast<std::size_t>(b * spectrumBins + k)] = static_cast<float>(v);
            }
        }
        return w;
    }();
    return weights;
}

std::int64_t filterbankFrames(std::int64_t samples)
{
    return samples < frameLength ? 0 : 1 + (samples - frameLength) / frameShift;
}

std::vector<float> filterbank(std::span<const float> samples)
{
    const std::int64_t frames = filterbankFrames(static_cast<std::int64_t>(samples.size()));
    std::vector<float> features(static_cast<std::size_t>(frames * melBins));
    if (frames == 0)
        return features;
    const fftwf_plan plan = forwardPlan();
    const auto& window = hamming();
    const auto& triangles = melTriangles();
    std::unique_ptr<float, decltype(&fftwf_free)> in(fftwf_alloc_real(fftSize), fftwf_free);
    std::unique_ptr<fftwf_complex, decltype(&fftwf_free)> out(fftwf_alloc_complex(spectrumBins), fftwf_free);
    float power[spectrumBins];
    float frame[frameLength];
    for (std::int64_t f = 0; f < frames; ++f) {
        const float* x = samples.data() + f * frameShift;
        float mean = 0;
        for (int i = 0; i < frameLength; ++i)
            mean += x[i];
        mean /= frameLength;
        for (int i = 0; i < frameLength; ++i)
            frame[i] = (x[i] - mean) * 32768.0f;
        // Pre-emphasis from the back, the first sample against itself.
        for (int i = frameLength - 1; i > 0; --i)
            frame[i] -= 0.97f * frame[i - 1];
        frame[0] -= 0.97f * frame[0];
        float* buffer = in.get();
        for (int i = 0; i < frameLength; ++i)
            buffer[i] = frame[i] * window[static_cast<std::size_t>(i)];
        for (int i = frameLength; i < fftSize; ++i)
            buffer[i] = 0.0f;
        fftwf_execute_dft_r2c(plan, buffer, out.get());
        for (int k = 0; k < spectrumBins; ++k)
            power[k] = out.get()[k][0] * out.get()[k][0] + out.get()[k][1] * out.get()[k][1];
        float* row = features.data() + f * melBins;
        for (int b = 0; b < melBins; ++b) {
            const float* t = triangles.data() + b * spectrumBins;
            float sum = 0;
            for (int k = 0; k < spectrumBins; ++k)
                sum += t[k] * power[k];
            row[b] = std::log(std::max(sum, FLT_EPSILON));
        }
    }
    for (int b = 0; b < melBins; ++b) {
        double sum = 0;
        for (std::int64_t f = 0; f < frames; ++f)
            sum += features[static_cast<std::size_t>(f * melBins + b)];
        const float mean = static_cast<float>(sum / static_cast<double>(frames));
        for (std::int64_t f = 0; f < frames; ++f)
            features[static_cast<std::size_t>(f * melBins + b)] -= mean;
    }
    return features;
}

} // namespace vesmar::speakers

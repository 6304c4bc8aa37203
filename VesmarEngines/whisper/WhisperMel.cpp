#include "whisper/WhisperMel.h"

#include "common/ThreadPool.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

namespace vesmar::whisper {

using namespace engines;

namespace {

// FFTW's planner is not thread-safe; executing a plan on new arrays is.
std::mutex& plannerMutex()
{
    static std::mutex m;
    return m;
}

constexpr float powerFloor = 1e-10f;

} // namespace

struct LogMelSpectrogram::Fft {
    fftwf_plan plan = nullptr;
};

LogMelSpectrogram::LogMelSpectrogram(std::span<const float> filters, int melBins)
    : melBins_(melBins), filters_(filters.begin(), filters.end()), hann_(fftSize), fft_(std::make_unique<Fft>())
{
    filters_.resize(static_cast<std::size_t>(melBins) * frequencyBins, 0.0f);
    for (int n = 0; n < fftSize; ++n)
        hann_[n] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * n / fftSize));
    std::lock_guard lock(plannerMutex());
    float* in = fftwf_alloc_real(fftSize);
    fftwf_complex* out = fftwf_alloc_complex(frequencyBins);
    fft_->plan = fftwf_plan_dft_r2c_1d(fftSize, in, out, FFTW_ESTIMATE);
    fftwf_free(in);
    fftwf_free(out);
}

LogMelSpectrogram::~LogMelSpectrogram()
{
    std::lock_guard lock(plannerMutex());
    fftwf_destroy_plan(fft_->plan);
}

void LogMelSpectrogram::frames(std::span<const float> samples, std::int64_t first, std::int64_t begin,
                               std::int64_t end, std::int64_t stride, float* out) const
{
    float* in = fftwf_alloc_real(fftSize);
    fftwf_complex* spectrum = fftwf_alloc_complex(frequencyBins);
    float power[frequencyBins];
    const auto length = static_cast<std::int64_t>(samples.size());
    for (std::int64_t i = begin; i < end; ++i) {
        const std::int64_t start = (first + i) * hopLength - fftSize / 2;
        for (int n = 0; n < fftSize; ++n) {
            std::int64_t s = start + n;
            if (s < 0)
                s = -s; // reflected about the first sample
            in[n] = s < length ? samples[static_cast<std::size_t>(s)] * hann_[n] : 0.0f;
        }
        fftwf_execute_dft_r2c(fft_->plan, in, spectrum);
        for (int k = 0; k < frequencyBins; ++k)
            power[k] = spectrum[k][0] * spectrum[k][0] + spectrum[k][1] * spectrum[k][1];
        for (int m = 0; m < melBins_; ++m) {
            const float* filter = filters_.data() + static_cast<std::size_t>(m) * frequencyBins;
            double sum = 0;
            for (int k = 0; k < frequencyBins; ++k)
                sum += filter[k] * power[k];
            out[m * stride + i] = std::log10(std::max(static_cast<float>(sum), powerFloor));
        }
    }
    fftwf_free(in);
    fftwf_free(spectrum);
}

void LogMelSpectrogram::logMel(std::span<const float> samples, std::int64_t first, std::int64_t count, float* out,
                               ThreadPool* pool) const
{
    if (pool) {
        pool->parallelFor(count, 64, [&](std::int64_t b, std::int64_t e, int) { frames(samples, first, b, e, count, out); });
    } else {
        frames(samples, first, 0, count, count, out);
    }
}

float LogMelSpectrogram::maximum(std::span<const float> samples, ThreadPool* pool) const
{
    const std::int64_t padded = contentFrames(samples.size()) + windowFrames;
    // Frames starting past the last sample hear only zeros.
    const std::int64_t audible =
        std::min(padded, static_cast<std::int64_t>(samples.size() + fftSize / 2) / hopLength + 1);
    float best = audible < padded ? std::log10(powerFloor) : -INFINITY;
    constexpr std::int64_t chunk = 4096;
    std::vector<float> buffer;
    for (std::int64_t first = 0; first < audible; first += chunk) {
        const std::int64_t count = std::min(chunk, audible - first);
        buffer.resize(static_cast<std::size_t>(count * melBins_));
        logMel(samples, first, count, buffer.data(), pool);
        best = std::max(best, *std::max_element(buffer.begin(), buffer.end()));
    }
    return best;
}

void LogMelSpectrogram::window(std::span<const float> samples, std::int64_t first, std::int64_t validFrames,
                               float maximum, std::vector<float>& out, ThreadPool* pool) const
{
    out.assign(static_cast<std::size_t>(melBins_) * windowFrames, std::log10(powerFloor));
    const std::int64_t valid = std::clamp<std::int64_t>(validFrames, 0, windowFrames);
    if (valid == windowFrames) {
        logMel(samples, first, windowFrames, out.data(), pool);
    } else if (valid > 0) {
        std::vector<float> part(static_cast<std::size_t>(melBins_ * valid));
        logMel(samples, first, valid, part.data(), pool);
        for (int m = 0; m < melBins_; ++m)
            std::copy_n(part.data() + m * valid, valid, out.data() + static_cast<std::size_t>(m) * windowFrames);
    }
    const float floor = maximum - 8.0f;
    for (float& v : out)
        v = (std::max(v, floor) + 4.0f) / 4.0f;
}

} // namespace vesmar::whisper

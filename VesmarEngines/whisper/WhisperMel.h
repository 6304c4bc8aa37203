#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace vesmar::engines {
class ThreadPool;
}

namespace vesmar::whisper {

using engines::ThreadPool;

// Whisper's audio framing: 16 kHz samples, a 400-sample periodic Hann window every 160 samples,
// 3000 frames (30 s) per window of the encoder.
inline constexpr int sampleRate = 16000;
inline constexpr int fftSize = 400;
inline constexpr int hopLength = 160;
inline constexpr int frequencyBins = fftSize / 2 + 1;
inline constexpr int windowFrames = 3000;

// The log-mel spectrogram of a recording, computed window by window so that memory does not
// grow with the recording. Frames are centred: frame f covers samples f*160-200 .. f*160+199,
// reflected at the start and zero after the end (30 s of zeros follow the recording).
class LogMelSpectrogram {
public:
    // filters: melBins rows of frequencyBins weights.
    LogMelSpectrogram(std::span<const float> filters, int melBins);
    ~LogMelSpectrogram();
    LogMelSpectrogram(const LogMelSpectrogram&) = delete;
    LogMelSpectrogram& operator=(const LogMelSpectrogram&) = delete;

    int melBins() const { return melBins_; }

    // Frames that hold the recording (its length in 10 ms steps).
    static std::int64_t contentFrames(std::size_t sampleCount) { return static_cast<std::int64_t>(sampleCount / hopLength); }

    // log10 of the mel power (floored at 1e-10) of frames [first, first + count), mel-major:
    // out[m * count + i].
    void logMel(std::span<const float> samples, std::int64_t first, std::int64_t count, float* out,
                ThreadPool* pool = nullptr) const;

    // The largest log-mel value over the whole padded recording, the reference of the normalisation.
    float maximum(std::span<const float> samples, ThreadPool* pool = nullptr) const;

    // One encoder window: frames [first, first + 3000), of which only the first `validFrames`
    // carry audio (the rest are as silence), clamped to maximum - 8 and scaled as (x + 4) / 4.
    // out receives melBins x 3000 values, mel-major.
    void window(std::span<const float> samples, std::int64_t first, std::int64_t validFrames, float maximum,
                std::vector<float>& out, ThreadPool* pool = nullptr) const;

private:
    struct Fft;
    void frames(std::span<const float> samples, std::int64_t first, std::int64_t begin, std::int64_t end,
                std::int64_t stride, float* out) const;

    int melBins_;
    std::vector<float> filters_;
    std::vector<float> hann_;
    std::unique_ptr<Fft> fft_;
};

} // namespace vesmar::whisper

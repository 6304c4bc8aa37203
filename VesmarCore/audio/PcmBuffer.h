#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <span>
#include <vector>

namespace vesmar {

// The format of a PCM buffer handed to the converter.
struct PcmFormat {
    enum class SampleType { int16, int32, float32, float64 };
    SampleType sampleType = SampleType::float32;
    double sampleRate = 16000;
    int channels = 1;
    bool interleaved = true;

    int bytesPerSample() const;
    // e.g. "2 ch, 48000.0 Hz, Float32, interleaved"
    QString description() const;
    friend bool operator==(const PcmFormat&, const PcmFormat&) = default;
};

// Frames of PCM audio: one plane of interleaved samples, or one plane per channel.
struct PcmBuffer {
    PcmFormat format;
    std::int64_t frames = 0;
    std::vector<QByteArray> planes;

    // Whether the planes hold the bytes the format and frame count call for.
    bool isConsistent() const;
    // One channel's samples as floats (integers scaled to -1...1); empty when the channel
    // does not exist or the buffer is not consistent.
    std::vector<float> channelSamples(int channel) const;

    static PcmBuffer fromFloat(std::span<const float> interleaved, double sampleRate, int channels);
    static PcmBuffer fromInt16(std::span<const std::int16_t> interleaved, double sampleRate, int channels);
};

} // namespace vesmar

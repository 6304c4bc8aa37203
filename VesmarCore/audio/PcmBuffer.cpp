#include "audio/PcmBuffer.h"

#include <cstring>

namespace vesmar {

int PcmFormat::bytesPerSample() const
{
    switch (sampleType) {
    case SampleType::int16:
        return 2;
    case SampleType::int32:
    case SampleType::float32:
        return 4;
    case SampleType::float64:
        return 8;
    }
    return 4;
}

QString PcmFormat::description() const
{
    static const char* const names[] = {"Int16", "Int32", "Float32", "Float64"};
    QString rate = QString::number(sampleRate, 'f', 1);
    return QString::number(channels) + QStringLiteral(" ch, ") + rate + QStringLiteral(" Hz, ") +
           QLatin1String(names[int(sampleType)]) +
           (interleaved ? QStringLiteral(", interleaved") : QStringLiteral(", deinterleaved"));
}

bool PcmBuffer::isConsistent() const
{
    if (frames < 0 || format.channels < 1)
        return false;
    const std::size_t wantedPlanes = format.interleaved ? 1 : std::size_t(format.channels);
    if (planes.size() != wantedPlanes)
        return false;
    const std::int64_t perFrame = std::int64_t(format.bytesPerSample()) * (format.interleaved ? format.channels : 1);
    for (const QByteArray& plane : planes) {
        if (std::int64_t(plane.size()) / perFrame < frames)
            return false;
    }
    return true;
}

std::vector<float> PcmBuffer::channelSamples(int channel) const
{
    if (!isConsistent() || channel < 0 || channel >= format.channels)
        return {};
    const QByteArray& plane = planes[format.interleaved ? 0 : std::size_t(channel)];
    const std::size_t stride = format.interleaved ? std::size_t(format.channels) : 1;
    const std::size_t first = format.interleaved ? std::size_t(channel) : 0;
    std::vector<float> out(static_cast<std::size_t>(frames));
    const char* base = plane.constData();
    auto fill = [&]<class T>(T, double scale) {
        for (std::size_t i = 0; i < out.size(); ++i) {
            T v;
            std::memcpy(&v, base + (first + i * stride) * sizeof(T), sizeof(T));
            out[i] = float(double(v) * scale);
        }
    };
    switch (format.sampleType) {
    case PcmFormat::SampleType::int16:
        fill(std::int16_t{}, 1.0 / 32768.0);
        break;
    case PcmFormat::SampleType::int32:
        fill(std::int32_t{}, 1.0 / 2147483648.0);
        break;
    case PcmFormat::SampleType::float32:
        fill(float{}, 1.0);
        break;
    case PcmFormat::SampleType::float64:
        fill(double{}, 1.0);
        break;
    }
    return out;
}

namespace {

template <class T>
PcmBuffer interleavedBuffer(std::span<const T> samples, double rate, int channels, PcmFormat::SampleType type)
{
    PcmBuffer buffer;
    buffer.format = {type, rate, channels, true};
    buffer.frames = channels > 0 ? std::int64_t(samples.size()) / channels : 0;
    QByteArray bytes(qsizetype(samples.size_bytes()), Qt::Uninitialized);
    if (!samples.empty())
        std::memcpy(bytes.data(), samples.data(), samples.size_bytes());
    buffer.planes.push_back(std::move(bytes));
    return buffer;
}

} // namespace

PcmBuffer PcmBuffer::fromFloat(std::span<const float> interleaved, double sampleRate, int channels)
{
    return interleavedBuffer(interleaved, sampleRate, channels, PcmFormat::SampleType::float32);
}

PcmBuffer PcmBuffer::fromInt16(std::span<const std::int16_t> interleaved, double sampleRate, int channels)
{
    return interleavedBuffer(interleaved, sampleRate, channels, PcmFormat::SampleType::int16);
}

} // namespace vesmar

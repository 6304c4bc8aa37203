#pragma once

#include "ffmpeg/M4AEncoder.h"

extern "C" {
#include <libavformat/avformat.h>
}
#include "meetings/MeetingTestFiles.h"
#include "support/SmallDisk.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace vesmar::test {

// Interleaved channels of one tone each, at the given rate.
inline std::vector<float> toneFrames(std::int64_t frames, int sampleRate, int channels, double frequency = 440,
                                     float amplitude = 0.4f)
{
    std::vector<float> samples(std::size_t(frames) * std::size_t(channels));
    for (std::int64_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            samples[std::size_t(i) * std::size_t(channels) + std::size_t(c)] =
                amplitude * float(std::sin(2 * M_PI * frequency * double(i) / sampleRate));
    return samples;
}

// Speech as an encoder meets it, at 16 kHz: phrases of three to six syllables, each a train
// of glottal pulses at a pitch between 100 and 200 Hz with breath noise under a rise and fall,
// and pauses between phrases (digital silence on a call track, the room's noise floor on a
// microphone's).
inline std::vector<float> speechLike(double seconds, double pause, float breath, float noiseFloor)
{
    std::minstd_rand random(12345);
    const auto uniform = [&random] { return double(random() - random.min()) / double(random.max() - random.min()); };
    const std::size_t total = std::size_t(seconds * 16000);
    std::vector<float> samples(total);
    std::size_t at = 0;
    while (at < total) {
        for (int syllable = 0, count = 3 + int(uniform() * 4); syllable < count && at < total; ++syllable) {
            const std::size_t length = std::size_t(16000 * (0.1 + 0.15 * uniform()));
            const double pitch = 100 + 100 * uniform();
            for (std::size_t i = 0; i < length && at + i < total; ++i) {
                const double phase = std::fmod(double(at + i) * pitch / 16000, 1.0);
                const double pulse = (phase < 0.05 ? 1.0 : 0.0) - 0.05;
                const double envelope = std::sin(M_PI * double(i) / double(length));
                samples[at + i] = float(0.3 * envelope * (3 * pulse + breath * (2 * uniform() - 1)));
            }
            at += length;
        }
        at += std::size_t(16000 * pause * (0.5 + uniform()));
    }
    for (float& sample : samples)
        sample += float(noiseFloor * (2 * uniform() - 1));
    return samples;
}

// The sizes of a file's packets (for AAC, its frames) in order, as FFmpeg's demuxer reads them.
inline std::vector<int> packetSizes(const QString& path)
{
    std::vector<int> sizes;
    AVFormatContext* format = nullptr;
    const QByteArray name = QFile::encodeName(path);
    EXPECT_EQ(avformat_open_input(&format, name.constData(), nullptr, nullptr), 0);
    if (!format)
        return sizes;
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(format, packet) >= 0) {
        sizes.push_back(packet->size);
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&format);
    return sizes;
}

inline void writeEncoded(const QString& path, const char* container, const char* codec, std::int64_t frames,
                         int sampleRate, int channels, std::int64_t bitRate = 96000)
{
    const auto samples = toneFrames(frames, sampleRate, channels);
    const auto written = writeAudioFile(path, {container, codec, sampleRate, channels, bitRate}, samples);
    ASSERT_TRUE(written) << written.error().text.toStdString();
}

} // namespace vesmar::test

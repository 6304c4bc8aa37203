#pragma once

#include "ffmpeg/M4AEncoder.h"
#include "meetings/MeetingTestFiles.h"
#include "support/SmallDisk.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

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

inline void writeEncoded(const QString& path, const char* container, const char* codec, std::int64_t frames,
                         int sampleRate, int channels, std::int64_t bitRate = 96000)
{
    const auto samples = toneFrames(frames, sampleRate, channels);
    const auto written = writeAudioFile(path, {container, codec, sampleRate, channels, bitRate}, samples);
    ASSERT_TRUE(written) << written.error().text.toStdString();
}

} // namespace vesmar::test

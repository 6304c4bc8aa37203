#pragma once

#include "ffmpeg/AudioFileDecoder.h"

#include <QString>

#include <expected>
#include <span>

namespace vesmar {

// Writes mono float samples as AAC in an MP4 (".m4a") container with FFmpeg's "aac" encoder.
std::expected<void, FFmpegError> writeM4A(const QString& path, std::span<const float> samples, int sampleRate,
                                          std::int64_t bitRate = 64000);

} // namespace vesmar

#pragma once

#include "importing/AudioCoding.h"

namespace vesmar {

// Reading any file FFmpeg decodes, converted with libswresample; writing AAC with FFmpeg's
// "aac" encoder into an MP4 container.
class FFmpegAudioCoding final : public AudioCoding {
public:
    std::expected<std::unique_ptr<ConvertedAudioReader>, AudioOpenFailure>
    openConverted(const QString& path) const override;
    std::expected<std::unique_ptr<CompressedAudioWriter>, AudioDecodingError>
    createCompressed(const QString& path) const override;
};

} // namespace vesmar

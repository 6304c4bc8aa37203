#pragma once

#include "audio/AudioFileDecoding.h"

namespace vesmar {

// Audio files decoded by FFmpeg (libavformat, libavcodec).
class FFmpegAudioFileDecoding final : public AudioFileDecoding {
public:
    std::expected<AudioFileInfo, AudioDecodingError> info(const QString& path) const override;
    std::expected<DecodedAudio, AudioDecodingError> decodeFirstChannel(const QString& path) const override;
};

} // namespace vesmar

#include "ffmpeg/FFmpegAudioFileDecoding.h"

#include "ffmpeg/AudioFileDecoder.h"

namespace vesmar {

namespace {

AudioDecodingError decodingError(const FFmpegError& e)
{
    return {QStringLiteral("FFmpeg"), e.code, e.text};
}

AudioFileInfo infoOf(const AudioFileDecoder& decoder)
{
    return {decoder.format().sampleRate, decoder.format().channels, decoder.frameCount()};
}

} // namespace

std::expected<AudioFileInfo, AudioDecodingError> FFmpegAudioFileDecoding::info(const QString& path) const
{
    auto decoder = AudioFileDecoder::open(path);
    if (!decoder)
        return std::unexpected(decodingError(decoder.error()));
    return infoOf(**decoder);
}

std::expected<DecodedAudio, AudioDecodingError> FFmpegAudioFileDecoding::decodeFirstChannel(const QString& path) const
{
    auto decoder = AudioFileDecoder::open(path);
    if (!decoder)
        return std::unexpected(decodingError(decoder.error()));
    DecodedAudio decoded{infoOf(**decoder), {}};
    if (decoded.info.frames > 0)
        decoded.samples.reserve(std::size_t(decoded.info.frames));
    for (;;) {
        auto buffer = (*decoder)->read();
        if (!buffer)
            return std::unexpected(decodingError(buffer.error()));
        if (!*buffer)
            break;
        const std::vector<float> channel = (*buffer)->channelSamples(0);
        decoded.samples.insert(decoded.samples.end(), channel.begin(), channel.end());
    }
    return decoded;
}

} // namespace vesmar

#include "ffmpeg/FFmpegAudioCoding.h"

#include "ffmpeg/AudioFileDecoder.h"
#include "ffmpeg/AudioFormatConverter.h"
#include "ffmpeg/M4AEncoder.h"

extern "C" {
#include <libavutil/error.h>
}

namespace vesmar {

namespace {

AudioDecodingError decodingError(const FFmpegError& e)
{
    return {QStringLiteral("FFmpeg"), e.code, e.text};
}

// Frames [from, from + count) of a buffer; the buffer itself when that is all of it.
PcmBuffer slice(const PcmBuffer& buffer, std::int64_t from, std::int64_t count)
{
    if (from == 0 && count == buffer.frames)
        return buffer;
    const PcmFormat& f = buffer.format;
    const qsizetype frameBytes = qsizetype(f.bytesPerSample()) * (f.interleaved ? f.channels : 1);
    PcmBuffer part{f, count, {}};
    for (const QByteArray& plane : buffer.planes)
        part.planes.push_back(plane.mid(qsizetype(from) * frameBytes, qsizetype(count) * frameBytes));
    return part;
}

class Reader final : public ConvertedAudioReader {
public:
    explicit Reader(std::unique_ptr<AudioFileDecoder> decoder) : decoder_(std::move(decoder))
    {
        const PcmFormat& f = decoder_->format();
        info_ = {f.sampleRate, f.channels, decoder_->frameCount(), decoder_->formatCode()};
    }

    const AudioStreamInfo& info() const override { return info_; }
    std::int64_t position() const override { return position_; }

    std::expected<std::optional<std::vector<float>>, AudioReadError> read(std::int64_t frames) override
    {
        std::vector<float> samples;
        std::int64_t got = 0;
        while (got < frames) {
            if (!pending_) {
                if (ended_)
                    break;
                auto buffer = decoder_->read();
                if (!buffer)
                    return std::unexpected(decodingError(buffer.error()));
                if (!*buffer) {
                    ended_ = true;
                    break;
                }
                pending_ = std::move(**buffer);
                pendingOffset_ = 0;
            }
            const std::int64_t take = std::min(frames - got, pending_->frames - pendingOffset_);
            auto converted = converter_.convert(slice(*pending_, pendingOffset_, take));
            if (!converted)
                return std::unexpected(converted.error());
            samples.insert(samples.end(), converted->begin(), converted->end());
            got += take;
            pendingOffset_ += take;
            if (pendingOffset_ >= pending_->frames)
                pending_.reset();
        }
        position_ += got;
        if (got == 0)
            return std::nullopt;
        return samples;
    }

    std::expected<std::vector<float>, AudioReadError> flush() override
    {
        auto drained = converter_.flush();
        if (!drained)
            return std::unexpected(drained.error());
        return std::move(*drained);
    }

private:
    std::unique_ptr<AudioFileDecoder> decoder_;
    AudioFormatConverter converter_;
    AudioStreamInfo info_;
    std::int64_t position_ = 0;
    bool ended_ = false;
    std::optional<PcmBuffer> pending_; // decoded frames not handed out yet, from pendingOffset_
    std::int64_t pendingOffset_ = 0;
};

class Writer final : public CompressedAudioWriter {
public:
    explicit Writer(std::unique_ptr<AudioFileEncoder> encoder) : encoder_(std::move(encoder)) {}

    std::expected<void, AudioDecodingError> write(std::span<const float> samples) override
    {
        if (auto r = encoder_->write(samples); !r)
            return std::unexpected(decodingError(r.error()));
        return {};
    }

    std::expected<void, AudioDecodingError> finish() override
    {
        if (auto r = encoder_->finish(); !r)
            return std::unexpected(decodingError(r.error()));
        return {};
    }

private:
    std::unique_ptr<AudioFileEncoder> encoder_;
};

} // namespace

std::expected<std::unique_ptr<ConvertedAudioReader>, AudioOpenFailure>
FFmpegAudioCoding::openConverted(const QString& path) const
{
    auto decoder = AudioFileDecoder::open(path);
    if (!decoder) {
        using Kind = AudioOpenFailure::Kind;
        const int code = decoder.error().code;
        const Kind kind = code == AVERROR_STREAM_NOT_FOUND ? Kind::noAudioStream
                          : (code == AVERROR_INVALIDDATA || code == AVERROR(ENOENT) || code == AVERROR(EACCES))
                              ? Kind::notMedia
                              : Kind::undecodable;
        return std::unexpected(AudioOpenFailure{kind, decodingError(decoder.error())});
    }
    return std::make_unique<Reader>(std::move(*decoder));
}

std::expected<std::unique_ptr<CompressedAudioWriter>, AudioDecodingError>
FFmpegAudioCoding::createCompressed(const QString& path) const
{
    auto encoder = AudioFileEncoder::create(path, {"ipod", "aac", 16000, 1, 32000});
    if (!encoder)
        return std::unexpected(decodingError(encoder.error()));
    return std::make_unique<Writer>(std::move(*encoder));
}

} // namespace vesmar

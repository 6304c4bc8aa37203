/*
 * Opens a media file with FFmpeg, picks its audio stream and hands out decoded PCM one buffer at a
 * time. Opening settles the sample format and the total length, if need be by decoding the whole
 * file once with a second decoder. Reading and seeking share a position, a frame to skip to and
 * the end flags: a seek sets them, and the following reads drop frames before the target and cut
 * those past the known length. Reading to the end does not use the decoder up, since a seek clears
 * the end flags.
 */
#include "ffmpeg/AudioFileDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

#include <QFile>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace vesmar {

namespace {

// The PCM format of a decoded sample format; 8-bit audio is widened to 16 bits.
std::optional<PcmFormat> pcmFormat(AVSampleFormat f, int rate, int channels)
{
    using T = PcmFormat::SampleType;
    // Planar and packed variants differ only in layout, so the switch looks at the packed form and
    // the layout goes into the interleaved flag.
    const bool planar = av_sample_fmt_is_planar(f);
    std::optional<T> type;
    switch (av_get_packed_sample_fmt(f)) {
    case AV_SAMPLE_FMT_U8:
    case AV_SAMPLE_FMT_S16:
        type = T::int16;
        break;
    case AV_SAMPLE_FMT_S32:
        type = T::int32;
        break;
    case AV_SAMPLE_FMT_FLT:
        type = T::float32;
        break;
    case AV_SAMPLE_FMT_DBL:
        type = T::float64;
        break;
    default:
        // Formats without a counterpart, such as 64-bit integers, make the open fail.
        return std::nullopt;
    }
    return PcmFormat{*type, double(rate), channels, !planar};
}

// Packs four characters with the first in the highest byte: "aac " becomes 0x61616320. The array
// has five elements because of the terminating zero, and the casts through uint8_t stop a negative
// char from spreading its sign bits.
constexpr std::uint32_t fourCC(const char (&c)[5])
{
    return std::uint32_t(std::uint8_t(c[0])) << 24 | std::uint32_t(std::uint8_t(c[1])) << 16 |
           std::uint32_t(std::uint8_t(c[2])) << 8 | std::uint32_t(std::uint8_t(c[3]));
}

std::uint32_t formatCodeOf(AVCodecID id)
{
    if (id == AV_CODEC_ID_AAC)
        return fourCC("aac ");
    if (id == AV_CODEC_ID_MP3)
        return fourCC(".mp3");
    if (id >= AV_CODEC_ID_FIRST_AUDIO && id < AV_CODEC_ID_ADPCM_IMA_QT)
        return fourCC("lpcm"); // the PCM codecs come first among the audio ones
    return std::uint32_t(id);
}

// Bytes of one frame within one plane: 16-bit stereo takes 4 when interleaved, but 2 in each plane
// when planar.
qsizetype bytesPerFrame(const PcmFormat& f)
{
    return qsizetype(f.bytesPerSample()) * (f.interleaved ? f.channels : 1);
}

// Keeps the first frames of a buffer.
void cut(PcmBuffer& buffer, std::int64_t frames)
{
    const qsizetype bytes = qsizetype(frames) * bytesPerFrame(buffer.format);
    for (QByteArray& plane : buffer.planes)
        plane.truncate(bytes);
    buffer.frames = frames;
}

// Drops the first frames of a buffer.
void dropFront(PcmBuffer& buffer, std::int64_t frames)
{
    const qsizetype bytes = qsizetype(frames) * bytesPerFrame(buffer.format);
    for (QByteArray& plane : buffer.planes)
        plane.remove(0, bytes);
    buffer.frames -= frames;
}

} // namespace

// Owns the FFmpeg objects. The free functions accept null pointers, so an open that fails halfway
// can just drop the decoder.
struct AudioFileDecoder::State {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int stream = -1;
    // Set once the decoder has been told that no more packets follow.
    bool flushed = false;
    // Makes read return nothing until a seek clears it.
    bool ended = false;
    ~State()
    {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
};

AudioFileDecoder::AudioFileDecoder() : state_(std::make_unique<State>()) {}
AudioFileDecoder::~AudioFileDecoder() = default;

std::expected<std::unique_ptr<AudioFileDecoder>, FFmpegError> AudioFileDecoder::open(const QString& path)
{
    return open(path, true);
}

// With count false an unstated length stays 0 and is not counted. The counting pass opens its own
// decoder that way, which keeps the recursion one level deep.
std::expected<std::unique_ptr<AudioFileDecoder>, FFmpegError> AudioFileDecoder::open(const QString& path, bool count)
{
    quietFFmpegLog();
    std::unique_ptr<AudioFileDecoder> decoder(new AudioFileDecoder);
    State& s = *decoder->state_;
    const QByteArray name = QFile::encodeName(path);
    if (int r = avformat_open_input(&s.format, name.constData(), nullptr, nullptr); r < 0)
        return std::unexpected(ffmpegError(r));
    if (int r = avformat_find_stream_info(s.format, nullptr); r < 0)
        return std::unexpected(ffmpegError(r));
    const AVCodec* codec = nullptr;
    s.stream = av_find_best_stream(s.format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    // av_find_best_stream reports the same error for a file with no streams and for one without
    // audio; the stream count tells them apart.
    if (s.stream < 0)
        return std::unexpected(ffmpegError(s.format->nb_streams == 0 ? AVERROR_INVALIDDATA : s.stream));
    AVStream* stream = s.format->streams[s.stream];
    s.codec = avcodec_alloc_context3(codec);
    s.packet = av_packet_alloc();
    s.frame = av_frame_alloc();
    if (!s.codec || !s.packet || !s.frame)
        return std::unexpected(ffmpegError(AVERROR(ENOMEM)));
    if (int r = avcodec_parameters_to_context(s.codec, stream->codecpar); r < 0)
        return std::unexpected(ffmpegError(r));
    if (int r = avcodec_open2(s.codec, codec, nullptr); r < 0)
        return std::unexpected(ffmpegError(r));
    const auto format = pcmFormat(s.codec->sample_fmt, s.codec->sample_rate, s.codec->ch_layout.nb_channels);
    if (!format || s.codec->sample_rate <= 0 || s.codec->ch_layout.nb_channels <= 0)
        return std::unexpected(ffmpegError(AVERROR_PATCHWELCOME));
    decoder->format_ = *format;
    decoder->formatCode_ = formatCodeOf(codec->id);

    // Only these containers state the decoded length itself (an MP4 edit list, a PCM or
    // packet table); an MP3's counts its encoder's padding, an ADTS stream's is a guess.
    const char* const exactContainers[] = {"mov,mp4,m4a,3gp,3g2,mj2", "wav", "aiff", "caf", "w64"};
    // A length estimated from the bit rate is not exact even in a listed container. The names must
    // match FFmpeg's demuxer name in full, hence the long comma-separated entry.
    const bool exact = s.format->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE &&
                       std::any_of(std::begin(exactContainers), std::end(exactContainers), [&](const char* n) {
                           return std::strcmp(s.format->iformat->name, n) == 0;
                       });
    if (exact && stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
        // Converts from the stream's time base to frames: 2500 units of 1/1000 s at 48000 Hz give
        // 120000.
        decoder->frames_ = av_rescale_q(stream->duration, stream->time_base, AVRational{1, s.codec->sample_rate});
    } else if (count) {
        // A separate decoder does the counting, so this one stays at the start of the stream. The
        // cost grows with the file's length, and a decoding error anywhere in the file makes the
        // open fail.
        auto counter = open(path, false);
        if (!counter)
            return std::unexpected(counter.error());
        for (;;) {
            auto buffer = (*counter)->read();
            if (!buffer)
                return std::unexpected(buffer.error());
            if (!*buffer)
                break;
            decoder->frames_ += (*buffer)->frames;
        }
    }
    return decoder;
}

std::expected<std::optional<PcmBuffer>, FFmpegError> AudioFileDecoder::read()
{
    State& s = *state_;
    // A length of 0 means unknown or empty; then only the decoder's own end stops the reading.
    if (frames_ > 0 && delivered_ >= frames_)
        s.ended = true;
    while (!s.ended) {
        // Frames are fetched before a new packet is sent, because one packet can yield several
        // frames or none.
        const int received = avcodec_receive_frame(s.codec, s.frame);
        if (received == 0) {
            PcmBuffer buffer;
            buffer.format = format_;
            buffer.frames = s.frame->nb_samples;
            const auto sampleFormat = AVSampleFormat(s.frame->format);
            const int channels = format_.channels;
            const int planes = format_.interleaved ? 1 : channels;
            // Samples in one plane: 1024 stereo frames are 2048 samples in a single interleaved
            // plane, or 1024 in each of two.
            const int perPlane = s.frame->nb_samples * (format_.interleaved ? channels : 1);
            const bool widen = av_get_packed_sample_fmt(sampleFormat) == AV_SAMPLE_FMT_U8;
            const int inBytes = av_get_bytes_per_sample(sampleFormat);
            for (int p = 0; p < planes; ++p) {
                const auto* data = reinterpret_cast<const char*>(s.frame->extended_data[p]);
                if (!widen) {
                    buffer.planes.emplace_back(data, qsizetype(perPlane) * inBytes);
                    continue;
                }
                QByteArray wide(qsizetype(perPlane) * 2, Qt::Uninitialized);
                for (int i = 0; i < perPlane; ++i) {
                    // Unsigned 8-bit silence is 128, so it is moved to zero before scaling: 0
                    // becomes -32768, 128 becomes 0 and 255 becomes 32512.
                    const auto v = std::int16_t((int(std::uint8_t(data[i])) - 128) << 8);
                    std::memcpy(wide.data() + 2 * i, &v, 2);
                }
                buffer.planes.push_back(std::move(wide));
            }
            // Must be read before the unref below, which resets the frame's fields.
            const std::int64_t pts = s.frame->best_effort_timestamp;
            av_frame_unref(s.frame);
            if (skipTo_ >= 0) {
                // The first frames after a seek start at or before the frame asked for.
                const AVStream* stream = s.format->streams[s.stream];
                // A frame without a timestamp is taken to start at the target, so nothing of it is
                // dropped.
                const std::int64_t start = pts == AV_NOPTS_VALUE
                    ? skipTo_
                    : av_rescale_q(pts, stream->time_base, AVRational{1, s.codec->sample_rate});
                // With target 10000, a 1024-frame buffer starting at 8192 is dropped whole and the
                // skip stays pending; the one at 9216 loses 784 frames and delivers 240. A buffer
                // that starts after the target loses none.
                const std::int64_t drop = std::clamp<std::int64_t>(skipTo_ - start, 0, buffer.frames);
                if (drop == buffer.frames)
                    continue;
                dropFront(buffer, drop);
                skipTo_ = -1;
            }
            // Trims padding beyond the known length: with 100000 frames in all and 99328
            // delivered, a buffer of 1024 keeps 672.
            if (frames_ > 0 && delivered_ + buffer.frames > frames_)
                cut(buffer, frames_ - delivered_);
            delivered_ += buffer.frames;
            return buffer;
        }
        if (received == AVERROR_EOF) {
            s.ended = true;
            break;
        }
        if (received != AVERROR(EAGAIN))
            return std::unexpected(ffmpegError(received));
        // The decoder asks for input although the end was already signalled, so no further frame
        // can come.
        if (s.flushed) {
            s.ended = true;
            break;
        }
        const int r = av_read_frame(s.format, s.packet);
        if (r == AVERROR_EOF) {
            s.flushed = true;
            // A null packet starts draining; the loop goes on to collect the frames the decoder
            // still holds until it reports its end.
            avcodec_send_packet(s.codec, nullptr);
            continue;
        }
        if (r < 0)
            return std::unexpected(ffmpegError(r));
        // Packets of other streams, such as cover art or video, are skipped. Either branch must
        // release the packet before the next av_read_frame reuses it.
        if (s.packet->stream_index == s.stream) {
            const int sent = avcodec_send_packet(s.codec, s.packet);
            av_packet_unref(s.packet);
            if (sent < 0 && sent != AVERROR(EAGAIN))
                return std::unexpected(ffmpegError(sent));
        } else {
            av_packet_unref(s.packet);
        }
    }
    return std::optional<PcmBuffer>{};
}

std::expected<void, FFmpegError> AudioFileDecoder::seek(std::int64_t frame)
{
    State& s = *state_;
    // The target is held within 0 and the known length; a seek to the very end makes the next read
    // return nothing.
    frame = std::max<std::int64_t>(frame, 0);
    if (frames_ > 0)
        frame = std::min(frame, frames_);
    const AVStream* stream = s.format->streams[s.stream];
    const std::int64_t ts = av_rescale_q(frame, AVRational{1, s.codec->sample_rate}, stream->time_base);
    // The target is also the upper limit, so the demuxer lands at or before it and read can drop
    // the surplus. Landing later would lose frames. A failure returns before the position fields
    // change.
    if (int r = avformat_seek_file(s.format, s.stream, INT64_MIN, ts, ts, 0); r < 0)
        return std::unexpected(ffmpegError(r));
    // Discards frames decoded from the old position and ends draining, without which the decoder
    // would refuse packets after the end was reached.
    avcodec_flush_buffers(s.codec);
    s.flushed = false;
    s.ended = false;
    // Counts from the target rather than from where the demuxer landed, so the length limit in
    // read still applies to absolute frames.
    delivered_ = frame;
    skipTo_ = frame;
    return {};
}

} // namespace vesmar

#include "ffmpeg/M4AEncoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
}

#include <QFile>

#include <algorithm>
#include <cstring>

namespace vesmar {

namespace {

FFmpegError ffmpegError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return {code, QString::fromUtf8(text)};
}

struct Encoder {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    bool opened = false;
    ~Encoder()
    {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
        if (format && opened)
            avio_closep(&format->pb);
        avformat_free_context(format);
    }
};

// Sends one frame (or the end, for nullptr) and writes the packets that come out.
int drain(Encoder& e, AVStream* stream, const AVFrame* frame)
{
    int r = avcodec_send_frame(e.codec, frame);
    if (r < 0)
        return r;
    for (;;) {
        r = avcodec_receive_packet(e.codec, e.packet);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return 0;
        if (r < 0)
            return r;
        av_packet_rescale_ts(e.packet, e.codec->time_base, stream->time_base);
        e.packet->stream_index = stream->index;
        r = av_interleaved_write_frame(e.format, e.packet);
        if (r < 0)
            return r;
    }
}

} // namespace

std::expected<void, FFmpegError> writeM4A(const QString& path, std::span<const float> samples, int sampleRate,
                                          std::int64_t bitRate)
{
    Encoder e;
    const QByteArray name = QFile::encodeName(path);
    if (int r = avformat_alloc_output_context2(&e.format, nullptr, "ipod", name.constData()); r < 0)
        return std::unexpected(ffmpegError(r));
    const AVCodec* aac = avcodec_find_encoder_by_name("aac");
    if (!aac)
        return std::unexpected(ffmpegError(AVERROR_ENCODER_NOT_FOUND));
    AVStream* stream = avformat_new_stream(e.format, nullptr);
    e.codec = avcodec_alloc_context3(aac);
    e.frame = av_frame_alloc();
    e.packet = av_packet_alloc();
    if (!stream || !e.codec || !e.frame || !e.packet)
        return std::unexpected(ffmpegError(AVERROR(ENOMEM)));
    e.codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
    e.codec->sample_rate = sampleRate;
    e.codec->bit_rate = bitRate;
    av_channel_layout_default(&e.codec->ch_layout, 1);
    e.codec->time_base = AVRational{1, sampleRate};
    if (e.format->oformat->flags & AVFMT_GLOBALHEADER)
        e.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (int r = avcodec_open2(e.codec, aac, nullptr); r < 0)
        return std::unexpected(ffmpegError(r));
    if (int r = avcodec_parameters_from_context(stream->codecpar, e.codec); r < 0)
        return std::unexpected(ffmpegError(r));
    stream->time_base = e.codec->time_base;
    if (int r = avio_open(&e.format->pb, name.constData(), AVIO_FLAG_WRITE); r < 0)
        return std::unexpected(ffmpegError(r));
    e.opened = true;
    if (int r = avformat_write_header(e.format, nullptr); r < 0)
        return std::unexpected(ffmpegError(r));

    const int frameSize = e.codec->frame_size > 0 ? e.codec->frame_size : 1024;
    std::int64_t pts = 0;
    for (std::size_t offset = 0; offset < samples.size(); offset += std::size_t(frameSize)) {
        const int n = int(std::min<std::size_t>(std::size_t(frameSize), samples.size() - offset));
        av_frame_unref(e.frame);
        e.frame->format = AV_SAMPLE_FMT_FLTP;
        e.frame->sample_rate = sampleRate;
        e.frame->nb_samples = n;
        av_channel_layout_default(&e.frame->ch_layout, 1);
        if (int r = av_frame_get_buffer(e.frame, 0); r < 0)
            return std::unexpected(ffmpegError(r));
        std::memcpy(e.frame->data[0], samples.data() + offset, std::size_t(n) * sizeof(float));
        e.frame->pts = pts;
        pts += n;
        if (int r = drain(e, stream, e.frame); r < 0)
            return std::unexpected(ffmpegError(r));
    }
    if (int r = drain(e, stream, nullptr); r < 0)
        return std::unexpected(ffmpegError(r));
    if (int r = av_write_trailer(e.format); r < 0)
        return std::unexpected(ffmpegError(r));
    return {};
}

} // namespace vesmar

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
#include <vector>

namespace vesmar {

struct AudioFileEncoder::State {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    bool opened = false;
    bool finished = false;
    int channels = 1;
    int frameSize = 1024;
    int sampleRate = 16000;
    std::int64_t pts = 0;
    std::vector<float> pending; // interleaved, less than one encoder frame
    // FFmpeg's AAC encoder aims each frame at the bit rate on its own and never pays back
    // what it overspent: the frames after every pause take up to three times their share,
    // and speech with pauses came out at 40 kbit/s for 32 asked. It reads the bit rate anew
    // for each frame, so the one it is given pays back the bytes written beyond the file's
    // budget soon after: what the bit rate allows, less the container's bytes per packet.
    bool steered = false;
    std::int64_t bitRate = 0;
    double packetBudget = 0; // bytes
    double balance = 0;      // bytes written beyond the budget so far; below 0, under it
    ~State()
    {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
        if (format && opened)
            avio_closep(&format->pb);
        avformat_free_context(format);
    }

    // Sends one frame (or the end, for nullptr) and writes the packets that come out.
    int drain(const AVFrame* f)
    {
        int r = avcodec_send_frame(codec, f);
        if (r < 0)
            return r;
        for (;;) {
            r = avcodec_receive_packet(codec, packet);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return 0;
            if (r < 0)
                return r;
            balance += double(packet->size) - packetBudget;
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            r = av_interleaved_write_frame(format, packet);
            if (r < 0)
                return r;
            steer();
        }
    }

    void steer()
    {
        if (!steered)
            return;
        // Half a second's budget: the share falls to a tenth when that much is overspent, and
        // what pauses left unspent lets speech after them take up to half as much again.
        const double window = 0.5 * packetBudget * double(sampleRate) / double(frameSize);
        const double share = std::clamp(1.0 - balance / window, 0.1, 1.5);
        codec->bit_rate = std::max<std::int64_t>(1, std::int64_t(double(bitRate) * share));
    }
};

namespace {

// What the container adds to each packet: its size in the MP4 index, or the ADTS header.
int containerBytesPerPacket(const char* container)
{
    if (std::strcmp(container, "ipod") == 0 || std::strcmp(container, "mp4") == 0)
        return 4;
    if (std::strcmp(container, "adts") == 0)
        return 7;
    return 0;
}

} // namespace

AudioFileEncoder::AudioFileEncoder() : state_(std::make_unique<State>()) {}
AudioFileEncoder::~AudioFileEncoder() = default;

std::expected<std::unique_ptr<AudioFileEncoder>, FFmpegError> AudioFileEncoder::create(const QString& path,
                                                                                       const Settings& settings)
{
    quietFFmpegLog();
    std::unique_ptr<AudioFileEncoder> encoder(new AudioFileEncoder);
    State& e = *encoder->state_;
    const QByteArray name = QFile::encodeName(path);
    if (int r = avformat_alloc_output_context2(&e.format, nullptr, settings.container, name.constData()); r < 0)
        return std::unexpected(ffmpegError(r));
    const AVCodec* codec = avcodec_find_encoder_by_name(settings.codec);
    if (!codec)
        return std::unexpected(ffmpegError(AVERROR_ENCODER_NOT_FOUND));
    bool takesPlanarFloat = false;
    for (const AVSampleFormat* f = codec->sample_fmts; f && *f != AV_SAMPLE_FMT_NONE; ++f)
        takesPlanarFloat = takesPlanarFloat || *f == AV_SAMPLE_FMT_FLTP;
    if (!takesPlanarFloat || settings.channels < 1 || settings.sampleRate < 1)
        return std::unexpected(ffmpegError(AVERROR(EINVAL)));
    e.stream = avformat_new_stream(e.format, nullptr);
    e.codec = avcodec_alloc_context3(codec);
    e.frame = av_frame_alloc();
    e.packet = av_packet_alloc();
    if (!e.stream || !e.codec || !e.frame || !e.packet)
        return std::unexpected(ffmpegError(AVERROR(ENOMEM)));
    e.codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
    e.codec->sample_rate = settings.sampleRate;
    e.codec->bit_rate = settings.bitRate;
    av_channel_layout_default(&e.codec->ch_layout, settings.channels);
    e.codec->time_base = AVRational{1, settings.sampleRate};
    if (e.format->oformat->flags & AVFMT_GLOBALHEADER)
        e.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // FFmpeg's AAC encoder searches its quantisers at length by default ("twoloop"); the
    // "fast" coder is several times quicker and keeps speech at 32 kb/s clear.
    AVDictionary* codecOptions = nullptr;
    if (std::strcmp(codec->name, "aac") == 0)
        av_dict_set(&codecOptions, "aac_coder", "fast", 0);
    const int opened = avcodec_open2(e.codec, codec, &codecOptions);
    av_dict_free(&codecOptions);
    if (opened < 0)
        return std::unexpected(ffmpegError(opened));
    if (int r = avcodec_parameters_from_context(e.stream->codecpar, e.codec); r < 0)
        return std::unexpected(ffmpegError(r));
    e.stream->time_base = e.codec->time_base;
    if (int r = avio_open(&e.format->pb, name.constData(), AVIO_FLAG_WRITE); r < 0)
        return std::unexpected(ffmpegError(r));
    e.opened = true;
    // The MP4 edit list counts in the movie's time scale: at the sample rate it keeps the
    // exact length, where the default of 1000 would round it up to a millisecond.
    AVDictionary* options = nullptr;
    if (std::strcmp(e.format->oformat->name, "ipod") == 0 || std::strcmp(e.format->oformat->name, "mp4") == 0)
        av_dict_set_int(&options, "movie_timescale", settings.sampleRate, 0);
    const int header = avformat_write_header(e.format, &options);
    av_dict_free(&options);
    if (header < 0)
        return std::unexpected(ffmpegError(header));
    e.channels = settings.channels;
    e.frameSize = e.codec->frame_size > 0 ? e.codec->frame_size : 1024;
    e.sampleRate = settings.sampleRate;
    // The encoder may lower the bit rate it was asked for to what a frame can hold.
    e.bitRate = e.codec->bit_rate;
    e.packetBudget = double(e.bitRate) / 8.0 * double(e.frameSize) / double(settings.sampleRate) -
                     containerBytesPerPacket(e.format->oformat->name);
    e.steered = std::strcmp(codec->name, "aac") == 0 && e.packetBudget > 0;
    e.pending.reserve(std::size_t(e.frameSize) * std::size_t(e.channels));
    return encoder;
}

std::expected<void, FFmpegError> AudioFileEncoder::encodeFrame(int frames)
{
    State& e = *state_;
    av_frame_unref(e.frame);
    e.frame->format = AV_SAMPLE_FMT_FLTP;
    e.frame->sample_rate = e.codec->sample_rate;
    e.frame->nb_samples = frames;
    if (int r = av_channel_layout_copy(&e.frame->ch_layout, &e.codec->ch_layout); r < 0)
        return std::unexpected(ffmpegError(r));
    if (int r = av_frame_get_buffer(e.frame, 0); r < 0)
        return std::unexpected(ffmpegError(r));
    for (int c = 0; c < e.channels; ++c) {
        auto* plane = reinterpret_cast<float*>(e.frame->extended_data[c]);
        for (int i = 0; i < frames; ++i)
            plane[i] = e.pending[std::size_t(i) * std::size_t(e.channels) + std::size_t(c)];
    }
    e.frame->pts = e.pts;
    e.pts += frames;
    if (int r = e.drain(e.frame); r < 0)
        return std::unexpected(ffmpegError(r));
    return {};
}

std::expected<void, FFmpegError> AudioFileEncoder::write(std::span<const float> interleaved)
{
    State& e = *state_;
    if (e.finished)
        return std::unexpected(ffmpegError(AVERROR(EINVAL)));
    const std::size_t whole = std::size_t(e.frameSize) * std::size_t(e.channels);
    while (!interleaved.empty()) {
        const std::size_t take = std::min(whole - e.pending.size(), interleaved.size());
        e.pending.insert(e.pending.end(), interleaved.begin(), interleaved.begin() + std::ptrdiff_t(take));
        interleaved = interleaved.subspan(take);
        if (e.pending.size() == whole) {
            if (auto r = encodeFrame(e.frameSize); !r)
                return r;
            e.pending.clear();
        }
    }
    return {};
}

std::expected<void, FFmpegError> AudioFileEncoder::finish()
{
    State& e = *state_;
    if (e.finished)
        return {};
    e.finished = true;
    if (const int frames = int(e.pending.size() / std::size_t(e.channels)); frames > 0)
        if (auto r = encodeFrame(frames); !r)
            return r;
    if (int r = e.drain(nullptr); r < 0)
        return std::unexpected(ffmpegError(r));
    if (int r = av_write_trailer(e.format); r < 0)
        return std::unexpected(ffmpegError(r));
    e.opened = false;
    if (int r = avio_closep(&e.format->pb); r < 0)
        return std::unexpected(ffmpegError(r));
    return {};
}

std::expected<void, FFmpegError> writeAudioFile(const QString& path, const AudioFileEncoder::Settings& settings,
                                                std::span<const float> interleaved)
{
    auto encoder = AudioFileEncoder::create(path, settings);
    if (!encoder)
        return std::unexpected(encoder.error());
    if (auto r = (*encoder)->write(interleaved); !r)
        return r;
    return (*encoder)->finish();
}

std::expected<void, FFmpegError> writeM4A(const QString& path, std::span<const float> samples, int sampleRate,
                                          std::int64_t bitRate)
{
    return writeAudioFile(path, {"ipod", "aac", sampleRate, 1, bitRate}, samples);
}

} // namespace vesmar

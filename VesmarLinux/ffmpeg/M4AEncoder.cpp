#include "ffmpeg/M4AEncoder.h"

#include "base/Log.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
}

#include <QFile>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

namespace vesmar {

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

// An encoder's context with a frame and a packet to pass through it.
struct Coding {
    const AVCodec* encoder = nullptr;
    int sampleRate = 16000;
    int channels = 1;
    bool globalHeader = false;
    AVCodecContext* codec = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    Coding() = default;
    Coding(const Coding&) = delete;
    Coding& operator=(const Coding&) = delete;
    ~Coding()
    {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
    }

    // Opens the encoder at the bit rate, in place of one opened before.
    int open(std::int64_t bitRate)
    {
        avcodec_free_context(&codec);
        codec = avcodec_alloc_context3(encoder);
        if (!frame)
            frame = av_frame_alloc();
        if (!packet)
            packet = av_packet_alloc();
        if (!codec || !frame || !packet)
            return AVERROR(ENOMEM);
        codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
        codec->sample_rate = sampleRate;
        codec->bit_rate = bitRate;
        av_channel_layout_default(&codec->ch_layout, channels);
        codec->time_base = AVRational{1, sampleRate};
        if (globalHeader)
            codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        // FFmpeg's AAC encoder searches its quantisers at length by default ("twoloop"); the
        // "fast" coder is several times quicker and keeps speech at 32 kb/s clear.
        AVDictionary* options = nullptr;
        if (std::strcmp(encoder->name, "aac") == 0)
            av_dict_set(&options, "aac_coder", "fast", 0);
        const int opened = avcodec_open2(codec, encoder, &options);
        av_dict_free(&options);
        return opened;
    }

    // The frame, made to hold `frames` samples of each channel, as planes to be filled.
    int newFrame(int frames)
    {
        av_frame_unref(frame);
        frame->format = AV_SAMPLE_FMT_FLTP;
        frame->sample_rate = codec->sample_rate;
        frame->nb_samples = frames;
        if (int r = av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout); r < 0)
            return r;
        return av_frame_get_buffer(frame, 0);
    }
};

// Noise encoded at a bit rate that halves part way comes out at about half the bytes after
// it when the encoder reads the bit rate anew for each frame.
bool readsBitRatePerFrame(const AVCodec* encoder)
{
    constexpr std::int64_t rate = 32000;
    constexpr int part = 24; // frames at each bit rate
    Coding c;
    c.encoder = encoder;
    if (c.open(rate) < 0)
        return false;
    std::minstd_rand random(1);
    std::int64_t bytes[2] = {};
    int packets = 0;
    for (int i = 0; i <= 2 * part; ++i) {
        const bool end = i == 2 * part;
        if (!end) {
            if (c.newFrame(c.codec->frame_size) < 0)
                return false;
            auto* samples = reinterpret_cast<float*>(c.frame->data[0]);
            for (int j = 0; j < c.frame->nb_samples; ++j)
                samples[j] = 0.6f * float(random() - random.min()) / float(random.max() - random.min()) - 0.3f;
            c.frame->pts = std::int64_t(i) * c.frame->nb_samples;
        }
        c.codec->bit_rate = i < part ? rate : rate / 2;
        if (avcodec_send_frame(c.codec, end ? nullptr : c.frame) < 0)
            return false;
        // Of each part, the packets of its later half, once the encoder has settled.
        for (; avcodec_receive_packet(c.codec, c.packet) == 0; ++packets) {
            if (packets % part >= part / 2 && packets < 2 * part)
                bytes[packets / part] += c.packet->size;
            av_packet_unref(c.packet);
        }
    }
    return bytes[0] > 0 && bytes[1] < bytes[0] * 3 / 4;
}

} // namespace

bool padAacFrame(AVPacket& packet, int bytes)
{
    const std::uint8_t* data = packet.data;
    int last = packet.size - 1;
    while (last >= 0 && data[last] == 0)
        --last;
    if (last < 0 || bytes <= packet.size)
        return false;
    // The last bit set closes the end element, "111".
    const std::int64_t end = std::int64_t(last) * 8 + 7 - std::countr_zero(unsigned(data[last])) - 2;
    const auto bit = [data](std::int64_t at) { return (data[at / 8] >> (7 - at % 8)) & 1; };
    if (end < 0 || !bit(end) || !bit(end + 1))
        return false;
    std::vector<std::uint8_t> out(std::size_t(bytes), 0);
    std::memcpy(out.data(), data, std::size_t(end / 8));
    std::int64_t at = end / 8 * 8;
    const auto put = [&out, &at](unsigned value, int bits) {
        for (int i = bits - 1; i >= 0; --i, ++at)
            out[std::size_t(at / 8)] |= std::uint8_t(((value >> i) & 1) << (7 - at % 8));
    };
    for (std::int64_t i = at; i < end; ++i)
        put(unsigned(bit(i)), 1);
    // Each fill element: its type (6), a count of 4 bits (15 for 8 more), then the counted
    // bytes: the extension type EXT_FILL_DATA and its nibble (1, 0), and bytes of 10100101.
    for (std::int64_t room = std::int64_t(bytes) * 8 - 3 - at; room >= 7;) {
        const bool escaped = room >= 15 + 8 * 15;
        const int count = escaped ? int(std::min<std::int64_t>(269, (room - 15) / 8))
                                  : int(std::min<std::int64_t>(14, (room - 7) / 8));
        put(6, 3);
        put(unsigned(std::min(count, 15)), 4);
        if (escaped)
            put(unsigned(count - 14), 8);
        if (count > 0)
            put(0x10, 8);
        for (int i = 1; i < count; ++i)
            put(0xa5, 8);
        room -= (escaped ? 15 : 7) + 8 * count;
    }
    put(7, 3);
    if (av_grow_packet(&packet, bytes - packet.size) < 0)
        return false;
    std::memcpy(packet.data, out.data(), out.size());
    return true;
}

bool aacEncoderFollowsBitRate()
{
    static const bool follows = [] {
        quietFFmpegLog();
        const AVCodec* encoder = avcodec_find_encoder_by_name("aac");
        const bool reads = encoder && readsBitRatePerFrame(encoder);
        if (!reads)
            qCWarning(coreLog, "FFmpeg's AAC encoder does not follow a changed bit rate: AAC is written at 9/16 of "
                               "its bit rate and filled up to it");
        return reads;
    }();
    return follows;
}

struct AudioFileEncoder::State : Coding {
    AVFormatContext* format = nullptr;
    AVStream* stream = nullptr;
    AVPacket* spare = nullptr;
    bool opened = false;
    bool finished = false;
    int frameSize = 1024;
    std::int64_t pts = 0;
    std::vector<float> pending; // interleaved, less than one encoder frame
    // An AAC file is held to its bit rate as a constant bit rate holds it: what frames leave
    // unspent is kept for the frames after them up to a reserve and written out as fill
    // beyond it, and no frame is written below half the bit rate.
    //
    // FFmpeg's AAC encoder aims each frame at the bit rate on its own and never pays back
    // what it overspent. Over digital silence its quantiser climbs as far as it goes, and the
    // speech after a pause took up to three times its share for as long as a second. So the
    // sound after two frames of digital silence goes to a new encoder, which starts as any
    // encoder starts. What is still overspent (after a pause of faint noise, or on sound the
    // encoder codes densely) is paid back within half a second: where the encoder reads the
    // bit rate anew for each frame (FFmpeg 5.1's does; its API does not promise it, so that is
    // tried first), it is asked for what pays it back, but never for less than 0.55 of the
    // bit rate, as it writes up to a tenth less than it is asked; where it does not, it is
    // given 9/16 of the bit rate throughout.
    bool held = false;
    bool steered = false;
    bool restarts = false; // the encoder's delay is one frame, so a new one can take over
    int silentRun = 0;     // frames of digital silence the encoder has had last
    std::int64_t bitRate = 0;
    double packetBudget = 0; // bytes, less the container's bytes per packet
    double window = 0;       // half a second's budget, in bytes
    double reserve = 0;      // the most kept unspent, in bytes: half the window
    int floorBytes = 0;      // half the bit rate's bytes per frame
    int ceilingBytes = 0;    // the most an AAC frame holds: 6144 bits for each channel
    double balance = 0;      // bytes written beyond the budget so far; below 0, under it
    ~State()
    {
        av_packet_free(&spare);
        if (format && opened)
            avio_closep(&format->pb);
        avformat_free_context(format);
    }

    // Sends one frame (or the end, for nullptr) and writes the packets that come out; at
    // the end, but the last one when `dropLast`.
    int drain(const AVFrame* f, bool dropLast = false)
    {
        int r = avcodec_send_frame(codec, f);
        if (r < 0)
            return r;
        for (bool holding = false;;) {
            r = avcodec_receive_packet(codec, packet);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) {
                av_packet_unref(spare);
                return 0;
            }
            if (r < 0)
                return r;
            if (dropLast) {
                std::swap(packet, spare);
                if (!std::exchange(holding, true))
                    continue;
            }
            hold();
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            r = av_interleaved_write_frame(format, packet);
            if (r < 0)
                return r;
            steer();
        }
    }

    // Before the sound after digital silence: the encoder's last packet holds its last frame
    // and the zeros after it, and the new encoder's first holds the zeros before its first.
    int restart()
    {
        if (int r = drain(nullptr, true); r < 0)
            return r;
        return open(codec->bit_rate);
    }

    // Pads the packet to the floor, and by what the reserve cannot keep.
    void hold()
    {
        if (!held)
            return;
        const double beyondReserve = std::max(0.0, packetBudget - double(packet->size) - balance - reserve);
        const int bytes = std::min(ceilingBytes, std::max(floorBytes, packet->size + int(beyondReserve)));
        if (bytes > packet->size)
            padAacFrame(*packet, bytes);
        balance += double(packet->size) - packetBudget;
    }

    void steer()
    {
        if (!steered)
            return;
        const double share = std::clamp(1.0 - balance / window, 0.55, 1.0 + reserve / window);
        codec->bit_rate = std::int64_t(double(bitRate) * share);
    }
};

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
    if (!e.stream)
        return std::unexpected(ffmpegError(AVERROR(ENOMEM)));
    const bool aac = std::strcmp(codec->name, "aac") == 0;
    e.steered = aac && settings.followsBitRate.value_or(aacEncoderFollowsBitRate());
    // Unsteered, what the encoder overspends stays within the budget at 9/16 of the bit rate.
    const std::int64_t asked = aac && !e.steered ? settings.bitRate * 9 / 16 : settings.bitRate;
    e.encoder = codec;
    e.sampleRate = settings.sampleRate;
    e.channels = settings.channels;
    e.globalHeader = e.format->oformat->flags & AVFMT_GLOBALHEADER;
    e.spare = av_packet_alloc();
    if (!e.spare)
        return std::unexpected(ffmpegError(AVERROR(ENOMEM)));
    if (int r = e.open(asked); r < 0)
        return std::unexpected(ffmpegError(r));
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
    e.frameSize = e.codec->frame_size > 0 ? e.codec->frame_size : 1024;
    // The encoder may lower the bit rate it was asked for to what a frame can hold.
    e.bitRate = asked > 0 ? std::min(settings.bitRate, e.codec->bit_rate * settings.bitRate / asked)
                          : e.codec->bit_rate;
    const double frameBytes = double(e.bitRate) / 8.0 * double(e.frameSize) / double(settings.sampleRate);
    e.packetBudget = frameBytes - containerBytesPerPacket(e.format->oformat->name);
    e.held = aac && e.packetBudget > 0;
    e.steered = e.steered && e.held;
    e.restarts = e.held && e.codec->initial_padding == e.frameSize;
    e.window = 0.5 * e.packetBudget * double(settings.sampleRate) / double(e.frameSize);
    e.reserve = e.window / 2;
    e.floorBytes = int(std::ceil(frameBytes / 2));
    e.ceilingBytes = 6144 / 8 * settings.channels;
    e.pending.reserve(std::size_t(e.frameSize) * std::size_t(e.channels));
    return encoder;
}

std::expected<void, FFmpegError> AudioFileEncoder::encodeFrame(int frames)
{
    State& e = *state_;
    const bool silent = std::ranges::all_of(e.pending, [](float v) { return v == 0; });
    if (e.restarts && !silent && e.silentRun >= 2)
        if (int r = e.restart(); r < 0)
            return std::unexpected(ffmpegError(r));
    e.silentRun = silent ? e.silentRun + 1 : 0;
    if (int r = e.newFrame(frames); r < 0)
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

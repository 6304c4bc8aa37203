#include "ffmpeg/PlaybackSamples.h"

#include "ffmpeg/AvSampleFormat.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vesmar {

namespace {

QString layoutName(int channels)
{
    AVChannelLayout layout{};
    av_channel_layout_default(&layout, channels);
    char name[128] = {};
    av_channel_layout_describe(&layout, name, sizeof name);
    av_channel_layout_uninit(&layout);
    return QString::fromLatin1(name);
}

} // namespace

struct PlaybackSamples::Filter {
    AVFilterGraph* graph = nullptr;
    AVFilterContext* source = nullptr;
    AVFilterContext* sink = nullptr;
    AVFrame* frame = nullptr;
    ~Filter()
    {
        av_frame_free(&frame);
        avfilter_graph_free(&graph);
    }
};

PlaybackSamples::~PlaybackSamples() = default;

std::expected<std::unique_ptr<PlaybackSamples>, FFmpegError> PlaybackSamples::open(const QString& path)
{
    auto decoder = AudioFileDecoder::open(path);
    if (!decoder)
        return std::unexpected(decoder.error());
    std::unique_ptr<PlaybackSamples> samples(new PlaybackSamples);
    samples->decoder_ = std::move(*decoder);
    const PcmFormat& format = samples->decoder_->format();
    samples->rate_ = int(format.sampleRate);
    samples->inChannels_ = format.channels;
    samples->outChannels_ = std::min(format.channels, 2);
    if (auto built = samples->buildFilter(); !built)
        return std::unexpected(built.error());
    return samples;
}

std::expected<void, FFmpegError> PlaybackSamples::buildFilter()
{
    auto filter = std::make_unique<Filter>();
    filter->graph = avfilter_graph_alloc();
    filter->frame = av_frame_alloc();
    if (!filter->graph || !filter->frame)
        return std::unexpected(ffmpegError(AVERROR(ENOMEM)));
    const AVSampleFormat inFormat = avSampleFormat(decoder_->format());
    const QByteArray sourceArgs = QStringLiteral("time_base=1/%1:sample_rate=%1:sample_fmt=%2:channel_layout=%3")
                                      .arg(rate_)
                                      .arg(QLatin1String(av_get_sample_fmt_name(inFormat)), layoutName(inChannels_))
                                      .toLatin1();
    if (int r = avfilter_graph_create_filter(&filter->source, avfilter_get_by_name("abuffer"), "in",
                                             sourceArgs.constData(), nullptr, filter->graph);
        r < 0)
        return std::unexpected(ffmpegError(r));
    if (int r = avfilter_graph_create_filter(&filter->sink, avfilter_get_by_name("abuffersink"), "out", nullptr,
                                             nullptr, filter->graph);
        r < 0)
        return std::unexpected(ffmpegError(r));

    // At normal speed the samples pass untouched; "atempo" keeps the pitch otherwise.
    QString chain = QStringLiteral("aformat=sample_fmts=flt:sample_rates=%1:channel_layouts=%2")
                        .arg(rate_)
                        .arg(outChannels_ == 1 ? QStringLiteral("mono") : QStringLiteral("stereo"));
    if (tempo_ != 1)
        chain = QStringLiteral("atempo=%1,").arg(tempo_, 0, 'g', 9) + chain;
    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    if (!outputs || !inputs) {
        avfilter_inout_free(&outputs);
        avfilter_inout_free(&inputs);
        return std::unexpected(ffmpegError(AVERROR(ENOMEM)));
    }
    outputs->name = av_strdup("in");
    outputs->filter_ctx = filter->source;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = filter->sink;
    const int parsed = avfilter_graph_parse_ptr(filter->graph, chain.toLatin1().constData(), &inputs, &outputs, nullptr);
    avfilter_inout_free(&outputs);
    avfilter_inout_free(&inputs);
    if (parsed < 0)
        return std::unexpected(ffmpegError(parsed));
    if (int r = avfilter_graph_config(filter->graph, nullptr); r < 0)
        return std::unexpected(ffmpegError(r));
    filter_ = std::move(filter);
    return {};
}

std::expected<void, FFmpegError> PlaybackSamples::restart(std::int64_t frame, double tempo)
{
    if (!std::isfinite(tempo))
        tempo = 1;
    tempo_ = std::clamp(tempo, 0.5, 100.0);
    startFrame_ = std::clamp<std::int64_t>(frame, 0, frameCount());
    inFrames_ = 0;
    outFrames_ = 0;
    pending_.clear();
    pendingAt_ = 0;
    inputEnded_ = false;
    outputEnded_ = false;
    failure_.reset();
    if (auto sought = decoder_->seek(startFrame_); !sought)
        return sought;
    return buildFilter();
}

std::expected<bool, FFmpegError> PlaybackSamples::pull()
{
    Filter& f = *filter_;
    for (;;) {
        const int got = av_buffersink_get_frame(f.sink, f.frame);
        if (got == 0) {
            const auto* data = reinterpret_cast<const float*>(f.frame->extended_data[0]);
            pending_.assign(data, data + std::size_t(f.frame->nb_samples) * outChannels_);
            pendingAt_ = 0;
            av_frame_unref(f.frame);
            return true;
        }
        if (got == AVERROR_EOF)
            return false;
        if (got != AVERROR(EAGAIN))
            return std::unexpected(ffmpegError(got));
        if (inputEnded_)
            return false;
        auto buffer = decoder_->read();
        if (!buffer)
            return std::unexpected(buffer.error());
        if (!*buffer) {
            inputEnded_ = true;
            if (int r = av_buffersrc_add_frame(f.source, nullptr); r < 0)
                return std::unexpected(ffmpegError(r));
            continue;
        }
        const PcmBuffer& pcm = **buffer;
        AVFrame* in = av_frame_alloc();
        if (!in)
            return std::unexpected(ffmpegError(AVERROR(ENOMEM)));
        in->format = avSampleFormat(pcm.format);
        in->sample_rate = rate_;
        in->nb_samples = int(pcm.frames);
        av_channel_layout_default(&in->ch_layout, inChannels_);
        in->pts = startFrame_ + inFrames_;
        int r = av_frame_get_buffer(in, 0);
        for (std::size_t p = 0; r >= 0 && p < pcm.planes.size() && int(p) < in->ch_layout.nb_channels; ++p)
            std::memcpy(in->extended_data[p], pcm.planes[p].constData(), std::size_t(pcm.planes[p].size()));
        inFrames_ += pcm.frames;
        if (r >= 0)
            r = av_buffersrc_add_frame(f.source, in);
        av_frame_free(&in);
        if (r < 0)
            return std::unexpected(ffmpegError(r));
    }
}

std::expected<std::size_t, FFmpegError> PlaybackSamples::read(std::span<float> out)
{
    const std::size_t wanted = out.size() / outChannels_;
    std::size_t done = 0;
    while (done < wanted) {
        if (pendingAt_ >= pending_.size()) {
            if (outputEnded_)
                break;
            auto more = pull();
            if (!more) {
                // What decoded before the failure plays first.
                if (done > 0) {
                    outputEnded_ = true;
                    failure_ = more.error();
                    break;
                }
                return std::unexpected(more.error());
            }
            if (!*more) {
                outputEnded_ = true;
                break;
            }
        }
        const std::size_t take = std::min((pending_.size() - pendingAt_) / outChannels_, wanted - done);
        std::copy_n(pending_.begin() + std::ptrdiff_t(pendingAt_), take * outChannels_,
                    out.begin() + std::ptrdiff_t(done * outChannels_));
        pendingAt_ += take * outChannels_;
        done += take;
    }
    if (done == 0 && failure_) {
        const FFmpegError failure = *failure_;
        failure_.reset();
        return std::unexpected(failure);
    }
    outFrames_ += std::int64_t(done);
    return done;
}

} // namespace vesmar

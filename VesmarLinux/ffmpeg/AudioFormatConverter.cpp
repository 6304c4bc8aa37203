/*
 * Converts PCM buffers of varying formats to mono float samples at the application's audio rate,
 * using FFmpeg's resampler. The resampler is built on the first buffer and kept between calls, so
 * consecutive buffers join without a seam. It holds back some samples while it runs, so the stream
 * must end with a flush to get the last of them. A change of input format flushes by itself and
 * puts the old stream's tail before the new samples.
 */
#include "ffmpeg/AudioFormatConverter.h"

#include "ffmpeg/AvSampleFormat.h"
#include "ffmpeg/FFmpegError.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <cmath>
#include <limits>
#include <new>

namespace vesmar {

namespace {

// The largest piece of input handed to the resampler at once (its counts are int).
constexpr std::int64_t kPieceFrames = 1 << 20;
// Sizes the arrays of plane pointers; convert refuses formats with more channels, so a planar
// buffer with one plane per channel fits.
constexpr int kMaxChannels = 64;

} // namespace

// Keeps the resampler together with the input format it was set up for, which convert compares
// with each new buffer.
struct AudioFormatConverter::Converter {
    SwrContext* context = nullptr;
    PcmFormat input;
    ~Converter() { swr_free(&context); }
};

AudioFormatConverter::AudioFormatConverter() = default;
AudioFormatConverter::~AudioFormatConverter() = default;
AudioFormatConverter::AudioFormatConverter(AudioFormatConverter&&) noexcept = default;
AudioFormatConverter& AudioFormatConverter::operator=(AudioFormatConverter&&) noexcept = default;

const PcmFormat& AudioFormatConverter::targetFormat()
{
    static const PcmFormat format{PcmFormat::SampleType::float32, kAudioSampleRate, 1, false};
    return format;
}

// Estimates the output frames and adds 1024 for what the resampler holds: at a third of the input
// rate, 4800 frames give 1600 + 1024 = 2624. An input rate of 0 gives an infinite or undefined
// quotient, which counts as 0. Clamping comes before the cast, since converting an out-of-range
// double to an integer is undefined.
std::int64_t AudioFormatConverter::outputCapacity(double inputRate, std::int64_t frames)
{
    const double scaled = double(kAudioSampleRate) / inputRate * double(frames);
    const double limited = std::isfinite(scaled) ? std::clamp(scaled, 0.0, double(UINT32_MAX)) : 0.0;
    return std::int64_t(std::uint32_t(limited)) + 1024;
}

namespace {

// One conversion pass: input frames (or a drain with none) into as many output buffers
// as the resampler fills.
std::expected<void, AudioConversionError> runPass(SwrContext* context, double inputRate, const std::uint8_t* const* input,
                                      std::int64_t frames, std::vector<float>& result)
{
    // Takes the larger of the estimate and the resampler's own upper bound, which includes samples
    // left from earlier calls.
    const std::int64_t capacity =
        std::max<std::int64_t>(AudioFormatConverter::outputCapacity(inputRate, frames),
                               std::int64_t(swr_get_out_samples(context, int(frames))));
    // swr_convert takes its output size as an int.
    if (capacity > std::numeric_limits<int>::max())
        return std::unexpected(AudioConversionError{AudioConversionError::Kind::failed,
                                                    QStringLiteral("cannot allocate output buffer")});
    std::vector<float> buffer;
    try {
        buffer.resize(std::size_t(capacity));
    } catch (const std::bad_alloc&) {
        return std::unexpected(AudioConversionError{AudioConversionError::Kind::failed,
                                                    QStringLiteral("cannot allocate output buffer")});
    }
    // Empty but present input asks only for what the resampler holds; absent input drains it.
    const std::uint8_t* none[kMaxChannels] = {};
    const std::uint8_t* const* in = input;
    int inFrames = int(frames);
    for (;;) {
        auto* out = reinterpret_cast<std::uint8_t*>(buffer.data());
        const int made = swr_convert(context, &out, int(capacity), const_cast<const std::uint8_t**>(in), inFrames);
        if (made < 0)
            return std::unexpected(AudioConversionError{AudioConversionError::Kind::failed,
                                                        ffmpegError(made).text});
        result.insert(result.end(), buffer.begin(), buffer.begin() + made);
        // A buffer that is not full proves that nothing more is ready. A full one may have left
        // samples behind, so another round asks for them.
        if (made < capacity)
            return {};
        // The input was consumed in the first round, and passing it again would repeat the audio.
        // A drain keeps its null pointer.
        if (input)
            in = none;
        inFrames = 0;
    }
}

} // namespace

// Returned samples may begin with the tail of an earlier format. On an error the samples gathered
// in this call are not returned.
AudioFormatConverter::Samples AudioFormatConverter::convert(const PcmBuffer& buffer)
{
    std::vector<float> result;
    if (converter_ && !(converter_->input == buffer.format)) {
        auto drained = flush(); // drops the converter, whether or not the drain failed
        if (!drained)
            return drained;
        result = std::move(*drained);
    }
    // Comes before the check for empty buffers, so an unsupported format is reported even when the
    // buffer has no frames.
    if (!converter_) {
        const PcmFormat& f = buffer.format;
        // The resampler takes whole rates as int, so 44100 passes while 44100.5, NaN and 0 are
        // refused.
        const bool rateUsable = std::isfinite(f.sampleRate) && f.sampleRate >= 1 &&
                                f.sampleRate <= 1e6 && f.sampleRate == std::floor(f.sampleRate);
        if (!rateUsable || f.channels < 1 || f.channels > kMaxChannels)
            return std::unexpected(AudioConversionError{AudioConversionError::Kind::unsupportedFormat,
                                                        f.description()});
        auto made = std::make_unique<Converter>();
        made->input = f;
        AVChannelLayout inLayout{};
        av_channel_layout_default(&inLayout, f.channels);
        AVChannelLayout outLayout = AV_CHANNEL_LAYOUT_MONO;
        int status = swr_alloc_set_opts2(&made->context, &outLayout, AV_SAMPLE_FMT_FLT, kAudioSampleRate,
                                         &inLayout, avSampleFormat(f), int(f.sampleRate), 0, nullptr);
        av_channel_layout_uninit(&inLayout);
        // The matrix has to be set before swr_init, which would otherwise choose its own mix. The
        // weights add up to 1, 0.5 each for stereo, so the mix cannot be louder than the loudest
        // channel.
        if (status >= 0 && f.channels > 1) {
            // Downmix: every channel counts alike.
            std::vector<double> matrix(std::size_t(f.channels), 1.0 / f.channels);
            status = swr_set_matrix(made->context, matrix.data(), f.channels);
        }
        if (status >= 0)
            status = swr_init(made->context);
        if (status < 0)
            return std::unexpected(AudioConversionError{AudioConversionError::Kind::unsupportedFormat,
                                                        f.description()});
        // Stored only after a successful setup, so a failed one leaves no converter and the next
        // call starts afresh.
        converter_ = std::move(made);
    }
    if (buffer.frames < 1)
        return result;
    if (!buffer.isConsistent())
        return std::unexpected(AudioConversionError{AudioConversionError::Kind::failed,
                                                    QStringLiteral("buffer holds fewer bytes than its frames")});
    const PcmFormat& f = buffer.format;
    const std::int64_t frameBytes = std::int64_t(f.bytesPerSample()) * (f.interleaved ? f.channels : 1);
    // Splits long buffers: 2500000 frames go through as 1048576, 1048576 and 402848. The resampler
    // carries its state across, so the cuts are not audible.
    for (std::int64_t done = 0; done < buffer.frames; done += kPieceFrames) {
        const std::int64_t piece = std::min(kPieceFrames, buffer.frames - done);
        const std::uint8_t* in[kMaxChannels] = {};
        // Each plane advances by the same byte offset, because frameBytes already allows for the
        // layout.
        for (std::size_t p = 0; p < buffer.planes.size(); ++p)
            in[p] = reinterpret_cast<const std::uint8_t*>(buffer.planes[p].constData()) + done * frameBytes;
        if (auto pass = runPass(converter_->context, f.sampleRate, in, piece, result); !pass)
            return std::unexpected(pass.error());
    }
    return result;
}

AudioFormatConverter::Samples AudioFormatConverter::flush()
{
    if (!converter_)
        return std::vector<float>{};
    // Takes the converter out of the member first, so it is freed on success and failure alike. A
    // drained resampler is not reused: the next convert builds a new one, and a second flush
    // returns an empty list.
    const std::unique_ptr<Converter> converter = std::move(converter_);
    std::vector<float> result;
    if (auto pass = runPass(converter->context, converter->input.sampleRate, nullptr, 0, result); !pass)
        return std::unexpected(pass.error());
    return result;
}

} // namespace vesmar

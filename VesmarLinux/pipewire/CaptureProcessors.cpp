#include "pipewire/CaptureProcessors.h"

#include "base/Log.h"

namespace vesmar {

namespace {

QString formatText(std::uint32_t sampleRate, std::uint32_t channels)
{
    return QStringLiteral("%1 Hz, %2 ch").arg(sampleRate).arg(channels);
}

} // namespace

AudioChunk mixDownToMono(std::span<const float> interleaved, std::uint32_t channels)
{
    if (channels == 0)
        return {};
    const size_t frames = interleaved.size() / channels;
    AudioChunk mono(frames);
    if (channels == 1) {
        std::copy_n(interleaved.begin(), frames, mono.begin());
        return mono;
    }
    for (size_t i = 0; i < frames; ++i) {
        float sum = 0;
        for (std::uint32_t c = 0; c < channels; ++c)
            sum += interleaved[i * channels + c];
        mono[i] = sum / static_cast<float>(channels);
    }
    return mono;
}

QString conversionErrorText(const AudioConversionError& error)
{
    const char* kind = error.kind == AudioConversionError::Kind::unsupportedFormat ? "unsupportedFormat" : "failed";
    return QStringLiteral("%1(\"%2\")").arg(QLatin1String(kind), error.text);
}

SampleProcessor::SampleProcessor(AudioSource::Deliver deliver, AudioSource::OnEvent onEvent)
    : deliver_(std::move(deliver))
    , onEvent_(std::move(onEvent))
{
}

void SampleProcessor::handle(std::span<const float> interleaved, std::uint32_t sampleRate, std::uint32_t channels)
{
    if (!deliver_)
        return;
    if (sampleRate != static_cast<std::uint32_t>(kAudioSampleRate) || channels == 0) {
        // Capture goes on: a later buffer may be usable again.
        send(AudioSourceEvent::failed(conversionErrorText(
            {AudioConversionError::Kind::failed,
             QStringLiteral("the microphone's buffer does not match ") + formatText(sampleRate, channels)})));
        return;
    }
    AudioChunk chunk = mixDownToMono(interleaved, channels);
    if (!chunk.empty())
        deliver_(chunk);
}

void SampleProcessor::send(const AudioSourceEvent& event)
{
    if (auto onEvent = std::exchange(onEvent_, nullptr))
        onEvent(event);
}

void SampleProcessor::flush()
{
    deliver_ = nullptr;
    onEvent_ = nullptr;
}

CallProcessor::CallProcessor(AudioSource::Deliver deliver, AudioSource::OnEvent onEvent)
    : deliver_(std::move(deliver))
    , onEvent_(std::move(onEvent))
{
}

void CallProcessor::configure(std::uint32_t sampleRate, std::uint32_t channels)
{
    if (sampleRate_ == 0) {
        qCInfo(coreLog, "The call's tap delivers %u Hz, %u ch", sampleRate, channels);
    } else if (sampleRate != sampleRate_ || channels != channels_) {
        qCInfo(coreLog, "The call's format changed from %u Hz, %u ch to %u Hz, %u ch", sampleRate_, channels_,
               sampleRate, channels);
    }
    sampleRate_ = sampleRate;
    channels_ = channels;
}

void CallProcessor::handle(std::span<const float> interleaved, std::uint32_t sampleRate, std::uint32_t channels)
{
    if (!deliver_ || failed_)
        return;
    if (sampleRate != static_cast<std::uint32_t>(kAudioSampleRate) || channels == 0) {
        fail(conversionErrorText({AudioConversionError::Kind::failed,
                                  QStringLiteral("the call's buffer does not match ") + formatText(sampleRate, channels)}));
        return;
    }
    AudioChunk chunk = mixDownToMono(interleaved, channels);
    if (!chunk.empty())
        deliver_(chunk);
}

void CallProcessor::fail(const QString& text)
{
    failed_ = true;
    if (auto onEvent = std::exchange(onEvent_, nullptr))
        onEvent(AudioSourceEvent::failed(text));
}

void CallProcessor::flush()
{
    deliver_ = nullptr;
    onEvent_ = nullptr;
}

} // namespace vesmar

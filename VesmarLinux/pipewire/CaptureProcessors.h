#pragma once

#include "audio/AudioSource.h"

#include <cstdint>
#include <span>

namespace vesmar {

// One channel from interleaved frames: the mean of the channels of each frame.
AudioChunk mixDownToMono(std::span<const float> interleaved, std::uint32_t channels);

// The string form of a conversion error as events carry it: failed("text").
QString conversionErrorText(const AudioConversionError& error);

// The microphone's side of a capture, on its sample queue: turns the frames PipeWire hands
// over into chunks and sends the one event a capture may send.
class SampleProcessor {
public:
    SampleProcessor(AudioSource::Deliver deliver, AudioSource::OnEvent onEvent);

    void handle(std::span<const float> interleaved, std::uint32_t sampleRate, std::uint32_t channels);
    // Sends the event if none was sent in this capture.
    void send(const AudioSourceEvent& event);
    // Drops both callbacks; later frames are ignored.
    void flush();
    bool isFlushed() const { return !deliver_; }

private:
    AudioSource::Deliver deliver_;
    AudioSource::OnEvent onEvent_;
};

// The call's side of a capture, on its input queue. Once failed it delivers nothing more.
class CallProcessor {
public:
    CallProcessor(AudioSource::Deliver deliver, AudioSource::OnEvent onEvent);

    void handle(std::span<const float> interleaved, std::uint32_t sampleRate, std::uint32_t channels);
    // Logs the format the capture delivers, and each change of it.
    void configure(std::uint32_t sampleRate, std::uint32_t channels);
    // Marks the path failed and sends failed with the text if no event was sent before.
    void fail(const QString& text);
    void flush();
    bool hasFailed() const { return failed_; }

private:
    AudioSource::Deliver deliver_;
    AudioSource::OnEvent onEvent_;
    bool failed_ = false;
    std::uint32_t sampleRate_ = 0;
    std::uint32_t channels_ = 0;
};

} // namespace vesmar

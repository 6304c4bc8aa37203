#pragma once

#include "base/ErrorLog.h"

#include <QFuture>
#include <QString>

#include <expected>
#include <functional>
#include <vector>

namespace vesmar {

// 32-bit float samples, 16,000 per second, one channel; never empty when delivered.
using AudioChunk = std::vector<float>;
inline constexpr int kAudioSampleRate = 16000;

// What a source reports besides audio.
struct AudioSourceEvent {
    enum class Kind { interrupted, failed, deviceDisconnected };
    Kind kind = Kind::failed;
    QString text; // empty for deviceDisconnected

    static AudioSourceEvent interrupted(QString text) { return {Kind::interrupted, std::move(text)}; }
    static AudioSourceEvent failed(QString text) { return {Kind::failed, std::move(text)}; }
    static AudioSourceEvent deviceDisconnected() { return {Kind::deviceDisconnected, {}}; }
    friend bool operator==(const AudioSourceEvent&, const AudioSourceEvent&) = default;
};

// Why capture cannot start. Cases with a payload come first, as the logged codes count them.
struct CaptureError {
    enum class Kind { cannotUseDevice, permissionDenied, deviceNotFound };
    Kind kind = Kind::cannotUseDevice;
    QString text; // the device's name, or "system audio" for call audio

    static CaptureError cannotUseDevice(QString device) { return {Kind::cannotUseDevice, std::move(device)}; }
    static CaptureError permissionDenied() { return {Kind::permissionDenied, {}}; }
    static CaptureError deviceNotFound() { return {Kind::deviceNotFound, {}}; }
    friend bool operator==(const CaptureError&, const CaptureError&) = default;
};
inline ErrorIdentity errorIdentity(const CaptureError& e)
{
    return coreErrorIdentity("CaptureError", static_cast<int>(e.kind));
}

struct AudioConversionError {
    enum class Kind { unsupportedFormat, failed };
    Kind kind = Kind::failed;
    QString text;
    friend bool operator==(const AudioConversionError&, const AudioConversionError&) = default;
};
inline ErrorIdentity errorIdentity(const AudioConversionError& e)
{
    return coreErrorIdentity("AudioConversionError", static_cast<int>(e.kind));
}

// Every producer of audio: the microphone, a call application's audio, a replayed file
// and the stubs. Callers rely on:
// 1. deliver is called from one serial context of the source, one chunk at a time.
// 2. At most one event per start: the first event wins.
// 3. After a failed event a source may stop delivering.
// 4. After stop() finishes neither callback is called again.
class AudioSource {
public:
    using Deliver = std::function<void(const AudioChunk&)>;
    using OnEvent = std::function<void(const AudioSourceEvent&)>;
    using Result = std::expected<void, CaptureError>;

    virtual ~AudioSource() = default;
    // Asks for what the source needs before it can start.
    virtual QFuture<Result> prepare() = 0;
    // Finishes once capture runs, or with the reason it cannot (having released all it made).
    virtual QFuture<Result> start(Deliver deliver, OnEvent onEvent) = 0;
    // Ends capture after delivering what is still held; never fails.
    virtual QFuture<void> stop() = 0;
};

} // namespace vesmar

#pragma once

#include "pipewire/PipeWireGraph.h"
#include "pipewire/SampleRing.h"

#include <spa/param/audio/raw.h>

#include <atomic>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace vesmar {

// A capture stream asking PipeWire for 32-bit float samples at 16 kHz in the given channel
// positions; PipeWire's stream adapter converts and resamples whatever the peer gives.
// Made, used and destroyed with the graph's lock held; handlers run on the loop thread.
// The graph's data thread takes every buffer as it comes and keeps the samples until the loop
// thread hands them on, so a loop thread that is late by up to kHeldSeconds loses nothing.
class PipeWireCaptureStream {
public:
    struct Format {
        std::uint32_t sampleRate = 0;
        std::uint32_t channels = 0;
        bool isFloat = false;
        friend bool operator==(const Format&, const Format&) = default;
    };
    struct Handlers {
        // Interleaved frames in the negotiated format.
        std::function<void(std::span<const float> samples, const Format& format)> data;
        std::function<void(const Format& format)> formatChanged;
        // The stream failed or lost its connection; the text says why.
        std::function<void(const QString& error)> failed;
    };

    // nullptr when the stream could not be made or connected.
    static std::unique_ptr<PipeWireCaptureStream> create(PipeWireGraph& graph, const char* name, pw_properties* props,
                                                         std::vector<spa_audio_channel> positions, bool autoconnect,
                                                         Handlers handlers);
    ~PipeWireCaptureStream();

    pw_stream_state state() const { return state_; }
    QString error() const { return error_; }
    std::uint32_t nodeId() const;

private:
    static constexpr double kHeldSeconds = 2;

    PipeWireCaptureStream(PipeWireGraph& graph, Handlers handlers, std::size_t heldBytes)
        : graph_(graph), handlers_(std::move(handlers)), held_(heldBytes)
    {
    }
    static void onStateChanged(void* data, pw_stream_state old, pw_stream_state state, const char* error);
    static void onParamChanged(void* data, std::uint32_t id, const spa_pod* param);
    static void onProcess(void* data);
    static void onArrived(void* data, std::uint64_t count);
    void keep(const spa_buffer& buffer);
    void handOn();

    PipeWireGraph& graph_;
    Handlers handlers_;
    pw_stream* stream_ = nullptr;
    spa_hook listener_{};
    pw_stream_state state_ = PW_STREAM_STATE_UNCONNECTED;
    QString error_;
    spa_source* arrived_ = nullptr;
    Format format_;
    // Floats per frame of the negotiated format, 0 while there is none to take; read by the
    // data thread.
    std::atomic<std::uint32_t> frameFloats_ = 0;
    // Written by the data thread, read by the loop thread.
    SampleRing held_;
    std::vector<float> scratch_;
};

} // namespace vesmar

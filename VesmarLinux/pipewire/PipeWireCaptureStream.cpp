#include "pipewire/PipeWireCaptureStream.h"

#include "audio/AudioSource.h"

#include <spa/param/audio/format-utils.h>
#include <spa/pod/builder.h>

#include <algorithm>
#include <cstring>

namespace vesmar {

std::unique_ptr<PipeWireCaptureStream> PipeWireCaptureStream::create(PipeWireGraph& graph, const char* name,
                                                                     pw_properties* props,
                                                                     std::vector<spa_audio_channel> positions,
                                                                     bool autoconnect, Handlers handlers)
{
    const auto heldBytes = std::size_t(kHeldSeconds * kAudioSampleRate) * std::max<std::size_t>(positions.size(), 1)
                         * sizeof(float);
    std::unique_ptr<PipeWireCaptureStream> self(new PipeWireCaptureStream(graph, std::move(handlers), heldBytes));
    self->arrived_ = pw_loop_add_event(pw_thread_loop_get_loop(graph.loop()), &PipeWireCaptureStream::onArrived,
                                       self.get());
    if (!self->arrived_)
        return nullptr;
    self->stream_ = pw_stream_new(graph.core(), name, props);
    if (!self->stream_)
        return nullptr;
    static const pw_stream_events events = [] {
        pw_stream_events e{};
        e.version = PW_VERSION_STREAM_EVENTS;
        e.state_changed = &PipeWireCaptureStream::onStateChanged;
        e.param_changed = &PipeWireCaptureStream::onParamChanged;
        e.process = &PipeWireCaptureStream::onProcess;
        return e;
    }();
    pw_stream_add_listener(self->stream_, &self->listener_, &events, self.get());

    spa_audio_info_raw info{};
    info.format = SPA_AUDIO_FORMAT_F32;
    info.rate = kAudioSampleRate;
    info.channels = static_cast<std::uint32_t>(std::min<size_t>(positions.size(), SPA_AUDIO_MAX_CHANNELS));
    for (std::uint32_t i = 0; i < info.channels; ++i)
        info.position[i] = positions[i];
    std::uint8_t buffer[1024];
    spa_pod_builder builder{};
    spa_pod_builder_init(&builder, buffer, sizeof(buffer));
    const spa_pod* params[1] = {spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &info)};
    // Buffers are taken on the data thread: the stream has only a couple, so a loop thread
    // late by more than a cycle or two would lose what was captured meanwhile.
    auto flags = static_cast<pw_stream_flags>(PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_RT_PROCESS
                                              | (autoconnect ? PW_STREAM_FLAG_AUTOCONNECT : PW_STREAM_FLAG_NONE));
    if (pw_stream_connect(self->stream_, PW_DIRECTION_INPUT, PW_ID_ANY, flags, params, 1) < 0)
        return nullptr;
    return self;
}

PipeWireCaptureStream::~PipeWireCaptureStream()
{
    handlers_ = {};
    if (stream_) {
        spa_hook_remove(&listener_);
        pw_stream_disconnect(stream_);
        pw_stream_destroy(stream_);
    }
    if (arrived_)
        pw_loop_destroy_source(pw_thread_loop_get_loop(graph_.loop()), arrived_);
}

std::uint32_t PipeWireCaptureStream::nodeId() const
{
    return stream_ ? pw_stream_get_node_id(stream_) : SPA_ID_INVALID;
}

void PipeWireCaptureStream::onStateChanged(void* data, pw_stream_state, pw_stream_state state, const char* error)
{
    auto* self = static_cast<PipeWireCaptureStream*>(data);
    self->state_ = state;
    if (state == PW_STREAM_STATE_ERROR)
        self->error_ = error ? QString::fromUtf8(error) : QStringLiteral("the PipeWire stream failed");
    else if (state == PW_STREAM_STATE_UNCONNECTED)
        self->error_ = QStringLiteral("the PipeWire stream was disconnected");
    self->graph_.signal();
    if ((state == PW_STREAM_STATE_ERROR || state == PW_STREAM_STATE_UNCONNECTED) && self->handlers_.failed)
        self->handlers_.failed(self->error_);
}

void PipeWireCaptureStream::onParamChanged(void* data, std::uint32_t id, const spa_pod* param)
{
    auto* self = static_cast<PipeWireCaptureStream*>(data);
    if (id != SPA_PARAM_Format || !param)
        return;
    std::uint32_t mediaType = 0;
    std::uint32_t mediaSubtype = 0;
    Format format;
    if (spa_format_parse(param, &mediaType, &mediaSubtype) >= 0 && mediaType == SPA_MEDIA_TYPE_audio
        && mediaSubtype == SPA_MEDIA_SUBTYPE_raw) {
        spa_audio_info_raw info{};
        if (spa_format_audio_raw_parse(param, &info) >= 0)
            format = Format{info.rate, info.channels, info.format == SPA_AUDIO_FORMAT_F32};
    }
    // What came in the old format goes first.
    self->handOn();
    self->format_ = format;
    self->frameFloats_.store(format.isFloat ? format.channels : 0, std::memory_order_release);
    if (self->handlers_.formatChanged)
        self->handlers_.formatChanged(format);
}

// On the data thread.
void PipeWireCaptureStream::onProcess(void* data)
{
    auto* self = static_cast<PipeWireCaptureStream*>(data);
    bool kept = false;
    while (pw_buffer* b = pw_stream_dequeue_buffer(self->stream_)) {
        self->keep(*b->buffer);
        pw_stream_queue_buffer(self->stream_, b);
        kept = true;
    }
    if (kept)
        pw_loop_signal_event(pw_thread_loop_get_loop(self->graph_.loop()), self->arrived_);
}

// On the data thread: whole frames, as many as there is room for.
void PipeWireCaptureStream::keep(const spa_buffer& buffer)
{
    const std::uint32_t frameBytes = frameFloats_.load(std::memory_order_acquire) * std::uint32_t(sizeof(float));
    if (frameBytes == 0 || buffer.n_datas == 0 || !buffer.datas[0].data || !buffer.datas[0].chunk)
        return;
    const spa_data& d = buffer.datas[0];
    const std::uint32_t offset = std::min(d.chunk->offset, d.maxsize);
    const std::uint32_t size = std::min(d.chunk->size, d.maxsize - offset);
    held_.write(static_cast<const std::uint8_t*>(d.data) + offset, size, frameBytes);
}

void PipeWireCaptureStream::onArrived(void* data, std::uint64_t)
{
    static_cast<PipeWireCaptureStream*>(data)->handOn();
}

// On the loop thread: everything the data thread kept, in the current format.
void PipeWireCaptureStream::handOn()
{
    // Copied out: the held bytes are free for the data thread again at once.
    scratch_.resize(held_.filled() / sizeof(float));
    scratch_.resize(held_.read(scratch_.data(), std::uint32_t(scratch_.size() * sizeof(float)), sizeof(float))
                    / sizeof(float));
    const std::size_t count = format_.isFloat && format_.channels > 0
                                ? scratch_.size() / format_.channels * format_.channels
                                : 0;
    if (count > 0 && handlers_.data)
        handlers_.data(std::span<const float>(scratch_).first(count), format_);
}

} // namespace vesmar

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
    std::unique_ptr<PipeWireCaptureStream> self(new PipeWireCaptureStream(graph, std::move(handlers)));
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
    auto flags = static_cast<pw_stream_flags>(PW_STREAM_FLAG_MAP_BUFFERS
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
    self->format_ = format;
    if (self->handlers_.formatChanged)
        self->handlers_.formatChanged(format);
}

void PipeWireCaptureStream::onProcess(void* data)
{
    auto* self = static_cast<PipeWireCaptureStream*>(data);
    pw_buffer* b = pw_stream_dequeue_buffer(self->stream_);
    if (!b)
        return;
    const spa_buffer* buf = b->buffer;
    if (buf->n_datas > 0 && buf->datas[0].data && buf->datas[0].chunk && self->format_.isFloat
        && self->format_.channels > 0 && self->handlers_.data) {
        const spa_data& d = buf->datas[0];
        const std::uint32_t offset = std::min(d.chunk->offset, d.maxsize);
        const std::uint32_t size = std::min(d.chunk->size, d.maxsize - offset);
        const size_t count = size / sizeof(float) / self->format_.channels * self->format_.channels;
        if (count > 0) {
            // Copied out: the buffer may not be aligned for floats.
            self->scratch_.resize(count);
            std::memcpy(self->scratch_.data(), static_cast<const std::uint8_t*>(d.data) + offset, count * sizeof(float));
            self->handlers_.data(self->scratch_, self->format_);
        }
    }
    pw_stream_queue_buffer(self->stream_, b);
}

} // namespace vesmar

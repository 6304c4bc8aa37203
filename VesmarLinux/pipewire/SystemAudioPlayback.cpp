#include "pipewire/SystemAudioPlayback.h"

#include "base/Log.h"
#include "base/Tasks.h"
#include "ffmpeg/PlaybackSamples.h"
#include "pipewire/PipeWireGraph.h"

#include <QFileInfo>

#include <spa/param/audio/format-utils.h>
#include <spa/pod/builder.h>

#include <algorithm>
#include <cmath>

namespace vesmar {

// The playback stream and its listener; every member is used with the loop's lock held.
struct PlaybackStream {
    SystemAudioPlayback* owner = nullptr;
    pw_stream* stream = nullptr;
    spa_hook listener{};
    pw_stream_state state = PW_STREAM_STATE_UNCONNECTED;

    ~PlaybackStream()
    {
        if (stream) {
            spa_hook_remove(&listener);
            pw_stream_disconnect(stream);
            pw_stream_destroy(stream);
        }
    }

    bool usable() const { return state != PW_STREAM_STATE_ERROR && state != PW_STREAM_STATE_UNCONNECTED; }

    static void onStateChanged(void* data, pw_stream_state old, pw_stream_state state, const char* error);
    static void onProcess(void* data);
    static void onDrained(void* data);
};

namespace {

// Holds the loop's lock when there is a loop.
class Guard {
public:
    explicit Guard(PipeWireGraph* graph) : graph_(graph)
    {
        if (graph_)
            pw_thread_loop_lock(graph_->loop());
    }
    ~Guard()
    {
        if (graph_)
            pw_thread_loop_unlock(graph_->loop());
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

private:
    PipeWireGraph* graph_;
};

std::unique_ptr<PlaybackStream> connectStream(PipeWireGraph& graph, SystemAudioPlayback* owner, int rate,
                                              int channels)
{
    auto made = std::make_unique<PlaybackStream>();
    made->owner = owner;
    pw_properties* props = pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Playback",
                                             PW_KEY_MEDIA_ROLE, "Music", PW_KEY_NODE_NAME, "vesmar-playback",
                                             PW_KEY_NODE_DESCRIPTION, "Vesmar", nullptr);
    made->stream = pw_stream_new(graph.core(), "vesmar-playback", props);
    if (!made->stream)
        return nullptr;
    static const pw_stream_events events = [] {
        pw_stream_events e{};
        e.version = PW_VERSION_STREAM_EVENTS;
        e.state_changed = &PlaybackStream::onStateChanged;
        e.process = &PlaybackStream::onProcess;
        e.drained = &PlaybackStream::onDrained;
        return e;
    }();
    pw_stream_add_listener(made->stream, &made->listener, &events, made.get());

    spa_audio_info_raw info{};
    info.format = SPA_AUDIO_FORMAT_F32;
    info.rate = std::uint32_t(rate);
    info.channels = std::uint32_t(channels);
    if (channels == 1) {
        info.position[0] = SPA_AUDIO_CHANNEL_MONO;
    } else {
        info.position[0] = SPA_AUDIO_CHANNEL_FL;
        info.position[1] = SPA_AUDIO_CHANNEL_FR;
    }
    std::uint8_t buffer[1024];
    spa_pod_builder builder{};
    spa_pod_builder_init(&builder, buffer, sizeof(buffer));
    const spa_pod* params[1] = {spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &info)};
    const auto flags = pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_INACTIVE);
    if (pw_stream_connect(made->stream, PW_DIRECTION_OUTPUT, PW_ID_ANY, flags, params, 1) < 0)
        return nullptr;
    return made;
}

AudioPlaybackError playbackError(const FFmpegError& e)
{
    return {errorIdentity(e), e.text};
}

} // namespace

std::expected<std::shared_ptr<SystemAudioPlayback>, AudioPlaybackError> SystemAudioPlayback::open(const QString& path)
{
    auto samples = PlaybackSamples::open(path);
    if (!samples)
        return std::unexpected(playbackError(samples.error()));
    std::shared_ptr<SystemAudioPlayback> playback(new SystemAudioPlayback);
    playback->ext_ = QFileInfo(path).suffix();
    playback->samples_ = std::move(*samples);
    playback->duration_ = playback->samples_->duration();

    auto graph = PipeWireGraph::connect(QStringLiteral("vesmar.playback"));
    if (graph) {
        playback->graph_ = std::move(*graph);
        PipeWireGraph::Locker lock(*playback->graph_);
        playback->stream_ = connectStream(*playback->graph_, playback.get(), playback->samples_->sampleRate(),
                                          playback->samples_->channels());
        // The daemon went away: a playing stream has lost its output.
        playback->graph_->setErrorHandler([self = playback.get()](int, const QString&) {
            if (self->playing_)
                self->end(PlaybackEnd::stopped);
        });
    }
    if (!playback->stream_) {
        qCInfo(coreLog, "The system player did not prepare a meeting's recording (.%s)", qUtf8Printable(playback->ext_));
        playback->stream_.reset();
        playback->graph_.reset();
    }
    return playback;
}

AudioPlaybackOpener SystemAudioPlayback::opener()
{
    return [](const QString& path) -> std::expected<std::shared_ptr<AudioPlayback>, AudioPlaybackError> {
        auto opened = open(path);
        if (!opened)
            return std::unexpected(opened.error());
        return std::shared_ptr<AudioPlayback>(std::move(*opened));
    };
}

SystemAudioPlayback::~SystemAudioPlayback()
{
    if (graph_) {
        PipeWireGraph::Locker lock(*graph_);
        graph_->setErrorHandler({});
        stream_.reset();
    }
    graph_.reset();
}

double SystemAudioPlayback::currentTime() const
{
    Guard guard(graph_.get());
    if (atEnd_)
        return duration_;
    return std::min(samples_->position() / samples_->sampleRate(), duration_);
}

void SystemAudioPlayback::setCurrentTime(double seconds)
{
    if (!std::isfinite(seconds))
        return;
    Guard guard(graph_.get());
    restartAt(std::clamp(seconds, 0.0, duration_) * samples_->sampleRate());
}

bool SystemAudioPlayback::isPlaying() const
{
    Guard guard(graph_.get());
    return playing_;
}

float SystemAudioPlayback::rate() const
{
    return rate_;
}

void SystemAudioPlayback::setRate(float rate)
{
    Guard guard(graph_.get());
    if (rate == rate_)
        return;
    const double at = atEnd_ ? double(samples_->frameCount()) : samples_->position();
    rate_ = rate;
    restartAt(at);
}

void SystemAudioPlayback::restartAt(double frame)
{
    if (stream_ && stream_->stream)
        pw_stream_flush(stream_->stream, false); // what the output still holds is from the old place
    draining_ = false;
    atEnd_ = false;
    pending_.reset();
    if (auto restarted = samples_->restart(std::llround(frame), rate_); !restarted) {
        // Reported as the playing's end once it starts.
        pending_ = PlaybackEnd::undecodable;
        restartFailure_ = restarted.error();
    } else {
        restartFailure_.reset();
    }
}

bool SystemAudioPlayback::stoppedBeforeEnd() const
{
    Guard guard(graph_.get());
    if (ended_)
        return *ended_ != PlaybackEnd::finished;
    const double t = atEnd_ ? duration_ : std::min(samples_->position() / samples_->sampleRate(), duration_);
    if (!(t > 0))
        return false;
    return t < duration_ - 0.5;
}

bool SystemAudioPlayback::play()
{
    Guard guard(graph_.get());
    if (!stream_ || !stream_->usable() || graph_->hasFailed())
        return false;
    ended_.reset();
    if (draining_ || atEnd_)
        restartAt(atEnd_ ? double(samples_->frameCount()) : samples_->position());
    playing_ = true;
    pw_stream_set_active(stream_->stream, true);
    return true;
}

void SystemAudioPlayback::pause()
{
    Guard guard(graph_.get());
    playing_ = false;
    if (!stream_)
        return;
    if (draining_) {
        // Everything was handed to the output: the file was played to its end.
        pw_stream_flush(stream_->stream, false);
        draining_ = false;
        atEnd_ = pending_ == PlaybackEnd::finished;
        pending_.reset();
    }
    pw_stream_set_active(stream_->stream, false);
}

void SystemAudioPlayback::end(PlaybackEnd how)
{
    playing_ = false;
    ended_ = how;
    if (how == PlaybackEnd::stopped)
        qCInfo(coreLog, "The system player ended a meeting's recording unsuccessfully (.%s)", qUtf8Printable(ext_));
    onMainThread([weak = weak_from_this(), how] {
        if (auto self = weak.lock()) {
            const EndHandler handler = self->onEnd();
            if (handler)
                handler(how);
        }
    });
}

void PlaybackStream::onStateChanged(void* data, pw_stream_state old, pw_stream_state state, const char*)
{
    auto* self = static_cast<PlaybackStream*>(data);
    self->state = state;
    SystemAudioPlayback* owner = self->owner;
    if (!owner->playing_)
        return;
    // A failed stream, or one that no output drives any more, ends the playing.
    const bool failed = state == PW_STREAM_STATE_ERROR || state == PW_STREAM_STATE_UNCONNECTED;
    const bool lostOutput = old == PW_STREAM_STATE_STREAMING && state == PW_STREAM_STATE_PAUSED && !owner->draining_;
    if (failed || lostOutput) {
        owner->draining_ = false;
        owner->pending_.reset();
        if (state == PW_STREAM_STATE_PAUSED)
            pw_stream_set_active(self->stream, false);
        owner->end(PlaybackEnd::stopped);
    }
}

void PlaybackStream::onProcess(void* data)
{
    auto* self = static_cast<PlaybackStream*>(data);
    SystemAudioPlayback* owner = self->owner;
    if (!owner->playing_ || owner->draining_)
        return;
    pw_buffer* b = pw_stream_dequeue_buffer(self->stream);
    if (!b)
        return;
    spa_data& d = b->buffer->datas[0];
    const int channels = owner->samples_->channels();
    const std::uint32_t stride = std::uint32_t(sizeof(float)) * std::uint32_t(channels);
    std::size_t frames = d.data ? d.maxsize / stride : 0;
    if (b->requested > 0)
        frames = std::min<std::size_t>(frames, b->requested);

    std::optional<FFmpegError> failure = owner->restartFailure_;
    std::size_t got = 0;
    if (!failure && frames > 0) {
        auto read = owner->samples_->read(std::span<float>(static_cast<float*>(d.data), frames * channels));
        if (read)
            got = *read;
        else
            failure = read.error();
        // Short of what was asked: the end of the file, or data that does not decode.
        if (read && got < frames) {
            if (auto after = owner->samples_->read({}); !after)
                failure = after.error();
        }
    }
    d.chunk->offset = 0;
    d.chunk->stride = std::int32_t(stride);
    d.chunk->size = std::uint32_t(got * stride);
    pw_stream_queue_buffer(self->stream, b);

    if (failure) {
        owner->restartFailure_.reset();
        qCWarning(coreLog, "The system player cannot decode a meeting's recording: %s",
                  qUtf8Printable(errorLogText(*failure)));
        owner->pending_ = PlaybackEnd::undecodable;
    } else if (got < frames) {
        owner->pending_ = PlaybackEnd::finished;
    } else {
        return;
    }
    // What was handed out plays to the end first.
    owner->draining_ = true;
    pw_stream_flush(self->stream, true);
}

void PlaybackStream::onDrained(void* data)
{
    auto* self = static_cast<PlaybackStream*>(data);
    SystemAudioPlayback* owner = self->owner;
    if (!owner->draining_)
        return;
    owner->draining_ = false;
    const PlaybackEnd how = owner->pending_.value_or(PlaybackEnd::finished);
    owner->pending_.reset();
    owner->atEnd_ = how == PlaybackEnd::finished;
    pw_stream_set_active(self->stream, false);
    owner->end(how);
}

} // namespace vesmar

#include "pipewire/SystemAudioPlayback.h"

#include "base/Log.h"
#include "base/Tasks.h"
#include "ffmpeg/PlaybackSamples.h"
#include "pipewire/PipeWireGraph.h"
#include "pipewire/SampleRing.h"

#include <QFileInfo>

#include <spa/param/audio/format-utils.h>
#include <spa/pod/builder.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace vesmar {

// The playback stream and its listener. The loop thread decodes ahead into a ring; PipeWire's
// data thread only copies from it into the output's buffers, so a loop thread late by up to
// kAheadSeconds leaves no gap. Members are used with the loop's lock held, except those the
// data thread uses.
struct PlaybackStream {
    static constexpr double kAheadSeconds = 2;
    // Decoded at a time, so that the first samples are soon there to play.
    static constexpr double kPieceSeconds = 0.05;

    PlaybackStream(SystemAudioPlayback* playback, int rate, int channels)
        : owner(playback), frameBytes(std::uint32_t(sizeof(float)) * std::uint32_t(channels)),
          piece(std::size_t(kPieceSeconds * rate) * std::size_t(channels)),
          ahead(std::size_t(kAheadSeconds * rate) * frameBytes)
    {
    }
    ~PlaybackStream()
    {
        if (stream) {
            spa_hook_remove(&listener);
            pw_stream_disconnect(stream);
            pw_stream_destroy(stream);
        }
        if (wanted)
            pw_loop_destroy_source(loop, wanted);
    }

    bool usable() const { return state != PW_STREAM_STATE_ERROR && state != PW_STREAM_STATE_UNCONNECTED; }
    // Runs on the data thread between two of its cycles; returns once it ran.
    void onDataThread(const std::function<void()>& run);
    // Frames decoded and not yet handed to the output.
    std::uint32_t framesAhead() const { return ahead.filled() / frameBytes; }
    void refill();

    static void onStateChanged(void* data, pw_stream_state old, pw_stream_state state, const char* error);
    static void onProcess(void* data);
    static void onWanted(void* data, std::uint64_t count);
    static void onDrained(void* data);

    SystemAudioPlayback* owner = nullptr;
    const std::uint32_t frameBytes;
    pw_stream* stream = nullptr;
    spa_hook listener{};
    pw_stream_state state = PW_STREAM_STATE_UNCONNECTED;
    pw_loop* loop = nullptr;
    pw_loop* dataLoop = nullptr;
    // Signalled by the data thread: it took from the ring.
    spa_source* wanted = nullptr;
    std::vector<float> piece;
    // The file was decoded to its end or to data that does not decode; pending_ says which.
    bool decodedAll = false;
    // Written by the loop thread, read by the data thread.
    SampleRing ahead;
    // The data thread's own: whether it hands out samples (not while paused).
    bool handing = false;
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
    auto made = std::make_unique<PlaybackStream>(owner, rate, channels);
    made->loop = pw_thread_loop_get_loop(graph.loop());
    made->dataLoop = pw_data_loop_get_loop(pw_context_get_data_loop(pw_core_get_context(graph.core())));
    made->wanted = pw_loop_add_event(made->loop, &PlaybackStream::onWanted, made.get());
    if (!made->wanted)
        return nullptr;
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
    // Buffers are filled on the data thread: the stream has only a couple, so a loop thread
    // late by more than a cycle or two would leave the output without samples.
    const auto flags = pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_INACTIVE
                                       | PW_STREAM_FLAG_RT_PROCESS);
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

double SystemAudioPlayback::heardFrame() const
{
    // What was decoded ahead has not been heard yet.
    const std::uint32_t ahead = stream_ ? stream_->framesAhead() : 0;
    return samples_->position() - double(ahead) * samples_->tempo();
}

double SystemAudioPlayback::currentTime() const
{
    Guard guard(graph_.get());
    if (atEnd_)
        return duration_;
    return std::min(heardFrame() / samples_->sampleRate(), duration_);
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
    const double at = atEnd_ ? double(samples_->frameCount()) : heardFrame();
    rate_ = rate;
    restartAt(at);
}

void SystemAudioPlayback::restartAt(double frame)
{
    if (stream_ && stream_->stream) {
        // What the output and the ring still hold is from the old place.
        pw_stream_flush(stream_->stream, false);
        stream_->onDataThread([ring = &stream_->ahead] { ring->clear(); });
        stream_->decodedAll = false;
    }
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
    const double t = atEnd_ ? duration_ : std::min(heardFrame() / samples_->sampleRate(), duration_);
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
        restartAt(atEnd_ ? double(samples_->frameCount()) : heardFrame());
    playing_ = true;
    stream_->onDataThread([self = stream_.get()] { self->handing = true; });
    pw_loop_signal_event(stream_->loop, stream_->wanted);
    pw_stream_set_active(stream_->stream, true);
    return true;
}

void SystemAudioPlayback::pause()
{
    Guard guard(graph_.get());
    playing_ = false;
    if (!stream_)
        return;
    // The position stays where the output stopped.
    stream_->onDataThread([self = stream_.get()] { self->handing = false; });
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

void PlaybackStream::onDataThread(const std::function<void()>& run)
{
    pw_loop_invoke(
        dataLoop,
        [](spa_loop*, bool, std::uint32_t, const void*, std::size_t, void* what) {
            (*static_cast<const std::function<void()>*>(what))();
            return 0;
        },
        0, nullptr, 0, true, const_cast<std::function<void()>*>(&run));
}

// On the data thread: copies what was decoded, never decodes, locks nor allocates.
void PlaybackStream::onProcess(void* data)
{
    auto* self = static_cast<PlaybackStream*>(data);
    if (!self->handing)
        return;
    pw_buffer* b = pw_stream_dequeue_buffer(self->stream);
    if (!b)
        return;
    spa_data& d = b->buffer->datas[0];
    std::uint64_t bytes = d.data ? d.maxsize / self->frameBytes * self->frameBytes : 0;
    if (b->requested > 0)
        bytes = std::min<std::uint64_t>(bytes, b->requested * self->frameBytes);
    // Short of what was asked at the end of the file, or while the loop thread is later still.
    const std::uint32_t got = bytes > 0 ? self->ahead.read(d.data, std::uint32_t(bytes), self->frameBytes) : 0;
    d.chunk->offset = 0;
    d.chunk->stride = std::int32_t(self->frameBytes);
    d.chunk->size = got;
    pw_stream_queue_buffer(self->stream, b);
    pw_loop_signal_event(self->loop, self->wanted);
}

void PlaybackStream::onWanted(void* data, std::uint64_t)
{
    static_cast<PlaybackStream*>(data)->refill();
}

// On the loop thread: decodes until the ring is full, and drains the output once all that
// was decoded has been handed out.
void PlaybackStream::refill()
{
    if (!owner->playing_ || owner->draining_)
        return;
    const std::size_t channels = std::size_t(owner->samples_->channels());
    while (!decodedAll) {
        std::optional<FFmpegError> failure = std::exchange(owner->restartFailure_, std::nullopt);
        const std::size_t frames = std::min<std::size_t>(ahead.room() / frameBytes, piece.size() / channels);
        if (!failure && frames == 0)
            break;
        std::size_t got = 0;
        if (!failure) {
            auto read = owner->samples_->read(std::span<float>(piece).first(frames * channels));
            if (read)
                got = *read;
            else
                failure = read.error();
            // Short of what was asked: the end of the file, or data that does not decode.
            if (read && got < frames) {
                if (auto after = owner->samples_->read({}); !after)
                    failure = after.error();
            }
            ahead.write(piece.data(), std::uint32_t(got) * frameBytes, frameBytes);
        }
        if (failure) {
            qCWarning(coreLog, "The system player cannot decode a meeting's recording: %s",
                      qUtf8Printable(errorLogText(*failure)));
            owner->pending_ = PlaybackEnd::undecodable;
            decodedAll = true;
        } else if (got < frames) {
            owner->pending_ = PlaybackEnd::finished;
            decodedAll = true;
        }
    }
    if (decodedAll && ahead.filled() == 0) {
        // What was handed out plays to the end first.
        owner->draining_ = true;
        pw_stream_flush(stream, true);
    }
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

#include "pipewire/CallAudioSource.h"

#include "base/Log.h"
#include "pipewire/CaptureProcessors.h"
#include "pipewire/PipeWireCaptureStream.h"
#include "pipewire/PipeWireGraph.h"

#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

#include <unistd.h>

namespace vesmar {

namespace {

const QString kSystemAudio = QStringLiteral("system audio");

} // namespace

struct CallAudioSource::Link {
    pw_proxy* proxy = nullptr;
    spa_hook listener{};
    std::function<void()> onError;

    ~Link()
    {
        if (proxy) {
            spa_hook_remove(&listener);
            pw_proxy_destroy(proxy);
        }
    }

    static void onProxyError(void* data, int, int res, const char* message)
    {
        auto* self = static_cast<Link*>(data);
        qCWarning(coreLog, "The call's tap: cannot link a stream: %d %s", res,
                   qUtf8Printable(logPrivate(QString::fromUtf8(message ? message : ""))));
        if (self->onError)
            self->onError();
    }
};

CallAudioSource::CallAudioSource(CallScope scope)
    : scope_(std::move(scope))
{
}

CallAudioSource::~CallAudioSource()
{
    controlQueue_.submit([this] { stopCapture(); }).waitForFinished();
    ioQueue_.submit([] {}).waitForFinished();
}

QFuture<AudioSource::Result> CallAudioSource::prepare()
{
    return QtConcurrent::run([]() -> Result { return {}; });
}

QFuture<AudioSource::Result> CallAudioSource::start(Deliver deliver, OnEvent onEvent)
{
    return controlQueue_.submit([this, deliver = std::move(deliver), onEvent = std::move(onEvent)]() mutable {
        return startCapture(std::move(deliver), std::move(onEvent));
    });
}

QFuture<void> CallAudioSource::stop()
{
    return controlQueue_.submit([this] { stopCapture(); });
}

AudioSource::Result CallAudioSource::startCapture(Deliver deliver, OnEvent onEvent)
{
    stopCapture();
    processor_ = std::make_shared<CallProcessor>(std::move(deliver), std::move(onEvent));
    auto connected = PipeWireGraph::connect(QStringLiteral("vesmar.call.pw"));
    if (!connected) {
        qCWarning(coreLog, "The call's tap did not start: cannot reach PipeWire: %d", connected.error().code);
        stopCapture();
        return std::unexpected(CaptureError::cannotUseDevice(kSystemAudio));
    }
    graph_ = std::move(*connected);
    bool started = false;
    {
        PipeWireGraph::Locker lock(*graph_);
        SerialExecutor* io = &ioQueue_;
        SerialExecutor* control = &controlQueue_;
        std::shared_ptr<CallProcessor> processor = processor_;
        graph_->setErrorHandler([io, processor](int, const QString& message) {
            io->post([processor, message] {
                processor->fail(message.isEmpty() ? QStringLiteral("the PipeWire connection was lost") : message);
            });
        });

        pw_properties* props = pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Capture",
                                                 PW_KEY_MEDIA_ROLE, "Communication", PW_KEY_NODE_NAME, "vesmar-call",
                                                 PW_KEY_NODE_AUTOCONNECT, "false", nullptr);
        PipeWireCaptureStream::Handlers handlers;
        handlers.data = [io, processor](std::span<const float> frames, const PipeWireCaptureStream::Format& format) {
            io->post([processor, frames = std::vector<float>(frames.begin(), frames.end()), format] {
                processor->handle(frames, format.sampleRate, format.channels);
            });
        };
        handlers.formatChanged = [io, processor](const PipeWireCaptureStream::Format& format) {
            io->post([processor, format] { processor->configure(format.sampleRate, format.channels); });
        };
        handlers.failed = [io, processor](const QString& error) { io->post([processor, error] { processor->fail(error); }); };
        stream_ = PipeWireCaptureStream::create(*graph_, "Vesmar call", props,
                                                {SPA_AUDIO_CHANNEL_FL, SPA_AUDIO_CHANNEL_FR}, false, std::move(handlers));
        const auto running = [this] {
            return stream_
                && (stream_->state() == PW_STREAM_STATE_PAUSED || stream_->state() == PW_STREAM_STATE_STREAMING)
                && stream_->nodeId() != SPA_ID_INVALID;
        };
        started = stream_ && graph_->waitFor([&] {
            return running() || graph_->hasFailed() || stream_->state() == PW_STREAM_STATE_ERROR
                || stream_->state() == PW_STREAM_STATE_UNCONNECTED;
        }, std::chrono::seconds(5)) && running();
        if (started) {
            // Streams the application opens later, and the ports of our own node, arrive here.
            graph_->setListener([control, this](const PipeWireGraph::Change& change) {
                if (change.type != PipeWireGraph::ObjectType::other)
                    control->post([this] { processesChanged(); });
            });
            listening_ = true;
            retap();
        }
    }
    if (!started) {
        qCWarning(coreLog, "The call's tap did not start: %s",
                   qUtf8Printable(logPrivate(stream_ ? stream_->error() : QStringLiteral("no stream"))));
        stopCapture();
        return std::unexpected(CaptureError::cannotUseDevice(kSystemAudio));
    }
    return {};
}

void CallAudioSource::retap()
{
    const PipeWireSnapshot snapshot = graph_->snapshot();
    const std::int64_t ownProcess = getpid();
    const std::vector<std::uint32_t> streams = scope_.isWholeComputer()
        ? CallApps::allProcessObjects(snapshot, ownProcess)
        : CallApps::processObjects(scope_.callApp()->bundleID, snapshot, ownProcess);
    if (streams != tapped_ && !scope_.isWholeComputer()) {
        if (streams.empty())
            qCInfo(coreLog, "The call's app has no audio process; waiting for one");
        else
            qCInfo(coreLog, "The call's tap holds %ld processes of the chosen app", static_cast<long>(streams.size()));
    }
    tapped_ = streams;

    const std::vector<CallApps::PlannedLink> planned = CallApps::planLinks(snapshot, streams, stream_->nodeId());
    for (auto it = links_.begin(); it != links_.end();) {
        if (std::binary_search(planned.begin(), planned.end(), it->first))
            ++it;
        else
            it = links_.erase(it);
    }
    for (const CallApps::PlannedLink& planned : planned) {
        if (links_.contains(planned))
            continue;
        pw_properties* props = pw_properties_new(nullptr, nullptr);
        pw_properties_setf(props, PW_KEY_LINK_OUTPUT_NODE, "%u", planned.outputNode);
        pw_properties_setf(props, PW_KEY_LINK_OUTPUT_PORT, "%u", planned.outputPort);
        pw_properties_setf(props, PW_KEY_LINK_INPUT_NODE, "%u", planned.inputNode);
        pw_properties_setf(props, PW_KEY_LINK_INPUT_PORT, "%u", planned.inputPort);
        auto link = std::make_unique<Link>();
        link->proxy = static_cast<pw_proxy*>(pw_core_create_object(graph_->core(), "link-factory",
                                                                   PW_TYPE_INTERFACE_Link, PW_VERSION_LINK,
                                                                   &props->dict, 0));
        pw_properties_free(props);
        if (!link->proxy) {
            qCWarning(coreLog, "The call's tap: cannot link a stream: %d", errno);
            continue;
        }
        static const pw_proxy_events events = [] {
            pw_proxy_events e{};
            e.version = PW_VERSION_PROXY_EVENTS;
            e.error = &Link::onProxyError;
            return e;
        }();
        pw_proxy_add_listener(link->proxy, &link->listener, &events, link.get());
        SerialExecutor* control = &controlQueue_;
        link->onError = [this, control, planned] { control->post([this, planned] { linkFailed(planned); }); };
        links_.emplace(planned, std::move(link));
    }
}

void CallAudioSource::processesChanged()
{
    if (!graph_ || !listening_)
        return;
    PipeWireGraph::Locker lock(*graph_);
    retap();
}

void CallAudioSource::linkFailed(const CallApps::PlannedLink& failed)
{
    if (!graph_ || !listening_)
        return;
    PipeWireGraph::Locker lock(*graph_);
    links_.erase(failed);
    // A stream that closed while it was being linked is no fault; a link that fails twice is.
    const bool again = std::find(failedOnce_.begin(), failedOnce_.end(), failed) != failedOnce_.end();
    const PipeWireSnapshot snapshot = graph_->snapshot();
    const auto stillWanted = CallApps::planLinks(snapshot, tapped_, stream_->nodeId());
    if (!std::binary_search(stillWanted.begin(), stillWanted.end(), failed)) {
        retap();
        return;
    }
    if (!again) {
        qCWarning(coreLog, "The call's tap could not be made again; reading the processes once more");
        failedOnce_.push_back(failed);
        retap();
        return;
    }
    qCWarning(coreLog, "The call's tap could not be made again");
    unlinkAll();
    listening_ = false;
    graph_->setListener(nullptr);
    std::shared_ptr<CallProcessor> processor = processor_;
    ioQueue_.post([processor] { processor->fail(QStringLiteral("the tap could not be made again")); });
}

void CallAudioSource::unlinkAll()
{
    links_.clear();
    tapped_.clear();
    failedOnce_.clear();
}

void CallAudioSource::stopCapture()
{
    listening_ = false;
    if (graph_) {
        {
            PipeWireGraph::Locker lock(*graph_);
            graph_->setListener(nullptr);
            graph_->setErrorHandler(nullptr);
            unlinkAll();
            stream_.reset();
        }
        graph_.reset();
    }
    if (processor_) {
        auto processor = std::move(processor_);
        ioQueue_.submit([processor] { processor->flush(); }).waitForFinished();
    }
}

} // namespace vesmar

#include "pipewire/MicrophoneSource.h"

#include "base/Log.h"
#include "pipewire/CaptureProcessors.h"
#include "pipewire/PipeWireCaptureStream.h"
#include "pipewire/PipeWireGraph.h"

#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace vesmar {

namespace {

bool isAudioInput(const PipeWireNode& node)
{
    return node.mediaClass == QLatin1String("Audio/Source") || node.mediaClass == QLatin1String("Audio/Source/Virtual");
}

std::expected<void, CaptureError> checkPermission()
{
    auto graph = PipeWireGraph::connect(QStringLiteral("vesmar.capture.pw"));
    if (!graph && graph.error().refused())
        return std::unexpected(CaptureError::permissionDenied());
    return {};
}

} // namespace

std::vector<AudioInputDevice> AudioInputDevices::fromGraph(const PipeWireSnapshot& graph)
{
    std::vector<AudioInputDevice> devices;
    for (const PipeWireNode& node : graph.nodes) {
        if (!isAudioInput(node) || node.name.isEmpty())
            continue;
        devices.push_back({node.name, node.description.isEmpty() ? node.name : node.description,
                           !graph.defaultSourceName.isEmpty() && node.name == graph.defaultSourceName});
    }
    std::stable_partition(devices.begin(), devices.end(), [](const AudioInputDevice& d) { return d.isDefault; });
    return devices;
}

std::vector<AudioInputDevice> AudioInputDevices::all()
{
    auto graph = PipeWireGraph::connect(QStringLiteral("vesmar.capture.pw"));
    if (!graph) {
        qCWarning(coreLog, "The audio inputs: cannot reach PipeWire: %d; none listed", graph.error().code);
        return {};
    }
    PipeWireGraph::Locker lock(**graph);
    return fromGraph((*graph)->snapshot());
}

MicrophonePermission::Status MicrophonePermission::status()
{
    return checkPermission() ? Status::authorized : Status::denied;
}

QFuture<std::expected<void, CaptureError>> MicrophonePermission::request()
{
    return QtConcurrent::run(&checkPermission);
}

MicrophoneSource::MicrophoneSource(QString deviceID)
    : deviceID_(std::move(deviceID))
{
}

MicrophoneSource::~MicrophoneSource()
{
    controlQueue_.submit([this] { stopCapture(); }).waitForFinished();
    sampleQueue_.submit([] {}).waitForFinished();
}

QFuture<AudioSource::Result> MicrophoneSource::prepare()
{
    return MicrophonePermission::request();
}

QFuture<AudioSource::Result> MicrophoneSource::start(Deliver deliver, OnEvent onEvent)
{
    return controlQueue_.submit([this, deliver = std::move(deliver), onEvent = std::move(onEvent)]() mutable {
        return startCapture(std::move(deliver), std::move(onEvent));
    });
}

QFuture<void> MicrophoneSource::stop()
{
    return controlQueue_.submit([this] { stopCapture(); });
}

AudioSource::Result MicrophoneSource::startCapture(Deliver deliver, OnEvent onEvent)
{
    stopCapture();
    auto connected = PipeWireGraph::connect(QStringLiteral("vesmar.capture.pw"));
    if (!connected) {
        qCWarning(coreLog, "The microphone cannot reach PipeWire: %d", connected.error().code);
        if (connected.error().refused())
            return std::unexpected(CaptureError::permissionDenied());
        return std::unexpected(CaptureError::cannotUseDevice(deviceID_));
    }
    std::unique_ptr<PipeWireGraph> graph = std::move(*connected);
    PipeWireGraph::Locker lock(*graph);

    const PipeWireSnapshot snapshot = graph->snapshot();
    auto device = std::find_if(snapshot.nodes.begin(), snapshot.nodes.end(),
                               [&](const PipeWireNode& n) { return isAudioInput(n) && n.name == deviceID_; });
    if (device == snapshot.nodes.end())
        return std::unexpected(CaptureError::deviceNotFound());
    const std::uint32_t deviceNode = device->id;
    const QString deviceName = device->description.isEmpty() ? device->name : device->description;

    auto processor = std::make_shared<SampleProcessor>(std::move(deliver), std::move(onEvent));
    SerialExecutor* samples = &sampleQueue_;
    auto sendOnSamples = [samples, processor](AudioSourceEvent event) {
        samples->post([processor, event = std::move(event)] { processor->send(event); });
    };
    graph->setListener([deviceNode, sendOnSamples](const PipeWireGraph::Change& change) {
        if (change.kind == PipeWireGraph::Change::Kind::removed && change.type == PipeWireGraph::ObjectType::node
            && change.id == deviceNode) {
            sendOnSamples(AudioSourceEvent::deviceDisconnected());
        }
    });
    graph->setErrorHandler([sendOnSamples](int, const QString& message) {
        sendOnSamples(AudioSourceEvent::interrupted(message.isEmpty() ? QStringLiteral("the PipeWire connection was lost")
                                                                      : message));
    });

    pw_properties* props = pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Capture",
                                             PW_KEY_MEDIA_ROLE, "Communication", PW_KEY_NODE_NAME, "vesmar-microphone",
                                             PW_KEY_NODE_DONT_RECONNECT, "true", nullptr);
    pw_properties_set(props, PW_KEY_TARGET_OBJECT, deviceID_.toUtf8().constData());
    PipeWireCaptureStream::Handlers handlers;
    handlers.data = [samples, processor](std::span<const float> frames, const PipeWireCaptureStream::Format& format) {
        samples->post([processor, frames = std::vector<float>(frames.begin(), frames.end()), format] {
            processor->handle(frames, format.sampleRate, format.channels);
        });
    };
    handlers.failed = [sendOnSamples](const QString& error) { sendOnSamples(AudioSourceEvent::interrupted(error)); };
    auto stream = PipeWireCaptureStream::create(*graph, "Vesmar microphone", props, {SPA_AUDIO_CHANNEL_MONO}, true,
                                                std::move(handlers));
    const auto running = [&] {
        return stream
            && (stream->state() == PW_STREAM_STATE_PAUSED || stream->state() == PW_STREAM_STATE_STREAMING);
    };
    const bool started = stream && graph->waitFor([&] {
        return running() || graph->hasFailed() || stream->state() == PW_STREAM_STATE_ERROR
            || stream->state() == PW_STREAM_STATE_UNCONNECTED;
    }, std::chrono::seconds(5)) && running();
    if (!started) {
        qCWarning(coreLog, "The microphone's stream did not start: %s",
                   qUtf8Printable(logPrivate(stream ? stream->error() : QStringLiteral("not made"))));
        stream.reset();
        graph->setListener(nullptr);
        graph->setErrorHandler(nullptr);
        return std::unexpected(CaptureError::cannotUseDevice(deviceName));
    }
    stream_ = std::move(stream);
    processor_ = std::move(processor);
    graph_ = std::move(graph); // the lock holds the loop itself, which stays alive in graph_
    return {};
}

void MicrophoneSource::stopCapture()
{
    if (graph_) {
        {
            PipeWireGraph::Locker lock(*graph_);
            graph_->setListener(nullptr);
            graph_->setErrorHandler(nullptr);
            stream_.reset();
        }
        graph_.reset();
    }
    if (processor_) {
        auto processor = std::move(processor_);
        sampleQueue_.submit([processor] { processor->flush(); }).waitForFinished();
    }
}

} // namespace vesmar

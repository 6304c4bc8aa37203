#pragma once

#include "audio/AudioInput.h"
#include "audio/AudioSource.h"
#include "base/Tasks.h"
#include "pipewire/PipeWireObjects.h"

#include <memory>
#include <vector>

namespace vesmar {

class PipeWireGraph;
class PipeWireCaptureStream;
class SampleProcessor;

namespace AudioInputDevices {
// The audio inputs in the graph (its Audio/Source nodes), the default one first.
std::vector<AudioInputDevice> fromGraph(const PipeWireSnapshot& graph);
// The inputs as the daemon shows them now; empty (and logged) when PipeWire cannot be reached.
std::vector<AudioInputDevice> all();
} // namespace AudioInputDevices

// Linux asks no microphone permission; a daemon that turns the connection away is the
// refusal.
namespace MicrophonePermission {
Status status();
QFuture<std::expected<void, CaptureError>> request();
} // namespace MicrophonePermission

// Records one audio input through PipeWire as 16 kHz mono chunks, delivered on the
// "vesmar.capture.samples" queue.
class MicrophoneSource : public AudioSource {
public:
    explicit MicrophoneSource(QString deviceID);
    ~MicrophoneSource() override;

    QFuture<Result> prepare() override;
    QFuture<Result> start(Deliver deliver, OnEvent onEvent) override;
    QFuture<void> stop() override;

private:
    Result startCapture(Deliver deliver, OnEvent onEvent);
    void stopCapture();

    QString deviceID_;
    SerialExecutor controlQueue_{QStringLiteral("vesmar.capture.control")};
    SerialExecutor sampleQueue_{QStringLiteral("vesmar.capture.samples")};
    // Touched on the control queue only.
    std::unique_ptr<PipeWireGraph> graph_;
    std::unique_ptr<PipeWireCaptureStream> stream_;
    std::shared_ptr<SampleProcessor> processor_;
};

} // namespace vesmar

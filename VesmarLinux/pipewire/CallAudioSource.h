#pragma once

#include "audio/AudioSource.h"
#include "audio/CallApps.h"
#include "base/Tasks.h"
#include "pipewire/CallApps.h"

#include <map>
#include <memory>
#include <vector>

namespace vesmar {

class PipeWireGraph;
class PipeWireCaptureStream;
class CallProcessor;

// Records what one application plays (every output stream it has or opens later), or what
// every program but this one plays, without muting it: a capture stream of our own that
// PipeWire links to those streams' outputs. Chunks arrive on the "vesmar.call.io" queue.
class CallAudioSource : public AudioSource {
public:
    explicit CallAudioSource(CallScope scope);
    ~CallAudioSource() override;

    QFuture<Result> prepare() override;
    QFuture<Result> start(Deliver deliver, OnEvent onEvent) override;
    QFuture<void> stop() override;

private:
    struct Link;
    Result startCapture(Deliver deliver, OnEvent onEvent);
    void stopCapture();
    // With the graph's lock held: links the streams that should be captured, unlinks the rest.
    void retap();
    void processesChanged();
    void linkFailed(const CallApps::PlannedLink& link);
    void unlinkAll();

    CallScope scope_;
    SerialExecutor controlQueue_{QStringLiteral("vesmar.call.control")};
    SerialExecutor ioQueue_{QStringLiteral("vesmar.call.io")};
    // Touched on the control queue only (with the graph's lock where PipeWire is involved).
    std::unique_ptr<PipeWireGraph> graph_;
    std::unique_ptr<PipeWireCaptureStream> stream_;
    std::shared_ptr<CallProcessor> processor_;
    std::map<CallApps::PlannedLink, std::unique_ptr<Link>> links_;
    std::vector<std::uint32_t> tapped_;
    bool listening_ = false;
    std::vector<CallApps::PlannedLink> failedOnce_;
};

} // namespace vesmar

#include "pipewire/AudioDeviceWatch.h"

#include "base/Log.h"
#include "pipewire/PipeWireGraph.h"

#include <QMetaObject>

#include <cstring>

namespace vesmar {

AudioDeviceWatch::AudioDeviceWatch(QObject* parent)
    : QObject(parent)
{
    settle_.setSingleShot(true);
    settle_.setInterval(250);
    connect(&settle_, &QTimer::timeout, this, &AudioDeviceWatch::devicesChanged);

    auto graph = PipeWireGraph::connect(QStringLiteral("vesmar.devices.pw"));
    if (!graph) {
        qCInfo(coreLog, "Microphone changes are not followed: no PipeWire connection (%s)",
               std::strerror(graph.error().code));
        return;
    }
    graph_ = std::move(*graph);
    // The listener runs on the loop thread and is taken away before the timer goes.
    QTimer* settle = &settle_;
    PipeWireGraph::Locker lock(*graph_);
    graph_->setListener([settle](const PipeWireGraph::Change& change) {
        if (change.type == PipeWireGraph::ObjectType::node && change.kind != PipeWireGraph::Change::Kind::changed)
            QMetaObject::invokeMethod(settle, qOverload<>(&QTimer::start), Qt::QueuedConnection);
    });
}

AudioDeviceWatch::~AudioDeviceWatch()
{
    if (graph_) {
        PipeWireGraph::Locker lock(*graph_);
        graph_->setListener(nullptr);
    }
}

} // namespace vesmar

#pragma once

#include <QObject>
#include <QTimer>

#include <memory>

namespace vesmar {

class PipeWireGraph;

// Reports audio devices plugged in or removed, from the PipeWire registry; several changes
// in a short while are reported once. Without a PipeWire daemon it reports nothing (the list
// still refreshes when the application becomes active).
class AudioDeviceWatch : public QObject {
    Q_OBJECT
public:
    explicit AudioDeviceWatch(QObject* parent = nullptr);
    ~AudioDeviceWatch() override;

    bool isWatching() const { return graph_ != nullptr; }

Q_SIGNALS:
    void devicesChanged();

private:
    std::unique_ptr<PipeWireGraph> graph_;
    QTimer settle_;
};

} // namespace vesmar

#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace vesmar {

// What the audio graph holds, as far as capture needs it. Free of PipeWire types so the
// choices made from it can be tested without a daemon.
struct PipeWireNode {
    std::uint32_t id = 0;
    QString name;        // node.name
    QString description; // node.description, else node.nick
    QString mediaClass;  // "Audio/Source", "Stream/Output/Audio", ...
    // The application behind the node: the node's own properties first, then its client's.
    QString appName;
    QString appBinary;
    std::int64_t processId = 0;
};

struct PipeWirePort {
    std::uint32_t id = 0;
    std::uint32_t nodeId = 0;
    bool output = false;
    bool monitor = false;
    QString channel; // "FL", "FR", "MONO", ...
};

// A program connected to PipeWire, whether or not it plays anything yet.
struct PipeWireClient {
    std::uint32_t id = 0;
    QString appName;   // application.name
    QString appBinary; // application.process.binary
    std::int64_t processId = 0;
};

struct PipeWireSnapshot {
    std::vector<PipeWireNode> nodes; // ascending id
    std::vector<PipeWirePort> ports; // ascending id
    std::vector<PipeWireClient> clients; // ascending id
    QString defaultSourceName;       // node.name of the default input, empty when none

    const PipeWireNode* node(std::uint32_t id) const;
};

inline const QString kStreamOutputAudio = QStringLiteral("Stream/Output/Audio");

// The names a port's channel goes by when the port does not say it: "output_FL" -> "FL".
QString channelOfPortName(const QString& portName);

} // namespace vesmar

#pragma once

#include "audio/CallApps.h"
#include "pipewire/PipeWireObjects.h"

#include <QStringList>

#include <compare>
#include <cstdint>
#include <vector>

namespace vesmar::CallApps {

// A browser or conferencing application whose audio may play from executables with other
// names; its streams are listed and captured under one identifier.
struct KnownApp {
    QString bundleID; // the main executable's name
    QString name;
    QStringList extraPrefixes; // beginnings of the names of its other executables
};
const std::vector<KnownApp>& knownApps();

// What an output stream says about its program: the executable's name, else the
// application's name.
QString processIdentity(const PipeWireNode& stream);

// Whether a program with that identity belongs to the application: the same name, the name
// followed by "." and more, or a beginning listed for the application.
bool belongs(const QString& processIdentity, const QString& bundleID);

// The application an output stream is counted under.
CallApp appOf(const PipeWireNode& stream);

// The applications with audio output streams, without this program (by process and by
// executable name), one per identifier, sorted by name as people expect.
std::vector<CallApp> fromGraph(const PipeWireSnapshot& graph, std::int64_t ownProcessId, const QString& ownBundleID);

// Output streams to capture, ascending: those of one application, or every one not of this process.
std::vector<std::uint32_t> processObjects(const QString& bundleID, const PipeWireSnapshot& graph,
                                          std::int64_t ownProcessId);
std::vector<std::uint32_t> allProcessObjects(const PipeWireSnapshot& graph, std::int64_t ownProcessId);

// The running call applications as the daemon shows them now; empty (and logged) when
// PipeWire cannot be reached.
std::vector<CallApp> list();

// A link from a stream's output port to the capture's input port.
struct PlannedLink {
    std::uint32_t outputNode = 0;
    std::uint32_t outputPort = 0;
    std::uint32_t inputNode = 0;
    std::uint32_t inputPort = 0;
    friend auto operator<=>(const PlannedLink&, const PlannedLink&) = default;
};

// Links that feed every output port of the streams into the stereo capture node: left
// channels to its left port, right ones to its right port, the others (mono, centre) to both.
std::vector<PlannedLink> planLinks(const PipeWireSnapshot& graph, const std::vector<std::uint32_t>& streams,
                                   std::uint32_t captureNode);

} // namespace vesmar::CallApps

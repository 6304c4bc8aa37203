#include "pipewire/CallApps.h"

#include "base/Log.h"
#include "base/Text.h"
#include "pipewire/PipeWireGraph.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <set>

#include <unistd.h>

namespace vesmar::CallApps {

const std::vector<KnownApp>& knownApps()
{
    static const std::vector<KnownApp> apps = {
        {QStringLiteral("firefox"), QStringLiteral("Firefox"), {QStringLiteral("firefox-esr"), QStringLiteral("firefox-bin")}},
        {QStringLiteral("chromium"), QStringLiteral("Chromium"), {QStringLiteral("chromium-browser")}},
        {QStringLiteral("chrome"), QStringLiteral("Google Chrome"), {QStringLiteral("google-chrome")}},
        {QStringLiteral("msedge"), QStringLiteral("Microsoft Edge"), {QStringLiteral("microsoft-edge")}},
        {QStringLiteral("brave"), QStringLiteral("Brave"), {QStringLiteral("brave-browser")}},
        {QStringLiteral("vivaldi-bin"), QStringLiteral("Vivaldi"), {QStringLiteral("vivaldi")}},
        {QStringLiteral("opera"), QStringLiteral("Opera"), {}},
        // GNOME Web plays its pages' audio in WebKit's helper processes.
        {QStringLiteral("epiphany"), QStringLiteral("Web"), {QStringLiteral("WebKitWebProcess"), QStringLiteral("WebKitGPUProcess")}},
        {QStringLiteral("zoom"), QStringLiteral("Zoom"), {QStringLiteral("ZoomWebviewHost")}},
        {QStringLiteral("teams-for-linux"), QStringLiteral("Microsoft Teams"), {QStringLiteral("teams")}},
        {QStringLiteral("skypeforlinux"), QStringLiteral("Skype"), {}},
        {QStringLiteral("slack"), QStringLiteral("Slack"), {}},
        {QStringLiteral("Discord"), QStringLiteral("Discord"), {QStringLiteral("discord")}},
        {QStringLiteral("signal-desktop"), QStringLiteral("Signal"), {}},
        {QStringLiteral("webex"), QStringLiteral("Webex"), {QStringLiteral("CiscoCollabHost")}},
        {QStringLiteral("element-desktop"), QStringLiteral("Element"), {}},
    };
    return apps;
}

QString processIdentity(const PipeWireNode& stream)
{
    return stream.appBinary.isEmpty() ? stream.appName : stream.appBinary;
}

bool belongs(const QString& processIdentity, const QString& bundleID)
{
    if (processIdentity.isEmpty() || bundleID.isEmpty())
        return false;
    if (processIdentity == bundleID || processIdentity.startsWith(bundleID + QLatin1Char('.')))
        return true;
    for (const KnownApp& app : knownApps()) {
        if (app.bundleID != bundleID)
            continue;
        for (const QString& prefix : app.extraPrefixes) {
            if (processIdentity.startsWith(prefix))
                return true;
        }
    }
    return false;
}

CallApp appOf(const PipeWireNode& stream)
{
    const QString identity = processIdentity(stream);
    for (const KnownApp& app : knownApps()) {
        if (belongs(identity, app.bundleID))
            return CallApp{app.bundleID, app.name};
    }
    return CallApp{identity, stream.appName.isEmpty() ? identity : stream.appName};
}

namespace {

bool isOtherOutputStream(const PipeWireNode& node, std::int64_t ownProcessId)
{
    return node.mediaClass == kStreamOutputAudio && node.processId != ownProcessId;
}

} // namespace

namespace {

// PipeWire's own services are clients too, but never a call.
bool isAudioService(const QString& binary)
{
    static const QStringList services{QStringLiteral("pipewire"), QStringLiteral("pipewire-pulse"),
                                      QStringLiteral("wireplumber"), QStringLiteral("pipewire-media-session")};
    return services.contains(binary);
}

} // namespace

std::vector<CallApp> fromGraph(const PipeWireSnapshot& graph, std::int64_t ownProcessId, const QString& ownBundleID)
{
    std::vector<CallApp> apps;
    std::set<QString> seen;
    const auto add = [&](const PipeWireNode& program) {
        CallApp app = appOf(program);
        if (app.bundleID != ownBundleID && seen.insert(app.bundleID).second)
            apps.push_back(std::move(app));
    };
    std::set<std::int64_t> playing;
    for (const PipeWireNode& node : graph.nodes) {
        if (isOtherOutputStream(node, ownProcessId) && !processIdentity(node).isEmpty()) {
            add(node);
            playing.insert(node.processId);
        }
    }
    // Every program connected to PipeWire, so a call app can be chosen before its call
    // plays anything: the capture links its streams when they appear.
    for (const PipeWireClient& client : graph.clients) {
        PipeWireNode program;
        program.appName = client.appName;
        program.appBinary = client.appBinary;
        program.processId = client.processId;
        // A program that plays is listed as its streams name it.
        if (client.processId == 0 || client.processId == ownProcessId || playing.contains(client.processId)
            || processIdentity(program).isEmpty() || isAudioService(client.appBinary))
            continue;
        add(program);
    }
    const QString locale = QLocale().name();
    std::stable_sort(apps.begin(), apps.end(), [&](const CallApp& a, const CallApp& b) {
        return text::localizedNumericCompare(a.name, b.name, locale) < 0;
    });
    return apps;
}

std::vector<std::uint32_t> processObjects(const QString& bundleID, const PipeWireSnapshot& graph,
                                          std::int64_t ownProcessId)
{
    std::vector<std::uint32_t> ids;
    for (const PipeWireNode& node : graph.nodes) {
        if (isOtherOutputStream(node, ownProcessId) && belongs(processIdentity(node), bundleID))
            ids.push_back(node.id);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::vector<std::uint32_t> allProcessObjects(const PipeWireSnapshot& graph, std::int64_t ownProcessId)
{
    std::vector<std::uint32_t> ids;
    for (const PipeWireNode& node : graph.nodes) {
        if (isOtherOutputStream(node, ownProcessId))
            ids.push_back(node.id);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::vector<CallApp> list()
{
    auto graph = PipeWireGraph::connect(QStringLiteral("vesmar.call.apps"));
    if (!graph) {
        qCWarning(coreLog, "The call's apps: cannot reach PipeWire: %d; none listed", graph.error().code);
        return {};
    }
    PipeWireSnapshot snapshot;
    {
        PipeWireGraph::Locker lock(**graph);
        snapshot = (*graph)->snapshot();
    }
    const QString ownBundleID = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    return fromGraph(snapshot, getpid(), ownBundleID);
}

namespace {

enum class Side { left, right, both };

Side sideOf(const QString& channel)
{
    if (channel == QLatin1String("MONO") || channel.isEmpty())
        return Side::both;
    if (channel.endsWith(QLatin1Char('L')))
        return Side::left;
    if (channel.endsWith(QLatin1Char('R')))
        return Side::right;
    return Side::both;
}

} // namespace

std::vector<PlannedLink> planLinks(const PipeWireSnapshot& graph, const std::vector<std::uint32_t>& streams,
                                   std::uint32_t captureNode)
{
    const PipeWirePort* left = nullptr;
    const PipeWirePort* right = nullptr;
    for (const PipeWirePort& port : graph.ports) {
        if (port.nodeId != captureNode || port.output || port.monitor)
            continue;
        if (port.channel == QLatin1String("FL"))
            left = &port;
        else if (port.channel == QLatin1String("FR"))
            right = &port;
    }
    std::vector<PlannedLink> links;
    if (!left || !right)
        return links;
    for (const PipeWirePort& port : graph.ports) {
        if (!port.output || port.monitor || !std::binary_search(streams.begin(), streams.end(), port.nodeId))
            continue;
        const Side side = sideOf(port.channel);
        if (side != Side::right)
            links.push_back({port.nodeId, port.id, captureNode, left->id});
        if (side != Side::left)
            links.push_back({port.nodeId, port.id, captureNode, right->id});
    }
    std::sort(links.begin(), links.end());
    return links;
}

} // namespace vesmar::CallApps

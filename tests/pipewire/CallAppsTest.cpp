#include "pipewire/CallApps.h"
#include "pipewire/MicrophoneSource.h"

#include <gmock/gmock.h>

namespace vesmar {
namespace {

using ::testing::ElementsAre;

PipeWireNode stream(std::uint32_t id, const char* binary, const char* name, std::int64_t pid = 100)
{
    PipeWireNode node;
    node.id = id;
    node.mediaClass = kStreamOutputAudio;
    node.appBinary = QString::fromUtf8(binary);
    node.appName = QString::fromUtf8(name);
    node.processId = pid;
    return node;
}

PipeWireNode node(std::uint32_t id, const char* mediaClass, const char* name, const char* description = "")
{
    PipeWireNode n;
    n.id = id;
    n.mediaClass = QString::fromUtf8(mediaClass);
    n.name = QString::fromUtf8(name);
    n.description = QString::fromUtf8(description);
    return n;
}

TEST(CallAppsTest, WhichProgramsBelongToAnApplication)
{
    struct Case {
        const char* process;
        const char* app;
        bool belongs;
    };
    const Case cases[] = {
        {"com.example.call", "com.example.call", true},
        {"com.example.call.audio", "com.example.call", true},
        {"com.example.caller", "com.example.call", false},
        {"zoom.real", "zoom", true},
        {"ZoomWebviewHost", "zoom", true},
        {"firefox-esr", "firefox", true},
        {"WebKitGPUProcess", "epiphany", true},
        {"WebKitGPUProcess", "firefox", false},
        {"", "firefox", false},
        {"firefox", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CallApps::belongs(QString::fromUtf8(c.process), QString::fromUtf8(c.app)), c.belongs)
            << c.process << " in " << c.app;
    }
}

TEST(CallAppsTest, StreamsAreCountedUnderTheirApplication)
{
    // Browsers' helper executables count under the browser, with its name.
    EXPECT_EQ(CallApps::appOf(stream(1, "firefox-esr", "Firefox")), (CallApp{"firefox", "Firefox"}));
    EXPECT_EQ(CallApps::appOf(stream(1, "WebKitWebProcess", "")), (CallApp{"epiphany", "Web"}));
    // Discord's voice streams carry the name of the engine it uses.
    EXPECT_EQ(CallApps::appOf(stream(1, "Discord", "WEBRTC VoiceEngine")), (CallApp{"Discord", "Discord"}));
    EXPECT_EQ(CallApps::appOf(stream(1, "meetd", "Meet Daemon")), (CallApp{"meetd", "Meet Daemon"}));
    EXPECT_EQ(CallApps::appOf(stream(1, "meetd", "")), (CallApp{"meetd", "meetd"}));
    EXPECT_EQ(CallApps::appOf(stream(1, "", "Named Only")), (CallApp{"Named Only", "Named Only"}));
}

TEST(CallAppsTest, ListsEachApplicationOnceSortedWithoutThisProgram)
{
    PipeWireSnapshot graph;
    graph.nodes = {
        stream(30, "app10", "App 10"),
        stream(31, "app9", "App 9"),
        stream(32, "app9", "App 9", 101), // a second instance
        stream(33, "vesmar", "Vesmar", 7), // this process
        stream(34, "vesmar", "Vesmar", 8), // another instance of this program
        stream(35, "chrome", "Google Chrome"),
        stream(36, "", ""),               // tells nothing about its program
        node(37, "Stream/Input/Audio", "recorder"),
    };
    graph.nodes[6].processId = 5;
    EXPECT_THAT(CallApps::fromGraph(graph, 7, QStringLiteral("vesmar")),
                ElementsAre(CallApp{"app9", "App 9"}, CallApp{"app10", "App 10"}, CallApp{"chrome", "Google Chrome"}));
}

TEST(CallAppsTest, ListsConnectedProgramsThatPlayNothingYet)
{
    PipeWireSnapshot graph;
    graph.nodes = {stream(30, "app9", "App 9")};
    graph.clients = {
        {1, "Zoom Workplace", "zoom", 300},          // connected, no call yet
        {2, "App 9", "app9", 100},                    // the same program as the stream
        {3, "Vesmar", "vesmar", 7},                   // this process
        {4, "WirePlumber", "wireplumber", 50},        // PipeWire's own service
        {5, "pipewire", "pipewire", 40},
        {6, "Talker", "talker", 0},                   // no process behind it
        {7, "", "", 301},                             // tells nothing about its program
        {8, "Firefox", "firefox-esr", 302},
        {9, "Player", "pw-cat", 100},                 // the process of a listed stream
    };
    EXPECT_THAT(CallApps::fromGraph(graph, 7, QStringLiteral("vesmar")),
                ElementsAre(CallApp{"app9", "App 9"}, CallApp{"firefox", "Firefox"}, CallApp{"zoom", "Zoom"}));
}

TEST(CallAppsTest, ChoosesTheStreamsToCapture)
{
    PipeWireSnapshot graph;
    graph.nodes = {
        stream(50, "firefox", "Firefox"),
        node(40, "Audio/Sink", "speakers"),
        stream(41, "firefox-esr", "Firefox"),
        stream(42, "zoom", "ZOOM VoiceEngine"),
        stream(43, "firefox", "Firefox", 7), // this process, whatever it calls itself
    };
    EXPECT_THAT(CallApps::processObjects(QStringLiteral("firefox"), graph, 7), ElementsAre(41u, 50u));
    EXPECT_THAT(CallApps::processObjects(QStringLiteral("skypeforlinux"), graph, 7), ElementsAre());
    EXPECT_THAT(CallApps::processObjects(QString(), graph, 7), ElementsAre());
    EXPECT_THAT(CallApps::allProcessObjects(graph, 7), ElementsAre(41u, 42u, 50u));
}

TEST(CallAppsTest, LinksEveryChannelToTheCaptureSides)
{
    const std::uint32_t capture = 90;
    PipeWireSnapshot graph;
    auto port = [&](std::uint32_t id, std::uint32_t nodeId, bool output, const char* channel, bool monitor = false) {
        graph.ports.push_back({id, nodeId, output, monitor, QString::fromUtf8(channel)});
    };
    port(91, capture, false, "FL");
    port(92, capture, false, "FR");
    port(10, 1, true, "FL");
    port(11, 1, true, "FR");
    port(12, 1, true, "RL");
    port(13, 1, true, "LFE");
    port(14, 1, false, "FL"); // an input of the stream
    port(20, 2, true, "MONO");
    port(21, 2, true, "MONO", true); // a monitor
    port(30, 3, true, "FL");         // not chosen
    using L = CallApps::PlannedLink;
    EXPECT_THAT(CallApps::planLinks(graph, {1, 2}, capture),
                ElementsAre(L{1, 10, capture, 91}, L{1, 11, capture, 92}, L{1, 12, capture, 91}, L{1, 13, capture, 91},
                            L{1, 13, capture, 92}, L{2, 20, capture, 91}, L{2, 20, capture, 92}));
    // Until the capture's own ports exist there is nothing to link to.
    EXPECT_THAT(CallApps::planLinks(graph, {1, 2}, 99), ElementsAre());
}

TEST(AudioInputDevicesTest, ListsInputsWithTheDefaultFirst)
{
    PipeWireSnapshot graph;
    graph.nodes = {
        node(1, "Audio/Source", "alsa.usb", "USB Microphone"),
        node(2, "Audio/Sink", "alsa.speakers", "Speakers"),
        node(3, "Audio/Source", "alsa.builtin", "Built-in Microphone"),
        node(4, "Audio/Source/Virtual", "echo-cancel", ""),
        node(5, "Stream/Input/Audio", "recorder", "Recorder"),
    };
    EXPECT_THAT(AudioInputDevices::fromGraph(graph),
                ElementsAre(AudioInputDevice{"alsa.usb", "USB Microphone", false},
                            AudioInputDevice{"alsa.builtin", "Built-in Microphone", false},
                            AudioInputDevice{"echo-cancel", "echo-cancel", false}));
    graph.defaultSourceName = QStringLiteral("alsa.builtin");
    EXPECT_THAT(AudioInputDevices::fromGraph(graph),
                ElementsAre(AudioInputDevice{"alsa.builtin", "Built-in Microphone", true},
                            AudioInputDevice{"alsa.usb", "USB Microphone", false},
                            AudioInputDevice{"echo-cancel", "echo-cancel", false}));
}

TEST(PipeWireObjectsTest, ChannelOfAPortName)
{
    EXPECT_EQ(channelOfPortName(QStringLiteral("output_FL")), QStringLiteral("FL"));
    EXPECT_EQ(channelOfPortName(QStringLiteral("monitor_MONO")), QStringLiteral("MONO"));
    EXPECT_EQ(channelOfPortName(QStringLiteral("capture")), QString());
}

} // namespace
} // namespace vesmar

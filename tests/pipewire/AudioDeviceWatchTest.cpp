// The device watch against a private PipeWire daemon: a virtual microphone that comes and
// goes is reported, and the device list then holds it or no longer does.
#include "PipeWireDaemons.h"

#include "pipewire/AudioDeviceWatch.h"
#include "pipewire/MicrophoneSource.h"
#include "support/TestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>

namespace vesmar {
namespace {

bool listed(const QString& id)
{
    const auto devices = AudioInputDevices::all();
    return std::any_of(devices.begin(), devices.end(), [&](const AudioInputDevice& d) { return d.id == id; });
}

TEST(AudioDeviceWatch, ReportsAMicrophonePluggedInAndRemoved)
{
    test::PipeWireDaemons daemons;
    if (!daemons.isRunning())
        GTEST_SKIP() << "no PipeWire daemon in this environment: " << daemons.whyNotRunning().toStdString();
    AudioDeviceWatch watch;
    ASSERT_TRUE(watch.isWatching());
    QSignalSpy changed(&watch, &AudioDeviceWatch::devicesChanged);

    QProcess* device = daemons.launch(
        QStringLiteral("pw-loopback"),
        {QStringLiteral("-m"), QStringLiteral("[ MONO ]"),
         QStringLiteral("--capture-props=media.class=Audio/Sink node.name=vesmar-watch-mic-in"),
         QStringLiteral("--playback-props=media.class=Audio/Source node.name=vesmar-watch-mic")});
    ASSERT_TRUE(test::waitUntil([&] { return !changed.isEmpty(); }));
    EXPECT_TRUE(test::waitUntil([] { return listed(QStringLiteral("vesmar-watch-mic")); }));

    const auto beforeRemoval = changed.count();
    test::PipeWireDaemons::end(device);
    ASSERT_TRUE(test::waitUntil([&] { return changed.count() > beforeRemoval; }));
    EXPECT_TRUE(test::waitUntil([] { return !listed(QStringLiteral("vesmar-watch-mic")); }));
}

TEST(AudioDeviceWatch, WithoutADaemonItWatchesNothing)
{
    const QByteArray saved = qgetenv("PIPEWIRE_REMOTE");
    qputenv("PIPEWIRE_REMOTE", "vesmar-no-such-daemon");
    AudioDeviceWatch watch;
    EXPECT_FALSE(watch.isWatching());
    if (saved.isNull())
        qunsetenv("PIPEWIRE_REMOTE");
    else
        qputenv("PIPEWIRE_REMOTE", saved);
}

} // namespace
} // namespace vesmar

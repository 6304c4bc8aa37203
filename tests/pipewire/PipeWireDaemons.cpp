#include "PipeWireDaemons.h"

#include "support/PrivateBus.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <sys/stat.h>

namespace vesmar::test {

namespace {

// Only what a null sink and session management need; no hardware, no D-Bus. Its data thread
// runs at realtime priority where that is allowed, as a desktop's daemon does: without it a
// busy machine makes the whole graph miss cycles, and every client with it.
constexpr char kDaemonConfig[] = R"(
context.properties = {
    core.daemon = true
    core.name = pipewire-0
    default.clock.rate = 48000
    support.dbus = false
}
context.spa-libs = {
    audio.convert.* = audioconvert/libspa-audioconvert
    support.* = support/libspa-support
}
context.modules = [
    { name = libpipewire-module-rt flags = [ ifexists nofail ] }
    { name = libpipewire-module-protocol-native }
    { name = libpipewire-module-metadata }
    { name = libpipewire-module-spa-device-factory }
    { name = libpipewire-module-spa-node-factory }
    { name = libpipewire-module-client-node }
    { name = libpipewire-module-client-device }
    { name = libpipewire-module-adapter }
    { name = libpipewire-module-link-factory }
    { name = libpipewire-module-session-manager }
    { name = libpipewire-module-access args = { } }
]
context.objects = [
    { factory = spa-node-factory
      args = { factory.name = support.node.driver node.name = Dummy-Driver node.group = pipewire.dummy
               priority.driver = 20000 } }
    { factory = adapter
      args = { factory.name = support.null-audio-sink node.name = vesmar-test-sink media.class = Audio/Sink
               audio.position = [ FL FR ] object.linger = true } }
]
)";

// WirePlumber's packaged configuration but for its device monitors, read after theirs and
// before they start: the graph holds the test's null sink and streams only, whatever sound
// cards, cameras or Bluetooth devices the machine has.
constexpr char kNoDevicesMain[] = R"(alsa_monitor.enabled = false
v4l2_monitor.enabled = false
libcamera_monitor.enabled = false
)";
constexpr char kNoDevicesBluetooth[] = "bluez_monitor.enabled = false\n";

bool writeFile(const QString& path, const char* text)
{
    QFile file(path);
    return QDir().mkpath(QFileInfo(path).path()) && file.open(QIODevice::WriteOnly) && file.write(text) >= 0;
}

// The configuration and scripts WirePlumber ships, in <prefix>/share/wireplumber beside its
// <prefix>/bin/wireplumber; empty when not found there.
QString wireplumberPackageFolder()
{
    const QFileInfo program(QStandardPaths::findExecutable(QStringLiteral("wireplumber")));
    const QString folder
        = QDir::cleanPath(QFileInfo(program.canonicalFilePath()).path() + QStringLiteral("/../share/wireplumber"));
    return QFile::exists(folder + QStringLiteral("/wireplumber.conf")) ? folder : QString();
}

// Links every file under `source` into `target`, in the same layout.
bool linkFiles(const QString& source, const QString& target)
{
    const QDir sourceDir(source);
    QDirIterator files(source, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const QString link = target + QLatin1Char('/') + sourceDir.relativeFilePath(path);
        if (!QDir().mkpath(QFileInfo(link).path()) || !QFile::link(path, link))
            return false;
    }
    return true;
}

void restore(const char* name, const QByteArray& value)
{
    if (value.isNull())
        qunsetenv(name);
    else
        qputenv(name, value);
}

} // namespace

PipeWireDaemons::PipeWireDaemons()
{
    savedRuntime_ = qgetenv("XDG_RUNTIME_DIR");
    savedPipeWireRuntime_ = qgetenv("PIPEWIRE_RUNTIME_DIR");
    savedRemote_ = qgetenv("PIPEWIRE_REMOTE");
    running_ = start();
}

PipeWireDaemons::~PipeWireDaemons()
{
    for (auto& tool : tools_)
        end(tool.get());
    // WirePlumber leaves when its daemon does, and dbus-run-session then ends its bus.
    end(pipewire_.get());
    if (wireplumber_ && !wireplumber_->waitForFinished(3000))
        end(wireplumber_.get());
    restore("XDG_RUNTIME_DIR", savedRuntime_);
    restore("PIPEWIRE_RUNTIME_DIR", savedPipeWireRuntime_);
    restore("PIPEWIRE_REMOTE", savedRemote_);
}

void PipeWireDaemons::end(QProcess* process)
{
    if (!process || process->state() == QProcess::NotRunning)
        return;
    process->terminate();
    if (!process->waitForFinished(3000)) {
        process->kill();
        process->waitForFinished(3000);
    }
}

bool PipeWireDaemons::start()
{
    for (const char* program : {"pipewire", "wireplumber"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty()) {
            why_ = QStringLiteral("%1 is not installed").arg(QLatin1String(program));
            return false;
        }
    }
    if (!runtime_.isValid()) {
        why_ = QStringLiteral("no temporary folder");
        return false;
    }
    ::chmod(QFile::encodeName(runtime_.path()).constData(), 0700);
    const QString configPath = runtime_.filePath(QStringLiteral("pipewire.conf"));
    QFile config(configPath);
    if (!config.open(QIODevice::WriteOnly) || config.write(kDaemonConfig) < 0) {
        why_ = QStringLiteral("cannot write the daemon's configuration");
        return false;
    }
    config.close();

    const QByteArray runtime = QFile::encodeName(runtime_.path());
    qputenv("XDG_RUNTIME_DIR", runtime);
    qputenv("PIPEWIRE_RUNTIME_DIR", runtime);
    qunsetenv("PIPEWIRE_REMOTE");
    environment_ = QProcessEnvironment::systemEnvironment();
    environment_.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
    environment_.insert(QStringLiteral("PIPEWIRE_RUNTIME_DIR"), runtime_.path());
    environment_.remove(QStringLiteral("PIPEWIRE_REMOTE"));
    environment_.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));

    pipewire_ = std::make_unique<QProcess>();
    pipewire_->setProcessEnvironment(environment_);
    pipewire_->setProcessChannelMode(QProcess::MergedChannels);
    pipewire_->start(QStringLiteral("pipewire"), {QStringLiteral("-c"), configPath});
    const QString socket = runtime_.filePath(QStringLiteral("pipewire-0"));
    if (!waitUntil([&] { return QFile::exists(socket) || pipewire_->state() == QProcess::NotRunning; },
                   std::chrono::seconds(10))
        || !QFile::exists(socket)) {
        why_ = QStringLiteral("pipewire did not start: ") + QString::fromLocal8Bit(pipewire_->readAll());
        return false;
    }

    // WirePlumber otherwise merges the user's folder and /etc/wireplumber over its package's, for
    // configuration and scripts alike; a folder named by its own variables replaces them all.
    // The test's folder holds the package's files and what keeps the machine's devices out.
    const QString package = wireplumberPackageFolder();
    if (package.isEmpty()) {
        why_ = QStringLiteral("wireplumber's configuration is not installed beside it");
        return false;
    }
    const QString wireplumberConfig = runtime_.filePath(QStringLiteral("wireplumber"));
    if (!linkFiles(package, wireplumberConfig)
        || !writeFile(wireplumberConfig + QStringLiteral("/main.lua.d/60-no-devices.lua"), kNoDevicesMain)
        || !writeFile(wireplumberConfig + QStringLiteral("/bluetooth.lua.d/60-no-devices.lua"),
                      kNoDevicesBluetooth)) {
        why_ = QStringLiteral("cannot write the session manager's configuration");
        return false;
    }
    QProcessEnvironment wireplumberEnvironment = environment_;
    wireplumberEnvironment.insert(QStringLiteral("WIREPLUMBER_CONFIG_DIR"), wireplumberConfig);
    wireplumberEnvironment.insert(QStringLiteral("WIREPLUMBER_DATA_DIR"), wireplumberConfig);

    // WirePlumber wants a session bus; a private one serves, starting none of the machine's services.
    wireplumber_ = std::make_unique<QProcess>();
    wireplumber_->setProcessEnvironment(wireplumberEnvironment);
    wireplumber_->setProcessChannelMode(QProcess::MergedChannels);
    const QString busConfig = writePrivateBusConfiguration(runtime_.path());
    if (!QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")).isEmpty() && !busConfig.isEmpty())
        wireplumber_->start(QStringLiteral("dbus-run-session"), {QStringLiteral("--config-file=") + busConfig,
                                                                QStringLiteral("--"), QStringLiteral("wireplumber")});
    else
        wireplumber_->start(QStringLiteral("wireplumber"), {});
    if (!waitForSessionManager()) {
        why_ = QStringLiteral("wireplumber did not start: ") + QString::fromLocal8Bit(wireplumber_->readAll());
        return false;
    }
    return true;
}

// WirePlumber names the default sink once its policy runs.
bool PipeWireDaemons::waitForSessionManager()
{
    return waitUntil(
        [&] {
            if (wireplumber_->state() == QProcess::NotRunning)
                return true;
            QProcess metadata;
            metadata.setProcessEnvironment(environment_);
            metadata.start(QStringLiteral("pw-metadata"), {QStringLiteral("-n"), QStringLiteral("default"),
                                                          QStringLiteral("0"), QStringLiteral("default.audio.sink")});
            metadata.waitForFinished(3000);
            if (metadata.readAllStandardOutput().contains("vesmar-test-sink"))
                return true;
            QThread::msleep(50);
            return false;
        },
        std::chrono::seconds(15))
        && wireplumber_->state() != QProcess::NotRunning;
}

QProcess* PipeWireDaemons::launch(const QString& program, const QStringList& arguments)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment_);
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->start(program, arguments);
    process->waitForStarted(3000);
    tools_.push_back(std::move(process));
    return tools_.back().get();
}

QProcess* PipeWireDaemons::play(const QString& wavPath, const QString& appName, const QString& binary)
{
    const QString properties
        = QStringLiteral("{ application.name = \"%1\" application.process.binary = \"%2\" }").arg(appName, binary);
    return launch(QStringLiteral("pw-play"), {QStringLiteral("--target"), QStringLiteral("vesmar-test-sink"),
                                              QStringLiteral("--properties"), properties, wavPath});
}

} // namespace vesmar::test

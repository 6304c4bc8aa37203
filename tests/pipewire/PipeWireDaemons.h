#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace vesmar::test {

// A private PipeWire daemon with WirePlumber as its session manager, a null sink and a
// dummy driver, reachable only through its own runtime folder, which this process uses
// while the object lives. Started by the constructor; isRunning() says whether it came up.
class PipeWireDaemons {
public:
    PipeWireDaemons();
    ~PipeWireDaemons();
    PipeWireDaemons(const PipeWireDaemons&) = delete;
    PipeWireDaemons& operator=(const PipeWireDaemons&) = delete;

    bool isRunning() const { return running_; }
    QString whyNotRunning() const { return why_; }
    QString runtimeDir() const { return runtime_.path(); }

    // A program of the daemon's tools (pw-play, pw-cli, ...) in the daemon's environment; it
    // ends with the object.
    QProcess* launch(const QString& program, const QStringList& arguments);
    // Plays a WAV file to the null sink as the named application.
    QProcess* play(const QString& wavPath, const QString& appName, const QString& binary);
    static void end(QProcess* process);

private:
    bool start();
    bool waitForSessionManager();

    QTemporaryDir runtime_;
    QProcessEnvironment environment_;
    QByteArray savedRuntime_;
    QByteArray savedPipeWireRuntime_;
    QByteArray savedRemote_;
    std::vector<std::unique_ptr<QProcess>> tools_;
    std::unique_ptr<QProcess> pipewire_;
    std::unique_ptr<QProcess> wireplumber_;
    bool running_ = false;
    QString why_;
};

} // namespace vesmar::test

#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFuture>
#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <thread>
#include <span>
#include <vector>

namespace httplib {
class Server;
}

namespace vesmar::test {

// Points HOME and the XDG folders at a fresh temporary folder for as long as it lives.
class TemporaryHome {
public:
    TemporaryHome();
    ~TemporaryHome();
    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    std::vector<std::pair<QByteArray, QByteArray>> saved_;
};

// Spins the event loop until the condition holds or the limit passes.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(10));
// Blocks this thread, handling none of its events, until the condition holds or the limit
// passes.
bool holdUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(10));

// How long a fake holds work that its test never releases: longer than the test's own waits,
// so that its checks fail first, and well short of the test's time-out, so that a failed test
// still ends instead of hanging on a pool thread at exit.
inline constexpr std::chrono::seconds kHoldLimit{60};

template <class T>
bool waitForFuture(const QFuture<T>& future, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    return waitUntil([&] { return future.isFinished(); }, limit);
}

// An HTTP server on 127.0.0.1 with an ephemeral port, for fake peers. Routes are set on
// server() before start().
class LoopbackServer {
public:
    LoopbackServer();
    ~LoopbackServer();
    httplib::Server& server() { return *server_; }
    void start();
    void stop();
    int port() const { return port_; }
    QString baseUrl() const; // "http://127.0.0.1:<port>"

private:
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
};

// WAV files for fixtures: interleaved samples, as 16-bit PCM or 32-bit float.
enum class WavSampleFormat { pcm16, float32 };
void writeWavFile(const QString& path, std::span<const float> interleaved, int sampleRate, int channels,
                  WavSampleFormat format = WavSampleFormat::float32);
std::vector<float> sineWave(double frequency, double seconds, int sampleRate, float amplitude = 0.5f);

// Amplitude of one frequency in the signal (Goertzel): a sine of amplitude a gives a.
double amplitudeAt(std::span<const float> x, double frequency, int sampleRate);
// The frequency of a clean tone, from the distance between its first and last rising zero
// crossings; 0 without two of them.
double zeroCrossingFrequency(std::span<const float> x, int sampleRate);

// Overwrites bytes just before the middle of what follows the marker (an MP4's "mdat": its
// coded audio) with fixed noise, leaving the rest of the file as it was.
bool spoilMiddle(const QString& path, const QByteArray& marker, qsizetype bytes);

QString fixturePath(const QString& name);

} // namespace vesmar::test

// Readable QString values in test failures.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

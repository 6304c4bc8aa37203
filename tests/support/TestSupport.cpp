/*
 * Shared fixtures for the tests: a temporary home, timed waits, a loopback HTTP server, WAV files
 * and signal measurements. TemporaryHome changes the process environment and puts it back when
 * destroyed. Both waits share one polling loop, and the server uses the blocking one to learn that
 * its thread is listening. Setup that fails in the server or the WAV writer throws, while the
 * waits and spoilMiddle report failure by returning false.
 */
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <httplib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace vesmar::test {

namespace {
// Each variable the constructor sets must be listed here, or its old value is not restored.
constexpr const char* homeVariables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                         "XDG_STATE_HOME", "XDG_DOCUMENTS_DIR"};
}

TemporaryHome::TemporaryHome()
{
    const QByteArray root = QFile::encodeName(dir_.path());
    for (const char* name : homeVariables)
        saved_.emplace_back(name, qgetenv(name));
    qputenv("HOME", root);
    qputenv("XDG_CONFIG_HOME", root + "/.config");
    qputenv("XDG_DATA_HOME", root + "/.local/share");
    qputenv("XDG_CACHE_HOME", root + "/.cache");
    qputenv("XDG_STATE_HOME", root + "/.local/state");
    qputenv("XDG_DOCUMENTS_DIR", root + "/Documents");
    for (const char* sub : {"/.config", "/.local/share", "/.cache", "/.local/state", "/Documents"})
        QDir().mkpath(QString::fromUtf8(root + sub));
}

TemporaryHome::~TemporaryHome()
{
    for (const auto& [name, value] : saved_) {
        // A null value means the variable was unset before, which differs from set but empty, so
        // it is removed again.
        if (value.isNull())
            qunsetenv(name.constData());
        else
            qputenv(name.constData(), value);
    }
}

bool holdUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the clock, so it is tried at least once even with a limit of
    // zero.
    while (!condition()) {
        if (timer.elapsed() > limit.count())
            return false;
        QThread::msleep(1);
    }
    return true;
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    // Events are handled inside the condition, after a failed check; returning false then makes
    // holdUntil check again, so the effect of those events is seen on the next round.
    return holdUntil(
        [&] {
            if (condition())
                return true;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            return false;
        },
        limit);
}

LoopbackServer::LoopbackServer()
    : server_(std::make_unique<httplib::Server>())
{
}

LoopbackServer::~LoopbackServer()
{
    stop();
}

void LoopbackServer::start()
{
    // Binding happens on the calling thread, so the port is known before the listening thread
    // starts.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0)
        throw std::runtime_error("cannot bind a loopback port");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    if (!holdUntil([this] { return server_->is_running(); })) {
        stop();
        throw std::runtime_error("the loopback server did not start listening");
    }
}

void LoopbackServer::stop()
{
    // A second stop, or one without a start, does nothing. The server must be told to stop before
    // the join, since the thread runs until listening ends.
    if (thread_.joinable()) {
        server_->stop();
        thread_.join();
    }
}

QString LoopbackServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port_);
}

namespace {

void put16(QByteArray& out, quint16 v)
{
    out.append(char(v & 0xff)).append(char(v >> 8));
}

void put32(QByteArray& out, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xff));
}

} // namespace

void writeWavFile(const QString& path, std::span<const float> interleaved, int sampleRate, int channels,
                  WavSampleFormat format)
{
    const int bytesPerSample = format == WavSampleFormat::pcm16 ? 2 : 4;
    const quint32 dataBytes = quint32(interleaved.size() * bytesPerSample);
    QByteArray out;
    out.append("RIFF");
    // The RIFF size counts what follows it: 4 bytes for "WAVE", 24 for the format chunk and 8 for
    // the data chunk's header make 36, plus the samples.
    put32(out, 36 + dataBytes);
    out.append("WAVEfmt ");
    put32(out, 16);
    // Format tag 1 is integer PCM, 3 is IEEE float.
    put16(out, format == WavSampleFormat::pcm16 ? 1 : 3);
    put16(out, quint16(channels));
    put32(out, quint32(sampleRate));
    put32(out, quint32(sampleRate * channels * bytesPerSample));
    put16(out, quint16(channels * bytesPerSample));
    put16(out, quint16(bytesPerSample * 8));
    out.append("data");
    put32(out, dataBytes);
    for (const float s : interleaved) {
        if (format == WavSampleFormat::pcm16) {
            // Without the clamp a sample beyond full scale would not fit 16 bits; 1.5 is written
            // as 32767 and -1 as -32767. Float samples are written as they are.
            const float clamped = std::fmax(-1.0f, std::fmin(1.0f, s));
            put16(out, quint16(qint16(std::lrint(clamped * 32767.0f))));
        } else {
            quint32 bits;
            std::memcpy(&bits, &s, 4);
            put32(out, bits);
        }
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size())
        throw std::runtime_error("cannot write the WAV fixture");
}

std::vector<float> sineWave(double frequency, double seconds, int sampleRate, float amplitude)
{
    // Rounding keeps a product just below a whole number from losing a sample: 0.29 s at 100 Hz
    // computes as 28.999... and gives 29.
    std::vector<float> samples(static_cast<size_t>(std::llround(seconds * sampleRate)));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = amplitude * static_cast<float>(std::sin(2.0 * M_PI * frequency * double(i) / sampleRate));
    return samples;
}

double amplitudeAt(std::span<const float> x, double frequency, int sampleRate)
{
    // Goertzel's filter for one frequency.
    const double w = 2 * M_PI * frequency / sampleRate;
    const double coefficient = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (float v : x) {
        const double s0 = v + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // A sine of amplitude a over n samples gives a magnitude near a * n / 2, hence the factor 2 /
    // n below: 250 over 1000 samples is 0.5. Rounding can push the power slightly below zero, so
    // it is clamped before the root.
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    return x.empty() ? 0 : 2 * std::sqrt(std::max(power, 0.0)) / double(x.size());
}

double zeroCrossingFrequency(std::span<const float> x, int sampleRate)
{
    std::size_t first = 0, last = 0, rising = 0;
    for (std::size_t i = 1; i < x.size(); ++i) {
        if (x[i - 1] < 0 && x[i] >= 0) {
            if (rising++ == 0)
                first = i;
            last = i;
        }
    }
    // The crossings enclose one period fewer than their number: at 100, 200 and 300 with 16000
    // samples per second, 2 * 16000 / 200 = 160 Hz.
    return rising < 2 ? 0 : double(rising - 1) * sampleRate / double(last - first);
}

bool spoilMiddle(const QString& path, const QByteArray& marker, qsizetype bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray data = file.readAll();
    const qsizetype from = data.indexOf(marker);
    if (from < 0)
        return false;
    const qsizetype middle = (from + data.size()) / 2;
    std::uint32_t noise = 12345;
    // The range stops short of the marker itself, so fewer bytes change when the data is small.
    // With a 4-byte marker at 1000 in a 9000-byte file, the middle is 5000, and 200 bytes spoil
    // 4800 to 4999.
    for (qsizetype i = std::max(from + marker.size(), middle - bytes); i < middle; ++i) {
        noise = noise * 1664525u + 1013904223u;
        data[i] = char(noise >> 24);
    }
    return file.seek(0) && file.write(data) == data.size();
}

QString fixturePath(const QString& name)
{
    return QStringLiteral(VESMAR_TEST_FIXTURES "/") + name;
}

} // namespace vesmar::test

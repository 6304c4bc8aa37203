// How often the network thread wakes while a request is under way and little happens: waiting
// on a server that stays quiet, and reading an answer that trickles in (64 bytes every 250 ms).
// wakeups_per_s counts the thread's voluntary context switches, one for each time it slept and
// was woken, over the measured seconds; arrivals_per_s is how often the peer sent. A thread that
// sleeps until something happens wakes about as often as data arrives, and hardly at all on a
// quiet server.
#include "network/CurlTransport.h"
#include "support/LoopbackListener.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace vesmar;
using namespace std::chrono_literals;

namespace {

// Answers one connection with the head of a chunked answer, then with a chunk of `piece` bytes
// every `every` (none for a quiet server), until the reader goes.
class TricklePeer {
public:
    TricklePeer(int piece, std::chrono::milliseconds every)
    {
        listener_ = loopback::listener(1, port_);
        thread_ = std::thread([this, piece, every] { serve(piece, every); });
    }
    ~TricklePeer()
    {
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port_)); }
    bool reached() const { return reached_; }

private:
    void serve(int piece, std::chrono::milliseconds every)
    {
        const int connection = ::accept(listener_, nullptr, nullptr);
        if (connection < 0)
            return;
        char request[4096];
        (void)::recv(connection, request, sizeof request, 0);
        reached_ = true;
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                                 "Transfer-Encoding: chunked\r\n\r\n";
        const std::string chunk = QByteArray::number(piece, 16).toStdString() + "\r\n" + std::string(piece, 'a') + "\r\n";
        bool open = piece == 0 || ::send(connection, head.data(), head.size(), MSG_NOSIGNAL) > 0;
        while (open && !stopping_) {
            pollfd p{connection, POLLIN, 0};
            // The reader going ends the wait at once.
            if (::poll(&p, 1, int(every.count())) > 0)
                break;
            if (piece > 0)
                open = ::send(connection, chunk.data(), chunk.size(), MSG_NOSIGNAL) > 0;
        }
        ::close(connection);
    }

    int listener_ = -1;
    int port_ = 0;
    std::atomic_bool stopping_{false};
    std::atomic_bool reached_{false};
    std::thread thread_;
};

// The voluntary context switches of the thread with the name, or -1 without one.
long long wakeupsOf(const QByteArray& name)
{
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != name)
            continue;
        QFile status(QStringLiteral("/proc/self/task/%1/status").arg(task));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:"))
                return line.mid(24).trimmed().toLongLong();
        }
    }
    return -1;
}

void networkWakeups(benchmark::State& state)
{
    static int argc = 1;
    static char name[] = "bench_network_wakeups";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    const auto never = [](const NetworkRequest&, const QUrl&) { return false; };
    // The network thread is made once, outside what is measured.
    static const bool warm = [&] {
        TricklePeer first(0, 10ms);
        auto answer = CurlTransport::shared()->data(NetworkRequest::get(first.url()), never, CancellationToken());
        while (!first.reached())
            std::this_thread::sleep_for(1ms);
        answer.cancel();
        answer.waitForFinished();
        return true;
    }();

    const int piece = int(state.range(0));
    constexpr auto every = 250ms;
    constexpr auto measured = 3s;
    double wakeups = 0;
    for (auto _ : state) {
        TricklePeer peer(piece, every);
        NetworkRequest request = NetworkRequest::get(peer.url());
        request.timeout = std::chrono::minutes(1);
        request.answerLimit = std::int64_t{1} << 30;
        auto answer = CurlTransport::shared()->data(request, never, CancellationToken());
        while (!peer.reached())
            std::this_thread::sleep_for(1ms);
        std::this_thread::sleep_for(100ms); // past the connection's set-up
        const long long before = wakeupsOf("vesmar.network");
        std::this_thread::sleep_for(measured);
        const long long after = wakeupsOf("vesmar.network");
        answer.cancel();
        answer.waitForFinished();
        wakeups = std::max(wakeups, double(after - before) / std::chrono::duration<double>(measured).count());
    }
    if (!warm || wakeups < 0)
        state.SkipWithError("no network thread");
    state.counters["wakeups_per_s"] = wakeups;
    state.counters["arrivals_per_s"] = piece > 0 ? 1000.0 / double(every.count()) : 0.0;
}

} // namespace

// 0: a quiet server; 64: a trickle.
BENCHMARK(networkWakeups)->Arg(0)->Arg(64)->Unit(benchmark::kSecond)->Iterations(3);

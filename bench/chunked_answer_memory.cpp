// Resident memory while an answer without a length (chunked), far beyond the 8 MB limit of an
// answer read whole, arrives from a peer on this machine and is refused. Each benchmark makes
// several requests, each to a peer of its own; peak_MB is the most the process's high-water mark
// rose above what it held before a request, sent_MB the most a peer got to send before the
// connection closed: the worst of the runs, since a bound that holds on most runs does not hold.
// The answer should be refused as it arrives: the peak stays within a few MB of the limit,
// whatever the answer's length.
#include "network/CurlTransport.h"
#include "support/LoopbackListener.h"
#include "resident_memory.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

using namespace vesmar;
using bench::resetPeak;
using bench::statusBytes;

namespace {

// Answers one connection with a chunked body of `total` bytes, or until the reader goes.
class ChunkedPeer {
public:
    explicit ChunkedPeer(std::int64_t total)
    {
        listener_ = loopback::listener(1, port_);
        thread_ = std::thread([this, total] { serve(total); });
    }
    ~ChunkedPeer()
    {
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }
    int port() const { return port_; }
    std::int64_t sent() const { return sent_; }

private:
    void serve(std::int64_t total)
    {
        const int connection = ::accept(listener_, nullptr, nullptr);
        if (connection < 0)
            return;
        char request[4096];
        (void)::recv(connection, request, sizeof request, 0);
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                                 "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
        const std::string body(65536, 'a');
        const std::string chunk = "10000\r\n" + body + "\r\n";
        bool open = ::send(connection, head.data(), head.size(), MSG_NOSIGNAL) > 0;
        while (open && sent_ < total) {
            open = ::send(connection, chunk.data(), chunk.size(), MSG_NOSIGNAL) == ssize_t(chunk.size());
            if (open)
                sent_ += std::int64_t(body.size());
        }
        if (open)
            (void)::send(connection, "0\r\n\r\n", 5, MSG_NOSIGNAL);
        ::close(connection);
    }

    int listener_ = -1;
    int port_ = 0;
    std::atomic<std::int64_t> sent_{0};
    std::thread thread_;
};

// Reads the peer's answer through the transport; whether it was refused as too large.
bool refused(const ChunkedPeer& peer)
{
    NetworkRequest request = NetworkRequest::get(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(peer.port())));
    request.limitTo(std::chrono::seconds(60));
    auto answer = CurlTransport::shared()->data(
        request, [](const NetworkRequest&, const QUrl&) { return false; }, CancellationToken());
    answer.waitForFinished();
    const auto result = answer.result();
    return !result && result.error() == TransportFailure(URLError{URLError::dataLengthExceedsMaximum});
}

void refusedChunkedAnswer(benchmark::State& state)
{
    static int argc = 1;
    static char name[] = "bench_chunked_answer_memory";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    // The network threads and their first buffers are made once, outside what is measured.
    static const bool warm = refused(ChunkedPeer(std::int64_t{16} << 20));

    const std::int64_t total = state.range(0) << 20;
    double peakMB = 0;
    double sentMB = 0;
    bool allRefused = warm;
    for (auto _ : state) {
        ChunkedPeer peer(total);
        // What earlier runs freed goes back to the system, so the peak counts this run alone.
        malloc_trim(0);
        const std::int64_t before = statusBytes("VmRSS");
        resetPeak();
        allRefused = refused(peer) && allRefused;
        peakMB = std::max(peakMB, double(statusBytes("VmHWM") - before) / (1 << 20));
        sentMB = std::max(sentMB, double(peer.sent()) / (1 << 20));
    }
    if (!allRefused)
        state.SkipWithError("the answer was not refused as too large");
    state.counters["answer_MB"] = double(state.range(0));
    state.counters["peak_MB"] = peakMB;
    state.counters["sent_MB"] = sentMB;
    state.counters["runs"] = double(state.iterations());
}

} // namespace

BENCHMARK(refusedChunkedAnswer)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(12);

// Requests to a local server that accepts connections and never answers, with the
// application object destroyed while they are under way. Exits 0 when every request ended
// with an answer; a request read without one crashes, one never answered hangs.
//
//   vesmar_network_child running|queued|late COUNT
//
// running: every request has reached the server before the application object goes;
// queued:  the application object goes right after the requests were made, most of them
//          still waiting for the network thread;
// late:    the requests are made from the thread pool while the application object is
//          being destroyed.
#include "network/GatedTransport.h"
#include "network/ModelServerConnection.h"
#include "settings/ServerKeyStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QtConcurrent>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>

using namespace vesmar;
using namespace std::chrono_literals;

namespace {

// Accepts every connection and keeps it open, unread, until the process ends.
class SilentServer {
public:
    SilentServer()
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 256);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        std::thread([this] {
            while (::accept(listener_, nullptr, nullptr) >= 0)
                ++accepted_;
        }).detach();
    }
    int port() const { return port_; }
    int accepted() const { return accepted_; }

private:
    int listener_ = -1;
    int port_ = 0;
    std::atomic_int accepted_{0};
};

class NoKeys final : public ServerKeyStore {
public:
    std::expected<std::optional<QString>, KeychainError> key(const QString&) const override { return std::nullopt; }
    std::expected<void, KeychainError> setKey(const QString&, const QString&) override { return {}; }
    std::expected<void, KeychainError> removeKey(const QString&) override { return {}; }
};

bool waitUntil(const std::function<bool()>& condition)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.hasExpired(60'000))
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: vesmar_network_child running|queued|late COUNT\n", stderr);
        return 2;
    }
    const QByteArray mode = argv[1];
    const int count = QByteArray(argv[2]).toInt();
    SilentServer server;
    const QUrl address(QStringLiteral("http://127.0.0.1:%1").arg(server.port()));
    const auto gate = std::make_shared<NetworkGate>(true, NetworkGate::LibraryLocks{});
    const OpenAICompatibleConnection connection(GatedTransport::make(gate, NetworkPurpose::modelRequest),
                                                std::make_shared<NoKeys>(),
                                                OpenAICompatibleConnection::readWholeFile());
    std::atomic_int answered{0};
    const auto check = [&](QFuture<ModelServerResult<QStringList>> names) {
        names.waitForFinished();
        // Reading the answer is the point: a future without one faults here.
        if (names.resultCount() > 0 && !names.result())
            ++answered;
    };
    std::vector<QFuture<ModelServerResult<QStringList>>> asked;
    {
        QCoreApplication app(argc, argv);
        if (mode == "late") {
            for (int i = 0; i < count; ++i)
                (void)QtConcurrent::run([&] {
                    // Waits for the application object to start going; it waits for this pool.
                    while (QCoreApplication::instance())
                        std::this_thread::sleep_for(1ms);
                    check(connection.listModels(address, std::nullopt));
                });
        } else {
            for (int i = 0; i < count; ++i)
                asked.push_back(connection.listModels(address, std::nullopt));
            // The transport sends a few requests at a time to one host, so only the first few
            // connections are awaited.
            if (mode == "running" && !waitUntil([&] { return server.accepted() >= std::min(count, 6); })) {
                std::fputs("the requests never reached the server\n", stderr);
                return 3;
            }
        }
    }
    for (const auto& names : asked)
        check(names);
    if (answered != count) {
        std::fprintf(stderr, "%d of %d requests ended without a cancellation\n", count - answered.load(), count);
        return 1;
    }
    return 0;
}

// Requests to a local server that accepts connections and never answers, with the
// application object destroyed while they are under way. Exits 0 when every request ended
// with an answer; a request read without one crashes, one never answered hangs.
//
//   vesmar_network_child running|queued|late COUNT
//   vesmar_network_child lookup
//
// running: every request has reached the server before the application object goes;
// queued:  the application object goes right after the requests were made, most of them
//          still waiting for the network thread;
// late:    the requests are made from the thread pool while the application object is
//          being destroyed;
// lookup:  in a network and a mount namespace of its own, whose one name server (on loopback)
//          reads every query and never answers, a name lookup is cancelled, timed out and quit
//          while it waits; exits 0 when each ended at once and held no other request, 77 when
//          the namespaces cannot be made.
#include "network/CurlTransport.h"
#include "support/LoopbackListener.h"
#include "network/GatedTransport.h"
#include "network/ModelServerConnection.h"
#include "settings/ServerKeyStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QtConcurrent>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

using namespace vesmar;
using namespace std::chrono_literals;

namespace {


// Accepts every connection and keeps it open, unread, until the process ends.
class SilentServer {
public:
    SilentServer()
    {
        listener_ = loopback::listener(256, port_);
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

bool waitUntil(const std::function<bool()>& condition, qint64 limit = 60'000)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.hasExpired(limit))
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// A network of its own with loopback up, and an /etc of its own whose name server is this
// machine's loopback and answers from no file: no lookup reaches the machine's own resolver.
// A lookup the name server leaves unanswered waits 30 s before it gives up.
bool enterNetworkOfItsOwn()
{
    if (::unshare(CLONE_NEWNS | CLONE_NEWNET) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
        || ::mount("vesmar-etc", "/etc", "tmpfs", 0, "mode=0755") != 0) {
        std::fprintf(stderr, "no namespaces of its own: %s\n", std::strerror(errno));
        return false;
    }
    const int control = ::socket(AF_INET, SOCK_DGRAM, 0);
    ifreq loopback{};
    std::strncpy(loopback.ifr_name, "lo", IFNAMSIZ - 1);
    const bool up = ::ioctl(control, SIOCGIFFLAGS, &loopback) == 0 && (loopback.ifr_flags |= IFF_UP)
                    && ::ioctl(control, SIOCSIFFLAGS, &loopback) == 0;
    ::close(control);
    const auto write = [](const char* path, const char* text) {
        QFile file(QString::fromLatin1(path));
        return file.open(QIODevice::WriteOnly) && file.write(text) == qint64(std::strlen(text));
    };
    return up && write("/etc/resolv.conf", "nameserver 127.0.0.1\noptions timeout:30 attempts:1\n")
           && write("/etc/nsswitch.conf", "hosts: files dns\n") && write("/etc/hosts", "127.0.0.1 localhost\n");
}

// The name server: reads every query on 127.0.0.1:53 and answers none.
class SilentNameServer {
public:
    SilentNameServer()
    {
        socket_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(53);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bound_ = ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        std::thread([this] {
            char query[512];
            while (::recv(socket_, query, sizeof query, 0) >= 0)
                ++asked_;
        }).detach();
    }
    bool bound() const { return bound_; }
    int asked() const { return asked_; }

private:
    int socket_ = -1;
    bool bound_ = false;
    std::atomic_int asked_{0};
};

// Answers every connection at once with an empty JSON object.
class AnsweringServer {
public:
    AnsweringServer()
    {
        listener_ = loopback::listener(16, port_);
        std::thread([this] {
            for (int connection; (connection = ::accept(listener_, nullptr, nullptr)) >= 0; ::close(connection)) {
                char request[4096];
                (void)::recv(connection, request, sizeof request, 0);
                static const char answer[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}";
                (void)::send(connection, answer, sizeof answer - 1, MSG_NOSIGNAL);
            }
        }).detach();
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port_)); }

private:
    int listener_ = -1;
    int port_ = 0;
};

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::fflush(stderr);
    // Without waiting for the network thread, which may be held.
    std::_Exit(1);
}

int lookUp(int argc, char** argv)
{
    if (!enterNetworkOfItsOwn())
        return 77;
    SilentNameServer names;
    if (!names.bound())
        return 77;
    const AnsweringServer here;
    QCoreApplication app(argc, argv);
    const auto& transport = CurlTransport::shared();
    const auto never = [](const NetworkRequest&, const QUrl&) { return false; };
    // Far below the name server's 30 s, far above any real cancel.
    constexpr qint64 atOnce = 10'000;
    const auto lookingUp = [&](const char* name, const CancellationToken& token, std::chrono::milliseconds limit) {
        NetworkRequest request = NetworkRequest::get(QUrl(QStringLiteral("https://%1/v1/models").arg(QLatin1String(name))));
        request.limitTo(limit);
        const int asked = names.asked();
        auto answer = transport->data(request, never, token);
        if (!waitUntil([&] { return names.asked() > asked; }))
            fail("the lookup never asked the name server");
        return answer;
    };
    const auto answers = [&](const QFuture<TransportResult<NetworkAnswer>>& answer) {
        return waitUntil([&] { return answer.isFinished(); }, atOnce) && answer.result() && answer.result()->body == "{}";
    };
    const auto failsWith = [&](const QFuture<TransportResult<NetworkAnswer>>& answer, const TransportFailure& failure) {
        return waitUntil([&] { return answer.isFinished(); }, atOnce) && !answer.result()
               && answer.result().error() == failure;
    };

    CancellationToken cancel;
    const auto cancelled = lookingUp("never-answered.invalid", cancel, std::chrono::minutes(5));
    if (!answers(transport->data(NetworkRequest::get(here.url()), never, {})))
        fail("a request waited for another request's lookup");
    cancel.cancel();
    const auto next = transport->data(NetworkRequest::get(here.url()), never, {});
    if (!failsWith(cancelled, CancellationError{}))
        fail("a cancel waited for the lookup");
    if (!answers(next))
        fail("a request waited for a cancelled lookup");

    const auto timed = lookingUp("never-answered-either.invalid", {}, std::chrono::milliseconds(300));
    if (!failsWith(timed, URLError{URLError::timedOut}))
        fail("a time-out waited for the lookup");

    const auto quit = lookingUp("never-answered-at-all.invalid", {}, std::chrono::minutes(5));
    QElapsedTimer clock;
    clock.start();
    CurlTransport::shutDown();
    if (clock.hasExpired(atOnce) || !failsWith(quit, URLError{URLError::cancelled}))
        fail("the quit waited for the lookup");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && QByteArray(argv[1]) == "lookup")
        return lookUp(argc, argv);
    if (argc != 3) {
        std::fputs("usage: vesmar_network_child running|queued|late COUNT | lookup\n", stderr);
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

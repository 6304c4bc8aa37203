#pragma once

#include "support/TestSupport.h"

#include "network/NetworkTransport.h"
#include "settings/ServerKeyStore.h"

#include <QFuture>

#include <gtest/gtest.h>
#include <httplib.h>

#include <sched.h>

#include <atomic>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <thread>
#include <vector>

namespace vesmar::test {

template <class T>
T await(QFuture<T> future)
{
    EXPECT_TRUE(waitForFuture(future));
    return future.result();
}

// The failure a transport's result holds; a test failure when it holds none.
TransportFailure failureOf(const auto& result)
{
    EXPECT_FALSE(result.has_value());
    return result ? TransportFailure(URLError{0}) : result.error();
}

// A key store whose every call fails.
class BrokenKeyStore final : public ServerKeyStore {
public:
    std::expected<std::optional<QString>, KeychainError> key(const QString&) const override { return failure(); }
    std::expected<void, KeychainError> setKey(const QString&, const QString&) override { return failure(); }
    std::expected<void, KeychainError> removeKey(const QString&) override { return failure(); }

private:
    static std::unexpected<KeychainError> failure() { return std::unexpected(KeychainError{KeychainError::otherError}); }
};

// A TCP peer on 127.0.0.1 that answers every connection with fixed bytes and closes. Counts the
// connections it took.
class RawPeer {
public:
    explicit RawPeer(QByteArray answer);
    ~RawPeer();
    int port() const { return port_; }
    int connections() const { return connections_; }

private:
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::atomic_bool stopping_{false};
    std::atomic_int connections_{0};
    QByteArray answer_;
};

// A TCP peer on 127.0.0.1 that reads each request whole and answers it with `head` and then
// `body`, `repeat` times over, in chunks of a chunked answer (or as they stand, raw), as fast as
// the reader takes them; every connection is served at once on a thread of its own. Counts what
// each connection got to send of the body. Held open, it ends no answer and keeps the connection
// until the reader closes it; reset, it resets the connection once the reader has all it sent.
// On ::1 it listens there alone, and a connection to its port at 127.0.0.1 is refused.
class FloodPeer {
public:
    enum class Ending { finish, holdOpen, reset };
    enum class Framing { chunked, raw };
    enum class Listening { loopback, ipv6LoopbackOnly };
    FloodPeer(QByteArray head, QByteArray body, int repeat, Ending ending = Ending::finish,
              Framing framing = Framing::chunked, Listening on = Listening::loopback);
    ~FloodPeer();
    int port() const { return port_; }
    QString url(const char* path = "/") const;
    // The most body bytes any one connection sent, how many connections ended, and of how many
    // it read the request.
    std::int64_t mostSent() const { return mostSent_; }
    int ended() const { return ended_; }
    int started() const { return started_; }

private:
    void serve(int connection);

    int listener_ = -1;
    int port_ = 0;
    std::thread acceptor_;
    std::mutex mutex_;
    std::vector<std::thread> connections_;
    std::atomic_bool stopping_{false};
    std::atomic<std::int64_t> mostSent_{0};
    std::atomic_int ended_{0};
    std::atomic_int started_{0};
    QByteArray head_;
    QByteArray body_;
    int repeat_ = 0;
    Ending ending_ = Ending::finish;
    Framing framing_ = Framing::chunked;
    Listening on_ = Listening::loopback;
};

// While it lives, every thread of the process, those it starts included, runs on one processor,
// so threads interleave wherever the scheduler switches between them rather than run side by
// side; the threads with the given names run at the lowest priority, so the others go first
// whenever they can. Restores each thread's processors, and the priorities where it may.
class OneProcessor {
public:
    explicit OneProcessor(std::initializer_list<QByteArray> last = {});
    ~OneProcessor();
    OneProcessor(const OneProcessor&) = delete;
    OneProcessor& operator=(const OneProcessor&) = delete;

private:
    std::vector<std::pair<int, cpu_set_t>> processors_;
    std::vector<std::pair<int, int>> priorities_;
};

// Runs `body` in a child of this test program that has a network of its own (a user and a network
// namespace, made by unshare -rn), with loopback up and the given IPv4 addresses added to it: servers
// there on those addresses stand for servers outside this computer, and nothing reaches a real
// network. The child runs only the calling test; here, the test fails with the child's output when
// the child's run fails, and is skipped when no namespace can be made.
void inNetworkOfItsOwn(std::initializer_list<const char*> outsideAddresses, const std::function<void()>& body);

// The head of a chunked 200 answer of the content type, with the encoding when given.
QByteArray chunkedHead(const char* type, const char* encoding = nullptr);
// Bytes in gzip form.
QByteArray gzipped(const QByteArray& bytes);
// Bytes as a bare deflate stream, without the zlib wrapper.
QByteArray rawDeflated(const QByteArray& bytes);

} // namespace vesmar::test

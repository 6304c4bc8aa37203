#include "NetworkTestSupport.h"

#include "network/CurlTransport.h"
#include "network/GatedTransport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace vesmar;
using namespace vesmar::test;
using namespace std::chrono_literals;

namespace {

struct TransportGuardsTest : ::testing::Test {
    void SetUp() override
    {
        auto& s = server.server();
        s.set_keep_alive_max_count(1);
        other.server().set_keep_alive_max_count(1);
        s.Get("/hello", [this](const httplib::Request&, httplib::Response& res) {
            ++hits;
            res.set_content("hello", "text/plain");
        });
        s.Get("/smuggled", [this](const httplib::Request&, httplib::Response& res) {
            ++smuggled;
            res.set_content("smuggled", "text/plain");
        });
        s.Get("/to-dotted", [this](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("http://localhost.:" + std::to_string(other.port()) + "/hello", 302);
        });
        other.server().Get("/hello", [this](const httplib::Request&, httplib::Response& res) {
            ++otherHits;
            res.set_content("other", "text/plain");
        });
        server.start();
        other.start();
    }

    // Over a transport of its own, given overrides of the name lookup.
    GatedTransport transport(CurlTransport::Overrides overrides = {},
                             NetworkPurpose purpose = NetworkPurpose::modelRequest)
    {
        return GatedTransport(gate, purpose, std::make_shared<CurlTransport>(NetworkRequest::defaultDeadline, overrides));
    }

    NetworkRequest get(const QString& url) const
    {
        NetworkRequest r = NetworkRequest::get(QUrl(url));
        r.timeout = 5s;
        return r;
    }
    NetworkRequest get(const char* path) const { return get(server.baseUrl() + QString::fromLatin1(path)); }

    // An entry of curl's resolve override: the name at the port reads as the address.
    static QByteArray resolving(const char* name, int port, const char* address)
    {
        return QByteArray(name) + ':' + QByteArray::number(port) + ':' + address;
    }

    std::shared_ptr<NetworkGate> gate = std::make_shared<NetworkGate>(false, NetworkGate::LibraryLocks{});
    std::atomic_int hits{0};
    std::atomic_int otherHits{0};
    std::atomic_int smuggled{0};
    LoopbackServer server;
    LoopbackServer other;
};

TransportFailure failureOf(const auto& result)
{
    EXPECT_FALSE(result.has_value());
    return result ? TransportFailure(URLError{0}) : result.error();
}

NetworkRefusal offline(const QString& host, NetworkPurpose purpose = NetworkPurpose::modelRequest)
{
    return NetworkRefusal{purpose, host, NetworkRefusal::Reason::offline};
}

} // namespace

// Offline, a name is this computer only where no name lookup decides it: with a trailing dot the
// resolver answers, with whatever address its hosts file or name server says. Here the lookup
// answers with this computer, so only the gate keeps the requests, and the redirect to such a
// name, from being sent.
TEST_F(TransportGuardsTest, OfflineTakesNoNameALookupDecides)
{
    gate->setOffline(true);
    const auto resolved = transport({{resolving("localhost.", server.port(), "127.0.0.1"),
                                      resolving("127.0.0.1.", server.port(), "127.0.0.1"),
                                      resolving("localhost.", other.port(), "127.0.0.1")}});
    for (const char* host : {"localhost.", "LOCALHOST.", "127.0.0.1."}) {
        const auto answer = await(resolved.data(get(QStringLiteral("http://%1:%2/hello").arg(host).arg(server.port()))));
        EXPECT_EQ(failureOf(answer), TransportFailure(offline(QString::fromLatin1(host).toLower()))) << host;
    }
    EXPECT_EQ(failureOf(await(resolved.data(get("/to-dotted")))), TransportFailure(offline(QStringLiteral("localhost."))));
    EXPECT_EQ(hits.load(), 0);
    EXPECT_EQ(otherHits.load(), 0);
}

// A request to this computer reaches a loopback address whatever the lookup says, offline or
// not: localhost is connected to loopback though the lookup names another address (0.0.0.0,
// which Linux would connect to this computer, but which is not loopback), and a literal whose
// lookup is overridden so is refused as offline before it connects, told as its transport's
// purpose.
TEST_F(TransportGuardsTest, ARequestToThisComputerConnectsOnlyToALoopbackAddress)
{
    for (const bool isOffline : {true, false}) {
        SCOPED_TRACE(isOffline ? "offline" : "online");
        gate->setOffline(isOffline);
        hits = 0;
        const auto elsewhere = transport({{resolving("localhost", server.port(), "0.0.0.0"),
                                           resolving("127.0.0.1", server.port(), "0.0.0.0")}},
                                         NetworkPurpose::knowledgeBase);
        const auto byName = await(elsewhere.data(get(QStringLiteral("http://localhost:%1/hello").arg(server.port()))));
        ASSERT_TRUE(byName) << qPrintable(errorLogText(byName.error()));
        EXPECT_EQ(byName->body, "hello");
        EXPECT_EQ(failureOf(await(elsewhere.data(get("/hello")))),
                  TransportFailure(offline(QStringLiteral("127.0.0.1"), NetworkPurpose::knowledgeBase)));
        EXPECT_EQ(hits.load(), 1);
    }
}

// curl sends a header as it stands, so a line break in a key would start header fields, or a
// whole request, of its own: such a request is refused, whichever way it comes, and nothing of
// it reaches the server.
TEST_F(TransportGuardsTest, AHeaderThatWouldStartLinesOfItsOwnIsNeverSent)
{
    const auto never = [](const NetworkRequest&, const QUrl&) { return false; };
    const QByteArray keys[] = {
        "k1\r\nX-Injected: yes",
        "k1\r\n\r\nGET /smuggled HTTP/1.1\r\nHost: 127.0.0.1\r\n",
        "k1\nX-Injected: yes",
        "k1\rX-Injected: yes",
        QByteArray("k1\0X-Injected: yes", 18),
    };
    for (const QByteArray& key : keys) {
        SCOPED_TRACE(key.toPercentEncoding().constData());
        NetworkRequest request = get("/hello");
        request.setHeader("Authorization", "Bearer " + key);
        const TransportFailure refused(HeaderRefused{"Authorization"});
        EXPECT_EQ(failureOf(await(CurlTransport::shared()->data(request, never, {}))), refused);
        EXPECT_EQ(failureOf(await(transport().data(request))), refused);
    }
    NetworkRequest named = get("/hello");
    named.setHeader("X-Name\r\nX-Injected", "yes");
    EXPECT_EQ(failureOf(await(CurlTransport::shared()->data(named, never, {}))),
              TransportFailure(HeaderRefused{"X-Name\r\nX-Injected"}));
    EXPECT_EQ(hits.load(), 0);
    EXPECT_EQ(smuggled.load(), 0);
}

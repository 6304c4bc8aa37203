#include "NetworkTestSupport.h"

#include "network/CurlTransport.h"
#include "network/GatedTransport.h"
#include "network/ServerCall.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <curl/curl.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace vesmar;
using namespace vesmar::test;
using namespace std::chrono_literals;

namespace {

struct GatedTransportTest : ::testing::Test {
    void SetUp() override
    {
        auto& s = server.server();
        // One request per connection, so the fake peers stop at once.
        s.set_keep_alive_max_count(1);
        other.server().set_keep_alive_max_count(1);
        s.Get("/hello", [this](const httplib::Request& req, httplib::Response& res) {
            ++hits;
            lastAuthorization = req.get_header_value("Authorization");
            lastCookie = req.get_header_value("Cookie");
            res.set_header("Set-Cookie", "session=1; Path=/");
            res.set_content("hello", "text/plain");
        });
        s.Get("/same", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/hello", 302); });
        s.Get("/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop", 307); });
        s.Get("/to", [](const httplib::Request& req, httplib::Response& res) {
            res.set_redirect(req.get_param_value("url"), 302);
        });
        s.Get("/status/(\\d+)", [](const httplib::Request& req, httplib::Response& res) {
            res.status = std::stoi(req.matches[1]);
            res.set_content("error page", "text/plain");
        });
        s.Get("/lines", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("one\r\ntwo\n\nthree", "application/x-ndjson");
        });
        s.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
            waitForRelease();
            res.set_content("late", "text/plain");
        });
        s.Get("/broken", [](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(1000, "application/octet-stream", [](size_t, size_t, httplib::DataSink& sink) {
                sink.write("0123456789", 10);
                return false; // closes the connection short of the promised length
            });
        });
        s.Get("/file", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(100000, 'm'), "application/octet-stream");
        });
        s.Get("/endless", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/octet-stream", [this](size_t, httplib::DataSink& sink) {
                const std::string chunk(4096, 'x');
                const bool wrote = sink.write(chunk.data(), chunk.size());
                started = true;
                std::this_thread::sleep_for(20ms);
                const bool more = wrote && !release && sink.is_writable();
                if (!more)
                    endlessStopped = true;
                return more;
            });
        });
        // One byte every 20 ms, for ever: never idle, never done.
        s.Get("/drip", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/json", [this](size_t, httplib::DataSink& sink) {
                const bool wrote = sink.write(" ", 1);
                std::this_thread::sleep_for(20ms);
                return wrote && !release && sink.is_writable();
            });
        });
        s.Get("/big", [](const httplib::Request& req, httplib::Response& res) {
            const std::string body((9 << 20) + 10, 'a');
            if (req.has_param("chunked")) {
                res.set_chunked_content_provider("application/json", [body](size_t offset, httplib::DataSink& sink) {
                    if (offset >= body.size())
                        sink.done();
                    else
                        sink.write(body.data() + offset, std::min<size_t>(65536, body.size() - offset));
                    return true;
                });
            } else {
                res.set_content(body, "application/json");
            }
        });
        // Quiet for a while, then the whole answer at once, as a model thinking it over.
        s.Get("/late", [](const httplib::Request&, httplib::Response& res) {
            std::this_thread::sleep_for(600ms);
            res.set_content("{}", "application/json");
        });
        // 64 MB without a length, counting what the peer got to send before the reading stopped;
        // of a type the peer does not compress, so what it counts is what it sent.
        s.Get("/huge", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/octet-stream", [this](size_t offset, httplib::DataSink& sink) {
                constexpr size_t total = size_t{64} << 20;
                static const std::string chunk(65536, 'a');
                const bool wrote = offset < total && sink.write(chunk.data(), chunk.size());
                if (wrote)
                    hugeSent += chunk.size();
                if (offset >= total)
                    sink.done();
                if (!wrote || offset >= total)
                    hugeEnded = true;
                return wrote || offset >= total;
            });
        });
        server.start();
        other.server().Get("/hello", [this](const httplib::Request& req, httplib::Response& res) {
            ++otherHits;
            otherAuthorization = req.has_header("Authorization") ? req.get_header_value("Authorization") : "(none)";
            res.set_content("other", "text/plain");
        });
        other.start();
        server.server().Get("/elsewhere", [this](const httplib::Request&, httplib::Response& res) {
            res.set_redirect(other.baseUrl().toStdString() + "/hello", 302);
        });
        server.server().Get("/public", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("http://192.0.2.10/hello", 302);
        });
        server.server().Get("/lan", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("http://192.168.1.20/hello", 302);
        });
    }

    void TearDown() override { release = true; }

    void waitForRelease() const
    {
        for (int i = 0; i < 500 && !release; ++i)
            std::this_thread::sleep_for(10ms);
    }

    QUrl url(const char* path) const { return QUrl(server.baseUrl() + QString::fromLatin1(path)); }

    GatedTransport transport(NetworkPurpose purpose = NetworkPurpose::modelRequest)
    {
        return GatedTransport::make(gate, purpose);
    }

    NetworkRequest get(const char* path, std::chrono::milliseconds timeout = 5s)
    {
        NetworkRequest r = NetworkRequest::get(url(path));
        r.timeout = timeout;
        return r;
    }

    struct Read {
        std::optional<TransportFailure> failure;
        QByteArray got; // the body, the lines one after another, or the file
    };
    // The request sent through the libcurl transport as the mode reads it (data, lines or download),
    // following no redirect; a downloaded file is read and removed.
    Read readAs(const std::string& mode, const NetworkRequest& request)
    {
        const auto never = [](const NetworkRequest&, const QUrl&) { return false; };
        const auto& transport = CurlTransport::shared();
        Read read;
        if (mode == "data") {
            const auto answer = await(transport->data(request, never, {}));
            answer ? void(read.got = answer->body) : void(read.failure = answer.error());
        } else if (mode == "lines") {
            const auto status = await(transport->lines(request, never, [&](const QByteArray& line) {
                read.got += line;
                return true;
            }, {}));
            if (!status)
                read.failure = status.error();
        } else {
            const QString destination = folder.filePath(QStringLiteral("model.bin"));
            const auto done = await(transport->download(request, destination, never, {}, {}));
            if (done) {
                QFile file(destination);
                read.got = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
                file.remove();
            } else {
                read.failure = done.error();
            }
        }
        return read;
    }

    std::shared_ptr<NetworkGate> gate = std::make_shared<NetworkGate>(false, NetworkGate::LibraryLocks{});
    std::atomic_int hits{0};
    std::atomic_int otherHits{0};
    std::atomic_bool started{false};
    std::atomic_bool endlessStopped{false};
    std::atomic_bool release{false};
    std::atomic<std::int64_t> hugeSent{0};
    std::atomic_bool hugeEnded{false};
    std::string lastAuthorization;
    std::string lastCookie;
    std::string otherAuthorization;
    QTemporaryDir folder;
    LoopbackServer server;
    LoopbackServer other;
};

} // namespace

TEST_F(GatedTransportTest, SendsAndKeepsNoCookies)
{
    for (int i = 0; i < 2; ++i) {
        const auto answer = await(transport().data(get("/hello")));
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 200);
        EXPECT_EQ(answer->body, "hello");
    }
    EXPECT_EQ(lastCookie, "");
}

TEST_F(GatedTransportTest, OfflineRefusesBeforeSending)
{
    gate->setOffline(true);
    const auto answer = await(transport().data(NetworkRequest::get(QUrl("https://api.example.com/v1/models"))));
    EXPECT_EQ(failureOf(answer), TransportFailure(NetworkRefusal{NetworkPurpose::modelRequest,
                                                                 QStringLiteral("api.example.com"),
                                                                 NetworkRefusal::Reason::offline}));
    // This machine stays reachable.
    EXPECT_TRUE(await(transport().data(get("/hello"))));
}

TEST_F(GatedTransportTest, PlainHttpOnlyToTheLocalNetwork)
{
    const auto answer = await(transport().data(NetworkRequest::get(QUrl("http://models.example.com:1/v1/models"))));
    EXPECT_EQ(failureOf(answer), TransportFailure(URLError{URLError::appTransportSecurityRequiresSecureConnection}));
    const auto ftp = await(transport().data(NetworkRequest::get(QUrl("ftp://192.168.1.2/x"))));
    EXPECT_EQ(failureOf(ftp), TransportFailure(URLError{URLError::unsupportedURL}));
}

TEST_F(GatedTransportTest, Redirects)
{
    // Same origin: followed, the key goes along.
    NetworkRequest same = get("/same");
    same.setHeader("Authorization", "Bearer k");
    const auto followed = await(transport().data(same));
    ASSERT_TRUE(followed);
    EXPECT_EQ(followed->body, "hello");
    EXPECT_EQ(lastAuthorization, "Bearer k");

    // Another port of this machine: followed, the key stays behind.
    NetworkRequest elsewhere = get("/elsewhere");
    elsewhere.setHeader("Authorization", "Bearer k");
    const auto moved = await(transport().data(elsewhere));
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->body, "other");
    EXPECT_EQ(otherAuthorization, "(none)");

    // Away from the first address: refused before anything is sent there.
    for (const char* path : {"/public", "/lan"}) {
        const auto refused = await(transport().data(get(path)));
        const TransportFailure failure = failureOf(refused);
        ASSERT_TRUE(std::holds_alternative<NetworkRefusal>(failure)) << path;
        EXPECT_EQ(std::get<NetworkRefusal>(failure).reason, NetworkRefusal::Reason::redirect);
    }

    const auto loop = await(transport().data(get("/loop")));
    EXPECT_EQ(failureOf(loop), TransportFailure(URLError{URLError::httpTooManyRedirects}));
}

// An address that does not read, or names no host, is told as such, whatever the mode: never as
// offline mode's refusal with offline mode off.
TEST_F(GatedTransportTest, AddressesThatDoNotReadAreToldAsSuch)
{
    struct Case {
        const char* address;
        int expected;
    };
    const Case cases[] = {
        {"", URLError::badURL},
        {"https://", URLError::badURL},
        {"http:///v1/models", URLError::badURL},
        {"https://[::1/v1/models", URLError::badURL},
        {"mailto:someone@example.com", URLError::badURL},
        {"ftp://192.168.1.2/x", URLError::unsupportedURL},
    };
    const QString destination = folder.filePath(QStringLiteral("model.bin"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        const TransportFailure expected(URLError{c.expected});
        const QUrl address(QString::fromLatin1(c.address));
        EXPECT_EQ(failureOf(await(transport().data(NetworkRequest::get(address)))), expected);
        EXPECT_EQ(failureOf(await(transport().lines(NetworkRequest::get(address), [](const QByteArray&) { return true; }))),
                  expected);
        EXPECT_EQ(failureOf(await(transport(NetworkPurpose::modelDownload).download(address, destination, {}))), expected);
    }
}

// A redirect to an address no request can go to (one that names no host, or a scheme other than
// http and https) is a redirect not followed, whatever the mode: never offline mode's refusal with
// offline mode off, and never a failure of the address it was not sent to.
TEST_F(GatedTransportTest, ARedirectToAnAddressThatCannotBeUsedIsARedirectNotFollowed)
{
    const char* const targets[] = {
        "file:///etc/passwd", "data:text/plain,hello", "http:///v1/models", "mailto:someone@example.com",
        "ftp://192.168.1.2/x",
    };
    const QString destination = folder.filePath(QStringLiteral("model.bin"));
    for (const bool isOffline : {false, true}) {
        gate->setOffline(isOffline);
        for (const char* target : targets) {
            SCOPED_TRACE(std::string(target) + (isOffline ? " offline" : " online"));
            const QUrl to(server.baseUrl() + QStringLiteral("/to?url=") + QString::fromLatin1(QUrl::toPercentEncoding(QString::fromLatin1(target))));
            const auto redirect = [&](NetworkPurpose purpose) {
                return TransportFailure(NetworkRefusal{purpose, decodedHost(QUrl(QString::fromLatin1(target))),
                                                       NetworkRefusal::Reason::redirect});
            };
            EXPECT_EQ(failureOf(await(transport().data(NetworkRequest::get(to)))), redirect(NetworkPurpose::modelRequest));
            EXPECT_EQ(failureOf(await(transport(NetworkPurpose::modelDownload).download(to, destination, {}))),
                      redirect(NetworkPurpose::modelDownload));
        }
    }
}

// A request goes out with its own method, with or without a body: one whose method carries a body
// says that it is empty, none turns into a GET. A HEAD answer is judged by the length it states,
// as the answer it describes would be, and no body is awaited after it.
TEST_F(GatedTransportTest, RequestsGoOutWithTheirMethod)
{
    struct Seen {
        std::string method;
        std::string body;
        std::string length = "(none)";
    };
    std::mutex mutex;
    Seen seen;
    LoopbackServer peer;
    peer.server().set_keep_alive_max_count(1);
    const httplib::Server::Handler keep = [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex);
        seen = {req.method, req.body, req.has_header("Content-Length") ? req.get_header_value("Content-Length") : "(none)"};
        res.set_content("{}", "application/json");
    };
    peer.server().Get("/call", keep).Post("/call", keep).Put("/call", keep).Delete("/call", keep).Patch("/call", keep);
    peer.start();

    struct Case {
        const char* method;
        std::optional<QByteArray> body;
        const char* length; // the Content-Length the server sees
    };
    const Case cases[] = {
        {"POST", std::nullopt, "0"},
        {"PUT", std::nullopt, "0"},
        {"PATCH", std::nullopt, "0"},
        {"DELETE", std::nullopt, "(none)"},
        {"GET", std::nullopt, "(none)"},
        {"POST", QByteArray("{}"), "2"},
        {"PUT", QByteArray("{}"), "2"},
        {"DELETE", QByteArray("{}"), "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + (c.body ? " with a body" : " without a body"));
        NetworkRequest request = NetworkRequest::get(QUrl(peer.baseUrl() + QStringLiteral("/call")));
        request.method = c.method;
        request.body = c.body;
        const auto answer = await(transport().data(request));
        ASSERT_TRUE(answer) << qPrintable(errorLogText(answer.error()));
        EXPECT_EQ(answer->body, "{}");
        std::lock_guard lock(mutex);
        EXPECT_EQ(seen.method, c.method);
        EXPECT_EQ(seen.body, c.body.value_or(QByteArray()).toStdString());
        EXPECT_EQ(seen.length, c.length);
    }

    const auto head = [&](std::int64_t length) {
        RawPeer described("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: "
                          + QByteArray::number(length) + "\r\n\r\n");
        NetworkRequest request = NetworkRequest::get(QUrl(QStringLiteral("http://127.0.0.1:%1/model.bin").arg(described.port())));
        request.method = "HEAD";
        return await(transport().data(request));
    };
    EXPECT_EQ(failureOf(head(std::int64_t{2} << 30)), TransportFailure(URLError{URLError::dataLengthExceedsMaximum}));
    const auto small = head(1000);
    ASSERT_TRUE(small) << qPrintable(errorLogText(small.error()));
    EXPECT_EQ(small->status, 200);
    EXPECT_EQ(small->body, "");
}

TEST(GatedTransportRedirects, Decisions)
{
    auto gate = std::make_shared<NetworkGate>(false, NetworkGate::LibraryLocks{});
    const auto decide = [&](NetworkPurpose purpose, const char* first, const char* next, const char* from = nullptr) {
        std::optional<NetworkRefusal> refused;
        const bool follows = GatedTransport::make(gate, purpose)
                                 .followsRedirect(NetworkRequest::get(QUrl(next)), QUrl(first),
                                                  QUrl(from ? from : first), refused);
        return follows ? std::optional<NetworkRefusal::Reason>() : refused.value().reason;
    };
    using R = NetworkRefusal::Reason;
    const auto model = NetworkPurpose::modelRequest;
    const auto download = NetworkPurpose::modelDownload;
    EXPECT_EQ(decide(model, "https://srv.example.com/v1/a", "https://SRV.example.com:443/other"), std::nullopt);
    EXPECT_EQ(decide(model, "https://srv.example.com/v1/a", "http://srv.example.com/v1/a"), R::redirect);
    EXPECT_EQ(decide(model, "https://srv.example.com/v1/a", "https://other.example.com/"), R::redirect);
    EXPECT_EQ(decide(model, "https://srv.example.com/v1/a", "http://localhost:11434/api/tags"), R::redirect);
    EXPECT_EQ(decide(model, "http://localhost:8080/v1/a", "http://127.0.0.1:9000/v1/b"), std::nullopt);
    EXPECT_EQ(decide(download, "https://huggingface.co/m", "https://cdn.example.net/blob"), std::nullopt);
    EXPECT_EQ(decide(download, "https://huggingface.co/m", "http://cdn-lfs.hf.co/blob"), R::redirect);
    EXPECT_EQ(decide(download, "https://huggingface.co/m", "https://127.0.0.1/blob"), R::redirect);
    // Judged at every hop: a hop through https or through another machine counts.
    EXPECT_EQ(decide(download, "http://localhost:1/m", "http://cdn.example.net/b", "https://hub.example.net/m"),
              R::redirect);
    EXPECT_EQ(decide(download, "http://localhost:1/m", "http://localhost:2/b", "http://hub.example.net/m"),
              R::redirect);
    gate->setOffline(true);
    EXPECT_EQ(decide(download, "https://huggingface.co/m", "https://cdn-lfs-us-1.hf.co/blob"), std::nullopt);
    EXPECT_EQ(decide(download, "https://huggingface.co/m", "https://cdn.example.net/blob"), R::offline);
}

TEST_F(GatedTransportTest, SlowAndBrokenAnswers)
{
    const auto slow = await(transport().data(get("/slow", 100ms)));
    EXPECT_EQ(failureOf(slow), TransportFailure(URLError{URLError::timedOut}));

    const auto broken = await(transport().data(get("/broken")));
    EXPECT_EQ(failureOf(broken), TransportFailure(URLError{URLError::networkConnectionLost}));

    RawPeer garbage("this is not HTTP\r\n\r\n");
    const auto notHttp = await(transport().send(
        NetworkRequest::get(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(garbage.port())))));
    // A peer that does not speak HTTP sent an answer that does not read.
    EXPECT_EQ(failureOf(notHttp), TransportFailure(URLError{URLError::badServerResponse}));

    // Nothing listens on the port of a peer that has gone.
    int closedPort = 0;
    {
        RawPeer gone("");
        closedPort = gone.port();
    }
    const auto refused =
        await(transport().data(NetworkRequest::get(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort)))));
    EXPECT_EQ(failureOf(refused), TransportFailure(URLError{URLError::cannotConnectToHost}));
}

// A head the app cannot read ends the request at once, however its answer is read: a header line
// without end, more header fields than an answer needs, or more head bytes, in the head or in a
// trailer; two lengths, which leave the answer's end unknown; a field name with whitespace before
// its colon, which curl takes otherwise than the app; a transfer coding other than chunked alone,
// whose end only the connection's close would tell, or a Transfer-Encoding field that names none,
// which has curl set the length aside all the same; a line folded into a field the answer's end
// depends on, which curl reads without its fold, or into none. The peer holds the connection open,
// so only the head's rules end the request before its time limit, and the peer gets to send little
// of an endless line. A head within the bounds is read, one length stated twice too, a chunked
// answer whatever length it states beside, and a folded line as part of the field it continues.
// A chunk that breaks its framing, or a trailer line that is no field, is an answer that does not
// read, not a connection lost nor a server that cannot be reached.
TEST_F(GatedTransportTest, AnswersWithAnUnreadableHeadEndAtOnce)
{
    const QByteArray start("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n");
    const auto withFields = [&](int count, int size) {
        QByteArray head = start;
        for (int i = 0; i < count; ++i)
            head.append("X-Field-").append(QByteArray::number(i)).append(": ").append(QByteArray(size, 'v')).append("\r\n");
        return head.append("Content-Length: 2\r\n\r\n{}");
    };
    const auto withLengths = [&](const char* fields) -> QByteArray { return start + fields + "\r\n{}"; };
    const auto inChunks = [&](const char* fields) -> QByteArray { return start + fields + "\r\n2\r\n{}\r\n0\r\n\r\n"; };
    const QByteArray beforeTrailer = start + "Transfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n";
    QByteArray trailerFields;
    while (trailerFields.size() < 65536)
        trailerFields.append("X-Trailer: ").append(QByteArray(1011, 't')).append("\r\n");
    struct Case {
        const char* answer;
        QByteArray head;
        QByteArray filler; // written after the head, 1 GB of it, until the reader goes
        bool readable;
    };
    const Case cases[] = {
        {"an endless header line", "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nX-Filler: ",
         QByteArray(65536, 'a'), false},
        {"101 extra header fields", withFields(101, 1), {}, false},
        {"80 header fields of 1 kB", withFields(80, 1024), {}, false},
        {"98 extra header fields", withFields(98, 1), {}, true},
        {"a trailer line without end", beforeTrailer + "X-Trailer: ", QByteArray(65536, 'a'), false},
        {"a trailer of 1 GB in fields", beforeTrailer, trailerFields, false},
        {"two lengths, the larger last", withLengths("Content-Length: 2\r\nContent-Length: 3\r\n"), {}, false},
        {"two lengths, the smaller last", withLengths("Content-Length: 3\r\nContent-Length: 2\r\n"), {}, false},
        {"two lengths in one field", withLengths("Content-Length: 2, 3\r\n"), {}, false},
        {"a length that is not a number", withLengths("Content-Length: 2x\r\n"), {}, false},
        {"one length in two fields", withLengths("Content-Length: 2\r\nContent-Length: 02\r\n"), {}, true},
        {"one length twice in one field", withLengths("Content-Length: 2 , 2\r\n"), {}, true},
        {"a space before a field's colon", withLengths("Content-Length : 2\r\n"), {}, false},
        {"a tab before a field's colon", withLengths("Content-Length\t: 2\r\n"), {}, false},
        {"a folded field line that reads as a length",
         withLengths("Content-Length: 2\r\nX-Note: a\r\n Content-Length: 3\r\n"), {}, true},
        {"a field folded with a tab", withLengths("X-Note: a\r\n\tb\r\nContent-Length: 2\r\n"), {}, true},
        {"a folded trailer line", beforeTrailer + "X-Trailer: a\r\n b\r\n\r\n", {}, true},
        {"a fold before any field", "HTTP/1.1 200 OK\r\n X-Note: a\r\nContent-Length: 2\r\n\r\n{}", {}, false},
        {"a folded length", withLengths("Content-Length: 2\r\n 3\r\n"), {}, false},
        {"a folded transfer coding", inChunks("Transfer-Encoding:\r\n chunked\r\n"), {}, false},
        {"chunked beside a length past the limit",
         inChunks("Transfer-Encoding: chunked\r\nContent-Length: 99999999999\r\n"), {}, true},
        {"chunked beside two lengths",
         inChunks("Content-Length: 2\r\nTransfer-Encoding: chunked\r\nContent-Length: 3\r\n"), {}, true},
        {"chunked in capitals", inChunks("Transfer-Encoding:  CHUNKED \r\n"), {}, true},
        {"gzip as a transfer coding", withLengths("Transfer-Encoding: gzip\r\n"), {}, false},
        {"gzip as a transfer coding beside a length", withLengths("Transfer-Encoding: gzip\r\nContent-Length: 2\r\n"),
         {}, false},
        {"gzip, then chunked", inChunks("Transfer-Encoding: gzip, chunked\r\n"), {}, false},
        {"chunked, then gzip", inChunks("Transfer-Encoding: chunked\r\nTransfer-Encoding: gzip\r\n"), {}, false},
        {"chunked twice", inChunks("Transfer-Encoding: chunked, chunked\r\n"), {}, false},
        {"a chunk size that is not a number", start + "Transfer-Encoding: chunked\r\n\r\nzz\r\n{}\r\n", {}, false},
        {"a chunk longer than its size", start + "Transfer-Encoding: chunked\r\n\r\n2\r\n{}xx\r\n", {}, false},
        {"identity as a transfer coding", withLengths("Transfer-Encoding: identity\r\nContent-Length: 2\r\n"), {},
         false},
        {"no transfer coding beside a length", withLengths("Transfer-Encoding:\r\nContent-Length: 2\r\n"), {}, false},
        {"a comma as the transfer codings", withLengths("Transfer-Encoding: ,\r\nContent-Length: 2\r\n"), {}, false},
        {"spaces as the transfer codings", withLengths("Transfer-Encoding:   \r\nContent-Length: 2\r\n"), {}, false},
        {"no transfer coding beside chunked", inChunks("Transfer-Encoding: chunked\r\nTransfer-Encoding:\r\n"), {},
         false},
        {"a trailer line that is no field", beforeTrailer + "no field\r\n\r\n", {}, false},
    };
    for (const Case& c : cases) {
        for (const std::string mode : {"data", "lines", "download"}) {
            SCOPED_TRACE(c.answer + (", " + mode));
            FloodPeer peer(c.head, c.filler, c.filler.isEmpty() ? 0 : 16384, FloodPeer::Ending::holdOpen,
                           FloodPeer::Framing::raw);
            NetworkRequest request = NetworkRequest::get(QUrl(peer.url()));
            request.limitTo(3s);
            const auto [failure, got] = readAs(mode, request);
            if (c.readable) {
                EXPECT_EQ(failure, std::nullopt) << qPrintable(errorLogText(*failure));
                EXPECT_EQ(got, "{}");
            } else {
                EXPECT_EQ(failure, TransportFailure(URLError{URLError::badServerResponse}))
                    << (failure ? qPrintable(errorLogText(*failure)) : "no failure");
            }
            EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
            if (c.readable)
                continue; // its connection may be kept for the next request
            ASSERT_TRUE(waitUntil([&] { return peer.ended() == 1; }, 20s));
            EXPECT_LT(peer.mostSent(), std::int64_t{32} << 20);
        }
    }
}

// A server on this computer that listens on ::1 alone is reached, as localhost, after a refused
// attempt at 127.0.0.1, whose system error curl keeps: a chunk that breaks its framing is still an
// answer that does not read, and a connection reset within the body still one that was lost.
TEST(AnswersFromIPv6Loopback, ABrokenChunkIsABadAnswerAndAResetALostConnection)
{
    inNetworkOfItsOwn({}, [] {
        const QByteArray head = chunkedHead("application/json");
        const auto never = [](const NetworkRequest&, const QUrl&) { return false; };
        struct Case {
            const char* answer;
            QByteArray body;
            FloodPeer::Ending ending;
            int error;
        };
        const Case cases[] = {
            {"a chunk size that is not a number", "zz\r\n{}\r\n", FloodPeer::Ending::holdOpen,
             URLError::badServerResponse},
            {"a chunk longer than its size", "2\r\n{}xx\r\n", FloodPeer::Ending::holdOpen, URLError::badServerResponse},
            {"a reset within a chunk", "10\r\n{}", FloodPeer::Ending::reset, URLError::networkConnectionLost},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.answer);
            FloodPeer peer(head + c.body, {}, 0, c.ending, FloodPeer::Framing::raw,
                           FloodPeer::Listening::ipv6LoopbackOnly);
            NetworkRequest request = NetworkRequest::get(QUrl(QStringLiteral("http://localhost:%1/").arg(peer.port())));
            request.limitTo(10s);
            EXPECT_EQ(failureOf(await(CurlTransport::shared()->data(request, never, {}))),
                      TransportFailure(URLError{c.error}));
            EXPECT_EQ(peer.started(), 1);
        }
    });
}

// Answers read whole have a size limit and the whole request a deadline, besides the idle
// time-out that data arriving keeps restarting.
TEST_F(GatedTransportTest, AnswersHaveALimitAndRequestsADeadline)
{
    const TransportFailure tooLarge(URLError{URLError::dataLengthExceedsMaximum});
    EXPECT_EQ(failureOf(await(transport().data(get("/big")))), tooLarge);
    EXPECT_EQ(failureOf(await(transport().data(get("/big?chunked=1")))), tooLarge);
    NetworkRequest small = get("/file");
    small.answerLimit = 100000;
    EXPECT_EQ(await(transport().data(small))->body.size(), 100000);
    small.answerLimit = 99999;
    EXPECT_EQ(failureOf(await(transport().data(small))), tooLarge);
    NetworkRequest lines = get("/lines");
    lines.answerLimit = 4; // "three" has no line break after it
    EXPECT_EQ(failureOf(await(transport().lines(lines, [](const QByteArray&) { return true; }))), tooLarge);

    NetworkRequest drip = get("/drip", 5s);
    drip.deadline = 300ms;
    EXPECT_EQ(failureOf(await(transport().data(drip))), TransportFailure(URLError{URLError::timedOut}));
}

// A request's own time limits hold, and the transport adds none shorter behind them: with the
// deadline of requests that state none shortened to 200 ms, an answer that comes after 600 ms
// within its request's own limits is taken. A request that states no deadline and never
// ends is still cut, once its idle time-out has passed.
TEST_F(GatedTransportTest, AnswersComeWithinTheirRequestsOwnLimits)
{
    const GatedTransport shortDefault(gate, NetworkPurpose::modelRequest, std::make_shared<CurlTransport>(200ms));
    NetworkRequest idleOnly = get("/late", 5s);
    NetworkRequest whole = get("/late");
    whole.limitTo(5s);
    for (const NetworkRequest& request : {idleOnly, whole}) {
        const auto answer = await(shortDefault.data(request));
        ASSERT_TRUE(answer) << qPrintable(errorLogText(answer.error()));
        EXPECT_EQ(answer->body, "{}");
    }
    EXPECT_EQ(failureOf(await(shortDefault.data(get("/drip", 500ms)))), TransportFailure(URLError{URLError::timedOut}));
}

// An answer without a length is refused while it arrives: the reading stops at the limit, so
// the peer gets to send little more than the limit and the buffers between, never the whole.
TEST_F(GatedTransportTest, AnswersWithoutALengthStopAtTheLimit)
{
    EXPECT_EQ(failureOf(await(transport().data(get("/huge")))),
              TransportFailure(URLError{URLError::dataLengthExceedsMaximum}));
    ASSERT_TRUE(waitUntil([&] { return hugeEnded.load(); }));
    EXPECT_LT(hugeSent.load(), std::int64_t{32} << 20);
}

// Whatever the order in which the caller, the transport's thread and the peer get to run, the
// reading stops at the limit. With every thread on one processor and the transport's the last to
// run, it is switched away at any point, also between the request handed over and its transfer
// set up, while the peer, which goes first whenever it can, writes each answer as fast as it is
// read. To requests with a body and without.
TEST_F(GatedTransportTest, AnswersWithoutALengthStopAtTheLimitWhateverTheThreadOrder)
{
    ASSERT_TRUE(await(transport().data(get("/hello")))); // the transport's thread is there
    constexpr int requests = 40;
    const OneProcessor oneProcessor({"vesmar.network"});
    for (int i = 0; i < 2 * requests; ++i) {
        // A peer of its own each time, so no connection is kept between requests.
        FloodPeer peer(chunkedHead("application/octet-stream"), QByteArray(65536, 'a'), 1024); // 64 MB
        NetworkRequest request = NetworkRequest::get(QUrl(peer.url()));
        if (i % 2) {
            request.method = "POST";
            request.body = QByteArray(1000, 'b');
        }
        // This thread waits asleep, as a blocking caller on the network pool does.
        auto answer = transport().data(request);
        answer.waitForFinished();
        EXPECT_EQ(failureOf(answer.result()), TransportFailure(URLError{URLError::dataLengthExceedsMaximum}));
        ASSERT_TRUE(waitUntil([&] { return peer.ended() == 1; }, 20s));
        ASSERT_LT(peer.mostSent(), std::int64_t{32} << 20) << "request " << i << (i % 2 ? " (POST)" : " (GET)");
    }
}

// A compressed answer that does not unpack, or unpacks past the request's limit, is a failed
// transfer, never an answer: not data with a cut body, not a finished stream, not a download put
// in place. The unpacked bytes count against the limit as they come, so a peer that keeps the
// connection open after sending more than the limit is refused at once, not at its time limit.
// An error status beside a body is still an answer.
TEST_F(GatedTransportTest, CompressedAnswersCountUnpacked)
{
    const QByteArray bomb = gzipped(QByteArray(64 << 20, 'a')); // 64 MB in some 64 kB
    QByteArray letters(12 << 20, Qt::Uninitialized);             // past the limit, packed to half
    quint32 seed = 1;
    for (char& c : letters) {
        seed = seed * 1103515245u + 12345u;
        c = char('a' + (seed >> 16) % 16);
    }
    FloodPeer bombs(chunkedHead("application/json", "gzip"), bomb, 1);
    FloodPeer held(chunkedHead("application/json", "gzip"), gzipped(letters), 1, FloodPeer::Ending::holdOpen);

    const TransportFailure undecodable(URLError{URLError::cannotDecodeContentData});
    EXPECT_EQ(failureOf(await(transport().data(NetworkRequest::get(QUrl(bombs.url()))))), undecodable);
    EXPECT_EQ(failureOf(await(transport().lines(NetworkRequest::get(QUrl(bombs.url())),
                                                [](const QByteArray&) { return true; }))),
              undecodable);
    const QString destination = folder.filePath(QStringLiteral("model.bin"));
    EXPECT_EQ(failureOf(await(transport(NetworkPurpose::modelDownload).download(QUrl(bombs.url()), destination, {}))),
              undecodable);
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());

    NetworkRequest slow = NetworkRequest::get(QUrl(held.url()));
    slow.limitTo(60s);
    auto refused = transport().data(slow);
    ASSERT_TRUE(waitForFuture(refused, 10s));
    EXPECT_EQ(failureOf(refused.result()), TransportFailure(URLError{URLError::dataLengthExceedsMaximum}));

    for (const int status : {404, 413, 429, 500}) {
        const auto answer = await(transport().data(get(QStringLiteral("/status/%1").arg(status).toLatin1().constData())));
        ASSERT_TRUE(answer) << status;
        EXPECT_EQ(answer->status, status);
        EXPECT_EQ(answer->body, "error page");
    }
}

// An answer is unpacked as its codings say, however they are spelled and stacked, in one field or
// in several, each undone in turn; the unpacked bytes of every layer count against the bomb rule.
// An answer in a coding the app did not ask for (gzip and deflate) does not read, at once: never
// taken as it stands; nor does one stacked more often than any server stacks. Deflate reads with
// its zlib wrapper or without, its first byte coming alone too. However the answer is read.
TEST_F(GatedTransportTest, AnswersAreUnpackedAsTheirCodingsSay)
{
    const QByteArray json(R"({"a":1})");
    const QByteArray zlib = qCompress(json).mid(4); // qCompress puts the length before a zlib stream
    const QByteArray bomb = gzipped(gzipped(QByteArray(64 << 20, 'a')));
    const auto gzippedTimes = [&](int times) {
        QByteArray packed = json;
        for (int i = 0; i < times; ++i)
            packed = gzipped(packed);
        return packed;
    };
    struct Case {
        const char* codings;
        QByteArray fields;
        QByteArray body;
        bool readable;
        bool firstByteAlone = false; // sent in chunks, the first of them one byte
    };
    const Case cases[] = {
        {"gzip", "Content-Encoding: gzip\r\n", gzipped(json), true},
        {"gzip spelled otherwise", "Content-Encoding:   GZip  \r\n", gzipped(json), true},
        {"x-gzip", "Content-Encoding: x-gzip\r\n", gzipped(json), true},
        {"deflate", "Content-Encoding: Deflate\r\n", zlib, true},
        {"gzip three times in one field", "Content-Encoding: gzip, gzip,gzip\r\n", gzipped(gzipped(gzipped(json))), true},
        {"gzip in two fields", "Content-Encoding: gzip\r\nContent-Encoding: GZIP\r\n", gzipped(gzipped(json)), true},
        {"deflate, then gzip", "Content-Encoding: deflate, gzip\r\n", gzipped(zlib), true},
        {"identity", "Content-Encoding: identity\r\n", json, true},
        {"br", "Content-Encoding: br\r\n", QByteArray("\x0b\x03\x80") + json + "\x03", false},
        {"zstd", "Content-Encoding: zstd\r\n", QByteArray("\x28\xb5\x2f\xfd\x20\x07\x39\x00\x00") + json, false},
        {"an unknown coding", "Content-Encoding: x-unheard-of\r\n", json, false},
        {"gzip over an unknown coding", "Content-Encoding: x-unheard-of, gzip\r\n", gzipped(json), false},
        {"br over gzip in two fields", "Content-Encoding: gzip\r\nContent-Encoding: br\r\n", gzipped(json), false},
        {"a bomb packed twice", "Content-Encoding: gzip, gzip\r\n", bomb, false},
        {"raw deflate", "Content-Encoding: deflate\r\n", rawDeflated(json), true},
        {"raw deflate, its first byte alone", "Content-Encoding: deflate\r\n", rawDeflated(json), true, true},
        // A flush's empty stored block first, as a streaming server writes it: its two bytes pass
        // the zlib header's check sum, but name no method a zlib header can.
        {"raw deflate after an empty stored block", "Content-Encoding: deflate\r\n",
         QByteArray("\x00\x00\x00\xff\xff\x01\x07\x00\xf8\xff", 10) + json, true},
        {"deflate, its first byte alone", "Content-Encoding: deflate\r\n", zlib, true, true},
        {"gzip, its first byte alone", "Content-Encoding: gzip\r\n", gzipped(json), true, true},
        {"gzip eight times", "Content-Encoding: gzip, gzip, gzip, gzip, gzip, gzip, gzip, gzip\r\n", gzippedTimes(8),
         true},
        {"gzip nine times", "Content-Encoding: gzip, gzip, gzip, gzip, gzip, gzip, gzip, gzip, gzip\r\n",
         gzippedTimes(9), false},
    };
    for (const Case& c : cases) {
        for (const std::string mode : {"data", "lines", "download"}) {
            SCOPED_TRACE(c.codings + (", " + mode));
            const QByteArray rest = c.body.mid(1);
            const QByteArray framed = c.firstByteAlone
                ? QByteArray("Transfer-Encoding: chunked\r\n\r\n1\r\n" + c.body.left(1) + "\r\n"
                             + QByteArray::number(rest.size(), 16) + "\r\n" + rest + "\r\n0\r\n\r\n")
                : QByteArray("Content-Length: " + QByteArray::number(c.body.size()) + "\r\n\r\n" + c.body);
            FloodPeer peer("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n" + c.fields + framed, {}, 0,
                           FloodPeer::Ending::holdOpen, FloodPeer::Framing::raw);
            NetworkRequest request = NetworkRequest::get(QUrl(peer.url()));
            request.limitTo(3s);
            const auto [failure, got] = readAs(mode, request);
            if (c.readable) {
                EXPECT_EQ(failure, std::nullopt) << qPrintable(errorLogText(*failure));
                EXPECT_EQ(got, json);
            } else {
                EXPECT_EQ(failure, TransportFailure(URLError{URLError::cannotDecodeContentData}))
                    << (failure ? qPrintable(errorLogText(*failure)) : "no failure");
            }
            EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
        }
    }
}

// Cancelling the returned future stops the transfer, as the token does; so does cancelling
// the future of a blocking call made on the network pool.
TEST_F(GatedTransportTest, CancellingTheFutureStopsTheTransfer)
{
    NetworkRequest endless = get("/endless");
    endless.answerLimit = std::int64_t{1} << 40;
    QFuture<TransportResult<NetworkAnswer>> running = CurlTransport::shared()->data(
        endless, [](const NetworkRequest&, const QUrl&) { return false; }, CancellationToken());
    ASSERT_TRUE(waitUntil([&] { return started.load(); }));
    running.cancel();
    EXPECT_TRUE(waitUntil([&] { return endlessStopped.load(); }));

    started = false;
    endlessStopped = false;
    QFuture<ModelServerResult<int>> blocking = runBlocking<int>([&](const CancellationToken& token) -> ModelServerResult<int> {
        const auto answer = serverCall::perform(endless, transport(), token);
        if (!answer)
            return std::unexpected(answer.error());
        return 0;
    });
    ASSERT_TRUE(waitUntil([&] { return started.load(); }));
    blocking.cancel();
    EXPECT_TRUE(waitUntil([&] { return endlessStopped.load(); }));
    EXPECT_TRUE(waitForFuture(blocking));
}

// A cancel reaches a request that waits on a quiet server at once, not when the server next sends
// or the request's time-out passes: whether the token is cancelled, the returned future, or the
// future of the blocking call that made the request.
TEST_F(GatedTransportTest, CancellingAQuietRequestEndsItAtOnce)
{
    const auto never = [](const NetworkRequest&, const QUrl&) { return false; };
    const char* const routes[] = {"the token", "the future", "the blocking call's future"};
    for (const std::string route : routes) {
        SCOPED_TRACE(route);
        FloodPeer quiet({}, {}, 0, FloodPeer::Ending::holdOpen);
        const NetworkRequest request = NetworkRequest::get(QUrl(quiet.url()));
        CancellationToken token;
        QFuture<void> running;
        if (route == "the blocking call's future") {
            running = runBlocking<int>([&](const CancellationToken& stops) -> ModelServerResult<int> {
                const auto answer = serverCall::perform(request, transport(), stops);
                if (!answer)
                    return std::unexpected(answer.error());
                return 0;
            });
        } else {
            running = CurlTransport::shared()->data(request, never, token);
        }
        ASSERT_TRUE(waitUntil([&] { return quiet.started() == 1; }));
        // Past the timers of the connection's first moments, after which curl has nothing to wake
        // the network thread for: only the cancel can.
        std::this_thread::sleep_for(1s);
        route == "the token" ? token.cancel() : running.cancel();
        // The request's idle time-out is a minute away.
        EXPECT_TRUE(waitUntil([&] { return quiet.ended() == 1; }, 20s));
        EXPECT_TRUE(waitForFuture(running, 20s));
    }
}

// At the application's end, requests still under way end as cancelled with the network thread;
// nothing of theirs runs after.
TEST_F(GatedTransportTest, ShutDownEndsRequestsUnderWay)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            auto stalled = transport().data(get("/slow", 100ms));
            auto endless = transport().data(get("/endless"));
            waitUntil([&] { return started.load(); });
            CurlTransport::shutDown();
            waitUntil([&] { return stalled.isFinished() && endless.isFinished(); });
            const bool ended = stalled.isFinished() && endless.isFinished();
            const bool cancelled = ended && failureOf(stalled.result()) == TransportFailure(URLError{URLError::cancelled})
                                   && failureOf(endless.result()) == TransportFailure(URLError{URLError::cancelled});
            std::this_thread::sleep_for(300ms); // past the idle time-out of the stalled one
            std::_Exit(cancelled ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(GatedTransportTest, Lines)
{
    QList<QByteArray> lines;
    const auto status = await(transport().lines(get("/lines"), [&](const QByteArray& line) {
        lines << line;
        return true;
    }));
    EXPECT_EQ(status, TransportResult<int>(200));
    EXPECT_EQ(lines, (QList<QByteArray>{"one", "two", "", "three"}));

    bool called = false;
    const auto missing = await(transport().lines(get("/status/404"), [&](const QByteArray&) { return called = true; }));
    EXPECT_EQ(missing, TransportResult<int>(404));
    EXPECT_FALSE(called);

    const auto stopped = await(transport().lines(get("/lines"), [](const QByteArray&) { return false; }));
    EXPECT_EQ(failureOf(stopped), TransportFailure(LinesStopped{}));
}

TEST_F(GatedTransportTest, DownloadsReplaceTheDestination)
{
    const QString destination = folder.filePath(QStringLiteral("model.bin"));
    QFile old(destination);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();

    std::atomic<std::int64_t> written{0};
    auto gated = transport(NetworkPurpose::modelDownload);
    const auto done = await(gated.download(url("/file"), destination, 100000, [&](std::int64_t n) { written = n; }));
    ASSERT_TRUE(done);
    EXPECT_EQ(QFileInfo(destination).size(), 100000);
    EXPECT_EQ(written.load(), 100000);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("model.bin")});
}

TEST_F(GatedTransportTest, FailedDownloadsLeaveNothingBehind)
{
    const QString destination = folder.filePath(QStringLiteral("model.bin"));
    auto gated = transport(NetworkPurpose::modelDownload);

    const auto missing = await(gated.download(url("/status/404"), destination, {}));
    EXPECT_EQ(failureOf(missing), TransportFailure(ModelDownloadError{ModelDownloadError::Status{404}}));

    CancellationToken early;
    early.cancel();
    const auto cancelledEarly = await(gated.download(url("/file"), destination, {}, {}, early));
    EXPECT_EQ(failureOf(cancelledEarly), TransportFailure(CancellationError{}));

    CancellationToken token;
    QFuture<TransportResult<void>> running = gated.download(url("/endless"), destination, {}, {}, token);
    ASSERT_TRUE(waitUntil([&] { return started.load(); }));
    token.cancel();
    EXPECT_EQ(failureOf(await(running)), TransportFailure(CancellationError{}));

    const auto broken = await(gated.download(url("/broken"), destination, {}));
    EXPECT_EQ(failureOf(broken), TransportFailure(URLError{URLError::networkConnectionLost}));

    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());

    const auto noFolder = await(gated.download(url("/file"), folder.filePath(QStringLiteral("gone/model.bin")), {}));
    ASSERT_TRUE(std::holds_alternative<ModelDownloadError>(failureOf(noFolder)));
}

// A download stops as soon as it has more than the size it expects, whether the answer announces
// its length or runs on without one, and leaves nothing behind: the peer gets to send little
// more than that size and the buffers between, never the whole.
TEST_F(GatedTransportTest, DownloadsStopPastTheSizeTheyExpect)
{
    const QString destination = folder.filePath(QStringLiteral("model.bin"));
    auto gated = transport(NetworkPurpose::modelDownload);
    const TransportFailure tooLarge(URLError{URLError::dataLengthExceedsMaximum});

    EXPECT_EQ(failureOf(await(gated.download(url("/file"), destination, 99999))), tooLarge);

    FloodPeer endless(chunkedHead("application/octet-stream"), QByteArray(65536, 'm'), 2048); // 128 MB
    EXPECT_EQ(failureOf(await(gated.download(QUrl(endless.url()), destination, 300000))), tooLarge);
    ASSERT_TRUE(waitUntil([&] { return endless.ended() == 1; }, 20s));
    EXPECT_LT(endless.mostSent(), std::int64_t{32} << 20);
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST(URLErrors, MapFromCurlResults)
{
    // OpenSSL's verify results: unable to get the issuer, not yet valid, expired, self-signed,
    // self-signed in the chain, unable to get the local issuer.
    struct Case {
        CURLcode code;
        long verify;
        int expected;
    };
    const Case cases[] = {
        {CURLE_PEER_FAILED_VERIFICATION, 10, URLError::serverCertificateHasBadDate},
        {CURLE_PEER_FAILED_VERIFICATION, 9, URLError::serverCertificateNotYetValid},
        {CURLE_PEER_FAILED_VERIFICATION, 2, URLError::serverCertificateHasUnknownRoot},
        {CURLE_PEER_FAILED_VERIFICATION, 20, URLError::serverCertificateHasUnknownRoot},
        {CURLE_PEER_FAILED_VERIFICATION, 19, URLError::serverCertificateHasUnknownRoot},
        {CURLE_PEER_FAILED_VERIFICATION, 18, URLError::serverCertificateUntrusted},
        {CURLE_PEER_FAILED_VERIFICATION, 0, URLError::serverCertificateUntrusted}, // another host's name
        {CURLE_SSL_CONNECT_ERROR, 0, URLError::secureConnectionFailed},
        {CURLE_COULDNT_RESOLVE_HOST, 0, URLError::cannotFindHost},
        {CURLE_COULDNT_CONNECT, 0, URLError::cannotConnectToHost},
        {CURLE_PARTIAL_FILE, 0, URLError::networkConnectionLost},
        {CURLE_GOT_NOTHING, 0, URLError::networkConnectionLost},
        {CURLE_OPERATION_TIMEDOUT, 0, URLError::timedOut},
        {CURLE_BAD_CONTENT_ENCODING, 0, URLError::cannotDecodeContentData},
        {CURLE_WEIRD_SERVER_REPLY, 0, URLError::badServerResponse},
        {CURLE_UNSUPPORTED_PROTOCOL, 0, URLError::badServerResponse},
        // A head past curl's own bounds, from curl 8.6 on (CURLE_TOO_LARGE): a library newer than
        // the headers built against returns it as well.
        {static_cast<CURLcode>(100), 0, URLError::badServerResponse},
    };
    for (const Case& c : cases)
        EXPECT_EQ(urlErrorOf(c.code, c.verify).code, c.expected) << c.code << " " << c.verify;
}

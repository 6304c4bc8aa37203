#include "NetworkTestSupport.h"

#include "network/CurlTransport.h"
#include "network/GatedTransport.h"

#include <QFile>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <thread>

using namespace vesmar;
using namespace vesmar::test;
using namespace std::chrono_literals;

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;

// A certificate for the key, valid from an hour ago for a day, signed by the issuer (by itself
// when there is none), with the extensions given as OpenSSL's configuration text.
Certificate certificate(EVP_PKEY* key, const char* commonName, EVP_PKEY* issuerKey, X509* issuer,
                        std::initializer_list<std::pair<int, const char*>> extensions)
{
    static long serial = 1;
    Certificate made(X509_new(), &X509_free);
    X509* c = made.get();
    X509_set_version(c, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(c), serial++);
    X509_gmtime_adj(X509_getm_notBefore(c), -3600);
    X509_gmtime_adj(X509_getm_notAfter(c), 24 * 3600);
    X509_set_pubkey(c, key);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(c), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    X509_set_issuer_name(c, X509_get_subject_name(issuer ? issuer : c));
    for (const auto& [nid, value] : extensions) {
        X509V3_CTX context;
        X509V3_set_ctx_nodb(&context);
        X509V3_set_ctx(&context, issuer ? issuer : c, c, nullptr, nullptr, 0);
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
        X509_add_ext(c, extension, -1);
        X509_EXTENSION_free(extension);
    }
    X509_sign(c, issuerKey, EVP_sha256());
    return made;
}

// A certificate authority made for the test, which no certificate store of the machine holds.
struct TestAuthority {
    Key key{EVP_EC_gen("P-256"), &EVP_PKEY_free};
    Certificate root = certificate(key.get(), "Vesmar Test Authority", key.get(), nullptr,
                                   {{NID_basic_constraints, "critical,CA:TRUE"},
                                    {NID_key_usage, "critical,keyCertSign,cRLSign"},
                                    {NID_subject_key_identifier, "hash"}});

    // The root written to a file, for a transport that trusts it.
    QString written(const QString& path) const
    {
        BIO* file = BIO_new_file(QFile::encodeName(path).constData(), "w");
        PEM_write_bio_X509(file, root.get());
        BIO_free(file);
        return path;
    }
};

// What every peer of these tests answers: "/hello" with its greeting, counted, and "/to?url=U"
// with a redirect to U.
template <class Server>
void answer(Server& server, std::string greeting, std::atomic_int& hits)
{
    server.Get("/hello", [greeting, &hits](const httplib::Request&, httplib::Response& res) {
        ++hits;
        res.set_content(greeting, "text/plain");
    });
    server.Get("/to", [](const httplib::Request& req, httplib::Response& res) {
        res.set_redirect(req.get_param_value("url"), 302);
    });
}

// An HTTPS peer on the address (127.0.0.1 unless given) whose certificate, signed by the authority,
// names what `names` says (a subjectAltName, e.g. "IP:127.0.0.1").
class TlsPeer {
public:
    TlsPeer(const TestAuthority& authority, const char* names, const char* address = "127.0.0.1")
        : key_(EVP_EC_gen("P-256"), &EVP_PKEY_free)
        , certificate_(certificate(key_.get(), "peer", authority.key.get(), authority.root.get(),
                                   {{NID_basic_constraints, "CA:FALSE"},
                                    {NID_subject_alt_name, names},
                                    {NID_ext_key_usage, "serverAuth"},
                                    {NID_authority_key_identifier, "keyid"}}))
        , server_(certificate_.get(), key_.get())
    {
        server_.set_keep_alive_max_count(1);
        answer(server_, "hello", hits_);
        port_ = server_.bind_to_any_port(address);
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        waitUntil([this] { return server_.is_running(); });
    }
    ~TlsPeer()
    {
        server_.stop();
        thread_.join();
    }

    QUrl url() const { return QUrl(QStringLiteral("https://127.0.0.1:%1/hello").arg(port_)); }
    int port() const { return port_; }
    int hits() const { return hits_; }

private:
    Key key_;
    Certificate certificate_;
    httplib::SSLServer server_;
    std::thread thread_;
    int port_ = 0;
    std::atomic_int hits_{0};
};

// Sets environment variables, and takes others away, while it lives.
class ScopedEnvironment {
public:
    ScopedEnvironment(std::initializer_list<std::pair<const char*, QByteArray>> set, std::initializer_list<const char*> unset)
    {
        for (const auto& [name, value] : set) {
            keep(name);
            qputenv(name, value);
        }
        for (const char* name : unset) {
            keep(name);
            qunsetenv(name);
        }
    }
    ~ScopedEnvironment()
    {
        for (const auto& [name, value] : kept_) {
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
    }

private:
    void keep(const char* name)
    {
        kept_.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
    }

    std::vector<std::pair<const char*, std::optional<QByteArray>>> kept_;
};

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
        // n more redirects, then the answer.
        s.Get(R"(/hops/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
            if (const int left = std::stoi(req.matches[1]); left > 0) {
                res.set_redirect("/hops/" + std::to_string(left - 1), 302);
            } else {
                ++arrived;
                res.set_content("arrived", "text/plain");
            }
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

    // Over a transport of its own, given overrides of the name lookup or the certificate store.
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

    std::shared_ptr<NetworkGate> gate = std::make_shared<NetworkGate>(false, NetworkGate::LibraryLocks{});
    std::atomic_int hits{0};
    std::atomic_int otherHits{0};
    std::atomic_int smuggled{0};
    std::atomic_int arrived{0};
    LoopbackServer server;
    LoopbackServer other;
};

NetworkRefusal offline(const QString& host, NetworkPurpose purpose = NetworkPurpose::modelRequest)
{
    return NetworkRefusal{purpose, host, NetworkRefusal::Reason::offline};
}

// A plain HTTP peer on an address of a network of its own (on the port given, else any), that
// answers as every peer here does; connections are kept for the next request.
class OutsidePeer {
public:
    OutsidePeer(const char* address, std::string greeting, int port = 0)
    {
        answer(server_, std::move(greeting), hits_);
        if (port)
            port_ = server_.bind_to_port(address, port) ? port : -1;
        else
            port_ = server_.bind_to_any_port(address);
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        waitUntil([this] { return server_.is_running(); });
    }
    ~OutsidePeer()
    {
        server_.stop();
        thread_.join();
    }
    int port() const { return port_; }
    int hits() const { return hits_; }

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::atomic_int hits_{0};
};

// An entry of curl's resolve override: the name at the port reads as the address.
QByteArray resolving(const char* name, int port, const char* address)
{
    return QByteArray(name) + ':' + QByteArray::number(port) + ':' + address;
}

// This computer's addresses as its interfaces give them, but for those of the servers that stand for
// other computers in a network of its own, where every address is the loopback device's.
std::function<QList<QHostAddress>()> thisComputerBut(std::initializer_list<const char*> outside)
{
    QList<QHostAddress> others;
    for (const char* address : outside)
        others.append(QHostAddress(QString::fromLatin1(address)));
    return [others] {
        QList<QHostAddress> own = ThisMac::interfaceAddresses();
        own.removeIf([&](const QHostAddress& a) { return others.contains(a); });
        return own;
    };
}

// The peer's address that redirects to the target.
QString redirecting(const QString& peer, const QString& target)
{
    return peer + QStringLiteral("/to?url=") + QString::fromLatin1(QUrl::toPercentEncoding(target));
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
// purpose; the transport itself tells it as the request's.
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
        CurlTransport base(NetworkRequest::defaultDeadline, {{resolving("127.0.0.1", server.port(), "0.0.0.0")}});
        for (const NetworkPurpose purpose : {NetworkPurpose::knowledgeBase, NetworkPurpose::modelDownload}) {
            NetworkRequest request = get("/hello");
            request.purpose = purpose;
            EXPECT_EQ(failureOf(await(base.data(request, [](const NetworkRequest&, const QUrl&) { return false; }, {}))),
                      TransportFailure(offline(QStringLiteral("127.0.0.1"), purpose)));
        }
        EXPECT_EQ(hits.load(), 1);
    }
}

// curl sends a header as it stands, so a line break in a key would start header fields, or a
// whole request, of its own, and no other control character but tab belongs in a field's value:
// such a request is refused, whichever way it comes, and nothing of it reaches the server.
TEST_F(TransportGuardsTest, AHeaderThatWouldStartLinesOfItsOwnIsNeverSent)
{
    const auto never = [](const NetworkRequest&, const QUrl&) { return false; };
    const QByteArray keys[] = {
        "k1\r\nX-Injected: yes",
        "k1\r\n\r\nGET /smuggled HTTP/1.1\r\nHost: 127.0.0.1\r\n",
        "k1\nX-Injected: yes",
        "k1\rX-Injected: yes",
        QByteArray("k1\0X-Injected: yes", 18),
        "k1\x01X",
        "k1\x08X",
        "k1\x0bX",
        "k1\x1b[2J",
        "k1\x1fX",
        "k1\x7fX",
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

// A head too long for curl to build (1 MiB with its own lines) would fail as though the server's
// answer were bad: it is refused before anything is sent, as too long, whichever way it comes.
TEST_F(TransportGuardsTest, AHeadTooLongToSendIsNeverSent)
{
    const auto never = [](const NetworkRequest&, const QUrl&) { return false; };
    for (const qsizetype size : {qsizetype(NetworkRequest::headSendLimit) - 40, qsizetype(1) << 20}) {
        SCOPED_TRACE(size);
        NetworkRequest request = get("/hello");
        request.setHeader("Authorization", "Bearer " + QByteArray(size, 'k'));
        const TransportFailure refused(HeaderRefused{"Authorization", HeaderRefused::Reason::tooLong});
        EXPECT_EQ(failureOf(await(CurlTransport::shared()->data(request, never, {}))), refused);
        EXPECT_EQ(failureOf(await(transport().data(request))), refused);
    }
    EXPECT_EQ(hits.load(), 0);
}

// A TLS peer is trusted only with a certificate from an authority the transport trusts, for the
// address asked: one from the test's own authority is refused by the machine's certificate store,
// and, once that authority is trusted, one that names another host.
TEST_F(TransportGuardsTest, TlsPeersNeedATrustedCertificateForTheirAddress)
{
    const TestAuthority authority;
    QTemporaryDir folder;
    const auto trusting = transport({{}, authority.written(folder.filePath(QStringLiteral("authority.pem")))});
    TlsPeer named(authority, "IP:127.0.0.1");
    TlsPeer misnamed(authority, "DNS:other.example");

    EXPECT_EQ(failureOf(await(transport().data(NetworkRequest::get(named.url())))),
              TransportFailure(URLError{URLError::serverCertificateHasUnknownRoot}));
    EXPECT_EQ(failureOf(await(trusting.data(NetworkRequest::get(misnamed.url())))),
              TransportFailure(URLError{URLError::serverCertificateUntrusted}));
    EXPECT_EQ(named.hits() + misnamed.hits(), 0);

    const auto answer = await(trusting.data(NetworkRequest::get(named.url())));
    ASSERT_TRUE(answer) << qPrintable(errorLogText(answer.error()));
    EXPECT_EQ(answer->body, "hello");
}

// Proxy variables name a peer on this computer that answers anything it is asked; it stays silent,
// for plain http and for TLS.
TEST_F(TransportGuardsTest, ProxyVariablesAreIgnored)
{
    FloodPeer proxy("HTTP/1.1 200 OK\r\nContent-Length: 7\r\nConnection: close\r\n\r\n", "proxied", 1,
                    FloodPeer::Ending::finish, FloodPeer::Framing::raw);
    const QByteArray address = proxy.url().toUtf8();
    const ScopedEnvironment environment({{"http_proxy", address}, {"https_proxy", address}, {"HTTPS_PROXY", address},
                                         {"all_proxy", address}, {"ALL_PROXY", address}},
                                        {"no_proxy", "NO_PROXY"});
    const TestAuthority authority;
    QTemporaryDir folder;
    TlsPeer tls(authority, "IP:127.0.0.1");

    const auto plain = await(transport().data(get("/hello")));
    ASSERT_TRUE(plain) << qPrintable(errorLogText(plain.error()));
    EXPECT_EQ(plain->body, "hello");
    const auto secure = await(transport({{}, authority.written(folder.filePath(QStringLiteral("authority.pem")))})
                                  .data(NetworkRequest::get(tls.url())));
    ASSERT_TRUE(secure) << qPrintable(errorLogText(secure.error()));
    EXPECT_EQ(secure->body, "hello");
    EXPECT_EQ(proxy.ended(), 0);
}

// Sixteen redirects are followed; the seventeenth is not, and the address it names is never asked.
TEST_F(TransportGuardsTest, SixteenRedirectsAreFollowedAndNoMore)
{
    const auto sixteen = await(transport().data(get("/hops/16")));
    ASSERT_TRUE(sixteen) << qPrintable(errorLogText(sixteen.error()));
    EXPECT_EQ(sixteen->body, "arrived");
    EXPECT_EQ(failureOf(await(transport().data(get("/hops/17")))),
              TransportFailure(URLError{URLError::httpTooManyRedirects}));
    EXPECT_EQ(arrived.load(), 1);
}

// A server outside this computer, or one it redirects to, never points a request at a service of
// this computer, by the address the hop would connect to: a name or address that is this computer by
// its text, one with user info, a name the lookup answers with a loopback address ("x.localhost",
// which curl answers itself, or a hosts entry), and an unspecified address, which Linux connects to
// this computer. A redirect that carries user info, which curl would send as a password, is refused
// even within one server. Nothing reaches the service. A redirect to another outside server is
// followed, and a saved server whose name gives a loopback address is reached there.
TEST(ConnectedAddresses, ARedirectFromOutsideNeverReachesThisComputer)
{
    inNetworkOfItsOwn({"10.200.0.1", "10.200.0.2", "10.200.0.3"}, [] {
        RawPeer service("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nlocal");
        const TestAuthority authority;
        QTemporaryDir folder;
        OutsidePeer outside("10.200.0.1", "outside");
        TlsPeer secure(authority, "DNS:secure.example", "10.200.0.2");
        OutsidePeer elsewhere("10.200.0.3", "elsewhere");
        const int here = service.port();
        // Plain http goes to the local network only: the outside server is named by its address, and the
        // names a lookup gives are single labels, as a hosts file has them.
        const CurlTransport::Overrides overrides{{resolving("secure.example", secure.port(), "10.200.0.2"),
                                                  resolving("printer", here, "127.0.0.1"),
                                                  resolving("anywhere", here, "0.0.0.0"),
                                                  resolving("anywhere6", here, "[::]"),
                                                  resolving("mapped", here, "[::ffff:127.0.0.1]"),
                                                  resolving("secure.localhost", here, "127.0.0.1")},
                                                 authority.written(folder.filePath(QStringLiteral("authority.pem"))),
                                                 thisComputerBut({"10.200.0.1", "10.200.0.2", "10.200.0.3"})};
        const auto gate = std::make_shared<NetworkGate>(false, NetworkGate::LibraryLocks{});
        const auto base = std::make_shared<CurlTransport>(NetworkRequest::defaultDeadline, overrides);
        const GatedTransport downloads(gate, NetworkPurpose::modelDownload, base);
        const GatedTransport requests(gate, NetworkPurpose::modelRequest, base);
        const QString plain = QStringLiteral("http://10.200.0.1:%1").arg(outside.port());
        const QString tls = QStringLiteral("https://secure.example:%1").arg(secure.port());
        const auto get = [](const QString& url) {
            NetworkRequest r = NetworkRequest::get(QUrl(url));
            r.timeout = 10s;
            return r;
        };

        struct Case {
            QString from;
            const char* to; // %1: the service's port
            const char* host;
        };
        const Case cases[] = {
            {plain, "http://localhost:%1/", "localhost"},
            {plain, "http://[::ffff:127.0.0.1]:%1/", "::ffff:127.0.0.1"},
            {plain, "http://u@localhost:%1/", "localhost"},
            {plain, "http://u:p@127.0.0.1:%1/", "127.0.0.1"},
            {plain, "https://x@localhost:%1/x", "localhost"},
            {plain, "http://printer:%1/", "printer"},
            {plain, "https://0.0.0.0:%1/", "0.0.0.0"},
            {plain, "https://[::]:%1/", "::"},
            {plain, "http://anywhere:%1/", "anywhere"},
            {plain, "http://anywhere6:%1/", "anywhere6"},
            {plain, "http://mapped:%1/", "mapped"},
            {plain, "https://x.localhost:%1/", "x.localhost"},
            {tls, "https://x@localhost:%1/x", "localhost"},
            {tls, "https://x.localhost:%1/", "x.localhost"},
            {tls, "https://secure.localhost:%1/", "secure.localhost"},
            {tls, "https://printer:%1/", "printer"},
        };
        for (const Case& c : cases) {
            const QString to = QString::fromLatin1(c.to).arg(here);
            SCOPED_TRACE(QString(c.from + QStringLiteral(" -> ") + to).toStdString());
            EXPECT_EQ(failureOf(await(downloads.data(get(redirecting(c.from, to))))),
                      TransportFailure(NetworkRefusal{NetworkPurpose::modelDownload, QString::fromLatin1(c.host),
                                                      NetworkRefusal::Reason::redirect}));
        }
        const QString sameServerWithUser = QStringLiteral("http://u:p@10.200.0.1:%1/hello").arg(outside.port());
        EXPECT_EQ(failureOf(await(requests.data(get(redirecting(plain, sameServerWithUser))))),
                  TransportFailure(NetworkRefusal{NetworkPurpose::modelRequest, QStringLiteral("10.200.0.1"),
                                                  NetworkRefusal::Reason::redirect}));
        EXPECT_EQ(service.connections(), 0);
        EXPECT_EQ(outside.hits(), 0);

        const QString another = QStringLiteral("http://10.200.0.3:%1/hello").arg(elsewhere.port());
        const auto across = await(downloads.data(get(redirecting(plain, another))));
        ASSERT_TRUE(across) << qPrintable(errorLogText(across.error()));
        EXPECT_EQ(across->body, "elsewhere");
        const auto saved = await(requests.data(get(QStringLiteral("http://printer:%1/").arg(here))));
        ASSERT_TRUE(saved) << qPrintable(errorLogText(saved.error()));
        EXPECT_EQ(saved->body, "local");
    });
}

// "localhost" is this computer whatever the user info, and every transfer is checked at the connection
// it uses, reused or new: curl reuses a connection by the host's name, and every transport shares one
// pool of them. A request with user info is connected to loopback though the lookup names an outside
// address, so a later request to this computer, offline, is answered there too; and a redirect from
// outside to a saved server whose name gives a loopback address is refused on the connection a request
// to that server left open.
TEST(ConnectedAddresses, EveryTransferIsCheckedAtTheConnectionItUses)
{
    inNetworkOfItsOwn({"10.200.0.1"}, [] {
        RawPeer service("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nlocal");
        const int port = service.port();
        OutsidePeer outside("10.200.0.1", "outside", port);
        ASSERT_EQ(outside.port(), port);
        OutsidePeer saved("127.0.0.1", "saved");
        const auto online = std::make_shared<NetworkGate>(false, NetworkGate::LibraryLocks{});
        const auto offlineMode = std::make_shared<NetworkGate>(true, NetworkGate::LibraryLocks{});
        const GatedTransport elsewhere(
            online, NetworkPurpose::modelDownload,
            std::make_shared<CurlTransport>(NetworkRequest::defaultDeadline,
                                            CurlTransport::Overrides{{resolving("localhost", port, "10.200.0.1"),
                                                                      resolving("printer", saved.port(), "127.0.0.1")},
                                                                     {},
                                                                     thisComputerBut({"10.200.0.1"})}));
        const GatedTransport here = GatedTransport::make(offlineMode, NetworkPurpose::modelRequest);
        const auto get = [](const QString& url) {
            NetworkRequest r = NetworkRequest::get(QUrl(url));
            r.timeout = 10s;
            return r;
        };

        const auto withUser = await(elsewhere.data(get(QStringLiteral("http://u@localhost:%1/hello").arg(port))));
        ASSERT_TRUE(withUser) << qPrintable(errorLogText(withUser.error()));
        EXPECT_EQ(withUser->body, "local");
        const auto thisComputer = await(here.data(get(QStringLiteral("http://localhost:%1/hello").arg(port))));
        ASSERT_TRUE(thisComputer) << qPrintable(errorLogText(thisComputer.error()));
        EXPECT_EQ(thisComputer->body, "local");
        EXPECT_EQ(outside.hits(), 0);

        const QString printer = QStringLiteral("http://printer:%1/hello").arg(saved.port());
        const auto first = await(elsewhere.data(get(printer)));
        ASSERT_TRUE(first) << qPrintable(errorLogText(first.error()));
        EXPECT_EQ(first->body, "saved");
        EXPECT_EQ(failureOf(await(elsewhere.data(get(redirecting(QStringLiteral("http://10.200.0.1:%1").arg(port), printer))))),
                  TransportFailure(NetworkRefusal{NetworkPurpose::modelDownload, QStringLiteral("printer"),
                                                  NetworkRefusal::Reason::redirect}));
        EXPECT_EQ(saved.hits(), 1);
    });
}

// A hop reached through a redirect goes to no kind of address nearer than the one its sender was
// connected at: from the public network to neither the local network nor this computer, from the
// local network not to this computer, whose own addresses count as it (here 10.200.0.50, on which a
// service listens among all its addresses), over plain http and https; to the same kind or a
// farther one it goes. Nothing reaches the services refused.
TEST(ConnectedAddresses, ARedirectGoesNoNearerThanTheHopThatSentIt)
{
    inNetworkOfItsOwn({"10.200.0.1", "10.200.0.2", "10.200.0.50", "198.51.100.1", "198.51.100.2"}, [] {
        const TestAuthority authority;
        QTemporaryDir folder;
        OutsidePeer plainHere("0.0.0.0", "here");
        TlsPeer secureHere(authority, "IP:10.200.0.50,IP:127.0.0.1", "0.0.0.0");
        OutsidePeer plainLocal("10.200.0.1", "local");
        TlsPeer secureLocal(authority, "IP:10.200.0.2", "10.200.0.2");
        TlsPeer secureOut(authority, "IP:198.51.100.1", "198.51.100.1");
        TlsPeer secureOther(authority, "IP:198.51.100.2", "198.51.100.2");
        const CurlTransport::Overrides overrides{
            {}, authority.written(folder.filePath(QStringLiteral("authority.pem"))),
            thisComputerBut({"10.200.0.1", "10.200.0.2", "198.51.100.1", "198.51.100.2"})};
        const GatedTransport downloads(std::make_shared<NetworkGate>(false, NetworkGate::LibraryLocks{}),
                                       NetworkPurpose::modelDownload,
                                       std::make_shared<CurlTransport>(NetworkRequest::defaultDeadline, overrides));
        const auto at = [](const char* scheme, const char* address, int port) {
            return QStringLiteral("%1://%2:%3").arg(QString::fromLatin1(scheme), QString::fromLatin1(address)).arg(port);
        };
        const QString hereByAddress = at("http", "10.200.0.50", plainHere.port());
        const QString hereSecure = at("https", "10.200.0.50", secureHere.port());
        const QString hereByLoopback = at("http", "127.0.0.1", plainHere.port());
        const QString local = at("http", "10.200.0.1", plainLocal.port());
        const QString localSecure = at("https", "10.200.0.2", secureLocal.port());
        const QString out = at("https", "198.51.100.1", secureOut.port());
        const QString other = at("https", "198.51.100.2", secureOther.port());

        struct Case {
            QString from, to;
            const char* refusedHost; // nothing when followed
            const char* body;
        };
        const Case cases[] = {
            {local, hereByAddress, "10.200.0.50", nullptr},
            {localSecure, hereSecure, "10.200.0.50", nullptr},
            {out, hereSecure, "10.200.0.50", nullptr},
            {out, localSecure, "10.200.0.2", nullptr},
            {out, other, nullptr, "hello"},
            {local, localSecure, nullptr, "hello"},
            {localSecure, out, nullptr, "hello"},
            {hereByLoopback, local, nullptr, "local"},
            {hereByLoopback, hereByAddress, nullptr, "here"},
            {hereByAddress, hereByAddress, nullptr, "here"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(QString(c.from + QStringLiteral(" -> ") + c.to).toStdString());
            NetworkRequest request = NetworkRequest::get(QUrl(redirecting(c.from, c.to + QStringLiteral("/hello"))));
            request.timeout = 10s;
            const auto answer = await(downloads.data(request));
            if (c.refusedHost) {
                EXPECT_EQ(failureOf(answer), TransportFailure(NetworkRefusal{NetworkPurpose::modelDownload,
                                                                             QString::fromLatin1(c.refusedHost),
                                                                             NetworkRefusal::Reason::redirect}));
            } else {
                ASSERT_TRUE(answer) << qPrintable(errorLogText(answer.error()));
                EXPECT_EQ(answer->body, c.body);
            }
        }
        EXPECT_EQ(secureLocal.hits(), 1);
        EXPECT_EQ(secureHere.hits(), 0);
        EXPECT_EQ(plainHere.hits(), 2);
    });
}

// A server on this computer saved under this computer's own name, which the hosts file gives
// 127.0.1.1, follows its own redirects for a request, the knowledge base and a download: the hop
// that redirected is judged by the address it was connected at, not by its name.
TEST_F(TransportGuardsTest, AServerOnThisComputerUnderItsOwnNameFollowsItsOwnRedirects)
{
    OutsidePeer mybox("127.0.1.1", "mine");
    ASSERT_GT(mybox.port(), 0);
    const CurlTransport::Overrides overrides{{resolving("mybox", mybox.port(), "127.0.1.1")}};
    const QString own = redirecting(QStringLiteral("http://mybox:%1").arg(mybox.port()), QStringLiteral("/hello"));
    for (const NetworkPurpose purpose : {NetworkPurpose::modelRequest, NetworkPurpose::knowledgeBase}) {
        SCOPED_TRACE(qPrintable(rawValue(purpose)));
        const auto answer = await(transport(overrides, purpose).data(get(own)));
        ASSERT_TRUE(answer) << qPrintable(errorLogText(answer.error()));
        EXPECT_EQ(answer->body, "mine");
    }
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("model.bin"));
    const auto downloaded = await(transport(overrides, NetworkPurpose::modelDownload).download(QUrl(own), file, std::nullopt));
    ASSERT_TRUE(downloaded) << qPrintable(errorLogText(downloaded.error()));
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), "mine");
    EXPECT_EQ(mybox.hits(), 3);
}

namespace {

// The descriptors of this process's sockets connected to the port on 127.0.0.1.
std::vector<int> socketsConnectedTo(int port)
{
    std::vector<int> found;
    DIR* descriptors = ::opendir("/proc/self/fd");
    if (!descriptors)
        return found;
    while (const dirent* entry = ::readdir(descriptors)) {
        const int fd = std::atoi(entry->d_name);
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0 && peer.sin_family == AF_INET
            && ntohs(peer.sin_port) == port && ntohl(peer.sin_addr.s_addr) == INADDR_LOOPBACK)
            found.push_back(fd);
    }
    ::closedir(descriptors);
    return found;
}

} // namespace

// A program the app starts while a transfer runs (the file manager, a link's opener) does not keep
// the transfer's connection open: the socket is closed on exec.
TEST_F(TransportGuardsTest, ATransfersSocketIsClosedInAProgramTheAppStarts)
{
    FloodPeer held(chunkedHead("text/plain"), {}, 0, FloodPeer::Ending::holdOpen);
    const CancellationToken token;
    const auto future = transport().data(get(held.url("/held")), token);
    ASSERT_TRUE(waitUntil([&] { return held.started() == 1; }));
    const std::vector<int> sockets = socketsConnectedTo(held.port());
    ASSERT_EQ(sockets.size(), 1u);
    EXPECT_NE(::fcntl(sockets.front(), F_GETFD) & FD_CLOEXEC, 0);
    token.cancel();
    EXPECT_EQ(failureOf(await(future)), TransportFailure(CancellationError{}));
}

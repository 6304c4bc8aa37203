/*
 * Tests the rules that decide which hosts and addresses may be reached, and the gate that applies
 * them. Tables of host text, addresses and URLs go through the static rules first: whether a host
 * is this computer, how near an address is, where a redirect may lead, and where plain http is
 * accepted. The gate tests then combine a URL with a purpose, a method and a body, first offline
 * and then with offline switched off. The last tests follow library locks through lock, open and
 * relock, one of them with a lock that counts its calls.
 */
#include "network/NetworkGate.h"
#include "network/OffMacModel.h"
#include "pages/settings/ServerAddressCheck.h"

#include "NetworkTestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

using namespace vesmar;

namespace {

// A missing body and an empty one stay apart: nullopt leaves the request without a body, while
// QByteArray() gives it one of zero bytes. The gate's offline table has a row for each.
NetworkRequest request(const char* url, QByteArray method = {}, std::optional<QByteArray> body = std::nullopt)
{
    NetworkRequest r;
    r.url = QUrl(QString::fromLatin1(url));
    r.method = std::move(method);
    r.body = std::move(body);
    return r;
}

// The loopback device's addresses as the kernel lists them apart from getifaddrs: IPv4 ones (its
// aliases too) by SIOCGIFCONF, IPv6 ones from /proc/net/if_inet6.
QList<QHostAddress> loopbackDeviceAddresses()
{
    QList<QHostAddress> addresses;
    const int control = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    std::vector<ifreq> entries(64);
    ifconf conf{};
    // ifc_len goes in as the buffer's size in bytes and comes back as the bytes filled, so the
    // loop below divides it by the entry size: two interfaces give 2 * sizeof(ifreq) and two
    // rounds.
    conf.ifc_len = static_cast<int>(entries.size() * sizeof(ifreq));
    conf.ifc_req = entries.data();
    if (::ioctl(control, SIOCGIFCONF, &conf) == 0) {
        for (std::size_t i = 0; i < conf.ifc_len / sizeof(ifreq); ++i) {
            const QByteArray name(entries[i].ifr_name);
            // Aliases are listed under labels such as "lo:1". The colon is part of the prefix so
            // that another device whose name merely begins with "lo" is not taken in.
            if (name == "lo" || name.startsWith("lo:"))
                addresses.append(QHostAddress(&entries[i].ifr_addr));
        }
    }
    ::close(control);
    QFile inet6(QStringLiteral("/proc/net/if_inet6"));
    if (inet6.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : inet6.readAll().split('\n')) {
            // A line has six fields, the address first and the device name last, padded with
            // spaces that simplified() folds. The empty piece after the final newline gives a
            // single field and is passed over.
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() == 6 && fields[5] == "lo") {
                QByteArray text;
                // The address is 32 hex digits without colons. Cutting it in fours gives eight
                // groups, and the test on i puts a colon after the first seven: ::1 is read as
                // 0000:0000:0000:0000:0000:0000:0000:0001.
                for (int i = 0; i < 32; i += 4)
                    text += fields[0].mid(i, 4) + (i < 28 ? ":" : "");
                addresses.append(QHostAddress(QString::fromLatin1(text)));
            }
        }
    }
    return addresses;
}

// Counts the calls the gate makes and keeps the last URL it opened with, so a test can tell one
// opening from two.
struct CountingLock final : LibraryNetworkLock {
    int locks = 0, opens = 0, relocks = 0;
    QUrl openedWith;
    void lock() override { ++locks; }
    void open(const QUrl& base) override { ++opens; openedWith = base; }
    void relock() override { ++relocks; }
};

} // namespace

// Only forms that no name lookup decides: a trailing dot hands the name to the resolver.
TEST(ThisMac, IsHost)
{
    // The IPv4-mapped loopback address is accepted here when written with dots and refused as
    // ::ffff:7f00:1, though addressKind below tells both to be this computer. A host is judged by
    // its text, a connected address by its value.
    const std::pair<const char*, bool> cases[] = {
        {"LOCALHOST", true}, {"localhost.", false}, {"LOCALHOST.", false}, {"localhost..", false},
        {"127.0.0.1.", false}, {"[::1].", false}, {"app.localhost", false}, {"127.0.0.1", true},
        {"127.5.6.7", true}, {"::1", true}, {"0:0:0:0:0:0:0:1", true}, {"[::1]", true},
        {"::ffff:127.0.0.1", true}, {"::ffff:7f00:1", false}, {"fe80::1%lo0", false}, {"0.0.0.0", false},
        {"10.0.0.1", false}, {"192.168.1.20", false}, {"example.com", false},
    };
    for (const auto& [host, expected] : cases)
        EXPECT_EQ(ThisMac::isHost(QString::fromLatin1(host)), expected) << host;
    // isTarget is the stricter of the two: user info in the URL makes it refuse a host that
    // isHostOf still accepts. The final dot of "localhost." defeats isHostOf as well.
    EXPECT_TRUE(ThisMac::isTarget(QUrl("http://localhost:11434")));
    EXPECT_FALSE(ThisMac::isTarget(QUrl("http://user:pw@localhost:11434")));
    EXPECT_FALSE(ThisMac::isTarget(QUrl("file:///tmp/x")));
    EXPECT_TRUE(ThisMac::isHostOf(QUrl("http://user:pw@localhost:11434")));
    EXPECT_FALSE(ThisMac::isHostOf(QUrl("http://user@localhost.:11434")));
}

// Each connected address is told its kind: this computer at a loopback address, at an unspecified
// one, which Linux connects to this computer too, and at any address given as this computer's, in
// either form; the local network in its private, shared, link-local and unique-local ranges, to
// their edges, IPv4-mapped too; the public network everywhere else. Text that is no address has none.
TEST(AddressKinds, EachAddressIsToldItsKind)
{
    using K = AddressKind;
    const QList<QHostAddress> none;
    // The list mixes forms on purpose. The link-local entry carries a scope and must match fe80::1
    // without one, and the mapped entry must match plain 192.168.1.9.
    const QList<QHostAddress> own{QHostAddress(QStringLiteral("10.200.0.50")), QHostAddress(QStringLiteral("2001:db8::5")),
                                  QHostAddress(QStringLiteral("fe80::1%1")), QHostAddress(QStringLiteral("::ffff:192.168.1.9"))};
    struct Case {
        const char* address;
        // A reference, so the lists have to outlive the table; both are declared before it.
        const QList<QHostAddress>& thisComputers;
        std::optional<AddressKind> kind;
    };
    const Case cases[] = {
        {"127.0.0.1", none, K::thisComputer},
        {"127.255.0.9", none, K::thisComputer},
        {"::1", none, K::thisComputer},
        {"[::1]", none, K::thisComputer},
        {"::ffff:127.0.0.1", none, K::thisComputer},
        {"::ffff:7f00:1", none, K::thisComputer},
        {"0.0.0.0", none, K::thisComputer},
        {"::", none, K::thisComputer},
        {"::ffff:0.0.0.0", none, K::thisComputer},
        {"10.200.0.50", own, K::thisComputer},
        {"::ffff:10.200.0.50", own, K::thisComputer},
        {"2001:db8::5", own, K::thisComputer},
        {"fe80::1", own, K::thisComputer},
        {"192.168.1.9", own, K::thisComputer},
        {"10.200.0.50", none, K::localNetwork},
        {"10.200.0.51", own, K::localNetwork},
        {"10.0.0.0", none, K::localNetwork},
        {"10.255.255.255", none, K::localNetwork},
        {"172.16.0.1", none, K::localNetwork},
        {"172.31.255.255", none, K::localNetwork},
        {"192.168.0.1", none, K::localNetwork},
        {"100.64.0.1", none, K::localNetwork},
        {"100.127.255.255", none, K::localNetwork},
        {"169.254.1.1", none, K::localNetwork},
        {"::ffff:10.0.0.1", none, K::localNetwork},
        {"::ffff:192.168.1.1", none, K::localNetwork},
        {"::ffff:169.254.0.1", none, K::localNetwork},
        {"fc00::1", none, K::localNetwork},
        {"FDFF::1", none, K::localNetwork},
        {"fe80::1", none, K::localNetwork},
        {"fe80::2%eth0", own, K::localNetwork},
        {"febf::1", none, K::localNetwork},
        {"9.255.255.255", none, K::publicNetwork},
        {"11.0.0.0", none, K::publicNetwork},
        {"172.15.255.255", none, K::publicNetwork},
        {"172.32.0.0", none, K::publicNetwork},
        {"192.167.255.255", none, K::publicNetwork},
        {"192.169.0.1", none, K::publicNetwork},
        {"100.63.255.255", none, K::publicNetwork},
        {"100.128.0.0", none, K::publicNetwork},
        {"169.253.0.1", none, K::publicNetwork},
        {"128.0.0.1", none, K::publicNetwork},
        {"0.0.0.1", none, K::publicNetwork},
        {"::2", none, K::publicNetwork},
        {"::ffff:8.8.8.8", none, K::publicNetwork},
        {"fe00::1", none, K::publicNetwork},
        {"fec0::1", none, K::publicNetwork},
        {"2001:db8::6", own, K::publicNetwork},
        {"", none, std::nullopt},
        {"localhost", none, std::nullopt},
        {"10.0.0.5.", none, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(addressKind(QString::fromLatin1(c.address), c.thisComputers), c.kind) << c.address;
}

// A hop reached through a redirect goes to its sender's kind or a farther one, never a nearer one.
TEST(AddressKinds, ARedirectGoesNoNearerThanItsSender)
{
    using K = AddressKind;
    struct Case {
        AddressKind from, to;
        bool follows;
    };
    // All nine pairs of the three kinds are here, so a new kind needs rows of its own. From
    // nearest to farthest the order is this computer, local network, public network; the three
    // refused rows are the ones that step nearer.
    const Case cases[] = {
        {K::publicNetwork, K::publicNetwork, true},   {K::publicNetwork, K::localNetwork, false},
        {K::publicNetwork, K::thisComputer, false},   {K::localNetwork, K::publicNetwork, true},
        {K::localNetwork, K::localNetwork, true},     {K::localNetwork, K::thisComputer, false},
        {K::thisComputer, K::publicNetwork, true},    {K::thisComputer, K::localNetwork, true},
        {K::thisComputer, K::thisComputer, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mayRedirect(c.from, c.to), c.follows) << static_cast<int>(c.from) << " -> " << static_cast<int>(c.to);
}

// The list of this computer's addresses holds every address of its loopback device, as the kernel's
// own lists give them apart from the list's reading, and an address added to it a moment before.
TEST(AddressKinds, ThisComputersAddressesHoldTheLoopbackDevicesOwn)
{
    // Compares two independent readings of the same device and returns the list under test, so
    // that a caller can look for further addresses in it.
    const auto holdsLoopback = [] {
        const QList<QHostAddress> listed = ThisMac::interfaceAddresses();
        const QList<QHostAddress> loopback = loopbackDeviceAddresses();
        // Without this, an empty reading from the kernel would leave the loop below with nothing
        // to check and the test would pass.
        EXPECT_TRUE(loopback.contains(QHostAddress(QHostAddress::LocalHost)));
        for (const QHostAddress& address : loopback)
            EXPECT_TRUE(listed.contains(address)) << qPrintable(address.toString());
        return listed;
    };
    // The body runs in a child process that repeats this test inside a fresh network namespace,
    // where adding an address does not touch the machine's own network. If no such namespace can
    // be made, the skip inside the helper returns from the helper alone, and the check after this
    // call still runs.
    test::inNetworkOfItsOwn({"10.200.0.50"}, [&] {
        const QList<QHostAddress> listed = holdsLoopback();
        EXPECT_TRUE(listed.contains(QHostAddress(QStringLiteral("10.200.0.50"))));
        // By its range this address belongs to the local network, as the table above shows.
        // Finding it in the fresh list is what turns it into this computer.
        EXPECT_EQ(addressKind(QStringLiteral("10.200.0.50"), listed), AddressKind::thisComputer);
    });
    // Here too, and in the child of the network of its own once its loopback is up.
    holdsLoopback();
}

// Every rule reads a host alike: case and the brackets of an IPv6 literal make no difference, and
// a trailing dot is kept, so "10.0.0.5." is a name the resolver is asked for, not an address of
// the local network, and "localhost." is not this computer. A name stays the name it is with
// its final dot.
TEST(HostForm, EveryRuleReadsAHostAlike)
{
    struct Case {
        const char* host;
        bool thisComputer; // the gate
        bool plainHTTPSent; // the transport's rule for plain http
        bool plainHTTPSaved; // the rule for a saved own server
        bool hub;
        const char* settingsProblem; // of an own server at http://HOST:11434
    };
    const Case cases[] = {
        {"10.0.0.5", false, true, true, false, nullptr},
        {"10.0.0.5.", false, false, false, false, "server.plainHTTPRefused"},
        {"127.0.0.1.", false, false, false, false, "server.plainHTTPRefused"},
        {"8.8.8.8", false, false, true, false, "server.plainHTTPRefused"},
        {"LOCALHOST", true, true, true, false, nullptr},
        {"localhost.", false, true, true, false, nullptr},
        {"[::1]", true, true, true, false, nullptr},
        {"[::FFFF:127.0.0.1]", true, true, true, false, nullptr},
        {"[FD00::5]", false, true, true, false, nullptr},
        {"[fe80::1%25eth0]", false, false, false, false, "server.plainHTTPRefused"},
        {"nas", false, true, true, false, nullptr},
        {"Box.Local.", false, true, true, false, nullptr},
        {"box.local.example", false, false, false, false, "server.plainHTTPRefused"},
        {"HuggingFace.CO", false, false, false, true, "server.plainHTTPRefused"},
        {"cdn-lfs.hf.co.", false, false, false, true, "server.plainHTTPRefused"},
        {"evil.hf.co", false, false, false, false, "server.plainHTTPRefused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        const QString host = QString::fromLatin1(c.host);
        const QString plain = QStringLiteral("http://%1:11434").arg(host);
        EXPECT_EQ(ThisMac::isTarget(QUrl(plain)), c.thisComputer);
        EXPECT_EQ(OffMacPlace::sendsPlainHTTP(QUrl(plain)), c.plainHTTPSent);
        EXPECT_EQ(OffMacPlace(OffMacPlace::ownServer).accepts(QUrl(plain)), c.plainHTTPSaved);
        // The hub rule gets an https URL, since it refuses plain http whatever the host; the other
        // rules here are asked about the http one.
        EXPECT_EQ(ModelHubHosts::allows(QUrl(QStringLiteral("https://%1/m/resolve/main/x.bin").arg(host))), c.hub);
        const auto problem = ServerAddressCheck::problemKey(plain, OffMacPlace::ownServer);
        // A null settingsProblem stands for no problem, which problemKey reports as nullopt.
        EXPECT_EQ(problem, c.settingsProblem ? std::optional(QString::fromLatin1(c.settingsProblem)) : std::nullopt);
    }
}

TEST(ModelHubHosts, Allows)
{
    // Fixes the size of the list, so adding or removing a host has to be done here too.
    EXPECT_EQ(ModelHubHosts::hosts().size(), 9u);
    EXPECT_TRUE(ModelHubHosts::allows(QUrl("https://huggingface.co/a/resolve/main/x.bin")));
    // Case and one final dot make no difference, but the host must be one that is listed: a
    // subdomain of a listed host is refused, as are plain http and user info.
    EXPECT_TRUE(ModelHubHosts::allows(QUrl("https://CDN-LFS.HF.CO/x")));
    EXPECT_TRUE(ModelHubHosts::allows(QUrl("https://cas-bridge.xethub.hf.co./x")));
    EXPECT_FALSE(ModelHubHosts::allows(QUrl("https://evil.huggingface.co/x")));
    EXPECT_FALSE(ModelHubHosts::allows(QUrl("http://huggingface.co/x")));
    EXPECT_FALSE(ModelHubHosts::allows(QUrl("https://u:p@huggingface.co/x")));
    EXPECT_EQ(ModelHubHosts::base(), QUrl("https://huggingface.co"));
    EXPECT_EQ(ModelHubHosts::closedEndpoint(), QUrl("http://127.0.0.1:9"));
}

TEST(NetworkGate, OfflinePermitsOnlyThisMachineAndHubDownloads)
{
    // Marks a request whose own URL may be local but which makes the server behind it fetch from
    // the internet. It takes the request by value and returns the changed copy.
    const auto fetchingFromTheInternet = [](NetworkRequest r) {
        r.reachesTheInternet = true;
        return r;
    };
    NetworkGate gate(true, {});
    const auto hub = "https://huggingface.co/m/resolve/main/model.bin";
    struct Case {
        NetworkRequest request;
        NetworkPurpose purpose;
        bool permitted;
    } cases[] = {
        {request(hub), NetworkPurpose::modelDownload, true},
        {request(hub, "GET"), NetworkPurpose::modelDownload, true},
        {request(hub, "get"), NetworkPurpose::modelDownload, false},
        {request(hub), NetworkPurpose::modelRequest, false},
        {request(hub, "POST"), NetworkPurpose::modelDownload, false},
        {request(hub, "GET", QByteArray()), NetworkPurpose::modelDownload, false},
        {request("http://huggingface.co/x"), NetworkPurpose::modelDownload, false},
        {request("http://localhost:11434/api/tags"), NetworkPurpose::modelRequest, true},
        {request("http://localhost:11434/api/tags", "POST", QByteArray("x")), NetworkPurpose::knowledgeBase, true},
        {request("http://u:p@localhost:11434/api/tags"), NetworkPurpose::modelRequest, false},
        {request("https://api.example.com/v1/models"), NetworkPurpose::modelRequest, false},
        {fetchingFromTheInternet(request("http://localhost:11434/api/pull", "POST", QByteArray("x"))),
         NetworkPurpose::modelRequest, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gate.permits(c.request, c.purpose), c.permitted) << qPrintable(c.request.url.toString());

    // Online, both the foreign host and the user info that were refused above go through.
    gate.setOffline(false);
    EXPECT_TRUE(gate.permits(QUrl("https://api.example.com/v1/models"), NetworkPurpose::modelRequest));
    EXPECT_TRUE(gate.permits(QUrl("http://u:p@localhost:11434/"), NetworkPurpose::modelRequest));
}

TEST(NetworkGate, RefusalCarriesPurposeAndHost)
{
    NetworkGate gate(true, {});
    const auto refused = gate.check(QUrl("https://api.example.com/v1/models"), NetworkPurpose::knowledgeBase);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), (NetworkRefusal{NetworkPurpose::knowledgeBase, QStringLiteral("api.example.com"),
                                               NetworkRefusal::Reason::offline}));

    gate.setOffline(false);
    // A URL without a host is refused even online. The refusal then has no host to name, and its
    // reason still reads offline, so that reason alone does not prove that the gate was offline.
    const auto noHost = gate.check(QUrl("file:///tmp/model.bin"), NetworkPurpose::modelDownload);
    ASSERT_FALSE(noHost);
    EXPECT_EQ(noHost.error().host, std::nullopt);
    EXPECT_EQ(noHost.error().reason, NetworkRefusal::Reason::offline);
}

TEST(NetworkGate, LocksLibrariesOnceAndCountsUserDownloads)
{
    // Shared with the gate, so the test can read the counters while the gate makes the calls.
    auto toolkit = std::make_shared<CountingLock>();
    NetworkGate gate(false, {{ModelLibrary::speechToolkit, toolkit}});
    gate.lockLibraries();
    // The second call must not reach the lock again: the count stays at one.
    gate.lockLibraries();
    EXPECT_EQ(toolkit->locks, 1);

    using Result = std::expected<int, NetworkRefusal>;
    const QUrl base = ModelHubHosts::base();
    // Two overlapping downloads open once and relock once.
    const Result outer = gate.userStartedDownload<int, NetworkRefusal>(
        QStringLiteral("outer"), ModelLibrary::speechToolkit, base, [&](const QUrl&) -> Result {
            EXPECT_EQ(gate.openDownloads(ModelLibrary::speechToolkit), 1);
            // The inner download starts while the outer one is still counted, so it finds the
            // library open already. Its end takes the count from two back to one, which is why
            // relocks is still 0 after it; the outer end brings the count to zero and relocks. The
            // inner result 2 plus 1 gives the 3 expected below.
            const Result inner = gate.userStartedDownload<int, NetworkRefusal>(
                QStringLiteral("inner"), ModelLibrary::speechToolkit, base, [&](const QUrl&) -> Result { return 2; });
            EXPECT_EQ(toolkit->relocks, 0);
            return *inner + 1;
        });
    EXPECT_EQ(outer, Result(3));
    EXPECT_EQ(toolkit->opens, 1);
    EXPECT_EQ(toolkit->openedWith, base);
    EXPECT_EQ(toolkit->relocks, 1);
    EXPECT_EQ(gate.openDownloads(ModelLibrary::speechToolkit), 0);

    // A throwing operation still relocks.
    const auto throwing = [&] {
        gate.userStartedDownload<int, NetworkRefusal>(QStringLiteral("bad"), ModelLibrary::speechToolkit, base,
                                                      [](const QUrl&) -> Result { throw std::runtime_error("x"); });
    };
    EXPECT_THROW(throwing(), std::runtime_error);
    // The counters run on through the test: the outer download made the first opening and relock,
    // the throwing one the second of each.
    EXPECT_EQ(toolkit->relocks, 2);

    // A refused download never opens the lock.
    gate.setOffline(true);
    // The host is not one of the hub's, so the offline gate refuses it and the operation never
    // runs. The number of openings therefore stays at the two made before.
    const Result refused = gate.userStartedDownload<int, NetworkRefusal>(
        QStringLiteral("elsewhere"), ModelLibrary::speechToolkit, QUrl("https://example.com/m"),
        [](const QUrl&) -> Result { return 1; });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().reason, NetworkRefusal::Reason::offline);
    EXPECT_EQ(toolkit->opens, 2);
}

TEST(NetworkGate, SpeechToolkitLockSwitchesItsDownloadSettings)
{
    // The lock changes the very object it is given, so the test reads the effect of each step from
    // settings.
    SpeechToolkitDownloadSettings settings;
    SpeechToolkitLock lock(settings);
    lock.lock();
    EXPECT_TRUE(settings.isOffline());
    // The same address as ModelHubHosts::closedEndpoint(): while locked, the toolkit's registry
    // base points at this computer instead of the hub.
    EXPECT_EQ(settings.registryBase(), QStringLiteral("http://127.0.0.1:9"));
    lock.open(ModelHubHosts::base());
    EXPECT_FALSE(settings.isOffline());
    EXPECT_EQ(settings.registryBase(), QStringLiteral("https://huggingface.co"));
    lock.relock();
    EXPECT_TRUE(settings.isOffline());
}

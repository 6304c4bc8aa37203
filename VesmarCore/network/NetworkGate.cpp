/*
 * Decides which network requests may go out, and keeps two model libraries closed outside
 * downloads. A request to this machine, unless marked as reaching the internet, and a bodiless GET
 * download from the model hub pass even offline; other valid requests pass only online.
 * lockLibraries closes the libraries, then beginDownload and countDownload open and relock one by
 * its count of running downloads. The offline flag, the locked flag and the counts share one
 * mutex. The host and address helpers bring different spellings to one form before they are
 * compared.
 */
#include "NetworkGate.h"

#include "base/Log.h"

#include <QStringList>
#include <QtEndian>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vesmar {

QString rawValue(NetworkPurpose purpose)
{
    switch (purpose) {
    case NetworkPurpose::modelDownload: return QStringLiteral("modelDownload");
    case NetworkPurpose::modelRequest: return QStringLiteral("modelRequest");
    case NetworkPurpose::knowledgeBase: return QStringLiteral("knowledgeBase");
    }
    return {};
}

QString rawValue(ModelLibrary library)
{
    switch (library) {
    case ModelLibrary::speechToolkit: return QStringLiteral("speechToolkit");
    case ModelLibrary::whisperLibrary: return QStringLiteral("whisperLibrary");
    }
    return {};
}

// Lower-cases the host and strips one enclosing pair of brackets, so "[::1]" and "::1" compare
// equal.
QString hostForm(const QString& host)
{
    QString form = host.toLower();
    if (form.size() >= 2 && form.startsWith(QLatin1Char('[')) && form.endsWith(QLatin1Char(']')))
        form = form.mid(1, form.size() - 2);
    return form;
}

std::optional<QString> decodedHost(const QUrl& url)
{
    if (!url.isValid())
        return std::nullopt;
    const QString host = hostForm(url.host(QUrl::FullyDecoded));
    if (host.isEmpty())
        return std::nullopt;
    return host;
}

// Drops one trailing dot, which marks a fully qualified name: "huggingface.co." becomes
// "huggingface.co". ThisMac::isHost does not use this, because there the dot matters.
QString nameOf(const QString& form)
{
    return form.endsWith(QLatin1Char('.')) ? form.chopped(1) : form;
}

// --- library locks

SpeechToolkitDownloadSettings& SpeechToolkitDownloadSettings::shared()
{
    static SpeechToolkitDownloadSettings settings;
    return settings;
}

bool SpeechToolkitDownloadSettings::isOffline() const
{
    std::lock_guard lock(mutex_);
    return offline_;
}

QString SpeechToolkitDownloadSettings::registryBase() const
{
    std::lock_guard lock(mutex_);
    return registryBase_;
}

void SpeechToolkitDownloadSettings::set(bool offline, const QString& registryBase)
{
    std::lock_guard lock(mutex_);
    offline_ = offline;
    registryBase_ = registryBase;
}

void SpeechToolkitLock::lock()
{
    // Closes in two ways at once: the offline flag is set and the registry base points at this
    // machine. open reverses both.
    settings_.set(true, ModelHubHosts::closedEndpoint().toString());
}

void SpeechToolkitLock::open(const QUrl& base)
{
    settings_.set(false, base.toString());
}

void WhisperLibraryLock::lock()
{
    const QByteArray endpoint = ModelHubHosts::closedEndpoint().toString().toUtf8();
    // The last argument replaces a value the process inherited from its environment, which would
    // otherwise stay in force.
    const int result = ::setenv(endpointVariable, endpoint.constData(), 1);
    // Saved at once, since a later call may change errno.
    const int error = errno;
    // Reading the variable back shows what is really in force. If setenv succeeded but the value
    // differs, the message carries errno 0.
    const char* readBack = std::getenv(endpointVariable);
    if (result != 0 || readBack == nullptr || endpoint != readBack)
        qCCritical(coreLog, "The Whisper package's hub endpoint is not closed: errno %d", result != 0 ? error : 0);
}

// --- this machine

namespace ThisMac {

bool isHost(const QString& hostText)
{
    const QString host = hostForm(hostText);
    // Only forms that need no name lookup: a trailing dot ("localhost.") sends the name to the
    // resolver, which may answer with any address.
    if (host.contains(QLatin1Char('%')))
        return false;
    if (host == QLatin1String("localhost"))
        return true;
    const QByteArray bytes = host.toUtf8();
    in_addr v4{};
    if (inet_pton(AF_INET, bytes.constData(), &v4) == 1)
        return reinterpret_cast<const unsigned char*>(&v4)[0] == 127;
    if (host.startsWith(QLatin1String("::ffff:"))) {
        const QByteArray rest = host.mid(7).toUtf8();
        return inet_pton(AF_INET, rest.constData(), &v4) == 1 && reinterpret_cast<const unsigned char*>(&v4)[0] == 127;
    }
    in6_addr v6{};
    if (inet_pton(AF_INET6, bytes.constData(), &v6) == 1) {
        // Only ::1 passes: fifteen zero bytes and a last byte of 1. The unspecified address ::
        // fails on that last byte.
        for (int i = 0; i < 15; ++i) {
            if (v6.s6_addr[i] != 0)
                return false;
        }
        return v6.s6_addr[15] == 1;
    }
    return false;
}

bool isHostOf(const QUrl& url)
{
    const auto host = decodedHost(url);
    return host && isHost(*host);
}

bool isTarget(const QUrl& url)
{
    return url.userName(QUrl::FullyEncoded).isEmpty() && url.password(QUrl::FullyEncoded).isEmpty()
           && url.userInfo().isEmpty() && isHostOf(url);
}

QList<QHostAddress> interfaceAddresses()
{
    QList<QHostAddress> addresses;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        qCWarning(coreLog, "This computer's addresses cannot be read: errno %d", errno);
        return addresses;
    }
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // An interface may have no address at all. QHostAddress copies the bytes it is given, so
        // the result outlives the list freed below.
        if (entry->ifa_addr && (entry->ifa_addr->sa_family == AF_INET || entry->ifa_addr->sa_family == AF_INET6))
            addresses.append(QHostAddress(entry->ifa_addr));
    }
    ::freeifaddrs(list);
    return addresses;
}

} // namespace ThisMac

namespace {

// An address as sixteen bytes, an IPv4 one in its IPv4-mapped form, so that both forms read alike.
using AddressBytes = std::array<unsigned char, 16>;

constexpr AddressBytes mapped(const unsigned char* v4)
{
    AddressBytes bytes{};
    bytes[10] = bytes[11] = 0xff;
    for (int i = 0; i < 4; ++i)
        bytes[12 + i] = v4[i];
    return bytes;
}

std::optional<AddressBytes> bytesOf(const QString& text)
{
    QString form = hostForm(text);
    // A zone says which link, not which address.
    if (const qsizetype zone = form.indexOf(QLatin1Char('%')); zone >= 0)
        form.truncate(zone);
    const QByteArray latin = form.toLatin1();
    in_addr v4{};
    if (inet_pton(AF_INET, latin.constData(), &v4) == 1)
        return mapped(reinterpret_cast<const unsigned char*>(&v4));
    in6_addr v6{};
    if (inet_pton(AF_INET6, latin.constData(), &v6) != 1)
        return std::nullopt;
    AddressBytes bytes{};
    std::memcpy(bytes.data(), v6.s6_addr, bytes.size());
    return bytes;
}

std::optional<AddressBytes> bytesOf(const QHostAddress& address)
{
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        const quint32 v4 = qToBigEndian(address.toIPv4Address());
        return mapped(reinterpret_cast<const unsigned char*>(&v4));
    }
    if (address.protocol() != QAbstractSocket::IPv6Protocol)
        return std::nullopt;
    const Q_IPV6ADDR v6 = address.toIPv6Address();
    AddressBytes bytes{};
    std::memcpy(bytes.data(), v6.c, bytes.size());
    return bytes;
}

bool isMapped(const AddressBytes& b)
{
    return std::all_of(b.begin(), b.begin() + 10, [](unsigned char c) { return c == 0; }) && b[10] == 0xff
           && b[11] == 0xff;
}

} // namespace

std::optional<AddressKind> addressKind(const QString& address, const QList<QHostAddress>& thisComputers)
{
    // Reads literal addresses only; a host name gives nothing and is not looked up.
    const std::optional<AddressBytes> bytes = bytesOf(address);
    if (!bytes)
        return std::nullopt;
    const AddressBytes& b = *bytes;
    if (std::any_of(thisComputers.begin(), thisComputers.end(), [&](const QHostAddress& own) { return bytesOf(own) == b; }))
        return AddressKind::thisComputer;
    if (isMapped(b)) {
        const unsigned char a = b[12], n = b[13];
        if (a == 127 || (a == 0 && n == 0 && b[14] == 0 && b[15] == 0))
            return AddressKind::thisComputer;
        // The masks keep the network bits of the second byte: 172.20.x.x passes since 20 & 0xf0 is
        // 16, while 172.32.x.x gives 32 and is public. Likewise 100.100.x.x passes since 100 &
        // 0xc0 is 64. 169.254.x.x is link-local.
        if (a == 10 || (a == 172 && (n & 0xf0) == 16) || (a == 192 && n == 168) || (a == 100 && (n & 0xc0) == 64)
            || (a == 169 && n == 254))
            return AddressKind::localNetwork;
        return AddressKind::publicNetwork;
    }
    if (std::all_of(b.begin(), b.begin() + 15, [](unsigned char c) { return c == 0; }) && b[15] <= 1)
        return AddressKind::thisComputer; // :: and ::1
    // Unique local addresses (fc00::/7, so both fc and fd) and link-local ones (fe80::/10, where
    // only the top two bits of the second byte count).
    if ((b[0] & 0xfe) == 0xfc || (b[0] == 0xfe && (b[1] & 0xc0) == 0x80))
        return AddressKind::localNetwork;
    return AddressKind::publicNetwork;
}

// --- model hub

namespace ModelHubHosts {

const std::set<QString>& hosts()
{
    static const std::set<QString> list{
        QStringLiteral("huggingface.co"),
        QStringLiteral("cdn-lfs.huggingface.co"),
        QStringLiteral("cdn-lfs-us-1.huggingface.co"),
        QStringLiteral("cdn-lfs-eu-1.huggingface.co"),
        QStringLiteral("cdn-lfs.hf.co"),
        QStringLiteral("cdn-lfs-us-1.hf.co"),
        QStringLiteral("cdn-lfs-eu-1.hf.co"),
        QStringLiteral("cas-bridge.xethub.hf.co"),
        QStringLiteral("us.aws.cdn.hf.co"),
    };
    return list;
}

const QUrl& base()
{
    static const QUrl url(QStringLiteral("https://huggingface.co"));
    return url;
}

const QUrl& closedEndpoint()
{
    // A loopback address, so a library that still tries its hub connects no further than this
    // machine.
    static const QUrl url(QStringLiteral("http://127.0.0.1:9"));
    return url;
}

bool allows(const QUrl& url)
{
    if (url.scheme().toLower() != QLatin1String("https"))
        return false;
    if (!url.userInfo().isEmpty())
        return false;
    const auto host = decodedHost(url);
    // The whole name must match an entry; a subdomain of a listed host is refused unless it is
    // listed itself.
    return host && hosts().contains(nameOf(*host));
}

} // namespace ModelHubHosts

// --- the gate

const std::shared_ptr<NetworkGate>& NetworkGate::shared()
{
    // The shared gate starts offline. Its locks are only created here; nothing is closed until
    // lockLibraries runs.
    static const std::shared_ptr<NetworkGate> gate = std::make_shared<NetworkGate>(
        true, LibraryLocks{{ModelLibrary::speechToolkit, std::make_shared<SpeechToolkitLock>()},
                           {ModelLibrary::whisperLibrary, std::make_shared<WhisperLibraryLock>()}});
    return gate;
}

NetworkGate::NetworkGate(bool offline, LibraryLocks libraryLocks)
    : libraryLocks_(std::move(libraryLocks))
{
    state_.offline = offline;
}

bool NetworkGate::isOffline() const
{
    std::lock_guard lock(mutex_);
    return state_.offline;
}

void NetworkGate::setOffline(bool offline)
{
    bool changed = false;
    {
        std::lock_guard lock(mutex_);
        changed = state_.offline != offline;
        state_.offline = offline;
    }
    if (changed)
        qCInfo(coreLog, "Offline mode %s", offline ? "on" : "off");
}

bool NetworkGate::permits(const NetworkRequest& request, NetworkPurpose purpose) const
{
    const QUrl& url = request.url;
    if (url.isEmpty() || !url.isValid())
        return false;
    if (!decodedHost(url))
        return false;
    // Comes before the offline test, so local servers work in offline mode. A request marked
    // reachesTheInternet goes on to the tests below even though its address is local.
    if (url.userInfo().isEmpty() && ThisMac::isTarget(url) && !request.reachesTheInternet)
        return true;
    if (purpose == NetworkPurpose::modelDownload && ModelHubHosts::allows(url)) {
        // An empty method counts as GET. Any other method, or a request with a body, falls through
        // to the offline flag, so nothing is uploaded to the hub while offline.
        const QByteArray method = request.method.isEmpty() ? QByteArrayLiteral("GET") : request.method;
        if (method == "GET" && !request.body)
            return true;
    }
    return !isOffline();
}

bool NetworkGate::permits(const QUrl& url, NetworkPurpose purpose) const
{
    return permits(NetworkRequest::get(url), purpose);
}

std::expected<void, NetworkRefusal> NetworkGate::check(const NetworkRequest& request, NetworkPurpose purpose) const
{
    if (permits(request, purpose))
        return {};
    const std::optional<QString> host = decodedHost(request.url);
    // The log line gets the host through logPrivate, while the returned refusal carries it as it
    // is.
    qCInfo(coreLog, "Network refused, %s to %s", qUtf8Printable(rawValue(purpose)),
           host ? qUtf8Printable(logPrivate(*host)) : "no host");
    return std::unexpected(NetworkRefusal{purpose, host, NetworkRefusal::Reason::offline});
}

std::expected<void, NetworkRefusal> NetworkGate::check(const QUrl& url, NetworkPurpose purpose) const
{
    return check(NetworkRequest::get(url), purpose);
}

void NetworkGate::lockLibraries()
{
    {
        std::lock_guard lock(mutex_);
        // A second call must do nothing: locking again could close a library while a download has
        // it open.
        if (state_.locked)
            return;
        state_.locked = true;
    }
    QStringList names;
    for (const auto& [library, libraryLock] : libraryLocks_) {
        libraryLock->lock();
        names << rawValue(library);
    }
    // Sorted so that the log line reads the same whatever order the locks are held in.
    names.sort();
    qCInfo(coreLog, "Libraries locked: %s", qUtf8Printable(names.join(QStringLiteral(", "))));
}

void NetworkGate::expectLibrariesLocked(const QString& what) const
{
    bool locked = false;
    {
        std::lock_guard lock(mutex_);
        locked = state_.locked;
    }
    // Only logs; the caller goes on either way.
    if (!locked)
        qCCritical(coreLog, "%s before the libraries were locked", qUtf8Printable(what));
}

int NetworkGate::openDownloads(ModelLibrary library) const
{
    std::lock_guard lock(mutex_);
    const auto it = state_.openDownloads.find(library);
    return it == state_.openDownloads.end() ? 0 : it->second;
}

void NetworkGate::beginDownload(const QString& what, ModelLibrary library, const QUrl& url)
{
    expectLibrariesLocked(QStringLiteral("A download of ") + what);
    const auto found = libraryLocks_.find(library);
    {
        std::lock_guard lock(mutex_);
        // Only the step from 0 to 1 opens the library, so a second download running alongside
        // keeps the base set by the first. open runs under the mutex so that countDownload cannot
        // relock between the count and the opening. A library without a lock is just counted.
        const int count = ++state_.openDownloads[library];
        if (count == 1 && found != libraryLocks_.end())
            found->second->open(url);
    }
    qCInfo(coreLog, "Download started by the user: %s", qUtf8Printable(what));
}

void NetworkGate::countDownload(ModelLibrary library)
{
    const auto found = libraryLocks_.find(library);
    std::lock_guard lock(mutex_);
    // A library without an entry starts at 1 and drops straight to 0, so it is relocked too. With
    // two downloads running, the first to end leaves 1 and the library open; the second reaches 0
    // and closes it.
    auto [it, inserted] = state_.openDownloads.try_emplace(library, 1);
    const int count = --it->second;
    if (count == 0 && found != libraryLocks_.end())
        found->second->relock();
}

} // namespace vesmar

#include "NetworkGate.h"

#include "base/Log.h"

#include <QStringList>

#include <arpa/inet.h>
#include <netinet/in.h>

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
    settings_.set(true, ModelHubHosts::closedEndpoint().toString());
}

void SpeechToolkitLock::open(const QUrl& base)
{
    settings_.set(false, base.toString());
}

void WhisperLibraryLock::lock()
{
    const QByteArray endpoint = ModelHubHosts::closedEndpoint().toString().toUtf8();
    const int result = ::setenv(endpointVariable, endpoint.constData(), 1);
    const int error = errno;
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
        for (int i = 0; i < 15; ++i) {
            if (v6.s6_addr[i] != 0)
                return false;
        }
        return v6.s6_addr[15] == 1;
    }
    return false;
}

bool isReachedAt(const QString& address)
{
    if (isHost(address))
        return true;
    const QString form = hostForm(address);
    const QByteArray bytes = (form.startsWith(QLatin1String("::ffff:")) ? form.mid(7) : form).toUtf8();
    in_addr v4{};
    if (inet_pton(AF_INET, bytes.constData(), &v4) == 1)
        return v4.s_addr == INADDR_ANY;
    in6_addr v6{};
    static const in6_addr any = IN6ADDR_ANY_INIT;
    return inet_pton(AF_INET6, bytes.constData(), &v6) == 1 && std::memcmp(&v6, &any, sizeof v6) == 0;
}

bool isHostOf(const QUrl& url)
{
    const auto host = decodedHost(url);
    return host && isHost(*host);
}

bool isTarget(const QUrl& url)
{
    if (!url.userName(QUrl::FullyEncoded).isEmpty() || !url.password(QUrl::FullyEncoded).isEmpty()
        || url.userInfo().size() > 0)
        return false;
    const auto host = decodedHost(url);
    return host && isHost(*host);
}

} // namespace ThisMac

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
    return host && hosts().contains(nameOf(*host));
}

} // namespace ModelHubHosts

// --- the gate

const std::shared_ptr<NetworkGate>& NetworkGate::shared()
{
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
    if (url.userInfo().isEmpty() && ThisMac::isTarget(url) && !request.reachesTheInternet)
        return true;
    if (purpose == NetworkPurpose::modelDownload && ModelHubHosts::allows(url)) {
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
        if (state_.locked)
            return;
        state_.locked = true;
    }
    QStringList names;
    for (const auto& [library, libraryLock] : libraryLocks_) {
        libraryLock->lock();
        names << rawValue(library);
    }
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
    auto [it, inserted] = state_.openDownloads.try_emplace(library, 1);
    const int count = --it->second;
    if (count == 0 && found != libraryLocks_.end())
        found->second->relock();
}

} // namespace vesmar

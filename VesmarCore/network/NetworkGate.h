#pragma once

#include "base/ErrorLog.h"
#include "network/NetworkRequest.h"

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QUrl>

#include <concepts>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

namespace vesmar {

QString rawValue(NetworkPurpose purpose);

struct NetworkRefusal {
    enum class Reason { offline, redirect };
    NetworkPurpose purpose = NetworkPurpose::modelRequest;
    std::optional<QString> host; // percent-decoded; absent without a URL or host
    Reason reason = Reason::offline;
    friend bool operator==(const NetworkRefusal&, const NetworkRefusal&) = default;
};
inline ErrorIdentity errorIdentity(const NetworkRefusal& r)
{
    return coreErrorIdentity("Network.NetworkRefusal", static_cast<int>(r.reason));
}

// The speech libraries whose own model-hub clients are kept off the network.
enum class ModelLibrary { speechToolkit, whisperLibrary };
QString rawValue(ModelLibrary library);

class LibraryNetworkLock {
public:
    virtual ~LibraryNetworkLock() = default;
    virtual void lock() = 0;
    // Runs while the gate's lock is held: must be short and must not call the gate.
    virtual void open(const QUrl& base) = 0;
    virtual void relock() = 0;
};

// The two download settings of the speech engine layer: its offline switch and the base
// address of its model registry. The engine reads them before it fetches anything.
class SpeechToolkitDownloadSettings {
public:
    static SpeechToolkitDownloadSettings& shared();
    bool isOffline() const;
    QString registryBase() const;
    void set(bool offline, const QString& registryBase);

private:
    mutable std::mutex mutex_;
    bool offline_ = true;
    QString registryBase_;
};

class SpeechToolkitLock final : public LibraryNetworkLock {
public:
    explicit SpeechToolkitLock(SpeechToolkitDownloadSettings& settings = SpeechToolkitDownloadSettings::shared())
        : settings_(settings) {}
    void lock() override;
    void open(const QUrl& base) override;
    void relock() override { lock(); }

private:
    SpeechToolkitDownloadSettings& settings_;
};

// Points the Whisper package's hub client at the closed endpoint through its environment
// variable; open and relock do nothing.
class WhisperLibraryLock final : public LibraryNetworkLock {
public:
    static constexpr char endpointVariable[] = "HF_ENDPOINT";
    void lock() override;
    void open(const QUrl&) override {}
    void relock() override {}
};

// Whether a host names this machine: "localhost" itself, which the transport connects to a
// loopback address without asking the resolver, or a loopback address literal. Nothing that
// a name lookup could move elsewhere.
namespace ThisMac {
bool isHost(const QString& host);
// No user, no password, a host, and that host is this machine.
bool isTarget(const QUrl& url);
// The URL's host is this machine, whatever its user info: where the transport takes a request.
bool isHostOf(const QUrl& url);
// The addresses of this computer's network interfaces as they are now (none when they cannot be read).
QList<QHostAddress> interfaceAddresses();
} // namespace ThisMac

// What a connection to an address reaches, nearest first: this computer (a loopback address, an
// unspecified one, which Linux connects to this computer too, or one of the addresses given as this
// computer's), the local network (10/8, 172.16/12, 192.168/16, 100.64/10, 169.254/16, fc00::/7,
// fe80::/10), or the public network; an IPv4-mapped address is the IPv4 one.
enum class AddressKind { thisComputer, localNetwork, publicNetwork };
// The kind of an address literal; nothing when it is not one.
std::optional<AddressKind> addressKind(const QString& address, const QList<QHostAddress>& thisComputers);
// A hop reached through a redirect goes no nearer than the hop that sent it.
constexpr bool mayRedirect(AddressKind from, AddressKind to)
{
    return to >= from;
}

namespace ModelHubHosts {
const std::set<QString>& hosts();
const QUrl& base();
const QUrl& closedEndpoint();
bool allows(const QUrl& url);
} // namespace ModelHubHosts

// The one place that decides whether a request may leave the process.
class NetworkGate {
public:
    using LibraryLocks = std::map<ModelLibrary, std::shared_ptr<LibraryNetworkLock>>;

    // Offline at first; the settings push the stored value.
    static const std::shared_ptr<NetworkGate>& shared();

    NetworkGate(bool offline, LibraryLocks libraryLocks);
    NetworkGate(const NetworkGate&) = delete;
    NetworkGate& operator=(const NetworkGate&) = delete;

    bool isOffline() const;
    void setOffline(bool offline);

    bool permits(const NetworkRequest& request, NetworkPurpose purpose) const;
    bool permits(const QUrl& url, NetworkPurpose purpose) const;
    std::expected<void, NetworkRefusal> check(const NetworkRequest& request, NetworkPurpose purpose) const;
    std::expected<void, NetworkRefusal> check(const QUrl& url, NetworkPurpose purpose) const;

    void lockLibraries();
    void expectLibrariesLocked(const QString& what) const;

    // A download the user asked for, through a library's own hub client: opens the
    // library's lock for the first running download and closes it after the last. The
    // operation blocks until the download ends.
    template <class T, class E, class Operation>
        requires std::constructible_from<E, NetworkRefusal>
              && std::same_as<std::invoke_result_t<Operation, const QUrl&>, std::expected<T, E>>
    std::expected<T, E> userStartedDownload(const QString& what, ModelLibrary library, const QUrl& url,
                                            Operation operation)
    {
        if (auto allowed = check(url, NetworkPurpose::modelDownload); !allowed)
            return std::unexpected(E(allowed.error()));
        beginDownload(what, library, url);
        struct End {
            NetworkGate* gate;
            ModelLibrary library;
            ~End() { gate->countDownload(library); }
        } end{this, library};
        return operation(url);
    }

    // How many user-started downloads of a library run now.
    int openDownloads(ModelLibrary library) const;

private:
    struct State {
        bool offline = true;
        std::map<ModelLibrary, int> openDownloads;
        bool locked = false;
    };

    void beginDownload(const QString& what, ModelLibrary library, const QUrl& url);
    void countDownload(ModelLibrary library);

    mutable std::mutex mutex_;
    State state_;
    const LibraryLocks libraryLocks_;
};

// What a host is, for every rule that reads one: the gate's this machine, the plain-HTTP rule,
// the model hub's hosts and the settings' check. Case folded, an IPv6 literal without its
// brackets, and a trailing dot kept: it makes an address a name the resolver is asked for
// ("10.0.0.5." is no address, "localhost." not this machine).
QString hostForm(const QString& host);
// The form of a URL's host, percent-decoded; nothing when it has none.
std::optional<QString> decodedHost(const QUrl& url);
// A host's form read as a name: the final dot, which only makes a name absolute, left out.
QString nameOf(const QString& form);

} // namespace vesmar

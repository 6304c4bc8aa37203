#pragma once

#include "base/ErrorLog.h"
#include "base/Tasks.h"
#include "network/NetworkGate.h"
#include "network/NetworkRequest.h"

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QThreadPool>

#include <cstdint>
#include <expected>
#include <functional>
#include <variant>

namespace vesmar {

// A transport failure, with the codes of the URL-loading errors so that logs and the
// texts built from them read the same on every platform.
struct URLError {
    int code = 0;

    static constexpr int cancelled = -999;
    static constexpr int badURL = -1000;
    static constexpr int timedOut = -1001;
    static constexpr int unsupportedURL = -1002;
    static constexpr int cannotFindHost = -1003;
    static constexpr int cannotConnectToHost = -1004;
    static constexpr int networkConnectionLost = -1005;
    static constexpr int httpTooManyRedirects = -1007;
    static constexpr int dnsLookupFailed = -1006;
    static constexpr int notConnectedToInternet = -1009;
    static constexpr int internationalRoamingOff = -1018;
    static constexpr int callIsActive = -1019;
    static constexpr int dataNotAllowed = -1020;
    static constexpr int badServerResponse = -1011;
    static constexpr int cannotDecodeContentData = -1016; // a compressed answer that does not unpack
    static constexpr int dataLengthExceedsMaximum = -1103; // beyond the request's answer limit
    static constexpr int appTransportSecurityRequiresSecureConnection = -1022;
    static constexpr int secureConnectionFailed = -1200;
    static constexpr int serverCertificateHasBadDate = -1201;
    static constexpr int serverCertificateUntrusted = -1202;
    static constexpr int serverCertificateHasUnknownRoot = -1203;
    static constexpr int serverCertificateNotYetValid = -1204;
    static constexpr int clientCertificateRejected = -1205;
    static constexpr int clientCertificateRequired = -1206;
    static constexpr int cannotCreateFile = -3000;
    static constexpr int cannotOpenFile = -3001;
    static constexpr int cannotCloseFile = -3002;
    static constexpr int cannotWriteToFile = -3003;
    static constexpr int cannotRemoveFile = -3004;
    static constexpr int cannotMoveFile = -3005;
    static constexpr int unknown = -1;

    friend bool operator==(const URLError&, const URLError&) = default;
};
inline ErrorIdentity errorIdentity(const URLError& e)
{
    return coreErrorIdentity("Network.URLError", e.code);
}

struct ModelDownloadError {
    struct Status {
        int code = 0; // 0 when the answer was not HTTP
        friend bool operator==(const Status&, const Status&) = default;
    };
    struct Disk {
        QString logText; // errorLogText of the file system's failure
        friend bool operator==(const Disk&, const Disk&) = default;
    };
    std::variant<Status, Disk> value;
    friend bool operator==(const ModelDownloadError&, const ModelDownloadError&) = default;
};
inline ErrorIdentity errorIdentity(const ModelDownloadError& e)
{
    return coreErrorIdentity("Network.ModelDownloadError", variantErrorCode(e.value));
}

// The line handler of a streamed answer stopped the reading; the handler keeps why.
struct LinesStopped {
    friend bool operator==(const LinesStopped&, const LinesStopped&) = default;
};
inline ErrorIdentity errorIdentity(const LinesStopped&)
{
    return coreErrorIdentity("Network.LinesStopped", 1);
}

// A request not sent: the named header's name or value does not fit one line (fitsOneLine), or
// the request's head is too long to send with it (NetworkRequest::headSendLimit).
struct HeaderRefused {
    enum class Reason { lineBreak = 1, tooLong = 2 };
    QByteArray name;
    Reason reason = Reason::lineBreak;
    friend bool operator==(const HeaderRefused&, const HeaderRefused&) = default;
};
inline ErrorIdentity errorIdentity(const HeaderRefused& refused)
{
    return coreErrorIdentity("Network.HeaderRefused", static_cast<int>(refused.reason));
}
// Why the request's head cannot be sent as it stands, the one rule for every request and key: the
// first header that does not fit one line, else, when the method, target and fields pass
// NetworkRequest::headSendLimit, the longest header as too long; none when it can.
std::optional<HeaderRefused> headerRefusal(const NetworkRequest& request);

using TransportFailure =
    std::variant<URLError, NetworkRefusal, ModelDownloadError, CancellationError, LinesStopped, HeaderRefused>;
ErrorIdentity errorIdentity(const TransportFailure& failure);

struct NetworkAnswer {
    QByteArray body;
    int status = 0; // the HTTP status; 0 when the answer is not HTTP
};

// The callbacks a request is given run on the transport's network thread, which serves every
// request: one that blocks (waits on a future, on I/O, on a lock held for long) holds every other
// request with it.
//
// Decides whether a redirect is followed; given the request the redirect proposes and the
// address that answered with it. Runs on the network thread; must not block.
using RedirectDecision = std::function<bool(const NetworkRequest& proposed, const QUrl& from)>;
// Called with each line of a successful streamed answer, in order; false stops reading. Runs on
// the network thread; must not block.
using LineHandler = std::function<bool(const QByteArray& line)>;
// Called with the bytes written so far. Runs on the network thread; must not block.
using DownloadProgress = std::function<void(std::int64_t written)>;

template <class T>
using TransportResult = std::expected<T, TransportFailure>;

// A sender of HTTP requests. Results arrive on a thread of the transport; the token
// cancels a request at any time, also before it started.
class NetworkTransport {
public:
    virtual ~NetworkTransport() = default;
    virtual QFuture<TransportResult<NetworkAnswer>> data(const NetworkRequest& request, RedirectDecision follows,
                                                         CancellationToken token) = 0;
    // The file appears at the destination only when the whole answer arrived with a 2xx
    // status; otherwise nothing is left behind.
    virtual QFuture<TransportResult<void>> download(const NetworkRequest& request, const QString& destination,
                                                    RedirectDecision follows, DownloadProgress progress,
                                                    CancellationToken token) = 0;
    // Reads a 2xx answer as lines and returns the status; another status reads nothing.
    virtual QFuture<TransportResult<int>> lines(const NetworkRequest& request, RedirectDecision follows,
                                                LineHandler each, CancellationToken token) = 0;
};

// Network operations that block while they wait for an answer run on this pool, so long
// transfers hold none of the global pool's threads. The transport waits for it when it shuts down.
QThreadPool* networkPool();

} // namespace vesmar

#pragma once

#include "network/NetworkTransport.h"

#include <QList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vesmar {

// The transport over libcurl, with one multi handle on a network thread of its own: no cache,
// no cookies, no proxy, TLS errors never ignored, redirects never followed by curl but handed
// hop by hop to the redirect decision. Plain http goes only where OffMacPlace::sendsPlainHTTP
// permits it; an Authorization header never follows a redirect to another origin. An answer's
// head is read within the request's head bounds, and one length at most; its body is unpacked
// here (gzip, deflate, stacked as its codings say; any other coding does not read) and judged
// against the answer limit as it arrives. Every hop is decided by the address it connects to,
// checked before a connection is made and again on the connection a transfer uses, reused or new:
// a request to this computer (its host is ThisMac's, whatever the user info) reaches only a
// loopback address, "localhost" given its loopback addresses here, never asked of the resolver,
// and any other ends it with the offline refusal, named as the request's purpose; a hop reached
// through a redirect goes to no kind of address nearer than the one the hop that sent it was
// connected at (AddressKind: public, local network, this computer with every address of its
// interfaces as they are at the connection), and ends with the redirect's refusal otherwise.
// Sockets are opened close-on-exec. A header that does not fit one line is never sent, nor a head past
// NetworkRequest::headSendLimit (HeaderRefused).
class CurlTransport final : public NetworkTransport {
public:
    static const std::shared_ptr<CurlTransport>& shared();

    // What tests put in place of the machine's name lookup, certificate store and interfaces: entries
    // of curl's own resolve override ("HOST:PORT:ADDRESS[,ADDRESS]"), which the transport's own
    // addresses for "localhost" take precedence over, kept in a name cache of this transport's
    // own; a file of the only certificate authorities to trust; and what gives this computer's
    // addresses (ThisMac::interfaceAddresses when empty), asked whenever a hop's kind is told.
    struct Overrides {
        QList<QByteArray> resolve;
        QString certificateAuthorities;
        std::function<QList<QHostAddress>()> thisComputersAddresses;
    };

    // unstatedDeadline: the deadline of an answer read whole whose request states none
    // (never shorter than its idle time-out); tests shorten it.
    explicit CurlTransport(std::chrono::milliseconds unstatedDeadline = NetworkRequest::defaultDeadline,
                           const Overrides& overrides = {});

    QFuture<TransportResult<NetworkAnswer>> data(const NetworkRequest& request, RedirectDecision follows,
                                                 CancellationToken token) override;
    QFuture<TransportResult<void>> download(const NetworkRequest& request, const QString& destination,
                                            RedirectDecision follows, DownloadProgress progress,
                                            CancellationToken token) override;
    QFuture<TransportResult<int>> lines(const NetworkRequest& request, RedirectDecision follows, LineHandler each,
                                        CancellationToken token) override;

    // Ends every request under way as cancelled, ends the network thread, then waits for the
    // blocking calls on the network pool; runs when the application object goes. A request made
    // after it ends at once as cancelled.
    static void shutDown();

    static constexpr int maximumRedirects = 16;

    struct Overridden;

private:
    std::chrono::milliseconds unstatedDeadline_;
    std::shared_ptr<const Overridden> overridden_;
};

// How a failed transfer reads as a URL-loading error, from curl's result code and, for TLS
// failures, the certificate verification result (OpenSSL's X509 verify code).
URLError urlErrorOf(int curlCode, long verifyResult = 0);

// Why no request can go to the address at all: badURL when it does not read or names no host,
// unsupportedURL for a scheme other than http and https; none when one can.
std::optional<URLError> addressError(const QUrl& url);

} // namespace vesmar

#pragma once

#include "network/NetworkTransport.h"

#include <QList>
#include <QNetworkReply>
#include <QSslError>

#include <chrono>
#include <memory>

namespace vesmar {

// The transport over one process-wide QNetworkAccessManager on a network thread of its
// own: no cache, no cookies, TLS errors never ignored, redirects never followed by Qt but
// handed hop by hop to the redirect decision. Plain http goes only where
// OffMacPlace::sendsPlainHTTP permits it; an Authorization header never follows a
// redirect to another origin.
class QtNetworkTransport final : public NetworkTransport {
public:
    static const std::shared_ptr<QtNetworkTransport>& shared();

    // unstatedDeadline: the deadline of an answer read whole whose request states none
    // (never shorter than its idle time-out); tests shorten it.
    explicit QtNetworkTransport(std::chrono::milliseconds unstatedDeadline = NetworkRequest::defaultDeadline)
        : unstatedDeadline_(unstatedDeadline)
    {
    }

    QFuture<TransportResult<NetworkAnswer>> data(const NetworkRequest& request, RedirectDecision follows,
                                                 CancellationToken token) override;
    QFuture<TransportResult<void>> download(const NetworkRequest& request, const QString& destination,
                                            RedirectDecision follows, DownloadProgress progress,
                                            CancellationToken token) override;
    QFuture<TransportResult<int>> lines(const NetworkRequest& request, RedirectDecision follows, LineHandler each,
                                        CancellationToken token) override;

    // Ends every request under way as cancelled, waits for the blocking calls on the network
    // pool, then ends the network thread; runs when the application object goes. A request
    // made after it ends at once as cancelled.
    static void shutDown();

    static constexpr int maximumRedirects = 16;

private:
    std::chrono::milliseconds unstatedDeadline_;
};

// How a failed reply reads as a URL-loading error; TLS failures by the errors Qt saw.
URLError urlErrorOf(QNetworkReply::NetworkError error, const QList<QSslError>& sslErrors);

} // namespace vesmar

#pragma once

#include "network/NetworkGate.h"
#include "network/NetworkTransport.h"

#include <memory>

namespace vesmar {

// The interface through which other parts download one model file. A download that passes the
// size expected of it (NetworkRequest::defaultDownloadLimit where none is) stops there and fails
// with dataLengthExceedsMaximum, leaving no file behind.
class ModelFileDownloading {
public:
    virtual ~ModelFileDownloading() = default;
    virtual QFuture<TransportResult<void>> download(const QUrl& source, const QString& destination,
                                                    std::optional<std::int64_t> expectedBytes,
                                                    DownloadProgress progress, CancellationToken token) = 0;
};

// Every request of the core leaves through one of these, named as its purpose: the gate checks it
// before it is sent and again for every redirect, and a request whose head cannot be sent
// (headerRefusal) is refused with HeaderRefused before it is handed on.
class GatedTransport final : public ModelFileDownloading {
public:
    GatedTransport(std::shared_ptr<NetworkGate> gate, NetworkPurpose purpose, std::shared_ptr<NetworkTransport> base);
    // Over the shared transport.
    static GatedTransport make(std::shared_ptr<NetworkGate> gate, NetworkPurpose purpose);

    const std::shared_ptr<NetworkGate>& gate() const { return gate_; }
    NetworkPurpose purpose() const { return purpose_; }

    // The body and the status, whatever the status; an answer that is not HTTP fails
    // with badServerResponse.
    QFuture<TransportResult<NetworkAnswer>> send(const ModelServerCall& call, CancellationToken token = {}) const;
    QFuture<TransportResult<NetworkAnswer>> data(const NetworkRequest& request, CancellationToken token = {}) const;
    QFuture<TransportResult<int>> lines(const ModelServerCall& call, LineHandler each,
                                        CancellationToken token = {}) const;
    QFuture<TransportResult<void>> download(const QUrl& source, const QString& destination,
                                            std::optional<std::int64_t> expectedBytes, DownloadProgress progress = {},
                                            CancellationToken token = {}) override;

    // Whether a redirect, answered by `from` to a request that started at `first`, is
    // followed: never to an address no request can go to, nor one with user info, nor into
    // this machine from a server that is not it (by the host here; in the transport, by the kind
    // of address each hop connects to). A refusal is stored in `refused`.
    bool followsRedirect(const NetworkRequest& proposed, const QUrl& first, const QUrl& from,
                         std::optional<NetworkRefusal>& refused) const;

private:
    struct Refused;
    // The request as it is handed on, or why it is not.
    std::expected<NetworkRequest, TransportFailure> admits(NetworkRequest request) const;
    RedirectDecision decision(const QUrl& first, const std::shared_ptr<Refused>& refused) const;

    std::shared_ptr<NetworkGate> gate_;
    NetworkPurpose purpose_;
    std::shared_ptr<NetworkTransport> base_;
};

} // namespace vesmar

#include "GatedTransport.h"

#include "base/Log.h"
#include "base/Tasks.h"
#include "network/CurlTransport.h"

#include <QFuture>

namespace vesmar {

struct GatedTransport::Refused {
    std::mutex mutex;
    std::optional<NetworkRefusal> value;

    std::optional<NetworkRefusal> get()
    {
        std::lock_guard lock(mutex);
        return value;
    }
};

namespace {

template <class T>
QFuture<TransportResult<T>> ready(TransportResult<T> value)
{
    return readyFuture(std::move(value));
}

// A refused redirect replaces whatever the request gave.
template <class T, class Box>
QFuture<TransportResult<T>> replacingRefusal(QFuture<TransportResult<T>> future, std::shared_ptr<Box> refused)
{
    return continueWith(std::move(future), [refused](TransportResult<T> result) -> TransportResult<T> {
        if (auto refusal = refused->get())
            return std::unexpected(TransportFailure(*refusal));
        return result;
    });
}

} // namespace

GatedTransport::GatedTransport(std::shared_ptr<NetworkGate> gate, NetworkPurpose purpose,
                               std::shared_ptr<NetworkTransport> base)
    : gate_(std::move(gate)), purpose_(purpose), base_(std::move(base))
{
}

GatedTransport GatedTransport::make(std::shared_ptr<NetworkGate> gate, NetworkPurpose purpose)
{
    return GatedTransport(std::move(gate), purpose, CurlTransport::shared());
}

bool GatedTransport::followsRedirect(const NetworkRequest& proposed, const QUrl& first, const QUrl& from,
                                     std::optional<NetworkRefusal>& refused) const
{
    // An address no request can go to is a redirect not followed, whatever the mode; the gate
    // would tell it as offline mode's refusal.
    if (addressError(proposed.url)) {
        qCInfo(coreLog, "A redirect to an address that cannot be used refused, %s",
               qUtf8Printable(rawValue(purpose_)));
        refused = NetworkRefusal{purpose_, decodedHost(proposed.url), NetworkRefusal::Reason::redirect};
        return false;
    }
    // User info in a redirect is the server's, and curl would send it as a password.
    const bool carriesUser = !proposed.url.userInfo().isEmpty();
    if (!carriesUser) {
        if (auto allowed = gate_->check(proposed, purpose_); !allowed) {
            refused = allowed.error();
            return false;
        }
    }
    const URLOrigin origin(first);
    const URLOrigin to(proposed.url);
    const auto isHttps = [](const QUrl& url) { return url.scheme().toLower() == QLatin1String("https"); };
    const bool downgrade = (isHttps(first) || isHttps(from)) && !isHttps(proposed.url);
    // A remote server must not point a request at a service of this machine: by its host here,
    // whatever the user info; the transport holds the hop to it by the address it connects to.
    using ThisMac::isHostOf;
    const bool intoThisMac = isHostOf(proposed.url) && !(isHostOf(first) && isHostOf(from));
    if (!downgrade && !intoThisMac && !carriesUser) {
        if (purpose_ == NetworkPurpose::modelDownload || to == origin || isHostOf(proposed.url))
            return true;
    }
    qCInfo(coreLog, "A redirect to another address refused, %s", qUtf8Printable(rawValue(purpose_)));
    refused = NetworkRefusal{purpose_, decodedHost(proposed.url), NetworkRefusal::Reason::redirect};
    return false;
}

RedirectDecision GatedTransport::decision(const QUrl& first, const std::shared_ptr<Refused>& refused) const
{
    return [self = *this, first, refused](const NetworkRequest& proposed, const QUrl& from) {
        std::optional<NetworkRefusal> refusal;
        const bool follows = self.followsRedirect(proposed, first, from, refusal);
        if (refusal) {
            std::lock_guard lock(refused->mutex);
            refused->value = refusal;
        }
        return follows;
    };
}

// An address no request can go to is told as such, never as offline mode's refusal. The request
// goes on as this transport's purpose.
std::expected<NetworkRequest, TransportFailure> GatedTransport::admits(NetworkRequest request) const
{
    request.purpose = purpose_;
    if (const std::optional<URLError> unsendable = addressError(request.url))
        return std::unexpected(TransportFailure(*unsendable));
    if (auto allowed = gate_->check(request, purpose_); !allowed)
        return std::unexpected(TransportFailure(allowed.error()));
    if (const std::optional<HeaderRefused> refused = headerRefusal(request)) {
        if (refused->reason == HeaderRefused::Reason::lineBreak)
            qCWarning(coreLog, "A request not sent: a header holds a control character, %s",
                      qUtf8Printable(rawValue(purpose_)));
        else
            qCWarning(coreLog, "A request not sent: its head is too long, %s", qUtf8Printable(rawValue(purpose_)));
        return std::unexpected(TransportFailure(*refused));
    }
    return request;
}

QFuture<TransportResult<NetworkAnswer>> GatedTransport::data(const NetworkRequest& request,
                                                              CancellationToken token) const
{
    const auto admitted = admits(request);
    if (!admitted)
        return ready<NetworkAnswer>(std::unexpected(admitted.error()));
    auto refused = std::make_shared<Refused>();
    return replacingRefusal(base_->data(*admitted, decision(request.url, refused), std::move(token)), refused);
}

QFuture<TransportResult<NetworkAnswer>> GatedTransport::send(const ModelServerCall& call,
                                                              CancellationToken token) const
{
    return continueWith(data(call, std::move(token)), [](TransportResult<NetworkAnswer> r) {
        if (r && r->status == 0)
            return TransportResult<NetworkAnswer>(std::unexpected(TransportFailure(URLError{URLError::badServerResponse})));
        return r;
    });
}

QFuture<TransportResult<int>> GatedTransport::lines(const ModelServerCall& call, LineHandler each,
                                                    CancellationToken token) const
{
    const auto admitted = admits(call);
    if (!admitted)
        return ready<int>(std::unexpected(admitted.error()));
    auto refused = std::make_shared<Refused>();
    return replacingRefusal(base_->lines(*admitted, decision(call.url, refused), std::move(each), std::move(token)),
                            refused);
}

QFuture<TransportResult<void>> GatedTransport::download(const QUrl& source, const QString& destination,
                                                        std::optional<std::int64_t> expectedBytes,
                                                        DownloadProgress progress, CancellationToken token)
{
    NetworkRequest request = NetworkRequest::get(source);
    request.answerLimit = expectedBytes.value_or(NetworkRequest::defaultDownloadLimit);
    const auto admitted = admits(request);
    if (!admitted)
        return ready<void>(std::unexpected(admitted.error()));
    auto refused = std::make_shared<Refused>();
    return replacingRefusal(
        base_->download(*admitted, destination, decision(source, refused), std::move(progress), std::move(token)),
        refused);
}

} // namespace vesmar

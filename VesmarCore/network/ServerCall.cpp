#include "ServerCall.h"

#include "base/Json.h"
#include "base/Log.h"

#include <QStringList>
#include <QUuid>

namespace vesmar {

// --- addresses and request pieces

QUrl ModelServerAddress::apiBase(const QUrl& address, const QString& relativePath)
{
    QStringList pieces = address.path(QUrl::FullyDecoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (pieces.isEmpty() || pieces.last().toLower() != QLatin1String("v1"))
        pieces << QStringLiteral("v1");
    pieces << relativePath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QUrl url = address;
    url.setPath(QLatin1Char('/') + pieces.join(QLatin1Char('/')), QUrl::DecodedMode);
    return url;
}

bool ModelServerAddress::sameEndpoint(const QUrl& a, const QUrl& b)
{
    if (!a.isValid() || !b.isValid() || !URLOrigin(a).host || URLOrigin(a) != URLOrigin(b))
        return false;
    // The paths as the requests send them: a server's paths have case, so "/V1" is not "/v1".
    const auto path = [](const QUrl& address) { return apiBase(address, QString()).path(QUrl::FullyDecoded); };
    return path(a) == path(b) && a.userInfo() == b.userInfo() && a.query(QUrl::FullyDecoded) == b.query(QUrl::FullyDecoded);
}

void multipartField(const QString& text, QByteArray& body)
{
    body += text.toUtf8();
    body += "\r\n";
}

namespace {

QString formQuoted(const QString& text)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c == QLatin1Char('"'))
            continue;
        if (isLineControl(c.unicode()))
            quoted += QStringLiteral("%%1").arg(uint(c.unicode()), 2, 16, QLatin1Char('0')).toUpper();
        else
            quoted += c;
    }
    return quoted + QLatin1Char('"');
}

} // namespace

void multipartPartHead(const QString& boundary, const QString& name, const std::optional<QString>& fileName,
                       const QString& type, QByteArray& body)
{
    multipartField(QStringLiteral("--") + boundary, body);
    QString disposition = QStringLiteral("Content-Disposition: form-data; name=") + formQuoted(name);
    if (fileName)
        disposition += QStringLiteral("; filename=") + formQuoted(*fileName);
    multipartField(disposition, body);
    if (!type.isEmpty())
        multipartField(QStringLiteral("Content-Type: ") + type, body);
    multipartField(QString(), body);
}

} // namespace vesmar

namespace vesmar::serverCall {

namespace {

QString urlErrorText(int code)
{
    return QStringLiteral("URLError ") + QString::number(code);
}

// One line of plain text: no control or format characters (which could reorder or hide what
// is shown), runs of white space as one space, and no longer than messageLength.
QString oneLine(const QString& text)
{
    QString kept;
    kept.reserve(std::min(text.size(), 4 * messageLength));
    for (const QChar c : text) {
        if (kept.size() > 4 * messageLength)
            break;
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Other_Format) {
            if (c.isSpace())
                kept += QLatin1Char(' ');
            continue;
        }
        kept += c;
    }
    kept = kept.simplified();
    if (kept.size() <= messageLength)
        return kept;
    qsizetype cut = messageLength - 1;
    if (kept.at(cut - 1).isHighSurrogate())
        --cut;
    return kept.left(cut).trimmed() + QChar(0x2026);
}

} // namespace

std::expected<std::optional<QString>, ModelServerError> sendableKey(const std::optional<QString>& key)
{
    const QString trimmed = key.value_or(QString()).trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // Judged as the head of a request that holds its header alone, by the rule every request is.
    NetworkRequest alone;
    alone.headers = authorizationHeaders(trimmed);
    if (const std::optional<HeaderRefused> refused = headerRefusal(alone))
        return std::unexpected(refused->reason == HeaderRefused::Reason::lineBreak ? ModelServerError::keyUnusable()
                                                                                    : ModelServerError::keyTooLong());
    return trimmed;
}

std::vector<std::pair<QByteArray, QByteArray>> authorizationHeaders(const std::optional<QString>& key)
{
    if (!key)
        return {};
    const QString trimmed = key->trimmed();
    if (trimmed.isEmpty())
        return {};
    return {{QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + trimmed.toUtf8()}};
}

ModelServerCall make(const QByteArray& method, const QUrl& url, const std::optional<QString>& key,
                     std::chrono::milliseconds limit)
{
    ModelServerCall call;
    call.url = url;
    call.method = method;
    call.headers = authorizationHeaders(key);
    call.limitTo(limit);
    return call;
}

void setJson(ModelServerCall& call, const QJsonObject& body)
{
    call.setHeader("Content-Type", "application/json");
    call.body = json::serialize(body, json::Style::compact);
}

QString newBoundary()
{
    return QStringLiteral("vesmar-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

void setMultipart(ModelServerCall& call, const QString& boundary, QByteArray body)
{
    call.setHeader("Content-Type", ("multipart/form-data; boundary=" + boundary).toUtf8());
    call.body = std::move(body);
}

ModelServerFailure mapFailure(const TransportFailure& failure)
{
    return std::visit(
        [](const auto& f) -> ModelServerFailure {
            using F = std::decay_t<decltype(f)>;
            if constexpr (std::is_same_v<F, URLError>) {
                if (f.code == URLError::cancelled)
                    return CancellationError{};
                if (f.code <= URLError::secureConnectionFailed && f.code >= URLError::clientCertificateRequired)
                    return ModelServerError::untrusted(urlErrorText(f.code));
                if (f.code == URLError::appTransportSecurityRequiresSecureConnection)
                    return ModelServerError::plainHTTPRefused();
                if (f.code == URLError::dataLengthExceedsMaximum)
                    return ModelServerError::answerTooLarge();
                if (f.code == URLError::cannotDecodeContentData)
                    return ModelServerError::undecodable();
                if (f.code == URLError::badServerResponse)
                    return ModelServerError::badResponse();
                return ModelServerError::unreachable(urlErrorText(f.code));
            } else if constexpr (std::is_same_v<F, NetworkRefusal> || std::is_same_v<F, CancellationError>) {
                return f;
            } else if constexpr (std::is_same_v<F, HeaderRefused>) {
                // The key is the one header value of a server call that comes from outside.
                return f.reason == HeaderRefused::Reason::tooLong ? ModelServerError::keyTooLong()
                                                                  : ModelServerError::keyUnusable();
            } else {
                return ModelServerError::unreachable(errorLogText(f));
            }
        },
        failure);
}

QString errorMessage(const QByteArray& body)
{
    const auto object = json::parseObject(body);
    if (!object)
        return {};
    const QJsonValue error = object->value(QLatin1String("error"));
    const QJsonValue message = error.isObject() ? error.toObject().value(QLatin1String("message")) : error;
    return message.isString() ? oneLine(message.toString()) : QString();
}

namespace {

ModelServerFailure statusFailure(const ModelServerCall& call, int status, const QByteArray& body)
{
    qCInfo(coreLog, "A model server answered with HTTP status %ld", static_cast<long>(status));
    if (status == 401 || status == 403)
        return call.header("Authorization") ? ModelServerError::unauthorized() : ModelServerError::keyRequired();
    if (status == 413)
        return ModelServerError::tooLarge();
    return ModelServerError::status(status, errorMessage(body));
}

} // namespace

ModelServerResult<QByteArray> perform(const ModelServerCall& call, const GatedTransport& transport,
                                      const CancellationToken& token)
{
    TransportResult<NetworkAnswer> result = resultOrCancelled(transport.send(call, token));
    if (!result)
        return std::unexpected(mapFailure(result.error()));
    const int status = result->status;
    if (status >= 200 && status <= 299)
        return std::move(result->body);
    return std::unexpected(statusFailure(call, status, result->body));
}

ModelServerResult<void> performLines(const ModelServerCall& call, const GatedTransport& transport, const LineHandler& each,
                                     const CancellationToken& token)
{
    const TransportResult<int> status = resultOrCancelled(transport.lines(call, each, token));
    if (!status) {
        if (std::holds_alternative<LinesStopped>(status.error()))
            return {};
        return std::unexpected(mapFailure(status.error()));
    }
    if (token.isCancelled())
        return std::unexpected(CancellationError{});
    if (*status < 200 || *status > 299)
        return std::unexpected(statusFailure(call, *status, {}));
    return {};
}

QJsonObject JsonAnswer::object(const QByteArray& body)
{
    if (failure_)
        return {};
    const answers::Decoded decoded = answers::decodeObject(body);
    if (!decoded) {
        fail(decoded.error());
        return {};
    }
    return *decoded;
}

QJsonObject JsonAnswer::entry(const QJsonValue& value)
{
    if (failure_)
        return {};
    if (!value.isObject()) {
        fail(answers::DecodingError{answers::DecodingError::typeMismatch});
        return {};
    }
    return value.toObject();
}

void JsonAnswer::fail(const answers::DecodingError& e)
{
    failure_ = ModelServerError::badAnswer(what_ + errorLogText(e));
}

} // namespace vesmar::serverCall

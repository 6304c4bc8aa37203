#include "ServerCall.h"

#include "base/Json.h"

#include <QUuid>

namespace vesmar::serverCall {

ModelServerCall make(const QByteArray& method, const QUrl& url, const std::optional<QString>& key,
                     std::chrono::milliseconds limit)
{
    ModelServerCall call;
    call.url = url;
    call.method = method;
    call.headers = OpenAICompatibleConnection::authorizationHeaders(key);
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

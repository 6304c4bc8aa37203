#pragma once

#include "network/AnswerDecoding.h"
#include "network/ModelServerConnection.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

// The one way the clients of model and knowledge-base servers build a request, send it and read
// its JSON answer, so that time limits, the answer limit and the failures are the same for all.
namespace vesmar::serverCall {

// A call to a server with the key's header; `limit` bounds both the quiet and the whole
// request. The answer is read whole, within the transport's answer limit.
ModelServerCall make(const QByteArray& method, const QUrl& url, const std::optional<QString>& key,
                     std::chrono::milliseconds limit);
// A JSON body, written compact, with its content type.
void setJson(ModelServerCall& call, const QJsonObject& body);
// A fresh multipart boundary: "vesmar-" and a random UUID in capitals.
QString newBoundary();
// A multipart form body with the content type naming its boundary.
void setMultipart(ModelServerCall& call, const QString& boundary, QByteArray body);

// Sends the call and reads a 2xx answer's body with `read`; statuses and transport failures
// are mapped as OpenAICompatibleConnection::perform maps them. Blocks until the answer.
template <class Read>
auto send(const ModelServerCall& call, const GatedTransport& transport, const CancellationToken& token, Read read)
    -> decltype(read(QByteArray()))
{
    const auto body = OpenAICompatibleConnection::perform(call, transport, token);
    if (!body)
        return std::unexpected(body.error());
    return read(*body);
}

// Reads one JSON answer. The first part that does not read makes the whole answer a bad
// answer named by what was asked (e.g. "models: "); reads after it give nothing.
class JsonAnswer {
public:
    explicit JsonAnswer(QString what) : what_(std::move(what)) {}

    // The answer's object; empty when the body is not one.
    QJsonObject object(const QByteArray& body);
    // An entry of an array that must be an object.
    QJsonObject entry(const QJsonValue& value);
    // A member of the checked type; undefined when it is absent (or null) and optional.
    template <class Check>
    QJsonValue required(const QJsonObject& object, const char* key, Check isType)
    {
        return member(object, key, true, isType);
    }
    template <class Check>
    QJsonValue optional(const QJsonObject& object, const char* key, Check isType)
    {
        return member(object, key, false, isType);
    }

    bool failed() const { return failure_.has_value(); }
    std::unexpected<ModelServerFailure> error() const { return std::unexpected(ModelServerFailure(*failure_)); }

private:
    template <class Check>
    QJsonValue member(const QJsonObject& object, const char* key, bool required, Check isType)
    {
        if (failure_)
            return {};
        const auto value = answers::member(object, key, required, isType);
        if (!value) {
            fail(value.error());
            return {};
        }
        return value->value_or(QJsonValue(QJsonValue::Undefined));
    }
    void fail(const answers::DecodingError& e);

    QString what_;
    std::optional<ModelServerError> failure_;
};

} // namespace vesmar::serverCall

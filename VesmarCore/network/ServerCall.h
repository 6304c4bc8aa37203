#pragma once

#include "network/AnswerDecoding.h"
#include "network/GatedTransport.h"
#include "network/ModelServerError.h"

#include <QByteArray>
#include <QFuture>
#include <QJsonObject>
#include <QJsonValue>
#include <QPromise>
#include <QString>
#include <QUrl>
#include <QtConcurrent>

#include <chrono>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

// The one request path of the clients of model, Ollama and knowledge-base servers: how a
// request is addressed and built, sent, and its answer or failure read, so that time limits,
// the answer limit, the failures and the server's own explanation of an error are the same
// for all. It knows no client.
namespace vesmar {

namespace ModelServerAddress {
// The server's API base ("v1" appended unless the path already ends in it) with the
// relative path's pieces appended.
QUrl apiBase(const QUrl& address, const QString& relativePath);
// Whether two addresses lead to one API base: the scheme and host in any case, the default
// port written or left out, and the path as apiBase sends it (empty pieces, a trailing "/"
// and the "v1" it appends make no difference; the path's case does).
bool sameEndpoint(const QUrl& a, const QUrl& b);
} // namespace ModelServerAddress

// Appends the text's UTF-8 bytes and CR LF.
void multipartField(const QString& text, QByteArray& body);
// Appends the head of a form part, each line with multipartField: the boundary line, the
// Content-Disposition naming the field and, for a file, its name, the content type when given,
// and the empty line the part's content follows. The names stand between double quotes, with
// any double quote removed and a control character written as "%" and its two hex digits, as
// browsers write it: a line break would end the part's head there.
void multipartPartHead(const QString& boundary, const QString& name, const std::optional<QString>& fileName,
                       const QString& type, QByteArray& body);

namespace answers {

// An answer that does not read, named by what was asked (e.g. "models: "). A plain error,
// so it stands in any failure that holds one.
inline ModelServerError badAnswer(const QString& what, const DecodingError& e)
{
    return ModelServerError::badAnswer(what + errorLogText(e));
}

} // namespace answers

// Runs a blocking call on the network pool. A body that takes a token is given one that
// reads as cancelled once the returned future is cancelled, so its requests stop then.
template <class T, class F>
QFuture<ModelServerResult<T>> runBlocking(F body)
{
    if constexpr (std::is_invocable_v<F&, const CancellationToken&>) {
        return QtConcurrent::run(networkPool(), [body = std::move(body)](QPromise<ModelServerResult<T>>& promise) mutable {
            const auto self = promise.future();
            promise.addResult(body(CancellationToken::following(QFuture<void>(self))));
        });
    } else {
        return QtConcurrent::run(networkPool(), std::move(body));
    }
}

} // namespace vesmar

namespace vesmar::serverCall {

// A key as it goes into a request: trimmed, so a pasted key's line end goes; none for no key or
// a blank one. keyUnusable when a control character is left inside it (fitsOneLine), keyTooLong
// when no request's head could hold its header (headerRefusal).
std::expected<std::optional<QString>, ModelServerError> sendableKey(const std::optional<QString>& key);
// The "Authorization" header of a key, or none for no key or a blank one.
std::vector<std::pair<QByteArray, QByteArray>> authorizationHeaders(const std::optional<QString>& key);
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

// How a transport failure reads for the user of a server.
ModelServerFailure mapFailure(const TransportFailure& failure);
// The most characters of a server's explanation that are kept.
inline constexpr qsizetype messageLength = 300;
// The explanation a server gives in the body of an error answer: {"error":{"message":"…"}}
// from OpenAI-compatible servers, {"error":"…"} from Ollama. One line of plain text without
// control or format characters, cut to messageLength; empty when the body holds none.
QString errorMessage(const QByteArray& body);
// Sends the call and gives a 2xx answer's body. Another status fails: 401 and 403 as
// unauthorized when the call carried a key, else as the key required, 413 as tooLarge, any
// other as its status with the server's explanation.
// Blocks until the answer.
ModelServerResult<QByteArray> perform(const ModelServerCall& call, const GatedTransport& transport,
                                      const CancellationToken& token = {});

// Sends the call and reads a 2xx answer as lines, each given to `each` as it comes; another
// status fails as in perform, without the server's explanation. A handler that stops the
// reading ends the call without a failure: it keeps its own reason. Blocks until the end.
ModelServerResult<void> performLines(const ModelServerCall& call, const GatedTransport& transport, const LineHandler& each,
                                     const CancellationToken& token = {});

// Sends the call and reads a 2xx answer's body with `read`.
template <class Read>
auto send(const ModelServerCall& call, const GatedTransport& transport, const CancellationToken& token, Read read)
    -> decltype(read(QByteArray()))
{
    const auto body = perform(call, transport, token);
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

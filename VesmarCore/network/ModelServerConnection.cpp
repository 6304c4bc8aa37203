#include "ModelServerConnection.h"

#include "base/Files.h"
#include "base/Json.h"
#include "base/Log.h"
#include "network/ModelServerCalls.h"
#include "network/QtNetworkTransport.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QThreadPool>
#include <QUuid>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>

namespace vesmar {

ModelServerError ModelServerError::answerTooLarge()
{
    return badAnswer(QStringLiteral("the answer is larger than the limit of %1 MB").arg(NetworkRequest::defaultAnswerLimit >> 20));
}

ErrorIdentity errorIdentity(const ModelServerFailure& failure)
{
    return std::visit([](const auto& f) { return errorIdentity(f); }, failure);
}

QThreadPool* networkPool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setObjectName(QStringLiteral("vesmar.network.calls"));
        p->setMaxThreadCount(32);
        return p;
    }();
    return pool;
}

namespace {

using namespace answers;

QString urlErrorText(int code)
{
    return QStringLiteral("URLError ") + QString::number(code);
}

QByteArray jsonBody(const QJsonObject& object)
{
    return json::serialize(object, json::Style::compact);
}

QJsonArray messages(const QString& system, const QString& user)
{
    return QJsonArray{QJsonObject{{QStringLiteral("role"), QStringLiteral("system")}, {QStringLiteral("content"), system}},
                      QJsonObject{{QStringLiteral("role"), QStringLiteral("user")}, {QStringLiteral("content"), user}}};
}

} // namespace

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

QUrl ollamaAPIURL(const QUrl& base, const QString& name)
{
    const QString host = base.host(QUrl::FullyDecoded);
    if (!host.isEmpty()) {
        QUrl url;
        url.setScheme(base.scheme());
        url.setHost(host, QUrl::DecodedMode);
        url.setPort(base.port());
        url.setPath(QStringLiteral("/api/") + name, QUrl::DecodedMode);
        if (url.isValid())
            return url;
    }
    QUrl url = base;
    QString path = base.path(QUrl::FullyDecoded);
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    url.setPath(path + QStringLiteral("api/") + name, QUrl::DecodedMode);
    return url;
}

void multipartField(const QString& text, QByteArray& body)
{
    body += text.toUtf8();
    body += "\r\n";
}

std::vector<std::pair<QByteArray, QByteArray>>
OpenAICompatibleConnection::authorizationHeaders(const std::optional<QString>& key)
{
    if (!key)
        return {};
    const QString trimmed = key->trimmed();
    if (trimmed.isEmpty())
        return {};
    return {{QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + trimmed.toUtf8()}};
}

// --- the connection

OpenAICompatibleConnection::OpenAICompatibleConnection(std::shared_ptr<NetworkGate> gate,
                                                       std::shared_ptr<ServerKeyStore> keys)
    : OpenAICompatibleConnection(GatedTransport::make(std::move(gate), NetworkPurpose::modelRequest), std::move(keys),
                                 readWholeFile())
{
}

OpenAICompatibleConnection::OpenAICompatibleConnection(GatedTransport transport, std::shared_ptr<ServerKeyStore> keys,
                                                       ReadFile readFile, Timeouts timeouts)
    : transport_(std::move(transport)), keys_(std::move(keys)), readFile_(std::move(readFile)), timeouts_(timeouts)
{
}

OpenAICompatibleConnection::ReadFile OpenAICompatibleConnection::readWholeFile()
{
    return files::readAll;
}

std::expected<std::optional<QString>, ModelServerError>
OpenAICompatibleConnection::serverKey(const ServerTarget& target) const
{
    if (!target.server.hasKey)
        return std::nullopt;
    const auto key = keys_ ? keys_->key(target.server.id)
                           : std::expected<std::optional<QString>, KeychainError>(std::nullopt);
    if (!key) {
        qCWarning(coreLog, "A server's key does not read from the Keychain: %s", qUtf8Printable(errorLogText(key.error())));
        return std::unexpected(ModelServerError::keyUnreadable());
    }
    if (!*key || (*key)->trimmed().isEmpty()) {
        qCWarning(coreLog, "A server saved with a key has none in the Keychain");
        return std::unexpected(ModelServerError::keyMissing());
    }
    return *key;
}

ModelServerFailure OpenAICompatibleConnection::mapFailure(const TransportFailure& failure)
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
                return ModelServerError::unreachable(urlErrorText(f.code));
            } else if constexpr (std::is_same_v<F, NetworkRefusal> || std::is_same_v<F, CancellationError>) {
                return f;
            } else {
                return ModelServerError::unreachable(errorLogText(f));
            }
        },
        failure);
}

ModelServerResult<QByteArray> OpenAICompatibleConnection::perform(const ModelServerCall& call,
                                                                  const GatedTransport& transport,
                                                                  const CancellationToken& token)
{
    TransportResult<NetworkAnswer> result = resultOrCancelled(transport.send(call, token));
    if (!result)
        return std::unexpected(mapFailure(result.error()));
    const int status = result->status;
    if (status >= 200 && status <= 299)
        return std::move(result->body);
    qCInfo(coreLog, "A model server answered with HTTP status %ld", static_cast<long>(status));
    if (status == 401 || status == 403)
        return std::unexpected(ModelServerError::unauthorized());
    if (status == 413)
        return std::unexpected(ModelServerError::tooLarge());
    return std::unexpected(ModelServerError::status(status));
}

ModelServerResult<QStringList> OpenAICompatibleConnection::readModels(const QByteArray& body)
{
    const QString what = QStringLiteral("models: ");
    const Decoded object = decodeObject(body);
    if (!object)
        return std::unexpected(badAnswer(what, object.error()));
    const auto data = member(*object, "data", true, isArray);
    if (!data)
        return std::unexpected(badAnswer(what, data.error()));
    QStringList ids;
    QStringList all;
    for (const QJsonValue& entry : (*data)->toArray()) {
        if (!entry.isObject())
            return std::unexpected(badAnswer(what, DecodingError{DecodingError::typeMismatch}));
        const auto id = member(entry.toObject(), "id", true, isString);
        if (!id)
            return std::unexpected(badAnswer(what, id.error()));
        all << (*id)->toString().trimmed();
    }
    QSet<QString> seen;
    for (const QString& id : all) {
        if (!id.isEmpty() && !seen.contains(id)) {
            seen.insert(id);
            ids << id;
        }
    }
    return ids;
}

ModelServerResult<QList<Segment>> OpenAICompatibleConnection::readTranscription(const QByteArray& body)
{
    const QString what = QStringLiteral("transcription: ");
    const Decoded object = decodeObject(body);
    if (!object)
        return std::unexpected(badAnswer(what, object.error()));
    const auto segments = member(*object, "segments", false, isArray);
    if (!segments)
        return std::unexpected(badAnswer(what, segments.error()));
    const auto text = member(*object, "text", false, isString);
    if (!text)
        return std::unexpected(badAnswer(what, text.error()));
    // Every part must read before any is judged, as the whole answer decodes at once.
    QList<Segment> parts;
    if (*segments) {
        for (const QJsonValue& entry : (*segments)->toArray()) {
            if (!entry.isObject())
                return std::unexpected(badAnswer(what, DecodingError{DecodingError::typeMismatch}));
            const QJsonObject part = entry.toObject();
            const auto start = member(part, "start", true, isNumber);
            const auto end = member(part, "end", true, isNumber);
            const auto partText = member(part, "text", true, isString);
            for (const auto* field : {&start, &end, &partText}) {
                if (!*field)
                    return std::unexpected(badAnswer(what, field->error()));
            }
            parts.append(Segment{(*start)->toDouble(), (*end)->toDouble(), (*partText)->toString()});
        }
    }
    if (!*segments)
        return std::unexpected(ModelServerError::badAnswer(QStringLiteral("transcription without segments")));
    if (parts.isEmpty()) {
        if (*text && !(*text)->toString().trimmed().isEmpty())
            return std::unexpected(ModelServerError::badAnswer(QStringLiteral("transcription with text and no segments")));
        return QList<Segment>{};
    }
    QList<Segment> kept;
    for (const Segment& part : parts) {
        if (!std::isfinite(part.start) || !std::isfinite(part.end) || part.start < 0 || part.start > part.end)
            return std::unexpected(ModelServerError::badAnswer(QStringLiteral("a segment with times out of order")));
        const QString trimmed = part.text.trimmed();
        if (!trimmed.isEmpty())
            kept.append(Segment{part.start, part.end, trimmed});
    }
    std::stable_sort(kept.begin(), kept.end(), [](const Segment& a, const Segment& b) { return a.start < b.start; });
    return kept;
}

ModelServerResult<QString> OpenAICompatibleConnection::readChat(const QByteArray& body)
{
    const QString what = QStringLiteral("chat: ");
    const Decoded object = decodeObject(body);
    if (!object)
        return std::unexpected(badAnswer(what, object.error()));
    const auto choices = member(*object, "choices", true, isArray);
    if (!choices)
        return std::unexpected(badAnswer(what, choices.error()));
    struct Choice {
        std::optional<QString> content;
        std::optional<QString> finishReason;
    };
    std::vector<Choice> read;
    for (const QJsonValue& entry : (*choices)->toArray()) {
        if (!entry.isObject())
            return std::unexpected(badAnswer(what, DecodingError{DecodingError::typeMismatch}));
        const QJsonObject choice = entry.toObject();
        const auto message = member(choice, "message", true, isObject);
        if (!message)
            return std::unexpected(badAnswer(what, message.error()));
        const auto finish = member(choice, "finish_reason", false, isString);
        if (!finish)
            return std::unexpected(badAnswer(what, finish.error()));
        const auto content = member((*message)->toObject(), "content", false, isString);
        if (!content)
            return std::unexpected(badAnswer(what, content.error()));
        read.push_back({*content ? std::optional((*content)->toString()) : std::nullopt,
                        *finish ? std::optional((*finish)->toString()) : std::nullopt});
    }
    if (read.empty())
        return std::unexpected(ModelServerError::badAnswer(QStringLiteral("chat without choices")));
    if (read.front().finishReason == QStringLiteral("length"))
        return std::unexpected(ExtractsError::answerCutOff());
    return read.front().content.value_or(QString());
}

ModelServerResult<QString> OpenAICompatibleConnection::readOllamaChat(const QByteArray& body)
{
    const QString what = QStringLiteral("ollama chat: ");
    const Decoded object = decodeObject(body);
    if (!object)
        return std::unexpected(badAnswer(what, object.error()));
    const auto message = member(*object, "message", false, isObject);
    if (!message)
        return std::unexpected(badAnswer(what, message.error()));
    const auto done = member(*object, "done_reason", false, isString);
    if (!done)
        return std::unexpected(badAnswer(what, done.error()));
    std::optional<QString> content;
    if (*message) {
        const auto c = member((*message)->toObject(), "content", false, isString);
        if (!c)
            return std::unexpected(badAnswer(what, c.error()));
        if (*c)
            content = (*c)->toString();
    }
    if (*done && (*done)->toString() == QLatin1String("length"))
        return std::unexpected(ExtractsError::answerCutOff());
    if (!content)
        return std::unexpected(ModelServerError::badAnswer(QStringLiteral("ollama chat without content")));
    return *content;
}

QFuture<ModelServerResult<QStringList>> OpenAICompatibleConnection::listModels(const QUrl& address,
                                                                                const std::optional<QString>& key,
                                                                                CancellationToken token) const
{
    ModelServerCall call;
    call.url = ModelServerAddress::apiBase(address, QStringLiteral("models"));
    call.method = QByteArrayLiteral("GET");
    call.headers = authorizationHeaders(key);
    call.limitTo(timeouts_.models);
    return runBlocking<QStringList>([transport = transport_, call, token]() -> ModelServerResult<QStringList> {
        const auto body = perform(call, transport, token);
        if (!body)
            return std::unexpected(body.error());
        return readModels(*body);
    });
}

QFuture<ModelServerResult<QList<Segment>>> OpenAICompatibleConnection::transcribe(const QString& recording,
                                                                                   TranscriptLanguage language,
                                                                                   const ServerTarget& target,
                                                                                   CancellationToken token) const
{
    return runBlocking<QList<Segment>>([self = *this, recording, language, target,
                                        token]() -> ModelServerResult<QList<Segment>> {
        const auto key = self.serverKey(target);
        if (!key)
            return std::unexpected(key.error());
        const auto bytes = self.readFile_(recording);
        if (!bytes)
            return std::unexpected(bytes.error());

        const QString boundary = QStringLiteral("vesmar-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        const std::pair<QString, QString> fields[] = {
            {QStringLiteral("model"), target.model.name},
            {QStringLiteral("language"), transcriptLanguage::code(language)},
            {QStringLiteral("response_format"), QStringLiteral("verbose_json")},
            {QStringLiteral("timestamp_granularities[]"), QStringLiteral("segment")},
        };
        const bool m4a = QFileInfo(recording).suffix().toLower() == QLatin1String("m4a");
        const QString fileName = m4a ? QStringLiteral("recording.m4a") : QStringLiteral("recording.wav");
        const QString type = m4a ? QStringLiteral("audio/mp4") : QStringLiteral("audio/wav");

        QByteArray body;
        body.reserve(bytes->size() + 1024);
        for (const auto& [name, value] : fields) {
            multipartField(QStringLiteral("--") + boundary, body);
            multipartField(QStringLiteral("Content-Disposition: form-data; name=\"%1\"").arg(name), body);
            multipartField(QString(), body);
            multipartField(value, body);
        }
        multipartField(QStringLiteral("--") + boundary, body);
        multipartField(QStringLiteral("Content-Disposition: form-data; name=\"file\"; filename=\"%1\"").arg(fileName), body);
        multipartField(QStringLiteral("Content-Type: ") + type, body);
        multipartField(QString(), body);
        body += *bytes;
        body += "\r\n";
        multipartField(QStringLiteral("--") + boundary + QStringLiteral("--"), body);

        ModelServerCall call;
        call.url = ModelServerAddress::apiBase(target.server.address, QStringLiteral("audio/transcriptions"));
        call.method = QByteArrayLiteral("POST");
        call.headers = authorizationHeaders(*key);
        call.setHeader("Content-Type", ("multipart/form-data; boundary=" + boundary).toUtf8());
        call.body = std::move(body);
        call.limitTo(self.timeouts_.transcription);

        qCInfo(coreLog, "Sending the recording to a model server for the accurate transcript");
        const auto answer = perform(call, self.transport_, token);
        if (!answer)
            return std::unexpected(answer.error());
        return readTranscription(*answer);
    });
}

QFuture<ModelServerResult<QString>> OpenAICompatibleConnection::chat(const QString& system, const QString& user,
                                                                     const ServerTarget& target,
                                                                     CancellationToken token) const
{
    return runBlocking<QString>([self = *this, system, user, target, token]() -> ModelServerResult<QString> {
        if (target.server.isOllama)
            return self.ollamaChat(system, user, target, token);
        const auto key = self.serverKey(target);
        if (!key)
            return std::unexpected(key.error());
        const QJsonObject request{
            {QStringLiteral("model"), target.model.name},
            {QStringLiteral("messages"), messages(system, user)},
            {QStringLiteral("temperature"), 0.2},
            {QStringLiteral("stream"), false},
            {QStringLiteral("response_format"), QJsonObject{{QStringLiteral("type"), QStringLiteral("json_object")}}},
        };
        ModelServerCall call;
        call.url = ModelServerAddress::apiBase(target.server.address, QStringLiteral("chat/completions"));
        call.method = QByteArrayLiteral("POST");
        call.headers = authorizationHeaders(*key);
        call.setHeader("Content-Type", "application/json");
        call.body = jsonBody(request);
        call.limitTo(self.timeouts_.chat);
        qCInfo(coreLog, "Sending a meeting's transcript to a model server for an extract");
        const auto answer = perform(call, self.transport_, token);
        if (!answer)
            return std::unexpected(answer.error());
        return readChat(*answer);
    });
}

ModelServerResult<QString> OpenAICompatibleConnection::ollamaChat(const QString& system, const QString& user,
                                                                  const ServerTarget& target,
                                                                  const CancellationToken& token) const
{
    const auto key = serverKey(target);
    if (!key)
        return std::unexpected(key.error());
    const QJsonObject request{
        {QStringLiteral("model"), target.model.name},
        {QStringLiteral("messages"), messages(system, user)},
        {QStringLiteral("stream"), false},
        {QStringLiteral("format"), QStringLiteral("json")},
        {QStringLiteral("think"), false},
        {QStringLiteral("options"), QJsonObject{{QStringLiteral("temperature"), 0.2}, {QStringLiteral("num_ctx"), 8192}}},
    };
    ModelServerCall call;
    call.url = ollamaAPIURL(target.server.address, QStringLiteral("chat"));
    call.method = QByteArrayLiteral("POST");
    call.headers = authorizationHeaders(*key);
    call.setHeader("Content-Type", "application/json");
    call.body = jsonBody(request);
    call.limitTo(timeouts_.chat);
    qCInfo(coreLog, "Sending a meeting's transcript to Ollama on this Mac for an extract");
    const auto answer = perform(call, transport_, token);
    if (!answer)
        return std::unexpected(answer.error());
    return readOllamaChat(*answer);
}

} // namespace vesmar

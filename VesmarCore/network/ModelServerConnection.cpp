#include "ModelServerConnection.h"

#include "base/Files.h"
#include "base/Log.h"
#include "network/OllamaConnection.h"
#include "network/ServerCall.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>

namespace vesmar {

namespace {

using namespace answers;
using serverCall::JsonAnswer;

QJsonArray messages(const QString& system, const QString& user)
{
    return QJsonArray{QJsonObject{{QStringLiteral("role"), QStringLiteral("system")}, {QStringLiteral("content"), system}},
                      QJsonObject{{QStringLiteral("role"), QStringLiteral("user")}, {QStringLiteral("content"), user}}};
}

} // namespace

ErrorIdentity errorIdentity(const TranscriptionFailure& failure)
{
    return std::visit([](const auto& f) { return errorIdentity(f); }, failure);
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

ModelServerResult<QStringList> OpenAICompatibleConnection::readModels(const QByteArray& body)
{
    JsonAnswer read(QStringLiteral("models: "));
    const QJsonValue data = read.required(read.object(body), "data", isArray);
    QStringList all;
    for (const QJsonValue& entry : data.toArray())
        all << read.required(read.entry(entry), "id", isString).toString().trimmed();
    if (read.failed())
        return read.error();
    QStringList ids;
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
    JsonAnswer read(QStringLiteral("transcription: "));
    const QJsonObject object = read.object(body);
    const QJsonValue segments = read.optional(object, "segments", isArray);
    const QJsonValue text = read.optional(object, "text", isString);
    // Every part must read before any is judged, as the whole answer decodes at once.
    QList<Segment> parts;
    for (const QJsonValue& entry : segments.toArray()) {
        const QJsonObject part = read.entry(entry);
        const QJsonValue start = read.required(part, "start", isNumber);
        const QJsonValue end = read.required(part, "end", isNumber);
        const QJsonValue partText = read.required(part, "text", isString);
        parts.append(Segment{start.toDouble(), end.toDouble(), partText.toString()});
    }
    if (read.failed())
        return read.error();
    if (segments.isUndefined())
        return std::unexpected(ModelServerError::badAnswer(QStringLiteral("transcription without segments")));
    if (parts.isEmpty()) {
        if (!text.toString().trimmed().isEmpty())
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

ModelServerResult<ChatAnswer> OpenAICompatibleConnection::readChat(const QByteArray& body)
{
    JsonAnswer answer(QStringLiteral("chat: "));
    const QJsonValue choices = answer.required(answer.object(body), "choices", isArray);
    struct Choice {
        std::optional<QString> content;
        std::optional<QString> finishReason;
    };
    std::vector<Choice> read;
    for (const QJsonValue& entry : choices.toArray()) {
        const QJsonObject choice = answer.entry(entry);
        const QJsonValue message = answer.required(choice, "message", isObject);
        const QJsonValue finish = answer.optional(choice, "finish_reason", isString);
        const QJsonValue content = answer.optional(message.toObject(), "content", isString);
        read.push_back({content.isString() ? std::optional(content.toString()) : std::nullopt,
                        finish.isString() ? std::optional(finish.toString()) : std::nullopt});
    }
    if (answer.failed())
        return answer.error();
    if (read.empty())
        return std::unexpected(ModelServerError::badAnswer(QStringLiteral("chat without choices")));
    return ChatAnswer{read.front().content.value_or(QString()), read.front().finishReason == QStringLiteral("length")};
}

ModelServerResult<ChatAnswer> OpenAICompatibleConnection::readOllamaChat(const QByteArray& body)
{
    JsonAnswer read(QStringLiteral("ollama chat: "));
    const QJsonObject object = read.object(body);
    const QJsonValue message = read.optional(object, "message", isObject);
    const QJsonValue done = read.optional(object, "done_reason", isString);
    const QJsonValue content = read.optional(message.toObject(), "content", isString);
    if (read.failed())
        return read.error();
    const bool cutOff = done.toString() == QLatin1String("length");
    if (!content.isString() && !cutOff)
        return std::unexpected(ModelServerError::badAnswer(QStringLiteral("ollama chat without content")));
    return ChatAnswer{content.toString(), cutOff};
}

QFuture<ModelServerResult<QStringList>> OpenAICompatibleConnection::listModels(const QUrl& address,
                                                                                const std::optional<QString>& key,
                                                                                CancellationToken token) const
{
    const ModelServerCall call = serverCall::make(QByteArrayLiteral("GET"),
                                                  ModelServerAddress::apiBase(address, QStringLiteral("models")), key,
                                                  timeouts_.models);
    return runBlocking<QStringList>([transport = transport_, call, token]() -> ModelServerResult<QStringList> {
        return serverCall::send(call, transport, token, readModels);
    });
}

QFuture<TranscriptionResult<QList<Segment>>> OpenAICompatibleConnection::transcribe(const QString& recording,
                                                                                     TranscriptLanguage language,
                                                                                     const ServerTarget& target,
                                                                                     CancellationToken token) const
{
    return QtConcurrent::run(networkPool(), [self = *this, recording, language, target,
                                             token]() -> TranscriptionResult<QList<Segment>> {
        const auto key = self.serverKey(target);
        if (!key)
            return std::unexpected(key.error());
        // The name goes into its form part as it stands, so a line break would end the part there.
        if (!fitsOneLine(target.model.name.toUtf8()))
            return std::unexpected(ModelServerError::modelNameUnusable());
        const auto bytes = self.readFile_(recording);
        if (!bytes)
            return std::unexpected(bytes.error());

        const QString boundary = serverCall::newBoundary();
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
            multipartPartHead(boundary, name, std::nullopt, {}, body);
            multipartField(value, body);
        }
        multipartPartHead(boundary, QStringLiteral("file"), fileName, type, body);
        body += *bytes;
        body += "\r\n";
        multipartField(QStringLiteral("--") + boundary + QStringLiteral("--"), body);

        ModelServerCall call = serverCall::make(
            QByteArrayLiteral("POST"),
            ModelServerAddress::apiBase(target.server.address, QStringLiteral("audio/transcriptions")), *key,
            self.timeouts_.transcription);
        serverCall::setMultipart(call, boundary, std::move(body));

        qCInfo(coreLog, "Sending the recording to a model server for the accurate transcript");
        auto answer = serverCall::send(call, self.transport_, token, readTranscription);
        if (!answer)
            return std::unexpected(std::visit([](const auto& f) -> TranscriptionFailure { return f; }, answer.error()));
        return std::move(*answer);
    });
}

QFuture<ModelServerResult<ChatAnswer>> OpenAICompatibleConnection::chat(const QString& system, const QString& user,
                                                                        const ServerTarget& target,
                                                                        CancellationToken token) const
{
    return runBlocking<ChatAnswer>([self = *this, system, user, target, token]() -> ModelServerResult<ChatAnswer> {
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
        ModelServerCall call = serverCall::make(
            QByteArrayLiteral("POST"), ModelServerAddress::apiBase(target.server.address, QStringLiteral("chat/completions")),
            *key, self.timeouts_.chat);
        serverCall::setJson(call, request);
        qCInfo(coreLog, "Sending a meeting's transcript to a model server for an extract");
        return serverCall::send(call, self.transport_, token, readChat);
    });
}

ModelServerResult<ChatAnswer> OpenAICompatibleConnection::ollamaChat(const QString& system, const QString& user,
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
    ModelServerCall call = serverCall::make(QByteArrayLiteral("POST"),
                                            ollamaAPIURL(target.server.address, QStringLiteral("chat")), *key,
                                            timeouts_.chat);
    serverCall::setJson(call, request);
    qCInfo(coreLog, "Sending a meeting's transcript to Ollama on this Mac for an extract");
    return serverCall::send(call, transport_, token, readOllamaChat);
}

} // namespace vesmar

#include "KnowledgeBaseConnection.h"

#include "base/Json.h"
#include "base/Log.h"
#include "network/ModelServerCalls.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QUuid>
#include <QtConcurrent>

namespace vesmar {

namespace {

using namespace answers;

bool isStatus(const ModelServerFailure& failure, int code)
{
    const auto* server = std::get_if<ModelServerError>(&failure);
    const auto* status = server ? std::get_if<ModelServerError::Status>(&server->value) : nullptr;
    return status && status->code == code;
}

QJsonObject attributesObject(const KnowledgeBaseAttributes& attributes)
{
    QJsonObject object;
    for (const auto& [key, value] : attributes) {
        if (const auto* text = std::get_if<QString>(&value))
            object.insert(key, *text);
        else
            object.insert(key, static_cast<qint64>(std::get<std::int64_t>(value)));
    }
    return object;
}

// One store entry; a reply without a usable entry fails with `what`.
std::expected<VectorStore, DecodingError> storeEntry(const QJsonValue& value)
{
    if (!value.isObject())
        return std::unexpected(DecodingError{DecodingError::typeMismatch});
    const QJsonObject entry = value.toObject();
    const auto id = member(entry, "id", true, isString);
    if (!id)
        return std::unexpected(id.error());
    const auto name = member(entry, "name", false, isString);
    if (!name)
        return std::unexpected(name.error());
    const auto counts = member(entry, "file_counts", false, isObject);
    if (!counts)
        return std::unexpected(counts.error());
    std::optional<std::int64_t> total;
    if (*counts) {
        const auto t = member((*counts)->toObject(), "total", false, isInteger);
        if (!t)
            return std::unexpected(t.error());
        if (*t)
            total = json::readInteger(**t);
    }
    return VectorStore{(*id)->toString(), *name ? (*name)->toString() : QString(), total};
}

} // namespace

OpenAICompatibleKnowledgeBase::OpenAICompatibleKnowledgeBase(std::shared_ptr<NetworkGate> gate)
    : OpenAICompatibleKnowledgeBase(GatedTransport::make(std::move(gate), NetworkPurpose::knowledgeBase))
{
}

OpenAICompatibleKnowledgeBase::OpenAICompatibleKnowledgeBase(GatedTransport transport, Timeouts timeouts)
    : transport_(std::move(transport)), timeouts_(timeouts)
{
}

QByteArray OpenAICompatibleKnowledgeBase::pathPiece(const QString& identifier)
{
    return QUrl::toPercentEncoding(identifier);
}

QUrl OpenAICompatibleKnowledgeBase::url(const QUrl& address, const QString& path, const QList<QByteArray>& pieces)
{
    QUrl url = ModelServerAddress::apiBase(address, path);
    if (pieces.isEmpty())
        return url;
    QString encoded = url.path(QUrl::FullyEncoded);
    for (const QByteArray& piece : pieces) {
        if (!encoded.endsWith(QLatin1Char('/')))
            encoded += QLatin1Char('/');
        encoded += QString::fromLatin1(piece);
    }
    url.setPath(encoded, QUrl::StrictMode);
    return url;
}

QByteArray OpenAICompatibleKnowledgeBase::uploadBody(const QString& boundary, const QString& fileName,
                                                     const QString& text)
{
    QString name = fileName;
    name.remove(QLatin1Char('"'));
    const QByteArray bytes = text.toUtf8();
    QByteArray body;
    body.reserve(bytes.size() + 512);
    multipartField(QStringLiteral("--") + boundary, body);
    multipartField(QStringLiteral("Content-Disposition: form-data; name=\"purpose\""), body);
    multipartField(QString(), body);
    multipartField(QStringLiteral("assistants"), body);
    multipartField(QStringLiteral("--") + boundary, body);
    multipartField(QStringLiteral("Content-Disposition: form-data; name=\"file\"; filename=\"") + name
                       + QLatin1Char('"'),
                   body);
    multipartField(QStringLiteral("Content-Type: text/markdown"), body);
    multipartField(QString(), body);
    body += bytes;
    multipartField(QString(), body);
    multipartField(QStringLiteral("--") + boundary + QStringLiteral("--"), body);
    return body;
}

// --- replies

ModelServerResult<VectorStoreList> OpenAICompatibleKnowledgeBase::readStoreList(const QByteArray& body)
{
    const QString what = QStringLiteral("vector stores: ");
    const Decoded object = decodeObject(body);
    if (!object)
        return std::unexpected(badAnswer(what, object.error()));
    const auto data = member(*object, "data", true, isArray);
    if (!data)
        return std::unexpected(badAnswer(what, data.error()));
    const auto more = member(*object, "has_more", false, [](const QJsonValue& v) { return v.isBool(); });
    if (!more)
        return std::unexpected(badAnswer(what, more.error()));
    QList<VectorStore> entries;
    for (const QJsonValue& value : (*data)->toArray()) {
        auto entry = storeEntry(value);
        if (!entry)
            return std::unexpected(badAnswer(what, entry.error()));
        entries.append(std::move(*entry));
    }
    VectorStoreList list;
    list.hasMore = *more && (*more)->toBool();
    QSet<QString> seen;
    for (VectorStore& store : entries) {
        store.id = store.id.trimmed();
        if (store.id.isEmpty() || seen.contains(store.id))
            continue;
        seen.insert(store.id);
        list.stores.append(std::move(store));
    }
    return list;
}

ModelServerResult<VectorStore> OpenAICompatibleKnowledgeBase::readStore(const QByteArray& body)
{
    const Decoded object = decodeObject(body);
    if (!object)
        return std::unexpected(badAnswer(QStringLiteral("vector store: "), object.error()));
    auto store = storeEntry(*object);
    if (!store)
        return std::unexpected(badAnswer(QStringLiteral("vector store: "), store.error()));
    store->id = store->id.trimmed();
    if (store->id.isEmpty())
        return std::unexpected(ModelServerError::badAnswer(QStringLiteral("vector store without an id")));
    return *store;
}

ModelServerResult<QString> OpenAICompatibleKnowledgeBase::readUploadedFile(const QByteArray& body)
{
    const Decoded object = decodeObject(body);
    if (!object)
        return std::unexpected(badAnswer(QStringLiteral("file: "), object.error()));
    const auto id = member(*object, "id", true, isString);
    if (!id)
        return std::unexpected(badAnswer(QStringLiteral("file: "), id.error()));
    const QString trimmed = (*id)->toString().trimmed();
    if (trimmed.isEmpty())
        return std::unexpected(ModelServerError::badAnswer(QStringLiteral("file without an id")));
    return trimmed;
}

ModelServerResult<KnowledgeBaseFileStatus> OpenAICompatibleKnowledgeBase::readFileStatus(const QByteArray& body)
{
    const QString what = QStringLiteral("vector store file: ");
    const Decoded object = decodeObject(body);
    if (!object)
        return std::unexpected(badAnswer(what, object.error()));
    const auto status = member(*object, "status", true, isString);
    if (!status)
        return std::unexpected(badAnswer(what, status.error()));
    const auto lastError = member(*object, "last_error", false, isObject);
    if (!lastError)
        return std::unexpected(badAnswer(what, lastError.error()));
    std::optional<QString> message;
    if (*lastError) {
        const auto m = member((*lastError)->toObject(), "message", false, isString);
        if (!m)
            return std::unexpected(badAnswer(what, m.error()));
        if (*m && !(*m)->toString().isEmpty())
            message = (*m)->toString();
    }
    const QString text = (*status)->toString();
    if (text == QLatin1String("completed"))
        return KnowledgeBaseFileStatus::completed();
    if (text == QLatin1String("failed"))
        return KnowledgeBaseFileStatus::failed(message);
    if (text == QLatin1String("cancelled"))
        return KnowledgeBaseFileStatus::cancelled();
    if (text != QLatin1String("in_progress"))
        qCInfo(coreLog, "A knowledge base file's status this version does not know; asked again later");
    return KnowledgeBaseFileStatus::indexing();
}

ModelServerResult<void> OpenAICompatibleKnowledgeBase::checkDeleted(const QByteArray& body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (document.isObject()) {
        const QJsonValue deleted = document.object().value(QLatin1String("deleted"));
        if (deleted.isBool() && !deleted.toBool()) {
            qCWarning(coreLog, "The knowledge base answered a delete with deleted: false");
            return std::unexpected(ModelServerError::badAnswer(QStringLiteral("delete answered deleted: false")));
        }
    }
    return {};
}

ModelServerResult<void> OpenAICompatibleKnowledgeBase::checkAttached(const QByteArray& body)
{
    const QString what = QStringLiteral("vector store file: ");
    const Decoded object = decodeObject(body);
    if (!object)
        return std::unexpected(badAnswer(what, object.error()));
    const auto id = member(*object, "id", true, isString);
    if (!id)
        return std::unexpected(badAnswer(what, id.error()));
    if ((*id)->toString().trimmed().isEmpty())
        return std::unexpected(ModelServerError::badAnswer(QStringLiteral("vector store file without an id")));
    return {};
}

ModelServerResult<void> OpenAICompatibleKnowledgeBase::checkRemoved(const QByteArray& body)
{
    if (auto deleted = checkDeleted(body); !deleted)
        return deleted;
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject() || document.object().value(QLatin1String("deleted")) != QJsonValue(true))
        return std::unexpected(ModelServerError::badAnswer(QStringLiteral("remove answered without deleted: true")));
    return {};
}

// --- requests

ModelServerResult<QByteArray> OpenAICompatibleKnowledgeBase::send(const QByteArray& method, const QUrl& url,
                                                                  const Key& key,
                                                                  std::optional<QByteArray> jsonBody,
                                                                  const CancellationToken& token) const
{
    ModelServerCall call;
    call.url = url;
    call.method = method;
    call.headers = OpenAICompatibleConnection::authorizationHeaders(key);
    if (jsonBody) {
        call.setHeader("Content-Type", "application/json");
        call.body = std::move(jsonBody);
    }
    call.limitTo(timeouts_.other);
    return OpenAICompatibleConnection::perform(call, transport_, token);
}

// The answer's body; none when the server no longer had the file.
ModelServerResult<std::optional<QByteArray>>
OpenAICompatibleKnowledgeBase::sendDelete(const QUrl& url, const Key& key, const CancellationToken& token) const
{
    auto body = send(QByteArrayLiteral("DELETE"), url, key, std::nullopt, token);
    if (body)
        return std::move(*body);
    if (isStatus(body.error(), 404)) {
        qCInfo(coreLog, "The knowledge base no longer had a file Vesmar removes; counted as removed");
        return std::nullopt;
    }
    return std::unexpected(body.error());
}

QFuture<ModelServerResult<VectorStoreList>> OpenAICompatibleKnowledgeBase::listStores(const QUrl& address,
                                                                                      const Key& key) const
{
    return runBlocking<VectorStoreList>(
        [self = *this, address, key](const CancellationToken& token) -> ModelServerResult<VectorStoreList> {
        const auto body = self.send(QByteArrayLiteral("GET"), url(address, QStringLiteral("vector_stores")), key,
                                    std::nullopt, token);
        if (!body)
            return std::unexpected(body.error());
        return readStoreList(*body);
    });
}

QFuture<ModelServerResult<VectorStore>> OpenAICompatibleKnowledgeBase::createStore(const QString& name,
                                                                                   const QUrl& address,
                                                                                   const Key& key) const
{
    return runBlocking<VectorStore>(
        [self = *this, name, address, key](const CancellationToken& token) -> ModelServerResult<VectorStore> {
        const QJsonObject request{{QStringLiteral("bm25"), true}, {QStringLiteral("name"), name}};
        const auto body = self.send(QByteArrayLiteral("POST"), url(address, QStringLiteral("vector_stores")), key,
                                    json::serialize(request, json::Style::compact), token);
        if (!body)
            return std::unexpected(body.error());
        return readStore(*body);
    });
}

QFuture<ModelServerResult<VectorStore>> OpenAICompatibleKnowledgeBase::store(const QString& storeID,
                                                                             const QUrl& address,
                                                                             const Key& key) const
{
    return runBlocking<VectorStore>(
        [self = *this, storeID, address, key](const CancellationToken& token) -> ModelServerResult<VectorStore> {
        const auto body = self.send(QByteArrayLiteral("GET"),
                                    url(address, QStringLiteral("vector_stores"), {pathPiece(storeID)}), key,
                                    std::nullopt, token);
        if (!body)
            return std::unexpected(body.error());
        return readStore(*body);
    });
}

QFuture<ModelServerResult<QString>> OpenAICompatibleKnowledgeBase::uploadFile(const QString& fileName,
                                                                              const QString& text,
                                                                              const QUrl& address,
                                                                              const Key& key) const
{
    return runBlocking<QString>(
        [self = *this, fileName, text, address, key](const CancellationToken& token) -> ModelServerResult<QString> {
        const QString boundary =
            QStringLiteral("vesmar-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        ModelServerCall call;
        call.url = url(address, QStringLiteral("files"));
        call.method = QByteArrayLiteral("POST");
        call.headers = OpenAICompatibleConnection::authorizationHeaders(key);
        call.setHeader("Content-Type", ("multipart/form-data; boundary=" + boundary).toUtf8());
        call.body = uploadBody(boundary, fileName, text);
        call.limitTo(self.timeouts_.upload);
        qCInfo(coreLog, "Sending a meeting's transcript to the knowledge base");
        const auto body = OpenAICompatibleConnection::perform(call, self.transport_, token);
        if (!body)
            return std::unexpected(body.error());
        return readUploadedFile(*body);
    });
}

QFuture<ModelServerResult<void>> OpenAICompatibleKnowledgeBase::attachFile(const QString& fileID,
                                                                           const KnowledgeBaseAttributes& attributes,
                                                                           const QString& storeID,
                                                                           const QUrl& address, const Key& key) const
{
    return runBlocking<void>(
        [self = *this, fileID, attributes, storeID, address, key](const CancellationToken& token) -> ModelServerResult<void> {
        const QJsonObject chunking{
            {QStringLiteral("type"), QStringLiteral("static")},
            {QStringLiteral("static"), QJsonObject{{QStringLiteral("max_chunk_size_tokens"), 400},
                                                   {QStringLiteral("chunk_overlap_tokens"), 50}}},
        };
        const QJsonObject request{
            {QStringLiteral("file_id"), fileID},
            {QStringLiteral("attributes"), attributesObject(attributes)},
            {QStringLiteral("chunking_strategy"), chunking},
        };
        const auto body = self.send(QByteArrayLiteral("POST"),
                                    url(address, QStringLiteral("vector_stores"), {pathPiece(storeID), "files"}), key,
                                    json::serialize(request, json::Style::compact), token);
        if (!body)
            return std::unexpected(body.error());
        return checkAttached(*body);
    });
}

QFuture<ModelServerResult<KnowledgeBaseFileStatus>>
OpenAICompatibleKnowledgeBase::fileStatus(const QString& fileID, const QString& storeID, const QUrl& address,
                                          const Key& key) const
{
    return runBlocking<KnowledgeBaseFileStatus>(
        [self = *this, fileID, storeID, address, key](const CancellationToken& token) -> ModelServerResult<KnowledgeBaseFileStatus> {
            const auto body = self.send(
                QByteArrayLiteral("GET"),
                url(address, QStringLiteral("vector_stores"), {pathPiece(storeID), "files", pathPiece(fileID)}), key,
                std::nullopt, token);
            if (!body) {
                if (isStatus(body.error(), 404))
                    return KnowledgeBaseFileStatus::missing();
                return std::unexpected(body.error());
            }
            return readFileStatus(*body);
        });
}

QFuture<ModelServerResult<void>> OpenAICompatibleKnowledgeBase::updateAttributes(
    const KnowledgeBaseAttributes& attributes, const QString& fileID, const QString& storeID, const QUrl& address,
    const Key& key) const
{
    return runBlocking<void>(
        [self = *this, attributes, fileID, storeID, address, key](const CancellationToken& token) -> ModelServerResult<void> {
        const QJsonObject request{{QStringLiteral("attributes"), attributesObject(attributes)}};
        const auto body = self.send(
            QByteArrayLiteral("POST"),
            url(address, QStringLiteral("vector_stores"), {pathPiece(storeID), "files", pathPiece(fileID)}), key,
            json::serialize(request, json::Style::compact), token);
        if (!body)
            return std::unexpected(body.error());
        return {};
    });
}

QFuture<ModelServerResult<void>> OpenAICompatibleKnowledgeBase::removeFile(const QString& fileID,
                                                                           const QString& storeID,
                                                                           const QUrl& address, const Key& key) const
{
    return runBlocking<void>(
        [self = *this, fileID, storeID, address, key](const CancellationToken& token) -> ModelServerResult<void> {
        const auto body = self.sendDelete(
            url(address, QStringLiteral("vector_stores"), {pathPiece(storeID), "files", pathPiece(fileID)}), key, token);
        if (!body)
            return std::unexpected(body.error());
        return *body ? checkRemoved(**body) : ModelServerResult<void>();
    });
}

QFuture<ModelServerResult<void>> OpenAICompatibleKnowledgeBase::deleteFile(const QString& fileID,
                                                                           const QUrl& address, const Key& key) const
{
    return runBlocking<void>(
        [self = *this, fileID, address, key](const CancellationToken& token) -> ModelServerResult<void> {
        const auto body = self.sendDelete(url(address, QStringLiteral("files"), {pathPiece(fileID)}), key, token);
        if (!body)
            return std::unexpected(body.error());
        return *body ? checkDeleted(**body) : ModelServerResult<void>();
    });
}

} // namespace vesmar

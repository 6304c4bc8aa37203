/*
 * Talks to the vector-store API of an OpenAI-compatible server and turns its replies into typed
 * results. Each request runs as a job under runBlocking: url() builds the target, send() or
 * sendDelete() makes the round trip through the gated transport, and a static reader turns the
 * body into a value or a bad-answer error. uploadFile goes its own way because it sends multipart
 * with a longer timeout. The caller orders the steps for a document: uploadFile yields a file id,
 * attachFile puts that id in a store, and fileStatus tells how indexing went. removeFile and
 * deleteFile undo these two steps separately.
 */
#include "KnowledgeBaseConnection.h"

#include "base/Json.h"
#include "base/Log.h"
#include "network/ServerCall.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QtConcurrent>

namespace vesmar {

namespace {

using namespace answers;
using serverCall::JsonAnswer;

// Opens the nested variants one at a time with get_if, so a failure of another kind gives false
// instead of throwing. fileStatus and sendDelete use it to take a 404 out of the error path.
bool isStatus(const ModelServerFailure& failure, int code)
{
    const auto* server = std::get_if<ModelServerError>(&failure);
    const auto* status = server ? std::get_if<ModelServerError::Status>(&server->value) : nullptr;
    return status && status->code == code;
}

// Keeps texts as JSON strings and whole numbers as JSON numbers. The cast to qint64 picks
// QJsonValue's integer constructor on platforms where std::int64_t is a different type, where the
// call would otherwise be ambiguous.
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

// One store entry, read into the reply it stands in.
VectorStore storeEntry(JsonAnswer& read, const QJsonValue& value)
{
    // Failures are noted in the shared reader, not returned, so the result means something only
    // after the caller has checked read.failed().
    const QJsonObject entry = read.entry(value);
    const QJsonValue id = read.required(entry, "id", isString);
    const QJsonValue name = read.optional(entry, "name", isString);
    const QJsonValue counts = read.optional(entry, "file_counts", isObject);
    // Without file_counts this looks in an empty object, finds no total and leaves the count
    // unset. An unset count means the server gave none, which differs from a store with 0 files.
    const QJsonValue total = read.optional(counts.toObject(), "total", isInteger);
    return VectorStore{id.toString(), name.toString(),
                       total.isUndefined() ? std::nullopt : json::readInteger(total)};
}

} // namespace

// Fixes the purpose to knowledgeBase, so requests made through this constructor pass the gate
// under that purpose, with the standard timeouts.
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
    // A slash must not survive here, or one id would become two path pieces: "a/b" turns into
    // "a%2Fb". Ids need this before they go to url(), which does no encoding of its own.
    return QUrl::toPercentEncoding(identifier);
}

// The pieces must already be percent-encoded; fixed words such as "files" need no encoding. With
// an API base path of /v1, the path vector_stores and the pieces "a%2Fb" and "files" give
// /v1/vector_stores/a%2Fb/files.
QUrl OpenAICompatibleKnowledgeBase::url(const QUrl& address, const QString& path, const QList<QByteArray>& pieces)
{
    QUrl url = ModelServerAddress::apiBase(address, path);
    if (pieces.isEmpty())
        return url;
    // The path is taken in its encoded form because decoding and joining would lose the difference
    // between an escaped slash in an id and a real separator.
    QString encoded = url.path(QUrl::FullyEncoded);
    for (const QByteArray& piece : pieces) {
        if (!encoded.endsWith(QLatin1Char('/')))
            encoded += QLatin1Char('/');
        encoded += QString::fromLatin1(piece);
    }
    // StrictMode reads %XX as already encoded. DecodedMode would escape the percent signs again
    // and turn %2F into %252F, which names another id.
    url.setPath(encoded, QUrl::StrictMode);
    return url;
}

QByteArray OpenAICompatibleKnowledgeBase::uploadBody(const QString& boundary, const QString& fileName,
                                                     const QString& text)
{
    // Encoded once up front, so that the size used for the reservation is the byte count, not the
    // number of UTF-16 units. The extra 512 bytes are room for the part heads and delimiters; a
    // long file name only makes the array grow.
    const QByteArray bytes = text.toUtf8();
    QByteArray body;
    body.reserve(bytes.size() + 512);
    multipartPartHead(boundary, QStringLiteral("purpose"), std::nullopt, {}, body);
    multipartField(QStringLiteral("assistants"), body);
    multipartPartHead(boundary, QStringLiteral("file"), fileName, QStringLiteral("text/markdown"), body);
    body += bytes;
    multipartField(QString(), body);
    // The two dashes after the boundary mark the end of the whole multipart body; a delimiter
    // without them would announce another part. The boundary must be the one passed to
    // setMultipart.
    multipartField(QStringLiteral("--") + boundary + QStringLiteral("--"), body);
    return body;
}

// --- replies

ModelServerResult<VectorStoreList> OpenAICompatibleKnowledgeBase::readStoreList(const QByteArray& body)
{
    JsonAnswer read(QStringLiteral("vector stores: "));
    const QJsonObject object = read.object(body);
    const QJsonValue data = read.required(object, "data", isArray);
    const QJsonValue more = read.optional(object, "has_more", [](const QJsonValue& v) { return v.isBool(); });
    QList<VectorStore> entries;
    for (const QJsonValue& value : data.toArray())
        entries.append(storeEntry(read, value));
    // Checked once after the loop, so a single malformed entry fails the whole list and the caller
    // never gets a list with that entry silently dropped.
    if (read.failed())
        return read.error();
    VectorStoreList list;
    list.hasMore = more.toBool();
    QSet<QString> seen;
    for (VectorStore& store : entries) {
        store.id = store.id.trimmed();
        // Blank ids and repeats are skipped without an error, and the first entry of an id wins.
        // The ids " a", "a" and "" leave one store, "a", with the first entry's name. Trimming
        // comes first, or the first two would count as different.
        if (store.id.isEmpty() || seen.contains(store.id))
            continue;
        seen.insert(store.id);
        list.stores.append(std::move(store));
    }
    return list;
}

// Stricter than the list: a blank id is an error here, since the caller asked for one store and
// could not address it without an id.
ModelServerResult<VectorStore> OpenAICompatibleKnowledgeBase::readStore(const QByteArray& body)
{
    JsonAnswer read(QStringLiteral("vector store: "));
    VectorStore store = storeEntry(read, read.object(body));
    if (read.failed())
        return read.error();
    store.id = store.id.trimmed();
    if (store.id.isEmpty())
        return std::unexpected(ModelServerError::badAnswer(QStringLiteral("vector store without an id")));
    return store;
}

// Trims before the emptiness test, so an id of spaces is a bad answer. The caller needs a usable
// id, as it is the only handle for attaching or deleting the uploaded file.
ModelServerResult<QString> OpenAICompatibleKnowledgeBase::readUploadedFile(const QByteArray& body)
{
    JsonAnswer read(QStringLiteral("file: "));
    const QJsonValue id = read.required(read.object(body), "id", isString);
    if (read.failed())
        return read.error();
    const QString trimmed = id.toString().trimmed();
    if (trimmed.isEmpty())
        return std::unexpected(ModelServerError::badAnswer(QStringLiteral("file without an id")));
    return trimmed;
}

ModelServerResult<KnowledgeBaseFileStatus> OpenAICompatibleKnowledgeBase::readFileStatus(const QByteArray& body)
{
    JsonAnswer read(QStringLiteral("vector store file: "));
    const QJsonObject object = read.object(body);
    const QJsonValue status = read.required(object, "status", isString);
    const QJsonValue lastError = read.optional(object, "last_error", isObject);
    const QJsonValue m = read.optional(lastError.toObject(), "message", isString);
    if (read.failed())
        return read.error();
    // An absent and an empty message both become none, and the message is used only for the failed
    // status.
    std::optional<QString> message;
    if (!m.toString().isEmpty())
        message = m.toString();
    const QString text = status.toString();
    if (text == QLatin1String("completed"))
        return KnowledgeBaseFileStatus::completed();
    if (text == QLatin1String("failed"))
        return KnowledgeBaseFileStatus::failed(message);
    if (text == QLatin1String("cancelled"))
        return KnowledgeBaseFileStatus::cancelled();
    // An unknown status is treated like in_progress, not as an error, so a server with additional
    // states does not make the file count as failed. Only the unknown one is logged.
    if (text != QLatin1String("in_progress"))
        qCInfo(coreLog, "A knowledge base file's status this version does not know; asked again later");
    return KnowledgeBaseFileStatus::indexing();
}

// Lenient: only an explicit deleted: false is a failure. An empty body, one that is not a JSON
// object, or an object without the member passes, because the request itself has already
// succeeded. checkRemoved builds the strict variant on top of this.
ModelServerResult<void> OpenAICompatibleKnowledgeBase::checkDeleted(const QByteArray& body)
{
    if (const auto answer = json::parseObject(body)) {
        const QJsonValue deleted = answer->value(QLatin1String("deleted"));
        if (deleted.isBool() && !deleted.toBool()) {
            qCWarning(coreLog, "The knowledge base answered a delete with deleted: false");
            return std::unexpected(ModelServerError::badAnswer(QStringLiteral("delete answered deleted: false")));
        }
    }
    return {};
}

ModelServerResult<void> OpenAICompatibleKnowledgeBase::checkAttached(const QByteArray& body)
{
    JsonAnswer read(QStringLiteral("vector store file: "));
    const QJsonValue id = read.required(read.object(body), "id", isString);
    if (read.failed())
        return read.error();
    if (id.toString().trimmed().isEmpty())
        return std::unexpected(ModelServerError::badAnswer(QStringLiteral("vector store file without an id")));
    return {};
}

ModelServerResult<void> OpenAICompatibleKnowledgeBase::checkRemoved(const QByteArray& body)
{
    // Runs first so that deleted: false keeps its own log line and error text. What remains for
    // the test below is a missing member, another type such as the string "true", or a body that
    // is no object.
    if (auto deleted = checkDeleted(body); !deleted)
        return deleted;
    const auto answer = json::parseObject(body);
    if (!answer || answer->value(QLatin1String("deleted")) != QJsonValue(true))
        return std::unexpected(ModelServerError::badAnswer(QStringLiteral("remove answered without deleted: true")));
    return {};
}

// --- requests

ModelServerResult<QByteArray> OpenAICompatibleKnowledgeBase::send(const QByteArray& method, const QUrl& url,
                                                                  const Key& key,
                                                                  const std::optional<QJsonObject>& jsonBody,
                                                                  const CancellationToken& token) const
{
    // Blocks until the answer is there, so it belongs inside a runBlocking job. It uses the
    // shorter timeout, 60 seconds by default; uploads do not come through here.
    ModelServerCall call = serverCall::make(method, url, key, timeouts_.other);
    if (jsonBody)
        serverCall::setJson(call, *jsonBody);
    return serverCall::perform(call, transport_, token);
}

// The answer's body; none when the server no longer had the file.
ModelServerResult<std::optional<QByteArray>>
OpenAICompatibleKnowledgeBase::sendDelete(const QUrl& url, const Key& key, const CancellationToken& token) const
{
    // Three outcomes: an error, an empty optional for a 404, or the body for the caller to check.
    // Counting a 404 as done lets a delete be repeated after its first answer was lost.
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
    // The job captures a copy of this object and of its arguments, because it may still run after
    // the caller has dropped them. The other requests do the same.
    return runBlocking<VectorStoreList>(
        [self = *this, address, key](const CancellationToken& token) -> ModelServerResult<VectorStoreList> {
        // Asks for one page and sends no cursor; hasMore in the result is how the caller learns
        // that the list is incomplete.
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
                                    request, token);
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
        // A 404 stays an error here, unlike in fileStatus, so a vanished store reaches the caller
        // as a failure.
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
        // One boundary per upload, given to both the call and the body; if the two differed, the
        // server could not split the parts.
        const QString boundary = serverCall::newBoundary();
        ModelServerCall call =
            serverCall::make(QByteArrayLiteral("POST"), url(address, QStringLiteral("files")), key, self.timeouts_.upload);
        serverCall::setMultipart(call, boundary, uploadBody(boundary, fileName, text));
        qCInfo(coreLog, "Sending a meeting's transcript to the knowledge base");
        return serverCall::send(call, self.transport_, token, readUploadedFile);
    });
}

QFuture<ModelServerResult<void>> OpenAICompatibleKnowledgeBase::attachFile(const QString& fileID,
                                                                           const KnowledgeBaseAttributes& attributes,
                                                                           const QString& storeID,
                                                                           const QUrl& address, const Key& key) const
{
    return runBlocking<void>(
        [self = *this, fileID, attributes, storeID, address, key](const CancellationToken& token) -> ModelServerResult<void> {
        // Chunks of 400 tokens that overlap by 50 start 350 tokens apart: a text of 1000 tokens
        // gives 0 to 400, 350 to 750 and 700 to 1000. The overlap keeps a passage at a cut
        // readable in both neighbours.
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
                                    request, token);
        if (!body)
            return std::unexpected(body.error());
        // Success means that the server took the file into the store, not that it is searchable
        // yet; fileStatus reports the indexing.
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
                // A missing file is a state the caller can act on, so it becomes a value. Other
                // failures stay errors and say nothing about the file.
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
            request, token);
        if (!body)
            return std::unexpected(body.error());
        // The reply's body is not read: a successful request is enough, and no part of the answer
        // is passed on.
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
        // The outer value is the request's success, the inner one the optional body. After a 404
        // there is no body to check, and the removal counts as done.
        return *body ? checkRemoved(**body) : ModelServerResult<void>();
    });
}

QFuture<ModelServerResult<void>> OpenAICompatibleKnowledgeBase::deleteFile(const QString& fileID,
                                                                           const QUrl& address, const Key& key) const
{
    return runBlocking<void>(
        [self = *this, fileID, address, key](const CancellationToken& token) -> ModelServerResult<void> {
        // Addresses the uploaded file itself, outside any store, and accepts a reply without
        // deleted: true, which removeFile does not.
        const auto body = self.sendDelete(url(address, QStringLiteral("files"), {pathPiece(fileID)}), key, token);
        if (!body)
            return std::unexpected(body.error());
        return *body ? checkDeleted(**body) : ModelServerResult<void>();
    });
}

} // namespace vesmar

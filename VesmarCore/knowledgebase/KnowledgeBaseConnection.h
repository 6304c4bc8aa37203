#pragma once

#include "network/GatedTransport.h"
#include "network/ModelServerError.h"

#include <QFuture>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <variant>

namespace vesmar {

// One vector store as the server describes it.
struct VectorStore {
    QString id;
    QString name;
    std::optional<std::int64_t> files; // the server's total count of files in the store
    QString title() const { return name.isEmpty() ? id : name; }
    friend bool operator==(const VectorStore&, const VectorStore&) = default;
};

struct VectorStoreList {
    QList<VectorStore> stores;
    bool hasMore = false; // the server has stores beyond this first page
    friend bool operator==(const VectorStoreList&, const VectorStoreList&) = default;
};

// How far the server got with indexing one file of a store.
struct KnowledgeBaseFileStatus {
    struct Failed {
        std::optional<QString> message;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    enum class Simple { indexing, completed, cancelled, missing };
    std::variant<Failed, Simple> value;

    static KnowledgeBaseFileStatus failed(std::optional<QString> message) { return {Failed{std::move(message)}}; }
    static KnowledgeBaseFileStatus indexing() { return {Simple::indexing}; }
    static KnowledgeBaseFileStatus completed() { return {Simple::completed}; }
    static KnowledgeBaseFileStatus cancelled() { return {Simple::cancelled}; }
    static KnowledgeBaseFileStatus missing() { return {Simple::missing}; }
    bool is(Simple s) const { return std::holds_alternative<Simple>(value) && std::get<Simple>(value) == s; }
    friend bool operator==(const KnowledgeBaseFileStatus&, const KnowledgeBaseFileStatus&) = default;
};

// One attribute value of a document: a text or a whole number.
using KnowledgeBaseAttribute = std::variant<QString, std::int64_t>;
// Sorted by key, as the canonical text and the request bodies list them.
using KnowledgeBaseAttributes = std::map<QString, KnowledgeBaseAttribute>;

// The knowledge-base server. Every call gets the server's address (not the API base) and
// its key; results arrive on a network thread.
class KnowledgeBaseConnection {
public:
    virtual ~KnowledgeBaseConnection() = default;
    using Key = std::optional<QString>;

    virtual QFuture<ModelServerResult<VectorStoreList>> listStores(const QUrl& address, const Key& key) const = 0;
    virtual QFuture<ModelServerResult<VectorStore>> createStore(const QString& name, const QUrl& address,
                                                                const Key& key) const = 0;
    virtual QFuture<ModelServerResult<VectorStore>> store(const QString& storeID, const QUrl& address,
                                                          const Key& key) const = 0;
    // The new file's id: not empty, trimmed.
    virtual QFuture<ModelServerResult<QString>> uploadFile(const QString& fileName, const QString& text,
                                                           const QUrl& address, const Key& key) const = 0;
    virtual QFuture<ModelServerResult<void>> attachFile(const QString& fileID, const KnowledgeBaseAttributes& attributes,
                                                        const QString& storeID, const QUrl& address,
                                                        const Key& key) const = 0;
    // missing for a file the server answers 404 for.
    virtual QFuture<ModelServerResult<KnowledgeBaseFileStatus>> fileStatus(const QString& fileID,
                                                                           const QString& storeID,
                                                                           const QUrl& address,
                                                                           const Key& key) const = 0;
    virtual QFuture<ModelServerResult<void>> updateAttributes(const KnowledgeBaseAttributes& attributes,
                                                              const QString& fileID, const QString& storeID,
                                                              const QUrl& address, const Key& key) const = 0;
    // A 404 counts as removed.
    virtual QFuture<ModelServerResult<void>> removeFile(const QString& fileID, const QString& storeID,
                                                        const QUrl& address, const Key& key) const = 0;
    virtual QFuture<ModelServerResult<void>> deleteFile(const QString& fileID, const QUrl& address,
                                                        const Key& key) const = 0;
};

// The vector-store API of OpenAI-compatible servers, through the gate with the purpose
// knowledgeBase. Holds no state between calls.
class OpenAICompatibleKnowledgeBase final : public KnowledgeBaseConnection {
public:
    struct Timeouts {
        static Timeouts standard() { return {}; }
        std::chrono::milliseconds upload = std::chrono::seconds(300);
        std::chrono::milliseconds other = std::chrono::seconds(60);
    };

    explicit OpenAICompatibleKnowledgeBase(std::shared_ptr<NetworkGate> gate);
    explicit OpenAICompatibleKnowledgeBase(GatedTransport transport, Timeouts timeouts = Timeouts::standard());

    QFuture<ModelServerResult<VectorStoreList>> listStores(const QUrl& address, const Key& key) const override;
    QFuture<ModelServerResult<VectorStore>> createStore(const QString& name, const QUrl& address,
                                                        const Key& key) const override;
    QFuture<ModelServerResult<VectorStore>> store(const QString& storeID, const QUrl& address,
                                                  const Key& key) const override;
    QFuture<ModelServerResult<QString>> uploadFile(const QString& fileName, const QString& text, const QUrl& address,
                                                   const Key& key) const override;
    QFuture<ModelServerResult<void>> attachFile(const QString& fileID, const KnowledgeBaseAttributes& attributes,
                                                const QString& storeID, const QUrl& address,
                                                const Key& key) const override;
    QFuture<ModelServerResult<KnowledgeBaseFileStatus>> fileStatus(const QString& fileID, const QString& storeID,
                                                                   const QUrl& address, const Key& key) const override;
    QFuture<ModelServerResult<void>> updateAttributes(const KnowledgeBaseAttributes& attributes,
                                                      const QString& fileID, const QString& storeID,
                                                      const QUrl& address, const Key& key) const override;
    QFuture<ModelServerResult<void>> removeFile(const QString& fileID, const QString& storeID, const QUrl& address,
                                                const Key& key) const override;
    QFuture<ModelServerResult<void>> deleteFile(const QString& fileID, const QUrl& address,
                                                const Key& key) const override;

    // An identifier as exactly one path piece: RFC 3986 unreserved characters stay, all
    // else is %XX of its UTF-8 bytes.
    static QByteArray pathPiece(const QString& identifier);
    // The URL under the API base: the plain path first, then the encoded pieces.
    static QUrl url(const QUrl& address, const QString& path, const QList<QByteArray>& pieces = {});
    // The multipart body of an upload.
    static QByteArray uploadBody(const QString& boundary, const QString& fileName, const QString& text);

    // Reply readers, also for tests.
    static ModelServerResult<VectorStoreList> readStoreList(const QByteArray& body);
    static ModelServerResult<VectorStore> readStore(const QByteArray& body);
    static ModelServerResult<QString> readUploadedFile(const QByteArray& body);
    static ModelServerResult<KnowledgeBaseFileStatus> readFileStatus(const QByteArray& body);
    static ModelServerResult<void> checkDeleted(const QByteArray& body);
    // An attach succeeds on the vector store file it answers with (an object with an id); a
    // removal on an object with "deleted": true. A 2xx page of anything else is a bad answer.
    static ModelServerResult<void> checkAttached(const QByteArray& body);
    static ModelServerResult<void> checkRemoved(const QByteArray& body);

private:
    ModelServerResult<QByteArray> send(const QByteArray& method, const QUrl& url, const Key& key,
                                       const std::optional<QJsonObject>& jsonBody, const CancellationToken& token) const;
    ModelServerResult<std::optional<QByteArray>> sendDelete(const QUrl& url, const Key& key,
                                                            const CancellationToken& token) const;

    GatedTransport transport_;
    Timeouts timeouts_;
};

} // namespace vesmar

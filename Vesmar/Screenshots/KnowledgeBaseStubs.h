#pragma once

#include "knowledgebase/KnowledgeBaseConnection.h"

#include <QString>
#include <QUrl>

#include <mutex>

namespace vesmar::Screenshots {

// The knowledge-base server of the tour: nothing leaves the machine. It lists two demo
// stores, numbers the files it takes from 1, reports every file indexed at once, and fails
// uploads or removals with an unreachable server while a step asks it to.
class StubKnowledgeBaseConnection final : public KnowledgeBaseConnection {
public:
    struct State {
        bool uploadFails = false;
        bool removalFails = false;
        int uploaded = 0;
    };
    State state() const;
    void setUploadFails(bool fails);
    // Removing a file from its store and deleting it fail alike.
    void setRemovalFails(bool fails);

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

private:
    QFuture<ModelServerResult<void>> removal() const;

    mutable std::mutex mutex_;
    mutable State state_;
};

// The demo server's two stores: the team's meetings (12 files) and the project's
// documentation (40 files), no further page.
VectorStoreList demoKnowledgeBaseStores();
// The knowledge-base server in the demo office, and a second one, an archive.
QUrl officeKnowledgeBaseAddress();
QUrl archiveKnowledgeBaseAddress();
// The made-up key of the office base; it lives in the stage's in-memory key store only.
QString demoKnowledgeBaseKey();

} // namespace vesmar::Screenshots

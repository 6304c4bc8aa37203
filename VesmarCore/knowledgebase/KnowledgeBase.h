#pragma once

#include "network/OffMacModel.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace vesmar {

// The connected knowledge base: one vector store on one OpenAI-compatible server. Its key
// is in the key store under keyAccount, never here.
struct KnowledgeBase {
    static inline const QString keyAccount = QStringLiteral("knowledge-base");

    QUrl address;
    OffMacPlace place = OffMacPlace::ownServer;
    QString label;
    bool hasKey = false;
    QString storeID;
    QString storeName;
    bool removingCopies = false;

    // None when the label or store is blank or the address may not be used for the place.
    static std::optional<KnowledgeBase> make(const QUrl& address, OffMacPlace place, const QString& label, bool hasKey,
                                             const QString& storeID, const QString& storeName, bool removingCopies);

    struct ReadResult;
    // The stored text: no text is no base; a text that does not read is logged.
    static ReadResult read(const std::optional<QString>& text);
    std::optional<QString> encoded() const;
    KnowledgeBase markedRemovingCopies() const;

    QString addressText() const;
    QString storeTitle() const { return storeName.isEmpty() ? storeID : storeName; }
    bool isOnThisMac() const;
    bool matches(const std::optional<QString>& addressText, const std::optional<QString>& storeID) const;

    friend bool operator==(const KnowledgeBase&, const KnowledgeBase&) = default;
};

struct KnowledgeBase::ReadResult {
    std::optional<KnowledgeBase> base;
    bool unreadable = false;
};

} // namespace vesmar

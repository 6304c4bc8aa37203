#pragma once

#include "knowledgebase/KnowledgeBase.h"
#include "knowledgebase/KnowledgeBaseConnection.h"
#include "network/OffMacModel.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace vesmar {

class AppSettings;
class ServerKeyStore;

// Connects a knowledge base: the form asks for the server's address, a label, where it runs
// and an optional key, lists the server's vector stores and lets the user pick or create
// one; the notice then says what will be sent and where, and only its confirmation stores
// the base (its key in the key store). Made afresh each time the sheet is shown.
class KnowledgeBaseConnectSheet : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString address READ address WRITE setAddress NOTIFY changed)
    Q_PROPERTY(QString label READ label WRITE setLabel NOTIFY changed)
    Q_PROPERTY(QString key READ key WRITE setKey NOTIFY changed)
    // "server" or "cloud"; not asked while the address is this computer.
    Q_PROPERTY(QString place READ place WRITE setPlace NOTIFY changed)
    Q_PROPERTY(QVariantList placeEntries READ placeEntries CONSTANT)
    Q_PROPERTY(bool onThisComputer READ onThisComputer NOTIFY changed)
    // The ask row: why the address cannot be used, or what asking does.
    Q_PROPERTY(QString askNote READ askNote NOTIFY changed)
    Q_PROPERTY(bool canAsk READ canAsk NOTIFY changed)
    // "idle", "asking", "failed" or "listed".
    Q_PROPERTY(QString listing READ listing NOTIFY changed)
    Q_PROPERTY(QString listingFailure READ listingFailure NOTIFY changed)
    Q_PROPERTY(bool storesEmpty READ storesEmpty NOTIFY changed)
    Q_PROPERTY(bool storesMore READ storesMore NOTIFY changed)
    // MenuPicker entries: "choose a store" (value ""), then the stores by id.
    Q_PROPERTY(QVariantList storeEntries READ storeEntries NOTIFY changed)
    Q_PROPERTY(QString picked READ picked WRITE pick NOTIFY changed)
    Q_PROPERTY(QString newStore READ newStore WRITE setNewStore NOTIFY changed)
    Q_PROPERTY(bool creating READ creating NOTIFY changed)
    Q_PROPERTY(bool canCreate READ canCreate NOTIFY changed)
    Q_PROPERTY(QString createError READ createError NOTIFY changed)
    Q_PROPERTY(bool canContinue READ canContinue NOTIFY changed)
    Q_PROPERTY(bool showsNotice READ showsNotice NOTIFY changed)
    // The notice, for the base the form describes.
    Q_PROPERTY(QString baseLabel READ baseLabel NOTIFY changed)
    Q_PROPERTY(QString baseAddress READ baseAddress NOTIFY changed)
    Q_PROPERTY(QString placeSymbol READ placeSymbol NOTIFY changed)
    Q_PROPERTY(QString placeText READ placeText NOTIFY changed)
    Q_PROPERTY(QString whereText READ whereText NOTIFY changed)
    Q_PROPERTY(QString saveError READ saveError NOTIFY changed)

public:
    KnowledgeBaseConnectSheet(AppSettings& settings, std::shared_ptr<const KnowledgeBaseConnection> connection,
                              ServerKeyStore& keys, std::function<void()> startSync, QObject* parent = nullptr);

    QString address() const { return address_; }
    void setAddress(const QString& text);
    QString label() const { return label_; }
    void setLabel(const QString& text);
    QString key() const { return key_; }
    void setKey(const QString& text);
    QString place() const { return place_.rawValue(); }
    void setPlace(const QString& raw);
    QVariantList placeEntries() const;
    bool onThisComputer() const;
    std::optional<QString> addressProblem() const;
    // Why the form cannot be sent: its address, else its key.
    std::optional<QString> problem() const;
    QString askNote() const;
    bool canAsk() const { return !problem(); }
    QString listing() const;
    QString listingFailure() const;
    bool storesEmpty() const;
    bool storesMore() const;
    QVariantList storeEntries() const;
    QString picked() const { return picked_.value_or(QString()); }
    void pick(const QString& id);
    QString newStore() const { return newStore_; }
    void setNewStore(const QString& text);
    bool creating() const { return creating_; }
    bool canCreate() const;
    QString createError() const { return createError_.value_or(QString()); }
    bool canContinue() const { return base(false).has_value(); }
    bool showsNotice() const { return showsNotice_ && canContinue(); }
    QString baseLabel() const;
    QString baseAddress() const;
    QString placeSymbol() const;
    QString placeText() const;
    QString whereText() const;
    QString saveError() const { return saveError_.value_or(QString()); }

    // The base the form describes, or none.
    std::optional<KnowledgeBase> base(bool hasKey) const;

    // Shows the stores as if the server had just answered for the form's address and key,
    // without asking it (the renders and the tour).
    void presetListing(VectorStoreList list);

    Q_INVOKABLE void ask();
    Q_INVOKABLE void create();
    Q_INVOKABLE void continueToNotice();
    Q_INVOKABLE void connectBase();
    Q_INVOKABLE void cancel() { Q_EMIT done(); }

Q_SIGNALS:
    void changed();
    // The sheet closes: cancelled or connected.
    void done();

private:
    struct Idle {};
    struct Asking {};
    struct Failed {
        QString message;
    };
    using Listing = std::variant<Idle, Asking, Failed, VectorStoreList>;
    struct Asked {
        QUrl url;
        QString key;
        friend bool operator==(const Asked&, const Asked&) = default;
    };

    void forgetAnswers();
    std::optional<QString> trimmedKey() const;
    std::optional<VectorStore> pickedStore() const;

    AppSettings& settings_;
    std::shared_ptr<const KnowledgeBaseConnection> connection_;
    ServerKeyStore& keys_;
    std::function<void()> startSync_;

    QString address_;
    QString label_;
    OffMacPlace place_ = OffMacPlace::ownServer;
    QString key_;
    Listing listing_ = Idle{};
    std::optional<QString> picked_;
    QString newStore_;
    bool creating_ = false;
    std::optional<QString> createError_;
    bool showsNotice_ = false;
    std::optional<QString> saveError_;
    // The address and raw key of the last request for stores: a later answer for another
    // address or key is dropped.
    std::optional<Asked> asked_;
};

} // namespace vesmar

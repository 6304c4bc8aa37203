#pragma once

#include "settings/ModelServer.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <variant>

namespace vesmar {

// One model a server lists, or a saved model it no longer lists, as a sheet offers it.
struct FoundModel {
    QString name;
    bool fitsRole = false; // a model that serves no role cannot be ticked
    bool listed = true;    // false only for a saved model the server no longer lists
    bool save = false;
    ModelKind kind = ModelKind::language;

    // A server not saved yet: its names in its order, none ticked, each with its guessed kind.
    static QList<FoundModel> ofNewServer(const QStringList& names);
    // A saved server: the names it lists (ticked with the saved kind where saved), then the
    // saved models it no longer lists, ticked.
    static QList<FoundModel> ofSavedServer(const QStringList& names, const QList<ServerModel>& saved);

    friend bool operator==(const FoundModel&, const FoundModel&) = default;
};

// What the sheets that ask a server for its models share: the listing's state and the
// ticks and kinds the user gives the listed models.
class ServerListingSheet : public QObject {
    Q_OBJECT
    // "idle", "asking", "failed" or "listed".
    Q_PROPERTY(QString listing READ listing NOTIFY changed)
    Q_PROPERTY(QString listingFailure READ listingFailure NOTIFY changed)
    // {name, fitsRole, listed, save, kind}, in list order.
    Q_PROPERTY(QVariantList found READ found NOTIFY changed)
    // How many names the server lists now.
    Q_PROPERTY(QString listsText READ listsText NOTIFY changed)
    Q_PROPERTY(bool showsNoRoleNote READ showsNoRoleNote NOTIFY changed)
    Q_PROPERTY(QVariantList kindEntries READ kindEntries CONSTANT)

public:
    struct Idle {
        friend bool operator==(const Idle&, const Idle&) = default;
    };
    struct Asking {
        friend bool operator==(const Asking&, const Asking&) = default;
    };
    struct Failed {
        QString message;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    using Listing = std::variant<Idle, Asking, Failed, QList<FoundModel>>;

    using QObject::QObject;

    QString listing() const;
    QString listingFailure() const;
    QVariantList found() const;
    QString listsText() const;
    bool showsNoRoleNote() const;
    QVariantList kindEntries() const;

    const Listing& listingState() const { return listing_; }
    // The entries while listed, else none.
    const QList<FoundModel>* entries() const { return std::get_if<QList<FoundModel>>(&listing_); }
    // Shows a listing without asking (the renders and the tour).
    void presetListing(Listing listing);

    // Changes an entry while listed; an entry that fits no role is never ticked, and the
    // kind of an unticked entry stays.
    Q_INVOKABLE void setSave(const QString& name, bool save);
    Q_INVOKABLE void setKind(const QString& name, const QString& kind);
    // Asks the server again.
    Q_INVOKABLE virtual void retry() = 0;
    // The sheet closes without saving.
    Q_INVOKABLE void cancel() { Q_EMIT done(); }

Q_SIGNALS:
    void changed();
    // The sheet closes: cancelled or saved.
    void done();

protected:
    Listing listing_ = Idle{};

private:
    FoundModel* entry(const QString& name);
};

} // namespace vesmar

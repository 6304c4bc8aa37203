#pragma once

#include "network/OffMacModel.h"
#include "pages/settings/ServerListingSheet.h"

#include <QUrl>

#include <memory>
#include <optional>

namespace vesmar {

class AppSettings;
class ModelServerConnection;
class ServerKeyStore;

// Saves an OpenAI-compatible model server: its address, a label, where it runs and an
// optional key. Nothing is sent until the user asks the server for its models; saving
// stores the key in the key store first, then the server with the ticked models. The key
// is never read back: the field writes it, nothing shows it. Made afresh for each showing.
class AddServerSheet : public ServerListingSheet {
    Q_OBJECT
    Q_PROPERTY(QString address READ address WRITE setAddress NOTIFY changed)
    Q_PROPERTY(QString label READ label WRITE setLabel NOTIFY changed)
    // "server" or "cloud"; not asked while the address is this computer.
    Q_PROPERTY(QString place READ place WRITE setPlace NOTIFY changed)
    Q_PROPERTY(QVariantList placeEntries READ placeEntries CONSTANT)
    Q_PROPERTY(bool onThisComputer READ onThisComputer NOTIFY changed)
    // The ask row: why the address cannot be asked, or what asking does.
    Q_PROPERTY(QString askNote READ askNote NOTIFY changed)
    Q_PROPERTY(bool canAsk READ canAsk NOTIFY changed)
    Q_PROPERTY(bool canSave READ canSave NOTIFY changed)
    Q_PROPERTY(QString saveError READ saveError NOTIFY changed)
    // That the address leads to a server already saved, by its label; empty when none does.
    Q_PROPERTY(QString alreadySaved READ alreadySaved NOTIFY changed)

public:
    AddServerSheet(AppSettings& settings, std::shared_ptr<const ModelServerConnection> connection,
                   std::shared_ptr<ServerKeyStore> keys, QObject* parent = nullptr);

    QString address() const { return address_; }
    void setAddress(const QString& text);
    QString label() const { return label_; }
    void setLabel(const QString& text);
    QString place() const { return place_.rawValue(); }
    void setPlace(const QString& raw);
    QVariantList placeEntries() const;
    bool onThisComputer() const;
    std::optional<QString> addressProblem() const;
    // Why the form cannot be sent: its address, else its key.
    std::optional<QString> problem() const;
    QString askNote() const;
    bool canAsk() const { return !problem(); }
    bool canSave() const;
    QString saveError() const { return saveError_.value_or(QString()); }
    QString alreadySaved() const;

    // The server the sheet would save, with or without a key; none while nothing is listed
    // or the form fails: the address for the chosen place, or the key.
    std::optional<ModelServer> server(bool hasKey, const QString& id) const;

    Q_INVOKABLE void setKey(const QString& text);
    Q_INVOKABLE void ask();
    void retry() override { ask(); }
    Q_INVOKABLE void save();

private:
    struct Asked {
        QUrl url;
        QString key;
        friend bool operator==(const Asked&, const Asked&) = default;
    };

    void forgetAnswer();

    AppSettings& settings_;
    std::shared_ptr<const ModelServerConnection> connection_;
    std::shared_ptr<ServerKeyStore> keys_;

    QString address_;
    QString label_;
    OffMacPlace place_ = OffMacPlace::ownServer;
    QString key_;
    std::optional<QString> saveError_;
    // The address and the key as typed of the request whose answer is awaited; an answer to
    // another address or key is dropped.
    std::optional<Asked> asked_;
};

} // namespace vesmar

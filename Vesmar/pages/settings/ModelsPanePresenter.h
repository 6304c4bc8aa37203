#pragma once

#include "pages/settings/ModelsPaneSheets.h"
#include "pages/settings/SavedModelsSection.h"
#include "pages/shared/OllamaOfferSheet.h"
#include "settings/ModelServer.h"
#include "settings/ServerCheck.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <memory>
#include <optional>

namespace vesmar {

class AppSettings;
class ModelServerConnection;
class ServerKeyStore;
class SettingsPaneSelection;

// The Models pane: the offline note, the notice that stored choices were set aside, which
// model does the live, final and extracts work, per transcript language, and the saved
// model servers with their checks and their removal (with the server's key).
class ModelsPanePresenter : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool offline READ offline NOTIFY changed)
    Q_PROPERTY(bool canOpenPrivacy READ canOpenPrivacy CONSTANT)
    // Empty, or the text of the set-aside notice.
    Q_PROPERTY(QString setAsideText READ setAsideText NOTIFY changed)
    // NoticeRow maps: offline mode, then the set-aside choices.
    Q_PROPERTY(QVariantList notices READ notices NOTIFY changed)
    Q_PROPERTY(QString liveModel READ liveModel CONSTANT)
    // The final and extracts roles: {role, name, when, current, entries: [{text, value}],
    // languages: [{name, model}]}.
    Q_PROPERTY(QVariantList roles READ roles NOTIFY changed)
    // Saved servers: {id, address, detail, placeSymbol, placeText, dimmed, check ("",
    // "checking", "answered", "failed"), checkText, missingText, removeFailed}.
    Q_PROPERTY(QVariantList servers READ servers NOTIFY changed)
    Q_PROPERTY(bool askingRemoval READ askingRemoval NOTIFY changed)
    Q_PROPERTY(QString removalTitle READ removalTitle NOTIFY changed)
    Q_PROPERTY(QString removalMessage READ removalMessage NOTIFY changed)
    // The add-server, server-models and language sheets.
    Q_PROPERTY(vesmar::ModelsPaneSheets* sheets READ sheets CONSTANT)
    // The models kept on this computer and the models saved on servers.
    Q_PROPERTY(vesmar::SavedModelsSection* savedModels READ savedModels CONSTANT)
    // The local-server offer while it is shown; null otherwise and without an Ollama service.
    Q_PROPERTY(vesmar::OllamaOfferSheet* ollamaOffer READ ollamaOffer NOTIFY ollamaOfferChanged)
    Q_PROPERTY(bool canOfferOllama READ canOfferOllama CONSTANT)

public:
    // Without a connection or a key store the servers cannot be checked or their keys removed.
    ModelsPanePresenter(AppSettings& settings, SettingsPaneSelection* pane,
                        std::shared_ptr<const ModelServerConnection> connection = {},
                        std::shared_ptr<ServerKeyStore> keys = {}, SavedModelsSection::Owners models = {},
                        const OllamaService* ollama = nullptr, QObject* parent = nullptr);

    bool offline() const;
    bool canOpenPrivacy() const { return pane_ != nullptr; }
    QString setAsideText() const;
    QVariantList notices() const;
    QString liveModel() const;
    QVariantList roles() const;
    QVariantList servers() const;
    bool askingRemoval() const { return removing_.has_value(); }
    QString removalTitle() const;
    QString removalMessage() const;
    ModelsPaneSheets* sheets() const { return sheets_; }
    SavedModelsSection* savedModels() { return &savedModels_; }
    OllamaOfferSheet* ollamaOffer() const { return ollamaOffer_; }
    bool canOfferOllama() const { return ollama_ != nullptr; }

    // A role's default model, by the role's raw value and the model's identifier.
    Q_INVOKABLE void setDefaultModel(const QString& role, const QString& modelID);
    // Shows how a saved server's check ended; nothing for a server not saved.
    void showCheck(const QString& id, const std::expected<ServerCheck::Answer, ModelServerFailure>& outcome);

    // "openPrivacy", "dismissSetAside", "checkServer" (id), "removeServer" (id),
    // "confirmRemoveServer", "cancelRemoveServer", "addServer", "changeModels" (id),
    // "assignLanguage" (role), "useOllama".
    Q_INVOKABLE void act(const QString& action, const QString& argument = {});
    // The settings window closed: every sheet goes, with the work it started (an install
    // in Ollama is cancelled), and the pane opens next time as new: no check, no question,
    // no failed removal. Checks and removals still under way end unseen.
    void closeSheets();

Q_SIGNALS:
    void changed();
    void ollamaOfferChanged();

private:
    struct Check {
        enum class Kind { checking, answered, failed };
        Kind kind = Kind::checking;
        ServerCheck::Answer answer;
        QString failure;
    };

    std::optional<ModelServer> savedServer(const QString& id) const;
    void checkServer(const QString& id);
    void removeServer();
    void offerOllama();
    void closeOllamaOffer();

    AppSettings& settings_;
    QPointer<SettingsPaneSelection> pane_;
    std::shared_ptr<const ModelServerConnection> connection_;
    std::shared_ptr<ServerKeyStore> keys_;
    QHash<QString, Check> checks_;
    // Counts the closings: a check's answer applies only to the pane it was asked in.
    quint64 round_ = 0;
    std::optional<ModelServer> removing_;
    std::optional<QString> removeFailed_;
    ModelsPaneSheets* sheets_;
    SavedModelsSection savedModels_;
    const OllamaService* ollama_ = nullptr;
    QPointer<OllamaOfferSheet> ollamaOffer_;
};

} // namespace vesmar

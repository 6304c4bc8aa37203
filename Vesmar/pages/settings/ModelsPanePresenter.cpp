/*
 * Builds the pane's notices, role pickers and server rows from the settings each time they are
 * read, and takes the user's clicks as named actions through act(). Beside the settings it holds
 * passing state: check results by server id, the server a removal question is about, the last
 * failed removal and the open Ollama offer. Checks finish asynchronously and carry the round they
 * began in; closeSheets() starts a new round, so late answers go unused. Removing a server takes
 * two actions, one that asks and one that confirms.
 */
#include "pages/settings/ModelsPanePresenter.h"

#include "pages/shared/PageLog.h"
#include "base/ErrorLog.h"
#include "base/Log.h"
#include "base/Tasks.h"
#include "pages/settings/ModelChoiceTexts.h"
#include "pages/shared/SettingsPaneSelection.h"
#include "pages/shared/NoticeItems.h"
#include "settings/AppSettings.h"
#include "texts/ModelMessages.h"
#include "texts/Texts.h"

namespace vesmar {

// The sheets get the members connection_ and keys_, because the parameters have been moved from by
// then. Members are initialized in the order of their declaration, so both must stay declared
// before sheets_.
ModelsPanePresenter::ModelsPanePresenter(AppSettings& settings, SettingsPaneSelection* pane,
                                         std::shared_ptr<const ModelServerConnection> connection,
                                         std::shared_ptr<ServerKeyStore> keys, SavedModelsSection::Owners models,
                                         const OllamaService* ollama, QObject* parent)
    : QObject(parent)
    , settings_(settings)
    , pane_(pane)
    , connection_(std::move(connection))
    , keys_(std::move(keys))
    , sheets_(new ModelsPaneSheets(settings, connection_, keys_, this))
    , savedModels_(settings, std::move(models))
    , ollama_(ollama)
{
    // Its texts are built as they are read: a switch of the run's language has them read again.
    connect(&InterfaceTexts::instance(), &InterfaceTexts::switched, this, &ModelsPanePresenter::changed);
    // The lists and texts are computed from these settings and not cached. A further setting shown
    // in the pane needs its signal here, or the pane keeps the old value until something else
    // emits changed.
    for (auto signal : {&AppSettings::offlineModeChanged, &AppSettings::modelChoicesChanged,
                        &AppSettings::modelChoicesSetAsideChanged, &AppSettings::finalTranscriptModelChanged})
        connect(&settings_, signal, this, &ModelsPanePresenter::changed);
}

bool ModelsPanePresenter::offline() const
{
    return settings_.offlineMode();
}

QString ModelsPanePresenter::setAsideText() const
{
    const auto setAside = settings_.modelChoicesSetAside();
    // The qualifier is needed: inside the class the plain name finds this method, which takes no
    // argument.
    return setAside ? vesmar::setAsideText(*setAside) : QString();
}

QVariantList ModelsPanePresenter::notices() const
{
    using namespace NoticeItems;
    QVariantList result;
    if (offline()) {
        QVariantList items{text(localizedText(QStringLiteral("models.offlineNote")))};
        // Without a pane selection openPrivacy has nothing to switch, so the note stands without
        // its button.
        if (pane_)
            items.append(buttons({button(localizedText(QStringLiteral("models.openPrivacy")), QStringLiteral("openPrivacy"))}));
        result.append(notice(QStringLiteral("lock"), QStringLiteral("secondary"), items));
    }
    if (const QString setAside = setAsideText(); !setAside.isEmpty())
        result.append(notice(QStringLiteral("exclamationmark.triangle"), QStringLiteral("orange"),
                             {text(setAside), buttons({button(localizedText(QStringLiteral("models.setAsideDismiss")),
                                                              QStringLiteral("dismissSetAside"))})}));
    return result;
}

// The live model is fixed, so it is a plain text here: roles() leaves the live role out and
// setDefaultModel() refuses it.
QString ModelsPanePresenter::liveModel() const
{
    return ModelChoiceTexts::displayName(builtInModel::id(BuiltInModel::parakeetV3), settings_.modelChoices());
}

QVariantList ModelsPanePresenter::roles() const
{
    const ModelChoices choices = settings_.modelChoices();
    QVariantList roles;
    for (ModelRole role : {ModelRole::final, ModelRole::extracts}) {
        QVariantList entries;
        for (const QString& id : ModelChoiceTexts::roleModelIDs(role, choices)) {
            QString text = ModelChoiceTexts::displayName(id, choices);
            // A model that offline mode blocks stays in the list and is only marked in its text,
            // so a default that points to it still finds its entry.
            if (const auto target = choices.serverTarget(id);
                target && ModelChoiceTexts::unavailableOffline(target->server, settings_.offlineMode()))
                text = localizedFormat(QStringLiteral("models.unavailableOfflineChoice"), text);
            entries.append(QVariantMap{{"text", text}, {"value", id}});
        }
        QVariantList languages;
        const RoleAssignment assignment = choices.assignment(role);
        for (TranscriptLanguage language : ModelChoiceTexts::assignedLanguages(role, choices))
            languages.append(QVariantMap{
                {"name", ModelChoiceTexts::languageName(language)},
                {"model", ModelChoiceTexts::displayName(assignment.languages.value(transcriptLanguage::code(language)), choices)}});
        roles.append(QVariantMap{{"role", rawValue(role)},
                                 {"name", modelRoleName(role)},
                                 {"when", modelRoleWhenText(role)},
                                 {"current", settings_.defaultModelID(role)},
                                 {"entries", entries},
                                 {"languages", languages}});
    }
    return roles;
}

// Both arguments are strings and are checked before anything is stored: an unknown role, the live
// role or a model the role does not offer changes nothing. A server's language model given for the
// final role is refused, for instance, since roleModelIDs() lists speech models there.
void ModelsPanePresenter::setDefaultModel(const QString& role, const QString& modelID)
{
    const auto parsed = modelRoleFromRaw(role);
    if (!parsed || *parsed == ModelRole::live || !ModelChoiceTexts::roleModelIDs(*parsed, settings_.modelChoices()).contains(modelID))
        return;
    settings_.setDefaultModel(*parsed, modelID);
}

std::optional<ModelServer> ModelsPanePresenter::savedServer(const QString& id) const
{
    const ModelChoices choices = settings_.modelChoices();
    const ModelServer* server = choices.server(id);
    // Returns a copy, as choices is local and a pointer into it would not outlive the call.
    return server ? std::optional(*server) : std::nullopt;
}

QVariantList ModelsPanePresenter::servers() const
{
    const ModelChoices choices = settings_.modelChoices();
    const QString dot = QStringLiteral(" · ");
    QVariantList rows;
    for (const ModelServer& server : choices.servers) {
        // The detail is built in order: the label, a note if the server has a key, then the number
        // of saved models beside the number the server listed, such as 2 and 7.
        QString detail = server.label;
        if (server.hasKey)
            detail += dot + localizedText(QStringLiteral("models.keyInKeychain"));
        detail += dot + localizedFormat(QStringLiteral("models.savedCount"), plainNumber(choices.modelsOf(server.id).size()),
                                        plainNumber(server.listed));
        // server.place counts only for a server elsewhere. One on this computer takes its symbol
        // from this flag and passes no place to modelPlaceText().
        const bool here = server.isOnThisMac();
        // The check fields start empty and stay so for a server without an entry in checks_. An
        // empty removeFailed_ equals no id, so then no row is marked.
        QVariantMap row{{"id", server.id},
                        {"address", server.address.toString()},
                        {"detail", detail},
                        {"placeSymbol", here ? "laptopcomputer" : server.place == OffMacPlace::cloud ? "cloud" : "server.rack"},
                        {"placeText", modelPlaceText(here ? std::nullopt : std::optional(server.place))},
                        {"dimmed", ModelChoiceTexts::unavailableOffline(server, settings_.offlineMode())},
                        {"check", QString()},
                        {"checkText", QString()},
                        {"missingText", QString()},
                        {"removeFailed", removeFailed_ == server.id}};
        if (const auto it = checks_.constFind(server.id); it != checks_.constEnd()) {
            switch (it->kind) {
            case Check::Kind::checking:
                row["check"] = QStringLiteral("checking");
                row["checkText"] = localizedText(QStringLiteral("models.checking"));
                break;
            case Check::Kind::answered:
                row["check"] = QStringLiteral("answered");
                row["checkText"] = localizedFormat(QStringLiteral("models.checkWorks"), plainNumber(it->answer.listed));
                // Missing models do not make the check a failure: the server answered, and their
                // names go into a text of their own.
                if (!it->answer.missing.isEmpty())
                    row["missingText"] = localizedFormat(QStringLiteral("models.checkMissing"),
                                                         it->answer.missing.join(QStringLiteral(", ")));
                break;
            case Check::Kind::failed:
                row["check"] = QStringLiteral("failed");
                row["checkText"] = it->failure;
                break;
            }
        }
        rows.append(row);
    }
    return rows;
}

void ModelsPanePresenter::checkServer(const QString& id)
{
    const auto server = savedServer(id);
    // One check per server runs at a time. A finished one, answered or failed, may be started
    // again and its result is replaced.
    if (!server || !connection_ || !keys_ || (checks_.contains(id) && checks_[id].kind == Check::Kind::checking))
        return;
    // The entry is made before the request starts: it shows the check as under way and holds back
    // a second one.
    checks_[id] = Check{};
    Q_EMIT changed();
    // The key is read with the request, away from the main thread.
    whenDone(ServerCheck::check(*server, settings_.modelChoices().modelsOf(id), connection_, keys_), this,
             [this, id, round = round_](QFuture<std::expected<ServerCheck::Answer, ModelServerFailure>> done) {
                 // A cancelled task may have no result, and result() needs one to return.
                 if (done.isCanceled() || done.resultCount() == 0)
                     return;
                 const auto answer = done.result();
                 if (!answer)
                     qCInfo(settingsLog, "A saved model server's check failed: %s",
                            qUtf8Printable(logPrivate(errorLogText(answer.error()))));
                 // The round was copied when the check began. If it was 3 then and closeSheets()
                 // has made it 4, the answer is dropped, as it would put a result back into the
                 // checks just cleared. A failure is logged either way.
                 if (round == round_)
                     showCheck(id, answer);
             });
}

// Stores the outcome of a check for the server's row. A failure replaces the row's text but leaves
// the stored count of listed models as it was.
void ModelsPanePresenter::showCheck(const QString& id, const std::expected<ServerCheck::Answer, ModelServerFailure>& outcome)
{
    // A server removed meanwhile keeps no state.
    if (!savedServer(id))
        checks_.remove(id);
    else if (outcome) {
        // The answer is stored before the count is noted, so rows read again because of the
        // settings already show the finished check.
        checks_[id] = Check{Check::Kind::answered, *outcome, {}};
        // The row's count is what the server lists now.
        settings_.noteListedCount(id, outcome->listed);
    }
    else
        checks_[id] = Check{Check::Kind::failed, {}, serverFailureText(outcome.error())};
    Q_EMIT changed();
}

QString ModelsPanePresenter::removalTitle() const
{
    return localizedFormat(QStringLiteral("models.removeServerTitle"), removing_ ? removing_->label : QString());
}

QString ModelsPanePresenter::removalMessage() const
{
    return removing_ ? removeServerNote(removing_->hasKey) : QString();
}

void ModelsPanePresenter::removeServer()
{
    // Taking the server out closes the question whatever the outcome, and a second confirmation
    // finds nothing to do.
    const auto server = std::exchange(removing_, std::nullopt);
    if (!server)
        return;
    // The row drops its old check even if the removal then fails. An answer still on its way is
    // stored only if the server is still saved when it comes.
    checks_.remove(server->id);
    // The key goes before the server. If it cannot be removed, the server stays saved, so its row
    // can show the failure and the removal can be tried again with the same id. The other order
    // could leave a key in the Keychain that no saved server refers to.
    if (server->hasKey) {
        // Having no key store counts as a failed removal and takes the same path as an error from
        // the Keychain.
        const auto removed = keys_ ? keys_->removeKey(server->id)
                                   : std::expected<void, KeychainError>(std::unexpected(KeychainError{}));
        if (!removed) {
            qCCritical(settingsLog, "A server's key was not removed from the Keychain: %s",
                       qUtf8Printable(logPrivate(errorLogText(removed.error()))));
            // Holds one id, so a new failure takes the mark over from an earlier one. A removal
            // that succeeds clears it, and so does closeSheets().
            removeFailed_ = server->id;
            Q_EMIT changed();
            return;
        }
    }
    settings_.removeServer(server->id);
    removeFailed_.reset();
    Q_EMIT changed();
}

// The argument is a server's id for checkServer, removeServer and changeModels, and a role's raw
// value for assignLanguage; the other actions ignore it. An action that matches no branch does
// nothing.
void ModelsPanePresenter::act(const QString& action, const QString& argument)
{
    if (action == QLatin1String("checkServer")) {
        checkServer(argument);
    } else if (action == QLatin1String("removeServer")) {
        if (const auto server = savedServer(argument)) {
            // This only opens the question. It keeps a copy of the server, so the title and
            // message stay the same even if the saved choices change before the answer.
            removing_ = server;
            Q_EMIT changed();
        }
    } else if (action == QLatin1String("confirmRemoveServer")) {
        removeServer();
    } else if (action == QLatin1String("cancelRemoveServer")) {
        removing_.reset();
        Q_EMIT changed();
    } else if (action == QLatin1String("openPrivacy")) {
        if (pane_)
            pane_->select(SettingsPaneSelection::Pane::privacy);
    } else if (action == QLatin1String("dismissSetAside")) {
        settings_.dismissModelChoicesSetAside();
    } else if (action == QLatin1String("addServer")) {
        sheets_->openAddServer();
    } else if (action == QLatin1String("changeModels")) {
        sheets_->openServerModels(argument);
    } else if (action == QLatin1String("assignLanguage")) {
        if (const auto role = modelRoleFromRaw(argument))
            sheets_->openLanguages(*role);
    } else if (action == QLatin1String("useOllama")) {
        offerOllama();
    }
}

void ModelsPanePresenter::offerOllama()
{
    // At most one offer is open: a second request leaves the sheet as it is. Cancel and done both
    // end in closeOllamaOffer(), which makes room for the next.
    if (!ollama_ || ollamaOffer_)
        return;
    // No decline here: the pane's offer starts with the models and a cancel.
    ollamaOffer_ = new OllamaOfferSheet(settings_, *ollama_, savedModels_.extracts(),
                                        {.onCancel = [this] { closeOllamaOffer(); }, .onDone = [this] { closeOllamaOffer(); }},
                                        {}, {}, this);
    Q_EMIT ollamaOfferChanged();
}

void ModelsPanePresenter::closeSheets()
{
    sheets_->closeAll();
    closeOllamaOffer();
    // Raising the round and clearing the checks belong together: without the new round, a check
    // still running would write its result into the emptied map and show it when the pane opens
    // again.
    ++round_;
    checks_.clear();
    removing_.reset();
    removeFailed_.reset();
    savedModels_.reset();
    Q_EMIT changed();
}

void ModelsPanePresenter::closeOllamaOffer()
{
    // The sheet's callbacks and closeSheets() all lead here, so a call without an open offer has
    // to pass quietly, with no signal.
    if (!ollamaOffer_)
        return;
    // Called from the sheet's own action: it goes once that returns.
    std::exchange(ollamaOffer_, nullptr)->deleteLater();
    // The pointer is already null here, so whoever reads it on this signal finds no sheet, though
    // the object itself still waits for its deletion.
    Q_EMIT ollamaOfferChanged();
}

} // namespace vesmar

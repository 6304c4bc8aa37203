/*
 * Asks a saved server for its model names, merges the answer with the saved models, and writes the
 * ticked ones back. The request is asynchronous: list sets the asking state, and the callback
 * replaces it with entries or a failure message. Saving needs entries, so it does nothing in the
 * other states.
 */
#include "pages/settings/ServerModelsSheet.h"

#include "pages/shared/PageLog.h"
#include "base/ErrorLog.h"
#include "base/Log.h"
#include "base/Tasks.h"
#include "settings/AppSettings.h"
#include "settings/ServerCheck.h"
#include "texts/ModelMessages.h"
#include "texts/Texts.h"

namespace vesmar {

ServerModelsSheet::ServerModelsSheet(AppSettings& settings, ModelServer server,
                                     std::shared_ptr<const ModelServerConnection> connection,
                                     std::shared_ptr<const ServerKeyStore> keys, QObject* parent)
    : ServerListingSheet(parent)
    , settings_(settings)
    , server_(std::move(server))
    , connection_(std::move(connection))
    , keys_(std::move(keys))
{
}

QString ServerModelsSheet::title() const
{
    return localizedFormat(QStringLiteral("serverModels.title"), server_.label);
}

void ServerModelsSheet::appear()
{
    // Being shown again keeps an existing listing with its ticks; retry asks regardless.
    if (std::holds_alternative<Idle>(listing_))
        list();
}

void ServerModelsSheet::retry()
{
    list();
}

void ServerModelsSheet::list()
{
    if (!connection_ || !keys_)
        return;
    // This drops the previous entries and any unsaved ticks, and canSave turns false until entries
    // arrive.
    listing_ = Asking{};
    Q_EMIT changed();
    // The last answer to come is shown, whichever request it answers.
    whenDone(ServerCheck::listNames(server_, connection_, keys_), this,
             [this](QFuture<ModelServerResult<QStringList>> done) {
                 // result() needs a finished value, so a cancelled or empty future has to be
                 // passed over first.
                 if (done.isCanceled() || done.resultCount() == 0)
                     return;
                 const ModelServerResult<QStringList> names = done.result();
                 if (names) {
                     // The saved models are read when the answer arrives, not when the request was
                     // sent.
                     listing_ = FoundModel::ofSavedServer(*names, settings_.modelChoices().modelsOf(server_.id));
                 } else {
                     qCInfo(settingsLog, "A saved model server did not list its models: %s",
                            qUtf8Printable(logPrivate(errorLogText(names.error()))));
                     listing_ = Failed{serverFailureText(names.error())};
                 }
                 Q_EMIT changed();
             });
}

void ServerModelsSheet::save()
{
    const auto* list = entries();
    if (!list)
        return;
    QList<ServerModel> models;
    int listed = 0;
    for (const FoundModel& model : *list) {
        // Counted whether ticked or not: with five listed, two of them ticked, and one unlisted
        // saved model still ticked, listed is 5 and up to three models are saved.
        if (model.listed)
            ++listed;
        if (model.save)
            if (const auto saved = ServerModel::make(server_.id, model.name, model.kind))
                models.append(*saved);
    }
    // The count is what the server lists now; saved models it no longer lists are not in it.
    settings_.replaceServerModels(models, server_.id, listed);
    Q_EMIT done();
}

} // namespace vesmar

/*
 * Opens, replaces and closes up to three sheets, with one slot for each kind. Each open method
 * makes a sheet owned by this object and passes it to hold, which fills the slot, listens for the
 * sheet's done signal and announces the change. An old sheet goes through deleteLater, so it can
 * still exist for a moment after its slot is null or holds another.
 */
#include "pages/settings/ModelsPaneSheets.h"

#include "settings/AppSettings.h"

namespace vesmar {

ModelsPaneSheets::ModelsPaneSheets(AppSettings& settings, std::shared_ptr<const ModelServerConnection> connection,
                                   std::shared_ptr<ServerKeyStore> keys, QObject* parent)
    : QObject(parent)
    , settings_(settings)
    , connection_(std::move(connection))
    , keys_(std::move(keys))
{
}

template <class Sheet>
void ModelsPaneSheets::close(Sheet*& slot, void (ModelsPaneSheets::*notify)())
{
    if (!slot)
        return;
    slot->deleteLater();
    slot = nullptr;
    Q_EMIT(this->*notify)();
}

template <class Sheet>
void ModelsPaneSheets::hold(Sheet*& slot, Sheet* sheet, void (ModelsPaneSheets::*notify)())
{
    // The old sheet leaves without a signal of its own; the one at the end covers the swap.
    if (slot) {
        slot->deleteLater();
        slot = nullptr;
    }
    slot = sheet;
    // Queued: the sheet's own signal must return before the sheet goes.
    connect(sheet, &Sheet::done, this, [this, sheet, &slot, notify] {
        // A sheet replaced before its queued done arrives must not close the one that took its
        // place.
        if (slot == sheet)
            close(slot, notify);
    }, Qt::QueuedConnection);
    Q_EMIT(this->*notify)();
}

void ModelsPaneSheets::closeAll()
{
    close(addServer_, &ModelsPaneSheets::addServerChanged);
    close(serverModels_, &ModelsPaneSheets::serverModelsChanged);
    close(languages_, &ModelsPaneSheets::languagesChanged);
}

AddServerSheet* ModelsPaneSheets::openAddServer()
{
    if (!canAddServers())
        return nullptr;
    hold(addServer_, new AddServerSheet(settings_, connection_, keys_, this), &ModelsPaneSheets::addServerChanged);
    return addServer_;
}

ServerModelsSheet* ModelsPaneSheets::openServerModels(const QString& serverID)
{
    const ModelChoices choices = settings_.modelChoices();
    const ModelServer* server = choices.server(serverID);
    if (!server || !canAddServers())
        return nullptr;
    hold(serverModels_, new ServerModelsSheet(settings_, *server, connection_, keys_, this),
         &ModelsPaneSheets::serverModelsChanged);
    serverModels_->appear();
    return serverModels_;
}

LanguageAssignmentSheet* ModelsPaneSheets::openLanguages(ModelRole role)
{
    if (role == ModelRole::live)
        return nullptr;
    hold(languages_, new LanguageAssignmentSheet(settings_, role, this), &ModelsPaneSheets::languagesChanged);
    return languages_;
}

} // namespace vesmar

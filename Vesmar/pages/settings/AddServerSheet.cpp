/*
 * Keeps what is typed about a model server, asks that server for its models and stores it together
 * with the ticked ones. ask() takes the listing from idle to asking and then to found models or a
 * failure, and save() needs a found listing with at least one tick. Editing the address or the key
 * throws that listing away, while editing the label or the place keeps it. The same form check
 * stands before both asking and saving, so a place changed after the listing can still block the
 * save.
 */
#include "pages/settings/AddServerSheet.h"

#include "pages/shared/PageLog.h"
#include "base/ErrorLog.h"
#include "base/Log.h"
#include "base/Tasks.h"
#include "network/ModelServerConnection.h"
#include "network/ServerCall.h"
#include "pages/settings/ServerAddressCheck.h"
#include "settings/AppSettings.h"
#include "texts/ModelMessages.h"
#include "texts/Texts.h"

namespace vesmar {

AddServerSheet::AddServerSheet(AppSettings& settings, std::shared_ptr<const ModelServerConnection> connection,
                               std::shared_ptr<ServerKeyStore> keys, QObject* parent)
    : ServerListingSheet(parent)
    , settings_(settings)
    , connection_(std::move(connection))
    , keys_(std::move(keys))
{
}

void AddServerSheet::setAddress(const QString& text)
{
    // Writing the same text back must stop here, or it would throw away a listing that is still
    // valid.
    if (text == address_)
        return;
    address_ = text;
    forgetAnswer();
    Q_EMIT changed();
}

void AddServerSheet::setLabel(const QString& text)
{
    if (text == label_)
        return;
    label_ = text;
    Q_EMIT changed();
}

void AddServerSheet::setKey(const QString& text)
{
    if (text == key_)
        return;
    key_ = text;
    // What was listed answered the old key. It is dropped before the signal, so that readers of
    // changed() already find the listing idle.
    forgetAnswer();
    Q_EMIT changed();
}

void AddServerSheet::setPlace(const QString& raw)
{
    // The listing stays: only the address check changes with the place.
    const auto place = OffMacPlace::fromRawValue(raw);
    // A raw value that names no place leaves the current one as it is.
    if (!place || *place == place_)
        return;
    place_ = *place;
    Q_EMIT changed();
}

QVariantList AddServerSheet::placeEntries() const
{
    QVariantList entries;
    for (OffMacPlace::Value place : OffMacPlace::allCases)
        entries.append(QVariantMap{{"text", modelPlaceText(OffMacPlace(place))}, {"value", OffMacPlace(place).rawValue()}});
    return entries;
}

void AddServerSheet::forgetAnswer()
{
    // With no request on record, an answer still under way matches nothing in ask() and is dropped
    // there.
    asked_.reset();
    listing_ = Idle{};
    saveError_.reset();
}

bool AddServerSheet::onThisComputer() const
{
    return ServerAddressCheck::isOnThisComputer(address_);
}

std::optional<QString> AddServerSheet::addressProblem() const
{
    return ServerAddressCheck::problem(address_, place_);
}

std::optional<QString> AddServerSheet::problem() const
{
    return ServerAddressCheck::formProblem(address_, place_, key_);
}

QString AddServerSheet::askNote() const
{
    return problem().value_or(localizedText(QStringLiteral("server.askNote")));
}

QString AddServerSheet::alreadySaved() const
{
    // A second server at one address is allowed (another key, another label); the sheet
    // only says so.
    const auto url = ServerAddressCheck::addressURL(address_);
    if (!url)
        return {};
    // The first saved server with the same endpoint gives the label, even when several share it.
    for (const ModelServer& saved : settings_.modelChoices().servers)
        if (ModelServerAddress::sameEndpoint(saved.address, *url))
            return localizedFormat(QStringLiteral("server.alreadySaved"), saved.label);
    return {};
}

std::optional<ModelServer> AddServerSheet::server(bool hasKey, const QString& id) const
{
    const auto url = ServerAddressCheck::addressURL(address_);
    const auto* list = entries();
    // Plain HTTP goes only to this computer or the local network, whatever place the
    // models were listed under.
    if (!url || !list || problem())
        return std::nullopt;
    // A blank label falls back to the host alone, without scheme, port or path, in its ASCII form.
    QString label = label_.trimmed();
    if (label.isEmpty())
        label = url->host(QUrl::FullyEncoded);
    // The count covers every listed model, ticked or not: 12 listed with 3 ticked passes 12.
    return ModelServer::make(id, *url, place_, label, hasKey, int(list->size()), false);
}

bool AddServerSheet::canSave() const
{
    const auto* list = entries();
    const bool chosen = list && std::any_of(list->begin(), list->end(), [](const FoundModel& m) { return m.save; });
    // The server built here is thrown away. Its id is a filler, since only whether one can be
    // built matters.
    return chosen && server(false, QStringLiteral("check")).has_value();
}

void AddServerSheet::ask()
{
    const auto url = ServerAddressCheck::addressURL(address_);
    if (!url || problem() || !connection_)
        return;
    listing_ = Asking{};
    saveError_.reset();
    // The callback keeps its own copy of the address and key, while asked_ follows later edits and
    // requests; comparing the two tells whether the answer still belongs to the form.
    const Asked asked{*url, key_};
    asked_ = asked;
    Q_EMIT changed();
    // The connection sends the key only when it is not blank.
    whenDone(connection_->listModels(*url, key_), this, [this, asked](QFuture<ModelServerResult<QStringList>> done) {
        // result() may only be called on a future that holds a result.
        if (done.isCanceled() || done.resultCount() == 0)
            return;
        const ModelServerResult<QStringList> names = done.result();
        if (!names)
            qCInfo(settingsLog, "A model server did not list its models: %s",
                   qUtf8Printable(logPrivate(errorLogText(names.error()))));
        // Checked after the logging, so a late failure is still logged but cannot replace a newer
        // listing. If the key is edited during the request, asked_ is empty and the answer ends
        // here.
        if (asked_ != asked)
            return;
        if (names)
            listing_ = FoundModel::ofNewServer(*names);
        else
            listing_ = Failed{serverFailureText(names.error())};
        Q_EMIT changed();
    });
}

void AddServerSheet::save()
{
    if (!canSave() || !keys_)
        return;
    // A key of spaces alone counts as no key: the server is then marked as having none and nothing
    // is passed on to be stored.
    const QString key = key_.trimmed();
    const auto made = server(!key.isEmpty(), AppSettings::newServerID());
    if (!made)
        return;
    // The models carry the new server's id, so they are built after it. One that ServerModel::make
    // turns down is left out and the others are still saved.
    QList<ServerModel> models;
    for (const FoundModel& model : *entries())
        if (model.save)
            if (const auto saved = ServerModel::make(made->id, model.name, model.kind))
                models.append(*saved);
    const auto added = settings_.addServer(*made, models, key.isEmpty() ? std::nullopt : std::optional(key), *keys_);
    // On failure done() is not emitted and the typed values and ticks stay, so the user can save
    // again. The message lasts until the address or key changes or the server is asked again.
    if (!added) {
        qCCritical(settingsLog, "A server's key was not stored in the Keychain: %s",
                   qUtf8Printable(logPrivate(errorLogText(added.error()))));
        saveError_ = localizedText(QStringLiteral("server.keyNotStored"));
        Q_EMIT changed();
        return;
    }
    Q_EMIT done();
}

} // namespace vesmar

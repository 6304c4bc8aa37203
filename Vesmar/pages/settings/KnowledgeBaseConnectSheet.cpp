/*
 * Turns the form's raw text into a validated KnowledgeBase in steps: list the stores, pick or
 * create one, show the notice, connect. ServerAddressCheck gates each step again, because the form
 * can be edited between them. listing_ and picked_ hold what the server answered, and asked_ ties
 * that answer to the address and key it was given for. Editing either one drops them all through
 * forgetAnswers(). The notice getters don't store anything: they rebuild the base with base() on
 * each read, so one changed() signal is enough to refresh everything.
 */
#include "pages/settings/KnowledgeBaseConnectSheet.h"

#include "pages/shared/PageLog.h"
#include "base/ErrorLog.h"
#include "base/Log.h"
#include "base/Tasks.h"
#include "network/NetworkGate.h"
#include "pages/settings/ServerAddressCheck.h"
#include "settings/AppSettings.h"
#include "texts/ModelMessages.h"
#include "texts/Texts.h"

namespace vesmar {

KnowledgeBaseConnectSheet::KnowledgeBaseConnectSheet(AppSettings& settings,
                                                     std::shared_ptr<const KnowledgeBaseConnection> connection,
                                                     ServerKeyStore& keys, std::function<void()> startSync,
                                                     QObject* parent)
    : QObject(parent)
    , settings_(settings)
    , connection_(std::move(connection))
    , keys_(keys)
    , startSync_(std::move(startSync))
{
}

void KnowledgeBaseConnectSheet::setAddress(const QString& text)
{
    if (text == address_)
        return;
    address_ = text;
    // Stores listed for the old address say nothing about the new one, so the list, the pick and
    // the errors go before changed() has the getters read again.
    forgetAnswers();
    Q_EMIT changed();
}

// The label is never sent when stores are listed or created, so changing it keeps the listing and
// the pick.
void KnowledgeBaseConnectSheet::setLabel(const QString& text)
{
    if (text == label_)
        return;
    label_ = text;
    Q_EMIT changed();
}

void KnowledgeBaseConnectSheet::setKey(const QString& text)
{
    if (text == key_)
        return;
    key_ = text;
    // Another key may open other stores, so it invalidates the answers just as another address
    // does. The comparison above is on the raw text: adding one trailing space already counts as a
    // change.
    forgetAnswers();
    Q_EMIT changed();
}

void KnowledgeBaseConnectSheet::setPlace(const QString& raw)
{
    // The list stays: only the address check changes with the place.
    const auto place = OffMacPlace::fromRawValue(raw);
    // An unknown raw value is ignored just like an unchanged one, so place_ always holds a real
    // case.
    if (!place || *place == place_)
        return;
    place_ = *place;
    Q_EMIT changed();
}

QVariantList KnowledgeBaseConnectSheet::placeEntries() const
{
    QVariantList entries;
    for (OffMacPlace::Value place : OffMacPlace::allCases)
        entries.append(QVariantMap{{"text", modelPlaceText(OffMacPlace(place))}, {"value", OffMacPlace(place).rawValue()}});
    return entries;
}

// Resetting asked_ is what disowns requests still under way: their callbacks compare it with their
// own copy, and an empty optional equals none of them. creating_ stays as it is, because a running
// creation ends only in its own callback. Callers emit changed() themselves.
void KnowledgeBaseConnectSheet::forgetAnswers()
{
    asked_.reset();
    listing_ = Idle{};
    picked_.reset();
    createError_.reset();
    saveError_.reset();
}

bool KnowledgeBaseConnectSheet::onThisComputer() const
{
    return ServerAddressCheck::isOnThisComputer(address_);
}

std::optional<QString> KnowledgeBaseConnectSheet::addressProblem() const
{
    return ServerAddressCheck::problem(address_, place_);
}

std::optional<QString> KnowledgeBaseConnectSheet::problem() const
{
    return ServerAddressCheck::formProblem(address_, place_, key_);
}

QString KnowledgeBaseConnectSheet::askNote() const
{
    return problem().value_or(localizedText(QStringLiteral("kb.askNote")));
}

// A key of blanks only counts as no key, both in requests and in what connectBase() stores.
std::optional<QString> KnowledgeBaseConnectSheet::trimmedKey() const
{
    const QString trimmed = key_.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional(trimmed);
}

QString KnowledgeBaseConnectSheet::listing() const
{
    // The last branch takes whatever is left, which today is VectorStoreList. A new alternative in
    // Listing would be reported as "listed" unless it gets a branch of its own.
    return std::visit(
        [](const auto& state) -> QString {
            using T = std::decay_t<decltype(state)>;
            if constexpr (std::is_same_v<T, Idle>)
                return QStringLiteral("idle");
            else if constexpr (std::is_same_v<T, Asking>)
                return QStringLiteral("asking");
            else if constexpr (std::is_same_v<T, Failed>)
                return QStringLiteral("failed");
            else
                return QStringLiteral("listed");
        },
        listing_);
}

QString KnowledgeBaseConnectSheet::listingFailure() const
{
    const auto* failed = std::get_if<Failed>(&listing_);
    return failed ? failed->message : QString();
}

// False until an answer has come, so "no stores" can be told apart from "not asked yet".
bool KnowledgeBaseConnectSheet::storesEmpty() const
{
    const auto* list = std::get_if<VectorStoreList>(&listing_);
    return list && list->stores.isEmpty();
}

bool KnowledgeBaseConnectSheet::storesMore() const
{
    const auto* list = std::get_if<VectorStoreList>(&listing_);
    return list && list->hasMore;
}

QVariantList KnowledgeBaseConnectSheet::storeEntries() const
{
    // The first entry's empty value is what picked() returns when nothing is chosen, and pick()
    // turns it back into no choice.
    QVariantList entries{QVariantMap{{"text", localizedText(QStringLiteral("kb.chooseStore"))}, {"value", QString()}}};
    if (const auto* list = std::get_if<VectorStoreList>(&listing_))
        for (const VectorStore& store : list->stores)
            entries.append(QVariantMap{{"text", store.title()}, {"value", store.id}});
    return entries;
}

void KnowledgeBaseConnectSheet::pick(const QString& id)
{
    const std::optional<QString> next = id.isEmpty() ? std::nullopt : std::optional(id);
    if (next == picked_)
        return;
    picked_ = next;
    Q_EMIT changed();
}

// Looks the picked id up in the current listing. Without a listing, or with an id that is not in
// it, there is no store and so base() has none either.
std::optional<VectorStore> KnowledgeBaseConnectSheet::pickedStore() const
{
    const auto* list = std::get_if<VectorStoreList>(&listing_);
    if (!list || !picked_)
        return std::nullopt;
    for (const VectorStore& store : list->stores)
        if (store.id == *picked_)
            return store;
    return std::nullopt;
}

void KnowledgeBaseConnectSheet::setNewStore(const QString& text)
{
    if (text == newStore_)
        return;
    newStore_ = text;
    Q_EMIT changed();
}

bool KnowledgeBaseConnectSheet::canCreate() const
{
    // Nothing is sent to an address the check refuses, also after a switch of the place.
    return !creating_ && !newStore_.trimmed().isEmpty() && !problem();
}

// The one place where the form becomes a base. canContinue(), the notice getters and connectBase()
// all go through it, so what the notice shows is built from the same fields as what gets stored.
// hasKey only marks the base; the key itself is not part of it.
std::optional<KnowledgeBase> KnowledgeBaseConnectSheet::base(bool hasKey) const
{
    const auto url = ServerAddressCheck::addressURL(address_);
    const auto store = pickedStore();
    // A failing address or key never reaches the notice, whatever place it was listed under.
    if (!url || problem() || !store)
        return std::nullopt;
    // A label of blanks falls back to the host alone, without scheme, port or path. FullyEncoded
    // gives an international host name in its ASCII form.
    QString label = label_.trimmed();
    if (label.isEmpty())
        label = url->host(QUrl::FullyEncoded);
    return KnowledgeBase::make(*url, place_, label, hasKey, store->id, store->name, false);
}

void KnowledgeBaseConnectSheet::ask()
{
    const auto url = ServerAddressCheck::addressURL(address_);
    if (!url || problem())
        return;
    listing_ = Asking{};
    picked_.reset();
    createError_.reset();
    // The raw key is kept for the comparison while the trimmed one is sent. With " abc " typed,
    // the request carries "abc" but asked_ holds " abc ", the same text key_ has when the answer
    // arrives.
    const Asked asked{*url, key_};
    asked_ = asked;
    Q_EMIT changed();
    whenDone(connection_->listStores(*url, trimmedKey()), this, [this, asked](QFuture<ModelServerResult<VectorStoreList>> done) {
        if (done.isCanceled() || done.resultCount() == 0)
            return;
        const ModelServerResult<VectorStoreList> answer = done.result();
        // A failure is logged even if the form has moved on since; only showing it depends on
        // asked_ still matching.
        if (!answer) {
            qCInfo(settingsLog, "A knowledge base did not list its stores: %s",
                   qUtf8Printable(logPrivate(errorLogText(answer.error()))));
            if (asked_ == asked) {
                listing_ = Failed{serverFailureText(answer.error())};
                Q_EMIT changed();
            }
            return;
        }
        if (asked_ != asked)
            return;
        listing_ = *answer;
        // A single store is picked for the user. With two or more, or none, picked_ stays empty
        // and the form can't continue yet.
        if (answer->stores.size() == 1)
            picked_ = answer->stores.first().id;
        Q_EMIT changed();
    });
}

void KnowledgeBaseConnectSheet::presetListing(VectorStoreList list)
{
    // asked_ is filled as ask() would fill it, because create() adds its new store only while
    // asked_ matches the form it was started from.
    asked_.reset();
    if (const auto url = ServerAddressCheck::addressURL(address_))
        asked_ = Asked{*url, key_};
    // Has to read the list before it is moved into listing_ below.
    picked_ = list.stores.size() == 1 ? std::optional(list.stores.first().id) : std::nullopt;
    createError_.reset();
    listing_ = std::move(list);
    Q_EMIT changed();
}

// Needs a listing to add the new store to, a condition canCreate() does not check. Only one
// creation runs at a time, even if the address changes meanwhile.
void KnowledgeBaseConnectSheet::create()
{
    const QString name = newStore_.trimmed();
    const auto url = ServerAddressCheck::addressURL(address_);
    if (!url || name.isEmpty() || problem() || creating_ || !std::holds_alternative<VectorStoreList>(listing_))
        return;
    creating_ = true;
    createError_.reset();
    Q_EMIT changed();
    const Asked asked{*url, key_};
    whenDone(connection_->createStore(name, *url, trimmedKey()), this, [this, asked](QFuture<ModelServerResult<VectorStore>> done) {
        // Cleared before the outcome is looked at, so a cancelled or empty result also allows the
        // next creation.
        creating_ = false;
        if (!done.isCanceled() && done.resultCount() > 0) {
            const ModelServerResult<VectorStore> answer = done.result();
            if (!answer) {
                qCInfo(settingsLog, "A knowledge base store was not created: %s",
                       qUtf8Printable(logPrivate(errorLogText(answer.error()))));
                // The typed name is kept on failure, so the user can try again with it; only
                // success clears it.
                createError_ = serverFailureText(answer.error());
            } else if (auto* list = std::get_if<VectorStoreList>(&listing_); list && asked_ == asked) {
                // Reached only if the form still has the same address and key and shows a list. If
                // stores are being asked for again, listing_ is Asking and the new store is not
                // added here.
                list->stores.append(*answer);
                picked_ = answer->id;
                newStore_.clear();
                qCInfo(settingsLog, "A knowledge base store was created");
            }
        }
        Q_EMIT changed();
    });
}

void KnowledgeBaseConnectSheet::continueToNotice()
{
    if (!canContinue() || showsNotice_)
        return;
    // Nothing sets this back. showsNotice() also requires canContinue(), so the notice goes away
    // whenever the form stops describing a base.
    showsNotice_ = true;
    Q_EMIT changed();
}

QString KnowledgeBaseConnectSheet::baseLabel() const
{
    const auto shown = base(false);
    return shown ? shown->label : QString();
}

QString KnowledgeBaseConnectSheet::baseAddress() const
{
    const auto shown = base(false);
    return shown ? shown->addressText() : QString();
}

QString KnowledgeBaseConnectSheet::placeSymbol() const
{
    const auto shown = base(false);
    // Being on this computer is tested before the place, because place_ starts as ownServer and
    // keeps its value even when the address is local.
    if (!shown || shown->isOnThisMac())
        return QStringLiteral("laptopcomputer");
    return shown->place == OffMacPlace::cloud ? QStringLiteral("cloud") : QStringLiteral("server.rack");
}

QString KnowledgeBaseConnectSheet::placeText() const
{
    const auto shown = base(false);
    return modelPlaceText(!shown || shown->isOnThisMac() ? std::nullopt : std::optional(shown->place));
}

QString KnowledgeBaseConnectSheet::whereText() const
{
    const auto shown = base(false);
    return shown ? localizedFormat(QStringLiteral("kb.noticeWhere"), shown->storeTitle(), shown->label) : QString();
}

// Builds the base afresh instead of relying on the notice having been shown. A failure to store
// the key leaves the sheet open with saveError_ set, and neither the sync nor done() follows.
void KnowledgeBaseConnectSheet::connectBase()
{
    const auto key = trimmedKey();
    const auto connected = base(key.has_value());
    if (!connected)
        return;
    // The key goes to the key store only; the settings keep that the base has one.
    const auto stored = settings_.connectKnowledgeBase(*connected, key, keys_);
    if (!stored) {
        qCCritical(settingsLog, "The knowledge base's key was not stored in the Keychain: %s",
                   qUtf8Printable(logPrivate(errorLogText(stored.error()))));
        saveError_ = localizedText(QStringLiteral("kb.keyNotStored"));
        Q_EMIT changed();
        return;
    }
    // The sync starts only after the settings hold the base, and done() comes last because it
    // closes the sheet.
    if (startSync_)
        startSync_();
    Q_EMIT done();
}

} // namespace vesmar

/*
 * Turns model names into entries with a tick and a kind, and gives them to the interface as plain
 * maps. The listing is one variant, so entries exist only in its listed state; in the others the
 * readers return empty or false and the setters do nothing. Each edit that changes an entry emits
 * changed, so bound properties are read again.
 */
#include "pages/settings/ServerListingSheet.h"

#include "texts/ModelMessages.h"
#include "texts/Texts.h"

namespace vesmar {

QList<FoundModel> FoundModel::ofNewServer(const QStringList& names)
{
    QList<FoundModel> found;
    for (const QString& name : names) {
        const auto kind = modelKind::guess(name);
        // Without a guess the entry fits no role, and language only fills the kind field.
        found.append(FoundModel{name, kind.has_value(), true, false, kind.value_or(ModelKind::language)});
    }
    return found;
}

QList<FoundModel> FoundModel::ofSavedServer(const QStringList& names, const QList<ServerModel>& saved)
{
    QList<FoundModel> found;
    for (const ListedModel& row : ListedModel::list(names, saved)) {
        if (row.saved) {
            // A saved model counts as fitting without a guess from its name, so it can be unticked
            // and ticked again.
            found.append(FoundModel{row.saved->name, true, row.listed, true, row.saved->kind});
        } else {
            const auto kind = modelKind::guess(row.name);
            found.append(FoundModel{row.name, kind.has_value(), true, false, kind.value_or(ModelKind::language)});
        }
    }
    return found;
}

QString ServerListingSheet::listing() const
{
    // The indexes follow the order of the alternatives in Listing, so reordering those means
    // changing these cases too.
    switch (listing_.index()) {
    case 0: return QStringLiteral("idle");
    case 1: return QStringLiteral("asking");
    case 2: return QStringLiteral("failed");
    default: return QStringLiteral("listed");
    }
}

QString ServerListingSheet::listingFailure() const
{
    const auto* failed = std::get_if<Failed>(&listing_);
    return failed ? failed->message : QString();
}

QVariantList ServerListingSheet::found() const
{
    QVariantList rows;
    if (const auto* list = entries())
        for (const FoundModel& model : *list)
            rows.append(QVariantMap{{"name", model.name},
                                    {"fitsRole", model.fitsRole},
                                    {"listed", model.listed},
                                    {"save", model.save},
                                    {"kind", rawValue(model.kind)}});
    return rows;
}

QString ServerListingSheet::listsText() const
{
    const auto* list = entries();
    if (!list)
        return {};
    // Saved models that are gone from the server are left out: five listed names and one such
    // model make six entries but a count of 5.
    const auto listed = std::count_if(list->begin(), list->end(), [](const FoundModel& m) { return m.listed; });
    return localizedFormat(QStringLiteral("server.lists"), plainNumber(listed));
}

bool ServerListingSheet::showsNoRoleNote() const
{
    const auto* list = entries();
    return list && std::any_of(list->begin(), list->end(), [](const FoundModel& m) { return !m.fitsRole; });
}

QVariantList ServerListingSheet::kindEntries() const
{
    QVariantList result;
    for (ModelKind kind : {ModelKind::language, ModelKind::speech})
        result.append(QVariantMap{{"text", modelKindName(kind)}, {"value", rawValue(kind)}});
    return result;
}

void ServerListingSheet::presetListing(Listing listing)
{
    listing_ = std::move(listing);
    Q_EMIT changed();
}

FoundModel* ServerListingSheet::entry(const QString& name)
{
    // The result points into the list inside listing_, so it must not be kept once the listing is
    // replaced. If a name occurs twice, the first entry is the one found.
    auto* list = std::get_if<QList<FoundModel>>(&listing_);
    if (!list)
        return nullptr;
    const auto it = std::find_if(list->begin(), list->end(), [&](const FoundModel& m) { return m.name == name; });
    return it == list->end() ? nullptr : &*it;
}

void ServerListingSheet::setSave(const QString& name, bool save)
{
    FoundModel* model = entry(name);
    // Only ticking needs a role; unticking is always let through. An unchanged value emits
    // nothing.
    if (!model || model->save == save || (save && !model->fitsRole))
        return;
    model->save = save;
    Q_EMIT changed();
}

void ServerListingSheet::setKind(const QString& name, const QString& kind)
{
    FoundModel* model = entry(name);
    const auto parsed = modelKindFromRaw(kind);
    // A kind string that does not parse leaves the entry as it was.
    if (!model || !parsed || !model->save || model->kind == *parsed)
        return;
    model->kind = *parsed;
    Q_EMIT changed();
}

} // namespace vesmar

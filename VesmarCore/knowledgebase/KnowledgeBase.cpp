/*
 * Turns the knowledge base setting into JSON text and back, and checks its fields on the way in.
 * Stored text goes through read to decode, which parses the object and checks the types of its
 * fields, then hands them to make, where the rules on label, store and address are applied. The
 * encoded method writes the same keys that decode looks up, so a key or place name must change on
 * both sides together.
 */
#include "KnowledgeBase.h"

#include "base/Json.h"
#include "base/Log.h"
#include "network/NetworkGate.h"

namespace vesmar {

namespace {

struct KnowledgeBaseReadError {
    // The numbers go into the error identity, so reordering the cases changes the codes that are
    // reported.
    enum Code { notJSON = 1, notAnObject, missingOrMistyped, notABase } code = notJSON;
};
ErrorIdentity errorIdentity(const KnowledgeBaseReadError& e)
{
    return coreErrorIdentity("KnowledgeBase.ReadError", e.code);
}

// The place is stored by its case name.
QString placeName(OffMacPlace place)
{
    return place == OffMacPlace::cloud ? QStringLiteral("cloud") : QStringLiteral("ownServer");
}

// Matching is exact and case-sensitive; an unknown name gives nullopt, which decode reports as
// missingOrMistyped.
std::optional<OffMacPlace> placeFromName(const QString& name)
{
    if (name == QLatin1String("ownServer"))
        return OffMacPlace(OffMacPlace::ownServer);
    if (name == QLatin1String("cloud"))
        return OffMacPlace(OffMacPlace::cloud);
    return std::nullopt;
}

std::expected<KnowledgeBase, KnowledgeBaseReadError> decode(const QString& text)
{
    using E = KnowledgeBaseReadError;
    const auto object = json::parseObject(text.toUtf8());
    if (!object)
        return std::unexpected(E{object.error().code == json::ParseError::notAnObject ? E::notAnObject : E::notJSON});
    const auto addressText = json::readString(object->value(QStringLiteral("address")));
    const auto placeText = json::readString(object->value(QStringLiteral("place")));
    const auto label = json::readString(object->value(QStringLiteral("label")));
    const auto storeID = json::readString(object->value(QStringLiteral("storeID")));
    // A missing or null hasKey counts as false, while a value that readBool rejects empties the
    // optional and fails the decode. The test of !hasKey below therefore asks whether a value
    // exists, not whether it is true.
    std::optional<bool> hasKey = false;
    if (const QJsonValue v = object->value(QStringLiteral("hasKey")); !v.isUndefined() && !v.isNull())
        hasKey = json::readBool(v);
    const auto place = placeText ? placeFromName(*placeText) : std::nullopt;
    const QUrl address(addressText.value_or(QString()), QUrl::StrictMode);
    if (!addressText || !address.isValid() || !place || !label || !storeID || !hasKey)
        return std::unexpected(E{E::missingOrMistyped});
    // These two fields are optional: when unreadable they fall back to an empty name and false
    // instead of rejecting the base.
    const QString storeName = json::readString(object->value(QStringLiteral("storeName"))).value_or(QString());
    const bool removing = json::readBool(object->value(QStringLiteral("removingCopies"))).value_or(false);
    auto base = KnowledgeBase::make(address, *place, *label, *hasKey, *storeID, storeName, removing);
    if (!base)
        return std::unexpected(E{E::notABase});
    return *base;
}

} // namespace

std::optional<KnowledgeBase> KnowledgeBase::make(const QUrl& address, OffMacPlace place, const QString& label,
                                                 bool hasKey, const QString& storeID, const QString& storeName,
                                                 bool removingCopies)
{
    KnowledgeBase base{address, place, label.trimmed(), hasKey, storeID.trimmed(), storeName.trimmed(), removingCopies};
    if (base.label.isEmpty() || base.storeID.isEmpty())
        return std::nullopt;
    // An address on this Mac is tested by the ownServer rules even when the place is cloud; the
    // base still keeps the place it was given.
    const OffMacPlace tested = base.isOnThisMac() ? OffMacPlace(OffMacPlace::ownServer) : place;
    if (!tested.accepts(address))
        return std::nullopt;
    return base;
}

KnowledgeBase::ReadResult KnowledgeBase::read(const std::optional<QString>& text)
{
    // Absent text is not an error: nothing is logged, whereas text that fails to decode gives no
    // base and sets the second field to true.
    if (!text)
        return {};
    auto base = decode(*text);
    if (!base) {
        qCWarning(coreLog, "The knowledge base does not read: %s", qUtf8Printable(errorLogText(base.error())));
        return {std::nullopt, true};
    }
    return {std::move(*base), false};
}

std::optional<QString> KnowledgeBase::encoded() const
{
    const QJsonObject object{
        {QStringLiteral("address"), addressText()},
        {QStringLiteral("place"), placeName(place)},
        {QStringLiteral("label"), label},
        {QStringLiteral("hasKey"), hasKey},
        {QStringLiteral("storeID"), storeID},
        {QStringLiteral("storeName"), storeName},
        {QStringLiteral("removingCopies"), removingCopies},
    };
    return QString::fromUtf8(json::serialize(object, json::Style::compact));
}

KnowledgeBase KnowledgeBase::markedRemovingCopies() const
{
    // Going through make repeats its checks; if they fail, the result is an unchanged copy without
    // the new mark.
    return make(address, place, label, hasKey, storeID, storeName, true).value_or(*this);
}

QString KnowledgeBase::addressText() const
{
    return address.toString(QUrl::FullyEncoded);
}

bool KnowledgeBase::isOnThisMac() const
{
    return vesmar::isOnThisMac(address);
}

bool KnowledgeBase::matches(const std::optional<QString>& text, const std::optional<QString>& store) const
{
    // Both values must be present and exactly equal, the address in its fully encoded form, so an
    // equivalent URL spelled differently does not match.
    return text && store && *text == addressText() && *store == storeID;
}

} // namespace vesmar

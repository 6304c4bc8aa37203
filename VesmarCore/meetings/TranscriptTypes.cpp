#include "TranscriptTypes.h"

#include "base/Json.h"

#include <QJsonArray>

namespace vesmar {

QJsonObject Segment::toJson() const
{
    return QJsonObject{{QStringLiteral("start"), start}, {QStringLiteral("end"), end}, {QStringLiteral("text"), text}};
}

std::optional<Segment> Segment::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const auto start = json::readDouble(object.value(QLatin1String("start")));
    const auto end = json::readDouble(object.value(QLatin1String("end")));
    const auto text = json::readString(object.value(QLatin1String("text")));
    if (!start || !end || !text)
        return std::nullopt;
    return Segment{*start, *end, *text};
}

QJsonValue Segment::listToJson(const QList<Segment>& segments)
{
    QJsonArray array;
    for (const Segment& segment : segments)
        array.append(segment.toJson());
    return array;
}

std::optional<QList<Segment>> Segment::listFromJson(const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    QList<Segment> segments;
    for (const QJsonValue& element : value.toArray()) {
        auto segment = fromJson(element);
        if (!segment)
            return std::nullopt;
        segments.append(std::move(*segment));
    }
    return segments;
}

namespace transcriptLanguage {
namespace {
constexpr const char* kCodes[] = {"bg", "cs", "da", "de", "el", "en", "es", "et", "fi", "fr", "hr", "hu", "it",
                                  "lt", "lv", "mt", "nl", "pl", "pt", "ro", "ru", "sk", "sl", "sv", "uk"};
} // namespace

const std::array<TranscriptLanguage, 25>& allCases()
{
    static const std::array<TranscriptLanguage, 25> cases = [] {
        std::array<TranscriptLanguage, 25> all {};
        for (std::size_t i = 0; i < all.size(); ++i)
            all[i] = static_cast<TranscriptLanguage>(i);
        return all;
    }();
    return cases;
}

QString code(TranscriptLanguage language)
{
    return QString::fromLatin1(kCodes[static_cast<std::size_t>(language)]);
}

std::optional<TranscriptLanguage> fromCode(QStringView text)
{
    for (std::size_t i = 0; i < std::size(kCodes); ++i) {
        if (text == QLatin1String(kCodes[i]))
            return static_cast<TranscriptLanguage>(i);
    }
    return std::nullopt;
}

} // namespace transcriptLanguage
} // namespace vesmar

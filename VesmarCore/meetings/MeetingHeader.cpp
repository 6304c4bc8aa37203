#include "MeetingHeader.h"

#include "base/Files.h"
#include "base/Json.h"
#include "base/Log.h"
#include "meetings/MeetingTitle.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonParseError>

namespace vesmar {
namespace {

using Failure = MeetingJSON::Failure;

const QStringList& headerKeys()
{
    static const QStringList keys{
        QStringLiteral("startedAt"),      QStringLiteral("language"),    QStringLiteral("audioFile"),
        QStringLiteral("stopReason"),     QStringLiteral("title"),       QStringLiteral("titleSource"),
        QStringLiteral("pendingStem"),    QStringLiteral("audioDuration"), QStringLiteral("audioRemovedAt"),
        QStringLiteral("live"),           QStringLiteral("final"),       QStringLiteral("extracts"),
        QStringLiteral("knowledgeBase"),
    };
    return keys;
}

std::unexpected<Failure> decodeFailure(const QString& key)
{
    return std::unexpected(Failure{Failure::Kind::decodeFailed, 0, key});
}

// The header's keys as selected by the scanner, or, for text the scanner refuses, as the
// full parser read them: a meeting is listed exactly when its record reads.
struct Members {
    QHash<QString, QByteArrayView> texts;
    std::optional<QJsonObject> parsed;
    bool broken = false; // a selected value did not parse

    // The value of a key, or nothing when it is missing or null.
    std::optional<QJsonValue> value(const QString& key)
    {
        if (parsed) {
            const QJsonValue v = parsed->value(key);
            return v.isUndefined() || v.isNull() ? std::nullopt : std::optional(v);
        }
        const auto it = texts.constFind(key);
        if (it == texts.cend())
            return std::nullopt;
        const auto v = json::parseValue(*it);
        if (!v) {
            broken = true;
            return std::nullopt;
        }
        return v->isNull() ? std::nullopt : std::optional(*v);
    }
};

// The end of the string that starts at p (at its opening quote), past the closing quote.
const char* skipString(const char* p, const char* end)
{
    for (++p; p < end; ++p) {
        if (*p == '\\')
            ++p;
        else if (*p == '"')
            return p + 1;
    }
    return end;
}

const char* skipSpace(const char* p, const char* end)
{
    while (p < end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t'))
        ++p;
    return p;
}

// The end of the value that starts at p, for text whose syntax has been checked already.
const char* skipValue(const char* p, const char* end)
{
    int depth = 0;
    while (p < end) {
        const char c = *p;
        if (c == '"') {
            p = skipString(p, end);
            if (depth == 0)
                return p;
            continue;
        }
        if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            --depth;
            if (depth <= 0)
                return p + 1;
        } else if (depth == 0 && (c == ',' || c == ' ' || c == '\n' || c == '\r' || c == '\t')) {
            return p; // the end of a number or literal
        }
        ++p;
    }
    return end;
}

// The text of one member of an object whose syntax has been checked already (a span that
// selectMembers gave), the last one for a repeated key; nothing for another kind of value.
std::optional<QByteArrayView> checkedMember(QByteArrayView text, QByteArrayView key)
{
    const char* end = text.data() + text.size();
    const char* p = skipSpace(text.data(), end);
    if (p == end || *p != '{')
        return std::nullopt;
    std::optional<QByteArrayView> found;
    p = skipSpace(p + 1, end);
    while (p < end && *p == '"') {
        const char* keyEnd = skipString(p, end);
        QByteArrayView name(p + 1, keyEnd - p - 2);
        QByteArray decoded;
        if (name.contains('\\')) {
            const auto value = json::parseValue(QByteArrayView(p, keyEnd - p));
            decoded = value ? value->toString().toUtf8() : QByteArray();
            name = decoded;
        }
        p = skipSpace(keyEnd, end);
        if (p == end || *p != ':')
            return std::nullopt;
        p = skipSpace(p + 1, end);
        const char* valueEnd = skipValue(p, end);
        if (name == key)
            found = QByteArrayView(p, valueEnd - p);
        p = skipSpace(valueEnd, end);
        if (p < end && *p == ',')
            p = skipSpace(p + 1, end);
    }
    return found;
}

bool isNullText(QByteArrayView text)
{
    return text.trimmed() == QByteArrayView("null");
}

// The first `bytes` or so of a JSON string whose syntax has been checked already, closed
// again: the cut splits no escape and no UTF-8 sequence.
QByteArray stringStart(QByteArrayView quoted, qsizetype bytes)
{
    const char* begin = quoted.data() + 1;
    const char* end = quoted.data() + quoted.size() - 1;
    const char* cut = begin;
    while (cut < end && cut - begin < bytes)
        cut += *cut == '\\' ? (cut[1] == 'u' ? 6 : 2) : 1;
    while (cut < end && (static_cast<unsigned char>(*cut) & 0xC0) == 0x80)
        ++cut;
    return '"' + QByteArray(begin, cut - begin) + '"';
}

// The title as far as its cleaning can keep anything of it: a title can be as long as the
// file, and only its start is decoded, in growing pieces. Nothing when the whole is needed.
std::optional<QString> titleStart(QByteArrayView text)
{
    const QByteArrayView quoted = text.trimmed();
    if (quoted.size() < 2 || quoted.front() != '"')
        return std::nullopt;
    for (qsizetype bytes = 64 * 1024; bytes < quoted.size() - 2; bytes *= 4) {
        const auto start = json::parseValue(stringStart(quoted, bytes));
        if (!start)
            return std::nullopt;
        if (MeetingTitle::cleansAlike(start->toString()))
            return start->toString();
    }
    return std::nullopt;
}

} // namespace

MeetingHeader::PendingStem MeetingHeader::PendingStem::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return {};
    const QJsonObject object = value.toObject();
    return {json::readString(object.value(QLatin1String("from"))), json::readString(object.value(QLatin1String("to")))};
}

MeetingHeader::Seconds MeetingHeader::Seconds::fromJson(const QJsonValue& value)
{
    if (const auto seconds = json::readDouble(value)) {
        // A negative length is no length: it reads as not known.
        if (*seconds >= 0)
            return {*seconds};
        qCInfo(coreLog, "A meeting JSON's audioDuration is negative; the length is not known");
        return {};
    }
    if (!value.isNull() && !value.isUndefined())
        qCInfo(coreLog, "A meeting JSON's audioDuration is not a number; the length is not known");
    return {};
}

MeetingHeader::PlaceMark MeetingHeader::PlaceMark::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return {};
    const QJsonValue model = value.toObject().value(QLatin1String("model"));
    if (!model.isObject())
        return {};
    const QJsonObject object = model.toObject();
    const auto counts = [&](const char* key) {
        const QJsonValue v = object.value(QLatin1String(key));
        return !v.isUndefined() && !v.isNull();
    };
    return {counts("place") || counts("address")};
}

MeetingHeader::PlaceMark MeetingHeader::PlaceMark::fromText(QByteArrayView text)
{
    // Transcripts hold long segment lists beside their model: only the model is decoded,
    // and the text, already checked, is only skipped over.
    const auto model = checkedMember(text, "model");
    if (!model)
        return {};
    const auto value = json::parseValue(*model);
    if (!value)
        return {};
    return fromJson(QJsonObject{{QStringLiteral("model"), *value}});
}

MeetingHeader::ExtractsMark::Extract MeetingHeader::ExtractsMark::Extract::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return {};
    const QJsonValue versions = value.toObject().value(QLatin1String("versions"));
    if (!versions.isArray())
        return {};
    Extract extract;
    for (const QJsonValue& version : versions.toArray())
        extract.versions.append(PlaceMark::fromJson(version));
    return extract;
}

MeetingHeader::ExtractsMark MeetingHeader::ExtractsMark::fromJson(const QJsonValue& value)
{
    if (!value.isArray())
        return {};
    bool offMac = false;
    for (const QJsonValue& element : value.toArray()) {
        if (element.isNull())
            continue;
        const Extract extract = Extract::fromJson(element);
        offMac = offMac || std::any_of(extract.versions.cbegin(), extract.versions.cend(),
                                       [](const PlaceMark& mark) { return mark.isOffMac; });
    }
    return {offMac};
}

MeetingHeader::KnowledgeBaseMark MeetingHeader::KnowledgeBaseMark::fromJson(const QJsonValue& value)
{
    return {KnowledgeBaseCopy::fromJson(value)};
}

std::optional<QDateTime> MeetingHeader::parseDate(QStringView text)
{
    return json::parseDateWithOffset(text);
}

std::expected<MeetingHeader, MeetingJSON::Failure> MeetingHeader::decode(QByteArrayView bytes)
{
    Members members;
    if (auto selected = json::selectMembers(bytes, headerKeys())) {
        members.texts = std::move(*selected);
    } else {
        auto object = json::parseObject(bytes.toByteArray());
        if (!object) {
            if (object.error().code == json::ParseError::notAnObject)
                return std::unexpected(Failure{Failure::Kind::notAnObject, 0});
            return std::unexpected(Failure{Failure::Kind::parseFailed, object.error().code});
        }
        members.parsed = std::move(*object);
    }
    const auto value = [&](const QString& key) { return members.value(key); };
    const auto requiredText = [&](const QString& key) -> std::optional<QString> {
        const auto v = value(key);
        return v ? json::readString(*v) : std::nullopt;
    };
    // Missing and null are absent; anything else must be a text.
    const auto optionalText = [&](const QString& key, std::optional<QString>& out) {
        const auto v = value(key);
        if (!v)
            return true;
        out = json::readString(*v);
        return out.has_value();
    };

    MeetingHeader header;
    const QString startedAtKey = QStringLiteral("startedAt");
    const auto startedAtText = requiredText(startedAtKey);
    const auto startedAt = startedAtText ? parseDate(*startedAtText) : std::nullopt;
    if (!startedAt)
        return decodeFailure(startedAtKey);
    header.startedAt = *startedAt;
    for (const auto& [key, field] : {std::pair{QStringLiteral("language"), &header.language},
                                     std::pair{QStringLiteral("audioFile"), &header.audioFile}}) {
        const auto text = requiredText(key);
        if (!text)
            return decodeFailure(key);
        *field = *text;
    }
    const auto titleText = members.texts.constFind(QStringLiteral("title"));
    header.title = titleText != members.texts.cend() ? titleStart(*titleText) : std::nullopt;
    for (const auto& [key, field] : {std::pair{QStringLiteral("stopReason"), &header.stopReason},
                                     std::pair{QStringLiteral("title"), &header.title},
                                     std::pair{QStringLiteral("titleSource"), &header.titleSource}}) {
        if (!*field && !optionalText(key, *field))
            return decodeFailure(key);
    }
    if (const auto v = value(QStringLiteral("pendingStem")))
        header.pendingStem = PendingStem::fromJson(*v);
    if (const auto v = value(QStringLiteral("audioDuration")))
        header.audioDuration = Seconds::fromJson(*v);
    if (!optionalText(QStringLiteral("audioRemovedAt"), header.audioRemovedAt))
        return decodeFailure(QStringLiteral("audioRemovedAt"));
    for (const auto& [key, field] : {std::pair{QStringLiteral("live"), &header.live},
                                     std::pair{QStringLiteral("final"), &header.final}}) {
        if (members.parsed) {
            if (const auto v = value(key))
                *field = PlaceMark::fromJson(*v);
            continue;
        }
        const auto it = members.texts.constFind(key);
        if (it != members.texts.cend() && !isNullText(*it))
            *field = PlaceMark::fromText(*it);
    }
    if (const auto v = value(QStringLiteral("extracts")))
        header.extracts = ExtractsMark::fromJson(*v);
    if (const auto v = value(QStringLiteral("knowledgeBase")))
        header.knowledgeBase = KnowledgeBaseMark::fromJson(*v);
    if (members.broken)
        return std::unexpected(Failure{Failure::Kind::parseFailed, QJsonParseError::IllegalValue});
    return header;
}

namespace MeetingScan {

std::optional<MeetingHeader> readHeader(const QString& path)
{
    const auto bytes = MeetingJSON::readBytes(path);
    if (!bytes) {
        qCWarning(coreLog, "Cannot read a meeting JSON: %s", qPrintable(errorLogText(bytes.error())));
        return std::nullopt;
    }
    auto header = MeetingHeader::decode(*bytes);
    if (!header) {
        qCWarning(coreLog, "Cannot decode a meeting JSON: %s", qPrintable(errorLogText(header.error())));
        return std::nullopt;
    }
    return std::move(*header);
}

} // namespace MeetingScan

} // namespace vesmar

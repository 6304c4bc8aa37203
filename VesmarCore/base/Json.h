#pragma once

#include "ErrorLog.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QStringList>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include <expected>
#include <optional>

namespace vesmar::json {

// pretty: files (2-space indent, "key" : value, sorted keys, "/" as is).
// compact: settings values and request bodies (sorted keys, "/" written as "\/").
// prettyEscapedSlashes: pretty, with "/" written as "\/" (files whose format asks for it).
enum class Style { pretty, compact, prettyEscapedSlashes };

QByteArray serialize(const QJsonValue& value, Style style);
QByteArray serialize(const QJsonObject& object, Style style);

struct ParseError {
    int code = 0;     // QJsonParseError::ParseError, or notAnObject or notAnArray
    int offset = 0;
    static constexpr int notAnObject = 1000;
    static constexpr int notAnArray = 1001;
};
inline ErrorIdentity errorIdentity(const ParseError& e)
{
    return coreErrorIdentity("JSONParseError", e.code);
}

std::expected<QJsonObject, ParseError> parseObject(const QByteArray& bytes);
std::expected<QJsonArray, ParseError> parseArray(const QByteArray& bytes);

// The raw text of the named members of a top-level object, for readers that need a few
// keys of a large file: the whole text is checked for JSON syntax, but only the named
// values are kept (undecoded; the last one wins for a repeated key). Fails as parseObject
// does for a text that is not a JSON object. Pass the spans to parseValue.
std::expected<QHash<QString, QByteArrayView>, ParseError> selectMembers(QByteArrayView bytes, const QStringList& keys);
// One JSON value of any kind from its text.
std::expected<QJsonValue, ParseError> parseValue(QByteArrayView text);

// Strict readers: a value of the wrong kind reads as nothing.
std::optional<std::int64_t> readInteger(const QJsonValue& value);   // whole numbers only
std::optional<double> readDouble(const QJsonValue& value);          // finite numbers
std::optional<QString> readString(const QJsonValue& value);
std::optional<bool> readBool(const QJsonValue& value);
// A member that is missing or null counts as absent.
std::optional<QJsonValue> present(const QJsonObject& object, QLatin1String key);

// Dates are exactly "YYYY-MM-DDTHH:MM:SSZ" in UTC; fractions and offsets do not read.
std::optional<QDateTime> readDate(const QJsonValue& value);
std::optional<QDateTime> parseDate(QStringView text);
QString formatDate(const QDateTime& date);
// The meeting JSON's dates also read with a numeric zone offset ("+HH:MM" or "-HH:MM") in
// place of the "Z"; they are still written with "Z".
std::optional<QDateTime> parseDateWithOffset(QStringView text);
std::optional<QDateTime> readDateWithOffset(const QJsonValue& value);

} // namespace vesmar::json

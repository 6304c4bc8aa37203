#include "Json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QTimeZone>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace vesmar::json {
namespace {

void appendString(QByteArray& out, const QString& text, Style style)
{
    out += '"';
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '/': out += style == Style::compact ? "\\/" : "/"; break;
        default:
            if (u < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", u);
                out += buf;
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

void appendNumber(QByteArray& out, double d)
{
    if (!std::isfinite(d)) {
        out += "null"; // JSON has no NaN or infinity; writers validate before this.
        return;
    }
    constexpr double exactLimit = 9007199254740992.0; // 2^53
    if (d == std::trunc(d) && std::fabs(d) < exactLimit) {
        out += QByteArray::number(static_cast<qint64>(d));
        return;
    }
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, d);
    out.append(buf, res.ptr - buf);
}

void appendIndent(QByteArray& out, int depth)
{
    out += '\n';
    out.append(QByteArray(depth * 2, ' '));
}

void appendValue(QByteArray& out, const QJsonValue& value, Style style, int depth);

void appendObject(QByteArray& out, const QJsonObject& object, Style style, int depth)
{
    if (object.isEmpty()) {
        out += "{}";
        return;
    }
    QStringList keys = object.keys();
    std::sort(keys.begin(), keys.end());
    out += '{';
    bool first = true;
    for (const QString& key : keys) {
        if (!first)
            out += ',';
        first = false;
        if (style == Style::pretty)
            appendIndent(out, depth + 1);
        appendString(out, key, style);
        out += style == Style::pretty ? " : " : ":";
        appendValue(out, object.value(key), style, depth + 1);
    }
    if (style == Style::pretty)
        appendIndent(out, depth);
    out += '}';
}

void appendArray(QByteArray& out, const QJsonArray& array, Style style, int depth)
{
    if (array.isEmpty()) {
        out += "[]";
        return;
    }
    out += '[';
    bool first = true;
    for (const QJsonValue& element : array) {
        if (!first)
            out += ',';
        first = false;
        if (style == Style::pretty)
            appendIndent(out, depth + 1);
        appendValue(out, element, style, depth + 1);
    }
    if (style == Style::pretty)
        appendIndent(out, depth);
    out += ']';
}

void appendValue(QByteArray& out, const QJsonValue& value, Style style, int depth)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined: out += "null"; break;
    case QJsonValue::Bool: out += value.toBool() ? "true" : "false"; break;
    case QJsonValue::Double: {
        // Qt keeps whole numbers that fit 64 bits as integers; write them exactly.
        const qint64 asInteger = value.toInteger(std::numeric_limits<qint64>::min());
        if (asInteger != std::numeric_limits<qint64>::min() && static_cast<double>(asInteger) == value.toDouble())
            out += QByteArray::number(asInteger);
        else
            appendNumber(out, value.toDouble());
        break;
    }
    case QJsonValue::String: appendString(out, value.toString(), style); break;
    case QJsonValue::Array: appendArray(out, value.toArray(), style, depth); break;
    case QJsonValue::Object: appendObject(out, value.toObject(), style, depth); break;
    }
}

} // namespace

QByteArray serialize(const QJsonValue& value, Style style)
{
    QByteArray out;
    appendValue(out, value, style, 0);
    return out;
}

QByteArray serialize(const QJsonObject& object, Style style)
{
    QByteArray out;
    appendObject(out, object, style, 0);
    return out;
}

std::expected<QJsonObject, ParseError> parseObject(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return std::unexpected(ParseError{error.error, error.offset});
    if (!document.isObject())
        return std::unexpected(ParseError{ParseError::notAnObject, 0});
    return document.object();
}

std::optional<std::int64_t> readInteger(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    if (!std::isfinite(d) || d != std::trunc(d))
        return std::nullopt;
    constexpr qint64 sentinel = std::numeric_limits<qint64>::min();
    const qint64 exact = value.toInteger(sentinel);
    if (exact != sentinel)
        return exact;
    if (std::fabs(d) >= 9223372036854775808.0)
        return std::nullopt;
    return static_cast<std::int64_t>(d);
}

std::optional<double> readDouble(const QJsonValue& value)
{
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        return std::nullopt;
    return value.toDouble();
}

std::optional<QString> readString(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<bool> readBool(const QJsonValue& value)
{
    if (!value.isBool())
        return std::nullopt;
    return value.toBool();
}

std::optional<QDateTime> parseDate(QStringView text)
{
    // YYYY-MM-DDTHH:MM:SSZ, exactly 20 characters.
    if (text.size() != 20)
        return std::nullopt;
    static constexpr char shape[] = "dddd-dd-ddTdd:dd:ddZ";
    for (qsizetype i = 0; i < 20; ++i) {
        const QChar c = text[i];
        if (shape[i] == 'd' ? !(c >= QLatin1Char('0') && c <= QLatin1Char('9')) : c != QLatin1Char(shape[i]))
            return std::nullopt;
    }
    const auto number = [&](qsizetype from, qsizetype length) { return text.mid(from, length).toInt(); };
    const QDate date(number(0, 4), number(5, 2), number(8, 2));
    const QTime time(number(11, 2), number(14, 2), number(17, 2));
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::UTC);
}

std::optional<QDateTime> readDate(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    return parseDate(value.toString());
}

QString formatDate(const QDateTime& date)
{
    return date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z');
}

} // namespace vesmar::json

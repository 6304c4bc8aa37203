#include "Json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QTimeZone>

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace vesmar::json {
namespace {

void appendEscapedUtf8(QByteArray& out, QByteArrayView utf8, Style style)
{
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
        case '/': out += style == Style::pretty ? "/" : "\\/"; break;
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
}

void appendString(QByteArray& out, const QString& text, Style style)
{
    out += '"';
    // A lone surrogate has no UTF-8 form: it is written back as the escape it was read
    // from, so a rewrite keeps the text as it was.
    const QStringView view(text);
    qsizetype from = 0;
    for (qsizetype i = 0; i < view.size(); ++i) {
        const QChar ch = view[i];
        if (!ch.isSurrogate())
            continue;
        if (ch.isHighSurrogate() && i + 1 < view.size() && view[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        appendEscapedUtf8(out, view.mid(from, i - from).toUtf8(), style);
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(ch.unicode()));
        out += buf;
        from = i + 1;
    }
    appendEscapedUtf8(out, view.mid(from).toUtf8(), style);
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
        if (style != Style::compact)
            appendIndent(out, depth + 1);
        appendString(out, key, style);
        out += style != Style::compact ? " : " : ":";
        appendValue(out, object.value(key), style, depth + 1);
    }
    if (style != Style::compact)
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
        if (style != Style::compact)
            appendIndent(out, depth + 1);
        appendValue(out, element, style, depth + 1);
    }
    if (style != Style::compact)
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

namespace {

// The document of a text that is JSON of the kind asked for.
std::expected<QJsonDocument, ParseError> parseDocument(const QByteArray& bytes, bool (QJsonDocument::*isKind)() const,
                                                       int otherKind)
{
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return std::unexpected(ParseError{error.error, error.offset});
    if (!(document.*isKind)())
        return std::unexpected(ParseError{otherKind, 0});
    return document;
}

} // namespace

std::expected<QJsonObject, ParseError> parseObject(const QByteArray& bytes)
{
    const auto document = parseDocument(bytes, &QJsonDocument::isObject, ParseError::notAnObject);
    if (!document)
        return std::unexpected(document.error());
    return document->object();
}

std::expected<QJsonArray, ParseError> parseArray(const QByteArray& bytes)
{
    const auto document = parseDocument(bytes, &QJsonDocument::isArray, ParseError::notAnArray);
    if (!document)
        return std::unexpected(document.error());
    return document->array();
}

namespace {

// Checks JSON syntax without building values. Depth is limited so a hostile file cannot
// exhaust the stack.
class SyntaxScanner {
public:
    explicit SyntaxScanner(QByteArrayView text) : p_(text.data()), begin_(text.data()), end_(text.data() + text.size()) {}

    const char* position() const { return p_; }
    int offset() const { return static_cast<int>(p_ - begin_); }
    bool atEnd() const { return p_ == end_; }

    void skipSpace()
    {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t'))
            ++p_;
    }
    bool consume(char c)
    {
        skipSpace();
        if (p_ == end_ || *p_ != c)
            return false;
        ++p_;
        return true;
    }
    bool peek(char c)
    {
        skipSpace();
        return p_ != end_ && *p_ == c;
    }

    // A string starting at the current '"'; sets hasEscape when it holds a backslash.
    bool string(bool* hasEscape = nullptr)
    {
        if (!consume('"'))
            return false;
        bool escaped = false;
        while (p_ != end_) {
            const unsigned char c = static_cast<unsigned char>(*p_++);
            if (c == '"') {
                if (hasEscape)
                    *hasEscape = escaped;
                return true;
            }
            if (c < 0x20)
                return false;
            if (c >= 0x80 && !utf8Sequence(c))
                return false;
            if (c == '\\') {
                escaped = true;
                if (p_ == end_)
                    return false;
                const char e = *p_++;
                if (e == 'u') {
                    for (int i = 0; i < 4; ++i) {
                        if (p_ == end_ || !std::isxdigit(static_cast<unsigned char>(*p_++)))
                            return false;
                    }
                } else if (!std::strchr("\"\\/bfnrt", e) || e == 0) {
                    return false;
                }
            }
        }
        return false;
    }

    bool value(int depth = 0)
    {
        if (depth > 512)
            return false;
        skipSpace();
        if (p_ == end_)
            return false;
        switch (*p_) {
        case '"':
            return string();
        case '{': {
            ++p_;
            if (consume('}'))
                return true;
            do {
                if (!string() || !consume(':') || !value(depth + 1))
                    return false;
            } while (consume(','));
            return consume('}');
        }
        case '[': {
            ++p_;
            if (consume(']'))
                return true;
            do {
                if (!value(depth + 1))
                    return false;
            } while (consume(','));
            return consume(']');
        }
        case 't':
            return literal("true");
        case 'f':
            return literal("false");
        case 'n':
            return literal("null");
        default:
            return number();
        }
    }

private:
    // The rest of a UTF-8 sequence whose lead byte was just read: no overlong form, no
    // surrogate, nothing above U+10FFFF, as the full parser requires.
    bool utf8Sequence(unsigned char lead)
    {
        int more;
        unsigned char low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            more = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            more = 2;
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            more = 3;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        for (int i = 0; i < more; ++i) {
            if (p_ == end_)
                return false;
            const auto c = static_cast<unsigned char>(*p_);
            if (c < low || c > high)
                return false;
            ++p_;
            low = 0x80;
            high = 0xBF;
        }
        return true;
    }
    bool literal(const char* word)
    {
        const std::size_t n = std::strlen(word);
        if (static_cast<std::size_t>(end_ - p_) < n || std::memcmp(p_, word, n) != 0)
            return false;
        p_ += n;
        return true;
    }
    bool digits()
    {
        const char* start = p_;
        while (p_ != end_ && *p_ >= '0' && *p_ <= '9')
            ++p_;
        return p_ != start;
    }
    bool number()
    {
        const char* start = p_;
        if (!numberSyntax())
            return false;
        // A number beyond a double's range, or one that would underflow to zero, does not
        // parse in the full parser either.
        double value;
        return std::from_chars(start, p_, value).ec == std::errc();
    }
    bool numberSyntax()
    {
        if (p_ != end_ && *p_ == '-')
            ++p_;
        if (p_ != end_ && *p_ == '0')
            ++p_;
        else if (!digits())
            return false;
        if (p_ != end_ && *p_ == '.') {
            ++p_;
            if (!digits())
                return false;
        }
        if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
            ++p_;
            if (p_ != end_ && (*p_ == '+' || *p_ == '-'))
                ++p_;
            if (!digits())
                return false;
        }
        return true;
    }

    const char* p_;
    const char* begin_;
    const char* end_;
};

} // namespace

std::expected<QHash<QString, QByteArrayView>, ParseError> selectMembers(QByteArrayView bytes, const QStringList& keys)
{
    SyntaxScanner scanner(bytes);
    auto fail = [&] { return std::unexpected(ParseError{QJsonParseError::IllegalValue, scanner.offset()}); };
    QHash<QString, QByteArrayView> selected;
    scanner.skipSpace();
    if (!scanner.peek('{')) {
        // Valid JSON of another kind is "not an object"; anything else a parse error.
        if (!scanner.value() || (scanner.skipSpace(), !scanner.atEnd()))
            return fail();
        return std::unexpected(ParseError{ParseError::notAnObject, 0});
    }
    scanner.consume('{');
    if (!scanner.consume('}')) {
        do {
            scanner.skipSpace();
            const char* keyStart = scanner.position();
            bool escaped = false;
            if (!scanner.string(&escaped))
                return fail();
            const QByteArrayView quotedKey(keyStart, scanner.position() - keyStart);
            if (!scanner.consume(':'))
                return fail();
            scanner.skipSpace();
            const char* valueStart = scanner.position();
            if (!scanner.value(1))
                return fail();
            QString key;
            if (escaped) {
                const auto decoded = parseValue(quotedKey);
                key = decoded ? decoded->toString() : QString();
            } else {
                key = QString::fromUtf8(quotedKey.sliced(1, quotedKey.size() - 2));
            }
            if (keys.contains(key))
                selected.insert(key, QByteArrayView(valueStart, scanner.position() - valueStart));
        } while (scanner.consume(','));
        if (!scanner.consume('}'))
            return fail();
    }
    scanner.skipSpace();
    if (!scanner.atEnd())
        return fail();
    return selected;
}

std::expected<QJsonValue, ParseError> parseValue(QByteArrayView text)
{
    QByteArray wrapped;
    wrapped.reserve(text.size() + 2);
    wrapped.append('[').append(text).append(']');
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(wrapped, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1)
        return std::unexpected(ParseError{error.error, std::max(0, error.offset - 1)});
    return document.array().at(0);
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

std::optional<QJsonValue> present(const QJsonObject& object, QLatin1String key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return value;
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

std::optional<QDateTime> parseDateWithOffset(QStringView text)
{
    if (text.size() == 20)
        return parseDate(text);
    // "YYYY-MM-DDTHH:MM:SS+HH:MM": the same shape with a numeric offset for the "Z".
    if (text.size() != 25 || (text[19] != QLatin1Char('+') && text[19] != QLatin1Char('-'))
        || text[22] != QLatin1Char(':'))
        return std::nullopt;
    const auto digits = [&](qsizetype from) {
        const QChar a = text[from], b = text[from + 1];
        if (!a.isDigit() || !b.isDigit() || a.unicode() > '9' || b.unicode() > '9')
            return -1;
        return (a.unicode() - '0') * 10 + (b.unicode() - '0');
    };
    const int hours = digits(20), minutes = digits(23);
    if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59)
        return std::nullopt;
    const auto local = parseDate(QString(text.first(19).toString() + QLatin1Char('Z')));
    if (!local)
        return std::nullopt;
    const int offset = (hours * 3600 + minutes * 60) * (text[19] == QLatin1Char('-') ? -1 : 1);
    return local->addSecs(-offset);
}

std::optional<QDateTime> readDateWithOffset(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    return parseDateWithOffset(value.toString());
}

QString formatDate(const QDateTime& date)
{
    return date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z');
}

} // namespace vesmar::json

/*
 * Splits text into user-perceived characters, answers Unicode questions about it, compares it by
 * locale, hashes bytes and files, and formats times. The four grapheme functions run on one walker
 * that reports only where a cluster ends, so a caller that needs the cluster itself keeps the
 * previous end as its start. The two time formatters get their number through wholeSeconds, which
 * decides what counts as a time. Nothing is kept between calls: break iterators, collators and
 * hashes are built afresh for each one.
 */
#include "Text.h"

#include "Icu.h"

#include <QCryptographicHash>
#include <QFile>

#include <unicode/brkiter.h>
#include <unicode/coll.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <cerrno>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>

namespace vesmar::text {
namespace {

// Walks grapheme boundaries; calls onBoundary(offset) after each cluster until it returns false.
template <class F>
void forEachGrapheme(const QString& text, F onBoundary)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // Without ICU data, or for a text longer than ICU takes, fall back to code points.
    if (U_FAILURE(status) || !it || text.size() > std::numeric_limits<int32_t>::max()) {
        for (qsizetype i = 0; i < text.size();) {
            // Offsets count UTF-16 units, so a surrogate pair advances by two: "a😀" has size 3 and
            // reports 1, then 3. A high surrogate that ends the text counts as one, which keeps i
            // within the size.
            i += (text[i].isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
            if (!onBoundary(i))
                return;
        }
        return;
    }
    // The text is walked in place: a copy would cost as much as the text however early the
    // walk stops.
    const icu::UnicodeString u(false, reinterpret_cast<const UChar*>(text.utf16()), static_cast<int32_t>(text.size()));
    // The iterator refers to u, and u to the buffer of text, so both must stay alive and unchanged
    // until the walk ends.
    it->setText(u);
    it->first();
    // The starting boundary 0 is skipped, so empty text makes no callback.
    for (int32_t b = it->next(); b != icu::BreakIterator::DONE; b = it->next()) {
        if (!onBoundary(static_cast<qsizetype>(b)))
            return;
    }
}

} // namespace

qsizetype graphemeCount(const QString& text)
{
    qsizetype count = 0;
    forEachGrapheme(text, [&](qsizetype) { ++count; return true; });
    return count;
}

QString graphemePrefix(const QString& text, qsizetype maxGraphemes)
{
    if (maxGraphemes <= 0)
        return {};
    qsizetype count = 0;
    // Stays at the full length when the text has fewer clusters than asked for, so it comes back
    // whole.
    qsizetype end = text.size();
    forEachGrapheme(text, [&](qsizetype boundary) {
        if (++count == maxGraphemes) {
            end = boundary;
            return false;
        }
        return true;
    });
    return text.left(end);
}

QStringList graphemes(const QString& text)
{
    QStringList clusters;
    qsizetype start = 0;
    forEachGrapheme(text, [&](qsizetype boundary) {
        clusters.append(text.mid(start, boundary - start));
        start = boundary;
        return true;
    });
    return clusters;
}

void walkGraphemes(const QString& text, const std::function<bool(QStringView cluster)>& visit)
{
    qsizetype start = 0;
    forEachGrapheme(text, [&](qsizetype boundary) {
        // The view points into text and is valid only as long as that string is.
        const QStringView cluster = QStringView(text).sliced(start, boundary - start);
        start = boundary;
        return visit(cluster);
    });
}

QString nfc(const QString& text)
{
    return text.normalized(QString::NormalizationForm_C);
}

QString fullLowercase(const QString& text)
{
    icu::UnicodeString u = toIcu(text);
    u.toLower(icu::Locale::getRoot());
    return fromIcu(u);
}

bool isWhiteSpace(char32_t c)
{
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

bool isAlphabetic(char32_t c)
{
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

bool isNumeric(char32_t c)
{
    const int8_t type = u_charType(static_cast<UChar32>(c));
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

int localizedNumericCompare(const QString& a, const QString& b, const QString& localeName)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(
        icu::Collator::createInstance(icu::Locale(localeName.toLatin1().constData()), status));
    // The fallback orders by code units, without numeric runs: "Meeting 10" then comes before
    // "Meeting 2".
    if (U_FAILURE(status) || !collator)
        return QString::compare(a, b);
    collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    collator->setStrength(icu::Collator::SECONDARY); // ignore case, keep accents
    // ICU calls do nothing once status holds a failure, so the check below also catches a failed
    // setAttribute. Zero means equal at this strength, not identical: "a" and "A" give 0.
    const UCollationResult result = collator->compare(toIcu(a), toIcu(b), status);
    if (U_FAILURE(status))
        return QString::compare(a, b);
    return result == UCOL_LESS ? -1 : result == UCOL_GREATER ? 1 : 0;
}

QString sha256Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

std::expected<QString, PosixError> sha256HexOfFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(PosixError{file.error() == QFileDevice::OpenError && !file.exists() ? ENOENT : EACCES});
    QCryptographicHash hash(QCryptographicHash::Sha256);
    constexpr qint64 chunk = 16 * 1024 * 1024;
    QByteArray buffer;
    while (!file.atEnd()) {
        buffer = file.read(chunk);
        // An empty read counts as a failure only together with an error; an empty file gives the
        // digest of no bytes.
        if (buffer.isEmpty() && file.error() != QFileDevice::NoError)
            return std::unexpected(PosixError{EIO});
        hash.addData(buffer);
    }
    return QString::fromLatin1(hash.result().toHex());
}

std::optional<std::int64_t> wholeSeconds(double seconds)
{
    // Below 2^63, so the conversion is defined.
    if (!std::isfinite(seconds) || seconds < 0 || seconds >= 9.2e18)
        return std::nullopt;
    // 59.9 gives 59, while -0.5 was already refused above rather than cut to 0.
    return static_cast<std::int64_t>(std::trunc(seconds));
}

namespace {

// Expects s not to be negative, which wholeSeconds ensures for both callers. 3725 gives "1:02:05".
QString hoursMinutesSeconds(long long s)
{
    return QString::asprintf("%lld:%02lld:%02lld", s / 3600, (s / 60) % 60, s % 60);
}

} // namespace

std::optional<QString> timestampText(double seconds)
{
    return wholeSeconds(seconds).transform(hoursMinutesSeconds);
}

QString elapsedText(double seconds)
{
    const long long s = wholeSeconds(seconds).value_or(0);
    // 65.9 shows as "1:05" and 3600 as "1:00:00".
    return s >= 3600 ? hoursMinutesSeconds(s) : QString::asprintf("%lld:%02lld", s / 60, s % 60);
}

} // namespace vesmar::text

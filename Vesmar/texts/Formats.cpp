/*
 * Writes sizes, lengths, speeds, dates, paths and language names for the interface, mostly through
 * ICU in the interface locale. The public functions choose units, precision or a pattern and leave
 * the formatting to a few helpers, which build their ICU objects anew on each call and share no
 * state. Dates are moments that get their calendar day only from the zone passed along, so the
 * same zone must be used for building and showing them. Where ICU reports a failure, a plain Qt
 * rendering or the input itself is returned.
 */
#include "texts/Formats.h"

#include "base/Icu.h"
#include "meetings/MeetingLanguageMenu.h"
#include "texts/Texts.h"

#include <QTextBoundaryFinder>

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/measunit.h>
#include <unicode/numberformatter.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <cmath>
#include <limits>
#include <memory>

namespace vesmar {

namespace {

using text::fromIcu;
using text::toIcu;
namespace number = icu::number;

icu::Locale locale()
{
    return icu::Locale(interfaceLocaleName());
}

QString formatted(const number::LocalizedNumberFormatter& formatter, double value)
{
    // One status serves both calls: ICU functions do nothing once it holds a failure, so a single
    // check at the end is enough. The fallback is unlocalized and has at most six significant
    // digits.
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString text = formatter.formatDouble(value, status).toString(status);
    if (U_FAILURE(status))
        return QString::number(value);
    return fromIcu(text);
}

// Keeps trailing zeros, so 3 with one digit is "3.0" in English. Halves go to the even neighbour:
// 0.25 becomes 0.2 and 0.75 becomes 0.8.
QString fixedFraction(double value, int digits)
{
    return formatted(number::NumberFormatter::withLocale(locale())
                         .precision(number::Precision::fixedFraction(digits))
                         .roundingMode(UNUM_ROUND_HALFEVEN),
                     value);
}

// Spaces that could break a size across lines become no-break spaces.
QString unbreakable(QString text)
{
    // Covers the ordinary, the thin and the narrow no-break space, since the locale decides which
    // one ICU puts between number and unit.
    for (QChar& c : text) {
        if (c == u' ' || c == QChar(0x2009) || c == QChar(0x202F))
            c = QChar(0x00A0);
    }
    return text;
}

std::unique_ptr<icu::TimeZone> icuZone(const QTimeZone& zone)
{
    // An invalid zone stands for the system's. The id is held in a local because the ICU string is
    // made from its raw bytes.
    const QByteArray id = zone.isValid() ? zone.id() : QTimeZone::systemTimeZoneId();
    return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id.constData())));
}

UDate icuDate(const QDateTime& date)
{
    // Both sides count milliseconds since 1970 in UTC, so no scaling is needed; the zone is set on
    // the format instead.
    return UDate(date.toMSecsSinceEpoch());
}

icu::DateFormat::EStyle icuStyle(DateStyle style)
{
    switch (style) {
    case DateStyle::none: return icu::DateFormat::kNone;
    case DateStyle::shortStyle: return icu::DateFormat::kShort;
    case DateStyle::medium: return icu::DateFormat::kMedium;
    case DateStyle::longStyle: return icu::DateFormat::kLong;
    case DateStyle::full: return icu::DateFormat::kFull;
    }
    return icu::DateFormat::kNone;
}

QString formatWithPattern(const icu::UnicodeString& pattern, const QDateTime& date, const QTimeZone& zone)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(pattern, locale(), status);
    if (U_FAILURE(status))
        return date.toTimeZone(zone).toString(Qt::ISODate);
    // The format takes ownership of the zone, hence release(); otherwise it would be deleted
    // twice.
    format.adoptTimeZone(icuZone(zone).release());
    icu::UnicodeString text;
    format.format(icuDate(date), text);
    return fromIcu(text);
}

QString upperFirst(const QString& text)
{
    if (text.isEmpty())
        return text;
    icu::UnicodeString u = toIcu(text);
    // The first character may take two UTF-16 units, and cutting a surrogate pair would spoil it.
    const int32_t firstLength = U16_LENGTH(u.char32At(0));
    icu::UnicodeString first = u.tempSubString(0, firstLength);
    // The locale matters, as Turkish turns "i" into "İ". The result may also be longer than the
    // original, so the text is joined anew rather than changed in place.
    first.toUpper(locale());
    return fromIcu(first + u.tempSubString(firstLength));
}

} // namespace

QString gigabytesText(qint64 bytes)
{
    return fixedFraction(double(bytes) / 1e9, 1) + QStringLiteral(" GB");
}

QString byteCountText(qint64 bytes)
{
    if (bytes == 0)
        return QStringLiteral("Zero\u00A0kB"); // the same word in both languages
    struct Unit {
        icu::MeasureUnit unit;
        int maxFraction;
    };
    // Ordered so that each unit is 1000 times the one before, as the loop's scale assumes; the
    // number is the most fraction digits shown.
    const Unit units[] = {
        {icu::MeasureUnit::getByte(), 0},     {icu::MeasureUnit::getKilobyte(), 0}, {icu::MeasureUnit::getMegabyte(), 1},
        {icu::MeasureUnit::getGigabyte(), 2}, {icu::MeasureUnit::getTerabyte(), 2}, {icu::MeasureUnit::getPetabyte(), 2},
    };
    const double magnitude = std::abs(double(bytes));
    int index = 0;
    double scale = 1;
    // 1 500 000 bytes pass two steps and stop at megabytes with scale 1 000 000, giving 1.5. The
    // bound keeps larger values in petabytes.
    while (index + 1 < int(std::size(units)) && magnitude >= scale * 1000) {
        scale *= 1000;
        ++index;
    }
    // A value that rounds up to 1000 of its unit is written in the next one ("1 MB", not "1000 kB").
    const double power = std::pow(10.0, units[index].maxFraction);
    // 999 600 bytes are 999.6 kB, which rounds to 1000, so they move on and show as 1 MB; 999 400
    // stay 999 kB. By default nearbyint rounds halves to even like the formatter below, and the
    // two must agree.
    if (index + 1 < int(std::size(units)) && std::nearbyint(magnitude / scale * power) / power >= 1000) {
        scale *= 1000;
        ++index;
    }
    const Unit& unit = units[index];
    const auto formatter = number::NumberFormatter::withLocale(locale())
                               .unit(unit.unit)
                               .unitWidth(index == 0 ? UNUM_UNIT_WIDTH_FULL_NAME : UNUM_UNIT_WIDTH_SHORT)
                               .precision(number::Precision::maxFraction(unit.maxFraction))
                               .roundingMode(UNUM_ROUND_HALFEVEN);
    // Divides the signed count, as magnitude served only to choose the unit.
    return unbreakable(formatted(formatter, double(bytes) / scale));
}

QString modelSizeText(qint64 bytes)
{
    // From a gigabyte up one fraction digit is always kept: 2 000 000 000 is "2.0 GB" in English,
    // where byteCountText would drop the zero.
    return bytes < 1'000'000'000 ? byteCountText(bytes) : gigabytesText(bytes);
}

QString pathText(const QString& path)
{
    // Qt's layout breaks at a space whatever joiner follows it, so the spaces inside a folder's
    // name become no-break spaces; a word joiner holds every other place where a line could
    // break, and a zero-width space after each slash lets it break there, even before a digit.
    constexpr QChar wordJoiner(0x2060);
    constexpr QChar zeroWidthSpace(0x200B);
    QString held = path;
    // Done before the boundary search and one for one, so positions in held stay valid for the
    // finder.
    held.replace(u' ', QChar(0x00A0));
    QString shown;
    shown.reserve(held.size() * 2);
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, held);
    for (qsizetype at = 0; at < held.size(); ++at) {
        shown += held.at(at);
        if (at + 1 == held.size())
            break;
        // Asks about the place between this character and the next. In "a/b-c" the slash gets a
        // zero-width space, and the hyphen, where a line could break, gets a word joiner.
        breaks.setPosition(at + 1);
        if (held.at(at) == u'/')
            shown += zeroWidthSpace;
        else if (breaks.isAtBoundary())
            shown += wordJoiner;
    }
    return shown;
}

QString percentText(double fraction)
{
    // Written as a negation because comparisons with NaN are false, so this catches it too.
    if (!(fraction >= 0)) // negative or not a number
        return QStringLiteral("0");
    // Rounds down, so 0.999 gives 99 and 100 appears only once the fraction reaches 1.
    return QString::number(qint64(std::floor(std::min(fraction, 1.0) * 100)));
}

QString secondsText(double seconds)
{
    if (!std::isfinite(seconds))
        seconds = 0;
    // The digit is chosen before rounding: 9.96 shows as 10.0, while 12.3 shows as 12.
    return fixedFraction(seconds, seconds < 10 ? 1 : 0);
}

QString lengthText(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 60)
        return localizedText(QStringLiteral("length.underMinute"));
    constexpr double limit = 9.2e18; // within a 64-bit whole number
    // Capped before the cast, since converting a double beyond the integer's range is undefined.
    // Fractions are cut off, so 3599.9 seconds still count as 59 minutes.
    const qint64 s = seconds >= limit ? qint64(limit) : qint64(seconds);
    const qint64 m = s / 60;
    if (s <= 3599)
        return localizedFormat(QStringLiteral("length.minutes"), plainNumber(m));
    // 3725 seconds are 62 minutes, passed on as 1 and "02".
    return localizedFormat(QStringLiteral("length.hours"), plainNumber(m / 60),
                           QStringLiteral("%1").arg(m % 60, 2, 10, QChar(u'0')));
}

double clockLength(double seconds)
{
    // Values that cannot be a clock length come back unchanged for the caller to deal with.
    if (!std::isfinite(seconds) || seconds < 0 || seconds >= 9.2e18)
        return seconds;
    return std::round(seconds);
}

QString speedText(float rate)
{
    const double value = std::isfinite(rate) ? double(rate) : 0.0;
    // ICU's default precision stops at six fraction digits, which hides the noise of widening a
    // float: 1.1f shows as 1.1.
    return formatted(number::NumberFormatter::withLocale(locale()), value) + QChar(0x00D7);
}

QString styledDateText(const QDateTime& date, const QTimeZone& zone, DateStyle dateStyle, DateStyle timeStyle)
{
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateTimeInstance(icuStyle(dateStyle), icuStyle(timeStyle), locale()));
    if (!format)
        return date.toTimeZone(zone).toString(Qt::ISODate);
    format->adoptTimeZone(icuZone(zone).release());
    icu::UnicodeString text;
    format->format(icuDate(date), text);
    return fromIcu(text);
}

QString timeText(const QDateTime& date, const QTimeZone& zone)
{
    return styledDateText(date, zone, DateStyle::none, DateStyle::shortStyle);
}

QString longDateText(const QDateTime& date, const QTimeZone& zone)
{
    return styledDateText(date, zone, DateStyle::longStyle, DateStyle::none);
}

QString dayMonthText(const QDateTime& date, const QTimeZone& zone)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(icu::DateTimePatternGenerator::createInstance(locale(), status));
    if (U_FAILURE(status) || !generator)
        return formatWithPattern(u"d MMM", date, zone);
    // The skeleton names only the fields, day and short month; the locale decides their order and
    // punctuation. Should that fail, the fixed day-first pattern is used.
    const icu::UnicodeString pattern = generator->getBestPattern(u"dMMM", status);
    return formatWithPattern(U_SUCCESS(status) ? pattern : icu::UnicodeString(u"d MMM"), date, zone);
}

QString dayHeaderText(const MeetingSection::Kind& kind, const QDateTime& now, const QTimeZone& zone)
{
    switch (kind.kind) {
    case MeetingSection::Kind::Case::today:
        return localizedText(QStringLiteral("sidebar.today"));
    case MeetingSection::Kind::Case::yesterday:
        return localizedText(QStringLiteral("sidebar.yesterday"));
    case MeetingSection::Kind::Case::month:
        break;
    }
    const QDate first(kind.year, kind.month, 1);
    // Midnight is taken in the zone that also formats it. In UTC it could fall in the month
    // before: 1 March 00:00 at UTC+2 is still February there.
    const QDateTime start = first.isValid() ? QDateTime(first, QTime(0, 0), zone) : QDateTime();
    const bool thisYear = kind.year == now.toTimeZone(zone).date().year();
    // LLLL is the month's standalone form, which some languages spell differently from the one
    // beside a day. The year appears only when it is not the current one in this zone. Without a
    // valid start the heading is made from now.
    return upperFirst(formatWithPattern(thisYear ? u"LLLL" : u"LLLL y", start.isValid() ? start : now, zone));
}

QString languageNameText(const QString& code)
{
    // The app's own transcript languages come first; ICU is asked only about codes they do not
    // include.
    if (const auto language = transcriptLanguage::fromCode(code))
        return transcriptLanguage::localizedName(*language, runInterfaceLanguage());
    const QByteArray tag = code.toLatin1();
    if (code.isEmpty() || tag.size() != code.size())
        return code;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale language = icu::Locale::forLanguageTag(tag.constData(), status);
    if (U_FAILURE(status) || language.isBogus() || !*language.getLanguage())
        return code;
    icu::UnicodeString name;
    // Only the language part is named, so a region in the tag does not show.
    language.getDisplayLanguage(locale(), name);
    // ICU answers with the code itself when it knows no name.
    if (name.isEmpty() || fromIcu(name) == QString::fromLatin1(language.getLanguage()))
        return code;
    // Many locales write language names in lower case, while here the name starts with a capital.
    return upperFirst(fromIcu(name));
}

} // namespace vesmar

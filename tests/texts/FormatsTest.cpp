/*
 * Pins the exact texts made for numbers, sizes, lengths, dates and language names in English and
 * Polish. Most tests are tables: a row holds an input and its text in each language, and a loop
 * switches the interface language and compares every row. That language is shared by the whole
 * process, so the fixture puts English back after each test. Special spaces are part of the
 * expected texts, which is why many are written as escapes.
 */
#include "texts/Formats.h"
#include "texts/Texts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vesmar {
namespace {

// Inside this namespace the name hides the C library function nan(), so the tables can use the
// bare word as a value.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

class Formats : public ::testing::Test {
protected:
    // Runs after a failed assertion as well, so a test that stops while Polish is on does not pass
    // that language to the next one.
    void TearDown() override { switchInterfaceLanguage(InterfaceLanguage::en); }
};

QString nbsp(const char16_t* text)
{
    // Lets the tables be typed with ordinary spaces: u"1.5 MB" becomes 1.5 and MB with U+00A0
    // between them.
    return QString::fromUtf16(text).replace(u' ', QChar(0x00A0));
}

TEST_F(Formats, NumbersInBothLanguages)
{
    struct Case {
        const char* what;
        // A plain function pointer, so a lambda stored here must not capture anything.
        QString (*format)(double);
        double value;
        QString en;
        QString pl;
    };
    // These adapters give formatters with other parameter types the one signature the table needs.
    // The byte counts in it are whole numbers far below 2^53, so they pass through double
    // unchanged.
    const auto gigabytes = [](double v) { return gigabytesText(qint64(v)); };
    // The float is what the "speed of a float" row is about: 1.1 becomes roughly 1.10000002 and
    // must still read 1.1×.
    const auto speed = [](double v) { return speedText(float(v)); };
    const auto modelSize = [](double v) { return modelSizeText(qint64(v)); };
    // Ties go to the even digit: 0.25 GB gives 0.2, 0.35 GB gives 0.4 and 12.5 s gives 12. Whether
    // seconds get a decimal is settled before rounding, so 9.96 gives 10.0 while 10 gives 10.
    // Percent is cut and kept within 0 to 100: 0.999 gives 99 and 1.7 gives 100. NaN reads as zero
    // everywhere, but infinity is 0.0 seconds and 100 percent.
    const Case cases[] = {
        {"gigabytes", gigabytes, 1234567890, QStringLiteral("1.2 GB"), QStringLiteral("1,2 GB")},
        {"gigabytes zero", gigabytes, 0, QStringLiteral("0.0 GB"), QStringLiteral("0,0 GB")},
        {"gigabytes half to even", gigabytes, 250000000, QStringLiteral("0.2 GB"), QStringLiteral("0,2 GB")},
        {"gigabytes half to even up", gigabytes, 350000000, QStringLiteral("0.4 GB"), QStringLiteral("0,4 GB")},
        {"model below a gigabyte", modelSize, 483000000, QStringLiteral("483\u00A0MB"), QStringLiteral("483\u00A0MB")},
        {"model of megabytes", modelSize, 21787007, QStringLiteral("21.8\u00A0MB"), QStringLiteral("21,8\u00A0MB")},
        {"model from a gigabyte", modelSize, 1622295995, QStringLiteral("1.6 GB"), QStringLiteral("1,6 GB")},
        {"seconds short", secondsText, 3, QStringLiteral("3.0"), QStringLiteral("3,0")},
        {"seconds rounding to ten", secondsText, 9.96, QStringLiteral("10.0"), QStringLiteral("10,0")},
        {"seconds from ten", secondsText, 10, QStringLiteral("10"), QStringLiteral("10")},
        {"seconds half to even", secondsText, 12.5, QStringLiteral("12"), QStringLiteral("12")},
        {"seconds negative", secondsText, -2.25, QStringLiteral("-2.2"), QStringLiteral("-2,2")},
        {"seconds not a number", secondsText, nan, QStringLiteral("0.0"), QStringLiteral("0,0")},
        {"seconds infinite", secondsText, inf, QStringLiteral("0.0"), QStringLiteral("0,0")},
        {"percent negative", percentText, -0.5, QStringLiteral("0"), QStringLiteral("0")},
        {"percent never rounded up", percentText, 0.999, QStringLiteral("99"), QStringLiteral("99")},
        {"percent above one", percentText, 1.7, QStringLiteral("100"), QStringLiteral("100")},
        {"percent not a number", percentText, nan, QStringLiteral("0"), QStringLiteral("0")},
        {"percent infinite", percentText, inf, QStringLiteral("100"), QStringLiteral("100")},
        {"percent transcribing", percentText, 0.425, QStringLiteral("42"), QStringLiteral("42")},
        {"speed", speed, 1.5, QStringLiteral("1.5×"), QStringLiteral("1,5×")},
        {"speed whole", speed, 1, QStringLiteral("1×"), QStringLiteral("1×")},
        {"speed quarter", speed, 1.25, QStringLiteral("1.25×"), QStringLiteral("1,25×")},
        {"speed of a float", speed, 1.1, QStringLiteral("1.1×"), QStringLiteral("1,1×")},
        {"speed not a number", speed, nan, QStringLiteral("0×"), QStringLiteral("0×")},
    };
    for (const auto language : {InterfaceLanguage::en, InterfaceLanguage::pl}) {
        switchInterfaceLanguage(language);
        for (const Case& c : cases) {
            const QString& expected = language == InterfaceLanguage::en ? c.en : c.pl;
            // Each row runs twice, so a failure needs both the row's name and the language to be
            // found.
            EXPECT_EQ(c.format(c.value), expected) << c.what << " in " << rawValue(language).toStdString();
        }
    }
}

TEST_F(Formats, ByteCountsUseDecimalUnitsAndNeverBreak)
{
    struct Case {
        qint64 bytes;
        QString en;
        QString pl;
    };
    // Units step at powers of 1000, and the unit is settled after rounding: 999499 is 999 kB, but
    // 999999 would round to 1000 kB and so reads 1 MB. Megabytes show one decimal here, gigabytes
    // and terabytes two, and zeros at the end are dropped, as in 2 GB. Polish needs three forms of
    // the noun: bajt, bajty and bajtów.
    const Case cases[] = {
        {0, nbsp(u"Zero kB"), nbsp(u"Zero kB")},
        {1, nbsp(u"1 byte"), nbsp(u"1 bajt")},
        {3, nbsp(u"3 bytes"), nbsp(u"3 bajty")},
        {999, nbsp(u"999 bytes"), nbsp(u"999 bajtów")},
        {1000, nbsp(u"1 kB"), nbsp(u"1 kB")},
        {999499, nbsp(u"999 kB"), nbsp(u"999 kB")},
        {999999, nbsp(u"1 MB"), nbsp(u"1 MB")},
        {1500000, nbsp(u"1.5 MB"), nbsp(u"1,5 MB")},
        {19200044, nbsp(u"19.2 MB"), nbsp(u"19,2 MB")},
        {1234567890, nbsp(u"1.23 GB"), nbsp(u"1,23 GB")},
        {2000000000, nbsp(u"2 GB"), nbsp(u"2 GB")},
        {5'430'000'000'000, nbsp(u"5.43 TB"), nbsp(u"5,43 TB")},
    };
    for (const auto language : {InterfaceLanguage::en, InterfaceLanguage::pl}) {
        switchInterfaceLanguage(language);
        for (const Case& c : cases) {
            const QString text = byteCountText(c.bytes);
            EXPECT_EQ(text, language == InterfaceLanguage::en ? c.en : c.pl) << c.bytes;
            // The narrow no-break space U+202F is refused too, although a line does not break at
            // it, so a locale's own choice of spacing cannot slip in.
            for (const QChar breaking : {QChar(u' '), QChar(0x2009), QChar(0x202F)})
                EXPECT_FALSE(text.contains(breaking)) << c.bytes;
        }
    }
}

TEST_F(Formats, LengthsByMinutesAndHours)
{
    struct Case {
        double seconds;
        QString en;
        QString pl;
    };
    // Lengths are cut to whole minutes, not rounded: 59.9 s is still under a minute and 3599 s is
    // 59 min. From 3600 s hours appear and minutes take two digits, so 3725 s, which is 1 h 2 min
    // 5 s, reads 1 h 02 min. Negative values, NaN and minus infinity give the shortest text.
    const Case cases[] = {
        {59.9, QStringLiteral("under a minute"), QStringLiteral("poniżej minuty")},
        {-5, QStringLiteral("under a minute"), QStringLiteral("poniżej minuty")},
        {nan, QStringLiteral("under a minute"), QStringLiteral("poniżej minuty")},
        {-inf, QStringLiteral("under a minute"), QStringLiteral("poniżej minuty")},
        {60, QStringLiteral("1 min"), QStringLiteral("1 min")},
        {3599, QStringLiteral("59 min"), QStringLiteral("59 min")},
        {3600, QStringLiteral("1 h 00 min"), QStringLiteral("1 godz. 00 min")},
        {3725, QStringLiteral("1 h 02 min"), QStringLiteral("1 godz. 02 min")},
        {36000, QStringLiteral("10 h 00 min"), QStringLiteral("10 godz. 00 min")},
    };
    for (const auto language : {InterfaceLanguage::en, InterfaceLanguage::pl}) {
        switchInterfaceLanguage(language);
        for (const Case& c : cases)
            EXPECT_EQ(lengthText(c.seconds), language == InterfaceLanguage::en ? c.en : c.pl) << c.seconds;
    }
    // Beyond any real recording it still gives a text.
    EXPECT_FALSE(lengthText(inf).isEmpty());
    // This value is finite yet far beyond qint64, so a check for infinity alone would not protect
    // a conversion to whole numbers.
    EXPECT_FALSE(lengthText(1e300).isEmpty());
}

// The sidebar, the recordings page and the meeting page name a meeting's language alike,
// whether it is a language of the menu, another language a file names, or no language.
TEST_F(Formats, MeetingLanguagesNamedAsTheMenuNamesThem)
{
    struct Case {
        const char* code;
        QString en;
        QString pl;
    };
    // An unknown code comes back unchanged and an empty one gives an empty text. The Polish names
    // start with a capital, as menu entries do, although Polish writes them in lower case inside a
    // sentence.
    const Case cases[] = {
        {"de", QStringLiteral("German"), QStringLiteral("Niemiecki")},
        {"pl", QStringLiteral("Polish"), QStringLiteral("Polski")},
        {"ja", QStringLiteral("Japanese"), QStringLiteral("Japoński")},
        {"zz", QStringLiteral("zz"), QStringLiteral("zz")},
        {"", QString(), QString()},
        {"d\u00e9", QStringLiteral("d\u00e9"), QStringLiteral("d\u00e9")},
    };
    for (const auto language : {InterfaceLanguage::en, InterfaceLanguage::pl}) {
        switchInterfaceLanguage(language);
        for (const Case& c : cases) {
            // The last row holds é as two UTF-8 bytes; read as Latin-1 it would turn into two
            // letters.
            const QString code = QString::fromUtf8(c.code);
            EXPECT_EQ(languageNameText(code), language == InterfaceLanguage::en ? c.en : c.pl) << c.code;
        }
    }
}

TEST_F(Formats, DatesInTheZoneAndLanguage)
{
    const QTimeZone warsaw("Europe/Warsaw");
    // 2025-03-05 15:05 in Warsaw (UTC+1).
    const QDateTime date(QDate(2025, 3, 5), QTime(14, 5), QTimeZone::utc());

    switchInterfaceLanguage(InterfaceLanguage::en);
    // U+202F stands between the time and PM, so an ordinary space here would fail.
    EXPECT_EQ(timeText(date, warsaw), QStringLiteral("3:05\u202FPM"));
    EXPECT_EQ(longDateText(date, warsaw), QStringLiteral("March 5, 2025"));
    EXPECT_EQ(dayMonthText(date, warsaw), QStringLiteral("Mar 5"));
    // The same instant in another zone: the hour follows the zone argument, not the zone stored in
    // the date, which is UTC for both calls.
    EXPECT_EQ(timeText(date, QTimeZone::utc()), QStringLiteral("2:05\u202FPM"));

    switchInterfaceLanguage(InterfaceLanguage::pl);
    EXPECT_EQ(timeText(date, warsaw), QStringLiteral("15:05"));
    // Within a date Polish puts the month in the genitive, marca; alone, as a day header, it is
    // Marzec.
    EXPECT_EQ(longDateText(date, warsaw), QStringLiteral("5 marca 2025"));
    EXPECT_EQ(dayMonthText(date, warsaw), QStringLiteral("5 mar"));
}

TEST_F(Formats, DayHeadersNameTheMonthAndOtherYears)
{
    const QTimeZone zone("Europe/Warsaw");
    // Two values of now let the same month be tested from its own year and from the year after.
    const QDateTime in2025(QDate(2025, 7, 1), QTime(12, 0), zone);
    const QDateTime in2026(QDate(2026, 1, 2), QTime(12, 0), zone);
    const auto march = MeetingSection::Kind::monthOf(2025, 3);
    struct Case {
        MeetingSection::Kind kind;
        QDateTime now;
        QString en;
        QString pl;
    };
    // The year is added only when it differs from the year of now: March 2025 is "March" when seen
    // from 2025 and "March 2025" from 2026.
    const Case cases[] = {
        {MeetingSection::Kind::today(), in2025, QStringLiteral("Today"), QStringLiteral("Dzisiaj")},
        {MeetingSection::Kind::yesterday(), in2025, QStringLiteral("Yesterday"), QStringLiteral("Wczoraj")},
        {march, in2025, QStringLiteral("March"), QStringLiteral("Marzec")},
        {march, in2026, QStringLiteral("March 2025"), QStringLiteral("Marzec 2025")},
        {MeetingSection::Kind::monthOf(2025, 12), in2026, QStringLiteral("December 2025"), QStringLiteral("Grudzień 2025")},
        // A month the calendar cannot make falls back to now.
        {MeetingSection::Kind::monthOf(2026, 13), in2026, QStringLiteral("January"), QStringLiteral("Styczeń")},
    };
    for (const auto language : {InterfaceLanguage::en, InterfaceLanguage::pl}) {
        switchInterfaceLanguage(language);
        for (const Case& c : cases)
            EXPECT_EQ(dayHeaderText(c.kind, c.now, zone), language == InterfaceLanguage::en ? c.en : c.pl)
                << c.kind.year << "-" << c.kind.month;
    }
}

TEST_F(Formats, EnglishFormatsIgnoreTheUsersRegion)
{
    // Set before the default locale changes, so a formatter that reads the process default when
    // called would show German forms below, such as 1,2 GB or 15:05.
    switchInterfaceLanguage(InterfaceLanguage::en);
    // A region with comma decimals and a 24-hour clock as the process default.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(gigabytesText(1234567890), QStringLiteral("1.2 GB"));
    EXPECT_EQ(secondsText(3), QStringLiteral("3.0"));
    const QDateTime afternoon(QDate(2025, 3, 5), QTime(15, 5), QTimeZone::utc());
    EXPECT_EQ(timeText(afternoon, QTimeZone::utc()), QStringLiteral("3:05\u202FPM"));
}

} // namespace
} // namespace vesmar

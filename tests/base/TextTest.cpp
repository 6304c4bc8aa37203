/*
 * Pins down the results of the text helpers: cluster cutting, normalisation, character properties,
 * locale-aware ordering, SHA-256 and the two ways of showing a time. Where many inputs share a
 * rule, a table pairs each input with its expected result and a loop streams the input into the
 * failure message. The tests share no state, and the file hashing test works in its own temporary
 * directory.
 */
#include "base/Text.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vesmar;

TEST(Text, GraphemesCountAndCutWholeClusters)
{
    // Three emoji joined by U+200D take eight UTF-16 units, so a count or cut by QString length
    // would split what must stay whole.
    const QString family = QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467"); // one cluster
    const QString decomposed = QString::fromUtf8("e\u0301");                                  // é as two code points
    struct Case { QString text; qsizetype count; qsizetype cut; QString prefix; };
    // A cut of 0 gives an empty prefix, and a cut past the end, such as 10 for "abc", gives the
    // whole text.
    const Case cases[] = {
        {"", 0, 3, ""},
        {"abc", 3, 2, "ab"},
        {family + "x", 2, 1, family},
        {decomposed + decomposed, 2, 1, decomposed},
        {QString::fromUtf8("🇵🇱🇩🇪"), 2, 1, QString::fromUtf8("🇵🇱")},
        {"abc", 3, 0, ""},
        {"abc", 3, 10, "abc"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::graphemeCount(c.text), c.count) << c.text.toStdString();
        EXPECT_EQ(text::graphemePrefix(c.text, c.cut), c.prefix) << c.text.toStdString();
        EXPECT_EQ(text::graphemes(c.text).size(), c.count) << c.text.toStdString();
        // Joining the clusters must give back the input, so splitting neither drops nor alters a
        // character.
        EXPECT_EQ(text::graphemes(c.text).join(QString()), c.text);
    }
}

TEST(Text, NormalisationAndFullLowercase)
{
    EXPECT_EQ(text::nfc(QString::fromUtf8("e\u0301")), QString::fromUtf8("é"));
    EXPECT_EQ(text::fullLowercase(QString::fromUtf8("ŁÓDŹ Straße")), QString::fromUtf8("łódź straße"));
    // Full mapping: capital I with dot becomes two code points.
    EXPECT_EQ(text::fullLowercase(QString::fromUtf8("\u0130")), QString::fromUtf8("i\u0307"));
}

TEST(Text, UnicodeProperties)
{
    EXPECT_TRUE(text::isWhiteSpace(U'\u00A0'));
    EXPECT_TRUE(text::isWhiteSpace(U'\u2003'));
    // The zero width space lacks the Unicode White_Space property despite its name.
    EXPECT_FALSE(text::isWhiteSpace(U'\u200B'));
    EXPECT_TRUE(text::isAlphabetic(U'ż'));
    EXPECT_FALSE(text::isAlphabetic(U'7'));
    EXPECT_TRUE(text::isNumeric(U'7'));
    // Numeric is wider than the digits 0 to 9: a fraction and an Arabic-Indic digit count too.
    EXPECT_TRUE(text::isNumeric(U'\u00BD'));
    EXPECT_TRUE(text::isNumeric(U'\u0663'));
    EXPECT_FALSE(text::isNumeric(U'x'));
}

TEST(Text, LocalizedNumericOrdering)
{
    // Runs of digits compare by value, 2 before 10; character by character, "10" would come first.
    EXPECT_LT(text::localizedNumericCompare("Meeting 2", "Meeting 10", "en"), 0);
    EXPECT_GT(text::localizedNumericCompare("zebra", "Apple", "en"), 0);
    // Polish puts ł after l, unlike code-point order would put it after z.
    EXPECT_LT(text::localizedNumericCompare(QString::fromUtf8("łódź"), "mama", "pl"), 0);
    // Zero does not mean identical strings, as case alone makes no difference here.
    EXPECT_EQ(text::localizedNumericCompare("abc", "ABC", "en"), 0);
}

TEST(Text, Sha256OfBytesAndFiles)
{
    EXPECT_EQ(text::sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    QTemporaryDir dir;
    QFile f(dir.filePath("x"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("abc");
    // Closing flushes the buffered write, so the bytes are on disk when the file is read by name.
    f.close();
    EXPECT_EQ(text::sha256HexOfFile(f.fileName()), text::sha256Hex("abc"));
    EXPECT_FALSE(text::sha256HexOfFile(dir.filePath("missing")));
}

// A time a meeting file may hold: an ordinary one gets its mark, one that is negative, not a
// number or beyond whole seconds gets none.
TEST(Text, TimestampText)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // 1e12 seconds is 277777777 hours with 2800 seconds left, hence 46:40. 9.3e18 lies just past
    // the largest signed 64-bit integer, and -0.5 is refused although dropping its fraction would
    // leave zero.
    const std::pair<double, const char*> cases[] = {
        {0, "0:00:00"}, {3.9, "0:00:03"}, {59.99, "0:00:59"}, {3600, "1:00:00"}, {3725, "1:02:05"},
        {36000, "10:00:00"}, {1e12, "277777777:46:40"},
        {-0.5, nullptr}, {-5, nullptr}, {-3725, nullptr}, {9.3e18, nullptr}, {1e300, nullptr},
        {nan, nullptr}, {infinity, nullptr}, {-infinity, nullptr}};
    for (const auto& [seconds, shown] : cases) {
        const std::optional<QString> expected = shown ? std::optional(QString::fromLatin1(shown)) : std::nullopt;
        EXPECT_EQ(text::timestampText(seconds), expected) << seconds;
        // Both functions must accept the same inputs, so a time has whole seconds exactly when it
        // has a mark.
        EXPECT_EQ(text::wholeSeconds(seconds).has_value(), expected.has_value()) << seconds;
    }
}

// The recorder's clock drops the hours below one hour and shows no time as 0:00.
TEST(Text, ElapsedText)
{
    // Fractions are cut, not rounded: 3599.999 stays at 59:59 and does not tip into the hour form.
    // Negative and NaN inputs still give text here, where timestampText gives none.
    const std::pair<double, const char*> cases[] = {
        {0, "0:00"},         {59.9, "0:59"},     {61, "1:01"},       {3599, "59:59"},
        {3599.999, "59:59"}, {3600, "1:00:00"},  {36125, "10:02:05"}, {-12, "0:00"},
        {-0.5, "0:00"},      {2.9, "0:02"},      {std::nan(""), "0:00"},
    };
    for (const auto& [seconds, shown] : cases)
        EXPECT_EQ(text::elapsedText(seconds), QString::fromLatin1(shown)) << seconds;
}

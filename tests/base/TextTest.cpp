#include "base/Text.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vesmar;

TEST(Text, GraphemesCountAndCutWholeClusters)
{
    const QString family = QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467"); // one cluster
    const QString decomposed = QString::fromUtf8("e\u0301");                                  // é as two code points
    struct Case { QString text; qsizetype count; qsizetype cut; QString prefix; };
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
    EXPECT_FALSE(text::isWhiteSpace(U'\u200B'));
    EXPECT_TRUE(text::isAlphabetic(U'ż'));
    EXPECT_FALSE(text::isAlphabetic(U'7'));
    EXPECT_TRUE(text::isNumeric(U'7'));
    EXPECT_TRUE(text::isNumeric(U'\u00BD'));
    EXPECT_TRUE(text::isNumeric(U'\u0663'));
    EXPECT_FALSE(text::isNumeric(U'x'));
}

TEST(Text, LocalizedNumericOrdering)
{
    EXPECT_LT(text::localizedNumericCompare("Meeting 2", "Meeting 10", "en"), 0);
    EXPECT_GT(text::localizedNumericCompare("zebra", "Apple", "en"), 0);
    // Polish puts ł after l, unlike code-point order would put it after z.
    EXPECT_LT(text::localizedNumericCompare(QString::fromUtf8("łódź"), "mama", "pl"), 0);
    EXPECT_EQ(text::localizedNumericCompare("abc", "ABC", "en"), 0);
}

TEST(Text, Sha256OfBytesAndFiles)
{
    EXPECT_EQ(text::sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    QTemporaryDir dir;
    QFile f(dir.filePath("x"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("abc");
    f.close();
    EXPECT_EQ(text::sha256HexOfFile(f.fileName()), text::sha256Hex("abc"));
    EXPECT_FALSE(text::sha256HexOfFile(dir.filePath("missing")));
}

#include "recording/LiveDraftReader.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace vesmar;

namespace {
const QString kHead = QStringLiteral("# Weekly — 2025-03-07 09:05\n\n_Live draft._\n\n");
}

TEST(LiveDraftReaderTest, PassagesEndWhereTheNextStarts)
{
    const QString draft = kHead + "**[0:00:00]** Hello\n\n**[0:00:05]** there\n\n**[0:00:09]** end\n";
    const QList<Segment> expected{{0, 5, "Hello"}, {5, 9, "there"}, {9, 12, "end"}};
    EXPECT_EQ(liveDraftSegments(draft, 12), expected);
    EXPECT_EQ(liveDraftSegments(draft, 0).back(), (Segment{9, 9, "end"}));
}

TEST(LiveDraftReaderTest, HeadingsMarkersAndBlankTextsGiveNothing)
{
    EXPECT_TRUE(liveDraftSegments({}, 10).empty());
    EXPECT_TRUE(liveDraftSegments(kHead, 10).empty());
    EXPECT_TRUE(liveDraftSegments(QStringLiteral("# Spotkanie\n_Wersja robocza na żywo._\n   \n"), 10).empty());
}

TEST(LiveDraftReaderTest, LinesAreReadAsTheDraftFormatSays)
{
    struct Case {
        const char* name;
        QString text;
        QList<Segment> expected;
    };
    const Case cases[] = {
        {"empty text after the space", "**[0:00:01]** ", {{1, 20, ""}}},
        {"no space after the asterisks", "**[0:00:01]**x\n**[0:00:02]** a", {{2, 20, "a"}}},
        {"hours of seven digits are stray", "**[0:00:01]** a\n**[1234567:00:00]** b", {{1, 20, "a"}}},
        {"six digits of hours", "**[100000:00:00]** a", {{360000000, 360000000, "a"}}},
        {"minutes are not range-checked", "**[0:75:00]** a", {{4500, 4500, "a"}}},
        {"continuation keeps its spaces", "**[0:00:01]** a\n  more\n# not a title", {{1, 20, "a\n  more\n# not a title"}}},
        {"text before any passage is stray", "stray\n**[0:00:03]** a", {{3, 20, "a"}}},
        {"CR LF reads as LF", "**[0:00:01]** a\r\n\r\n**[0:00:04]** b\r\n", {{1, 4, "a"}, {4, 20, "b"}}},
        {"other breaks split lines", QString("**[0:00:01]** a") + QChar(0x2028) + "**[0:00:02]** b" + QChar(0x85)
                                         + "c",
         {{1, 2, "a"}, {2, 20, "b\nc"}}},
        {"starts going backwards give zero length", "**[0:00:10]** a\n**[0:00:05]** b", {{10, 10, "a"}, {5, 20, "b"}}},
        {"other decimal digits are no passage", QString("**[0:00:0") + QChar(0x0663) + "]** a", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(liveDraftSegments(c.text, 20), c.expected) << c.name;
}

TEST(LiveDraftReaderTest, StrayLinesAreCountedInOneLogLine)
{
    test::LogCapture log;
    liveDraftSegments(kHead + "**[0:00:01]** a\n", 5);
    EXPECT_TRUE(log.lines().isEmpty());
    liveDraftSegments(QStringLiteral("stray\n**[0:00:01]** a\n**[0:0:02]** not a passage\n"), 5);
    EXPECT_EQ(log.texts(QtInfoMsg), QStringList{"Lines of a live draft that belong to no passage: 2"});
}

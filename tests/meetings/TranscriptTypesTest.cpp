/*
 * Tests the transcript's value types: segments to and from JSON, the fixed list of language codes,
 * and the comparison of events.
 */
#include "meetings/TranscriptTypes.h"

#include "base/Json.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace vesmar;

TEST(Segment, RoundTripsWithExactlyItsThreeKeys)
{
    const Segment segment{1.25, 2.5, QStringLiteral("Zespół")};
    const QJsonObject json = segment.toJson();
    // QJsonObject returns its keys sorted, so this order does not depend on how they were
    // inserted.
    EXPECT_EQ(json.keys(), (QStringList{"end", "start", "text"}));
    EXPECT_EQ(Segment::fromJson(json), segment);

    // Each object has one fault: a missing text, a start given as a string, a null end. None is
    // converted or replaced by a default.
    for (const char* bad : {R"({"start": 1, "end": 2})", R"({"start": "1", "end": 2, "text": ""})",
                            R"({"start": 1, "end": null, "text": ""})"}) {
        EXPECT_FALSE(Segment::fromJson(json::parseObject(bad).value())) << bad;
    }
    EXPECT_FALSE(Segment::fromJson(QJsonValue(3)));
    // One bad segment makes the list unreadable.
    EXPECT_FALSE(Segment::listFromJson(QJsonArray{json, QJsonObject{{"start", 1}}}));
    EXPECT_EQ(Segment::listFromJson(QJsonArray{json, json})->size(), 2);
}

TEST(TranscriptLanguage, CodesAreExactAndOrdered)
{
    const auto& all = transcriptLanguage::allCases();
    ASSERT_EQ(all.size(), 25u);
    EXPECT_EQ(all.front(), TranscriptLanguage::bg);
    EXPECT_EQ(all.back(), TranscriptLanguage::uk);
    EXPECT_EQ(transcriptLanguage::fromCode(u"pl"), TranscriptLanguage::pl);
    for (const char* bad : {"PL", "pl-PL", "pl_PL", "", "xx"})
        EXPECT_FALSE(transcriptLanguage::fromCode(QString::fromLatin1(bad))) << bad;
    // Each language must come back from its own code, so two sharing a code would fail here.
    for (const TranscriptLanguage language : all)
        EXPECT_EQ(transcriptLanguage::fromCode(transcriptLanguage::code(language)), language);
}

TEST(TranscriptEvent, ComparesByCaseAndPayload)
{
    using E = TranscriptEvent;
    EXPECT_EQ((E{E::Volatile{"a"}}), (E{E::Volatile{"a"}}));
    // The same text under another case is a different event.
    EXPECT_NE((E{E::Volatile{"a"}}), (E{E::Failed{"a"}}));
    EXPECT_NE((E{E::Settled{{0, 1, "a"}}}), (E{E::Settled{{0, 2, "a"}}}));
}

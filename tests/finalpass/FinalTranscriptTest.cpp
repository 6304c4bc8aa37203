/*
 * Checks how a transcript is written to JSON, read back, and paired with call sides. The tests
 * start from one three-segment transcript and alter a copy: filled optional fields must survive
 * the round trip, while a missing required key or a wrongly typed value must make reading fail.
 * The segment count matters in the last test, where sides are used only if their number matches
 * it.
 */
#include "finalpass/FinalTranscript.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace vesmar;

namespace {

FinalTranscript transcript()
{
    return {MeetingRecord::Model(QStringLiteral("Whisper"), QStringLiteral("MIT"), QStringLiteral("Makers")),
            {{0, 2, QStringLiteral("a")}, {2, 4, QStringLiteral("b")}, {4, 6, QStringLiteral("c")}},
            std::nullopt,
            QDateTime(QDate(2026, 5, 4), QTime(9, 30), QTimeZone::utc()),
            std::nullopt,
            std::nullopt};
}

} // namespace

TEST(FinalTranscript, OptionalKeysAreWrittenOnlyWhenPresent)
{
    FinalTranscript bare = transcript();
    // QJsonObject::keys() returns the keys sorted, so this list must stay alphabetical whatever
    // order toJson() inserts them in.
    EXPECT_EQ(bare.toJson().keys(), (QStringList{"createdAt", "model", "segments"}));
    EXPECT_EQ(bare.toJson().value("createdAt"), QStringLiteral("2026-05-04T09:30:00Z"));
    EXPECT_EQ(FinalTranscript::fromJson(bare.toJson()), bare);

    FinalTranscript full = bare;
    full.skipped = QList<AudioSpan>{{6, 9}};
    // The middle segment has no side. It is written as null rather than left out, so "them" stays
    // at index 2 and still belongs to the third segment.
    full.sides = QList<std::optional<CallSide>>{CallSide::me, std::nullopt, CallSide::them};
    full.echoRemoved = true;
    const QJsonObject json = full.toJson();
    EXPECT_EQ(json.value("sides"), (QJsonArray{"me", QJsonValue::Null, "them"}));
    EXPECT_EQ(FinalTranscript::fromJson(json), full);
}

TEST(FinalTranscript, RequiredKeysAndTypesDecideWhetherItReads)
{
    const QJsonObject good = transcript().toJson();
    const struct {
        const char* name;
        QString key;
        QJsonValue value; // undefined removes the key
    } cases[] = {
        {"no model", "model", QJsonValue::Undefined},
        {"no segments", "segments", QJsonValue::Undefined},
        {"no createdAt", "createdAt", QJsonValue::Undefined},
        {"createdAt with a fraction", "createdAt", "2026-05-04T09:30:00.5Z"},
        {"skipped not a list", "skipped", 3},
        {"a side that is no side", "sides", QJsonArray{"me", "nobody"}},
        {"echoRemoved not a Boolean", "echoRemoved", "yes"},
    };
    for (const auto& c : cases) {
        // Each case damages its own copy, so a refusal can only come from the one key it changes.
        QJsonObject object = good;
        if (c.value.isUndefined())
            object.remove(c.key);
        else
            object.insert(c.key, c.value);
        EXPECT_FALSE(FinalTranscript::fromJson(object)) << c.name;
    }
    QJsonObject extra = good;
    // A null optional key reads as absent and an unknown key is ignored, so the result equals the
    // plain transcript.
    extra.insert("sides", QJsonValue::Null);
    extra.insert("unknown", 1);
    EXPECT_EQ(FinalTranscript::fromJson(extra), transcript());
    EXPECT_FALSE(FinalTranscript::fromJson(QJsonValue(QJsonArray{})));
}

TEST(FinalTranscript, SidesCountOnlyWhenThereIsOnePerSegment)
{
    FinalTranscript t = transcript();
    EXPECT_TRUE(t.segmentSides().isEmpty());
    t.sides = QList<std::optional<CallSide>>{CallSide::me, CallSide::them};
    EXPECT_TRUE(t.segmentSides().isEmpty());
    // An unknown side still counts as an entry: two sides for three segments give nothing, and
    // this third one makes the list usable.
    t.sides->append(std::nullopt);
    EXPECT_EQ(t.segmentSides(), *t.sides);
}

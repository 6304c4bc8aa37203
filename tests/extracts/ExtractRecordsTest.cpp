#include "extracts/ExtractRecords.h"

#include "base/Text.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace vesmar;

namespace {

using Kind = ExtractDefinition::Kind;

ExtractVersion version(std::int64_t number)
{
    return ExtractVersion{number,
                          MeetingRecord::Model(QStringLiteral("m"), QStringLiteral("l"), QStringLiteral("a")),
                          QStringLiteral("do it"),
                          std::nullopt,
                          QDateTime(QDate(2026, 3, 5), QTime(8, 30), Qt::UTC),
                          QStringLiteral("h"),
                          {ExtractLine{QStringLiteral("x"), std::nullopt}},
                          std::nullopt};
}

TEST(ExtractDefinitionTest, CustomDefinitionsAndTemplates)
{
    const auto risks = ExtractDefinition::custom(QStringLiteral("  Weekly risks\n"), QStringLiteral(" List every risk named "));
    ASSERT_TRUE(risks);
    EXPECT_EQ(*risks, (ExtractDefinition{"weekly-risks", Kind::custom, "Weekly risks", "List every risk named"}));
    const ExtractTemplate t{QStringLiteral("Weekly risks"), QStringLiteral("List every risk named")};
    EXPECT_EQ(t.id(), QStringLiteral("template:weekly-risks"));

    // Reserved slugs, no slug, blank instruction.
    for (const char* name : {"Summary", "TASKS", "Zadania", "?!.", ""})
        EXPECT_FALSE(ExtractDefinition::custom(QString::fromUtf8(name), QStringLiteral("do"))) << name;
    EXPECT_FALSE(ExtractDefinition::custom(QStringLiteral("Risks"), QStringLiteral(" \n ")));
    EXPECT_FALSE(ExtractTemplate::make(QStringLiteral("Decyzje"), QStringLiteral("x")));
}

TEST(ExtractDefinitionTest, ValidityOfStoredDefinitions)
{
    const struct {
        ExtractDefinition definition;
        bool valid;
    } cases[] = {
        {{"summary", Kind::summary, "", ""}, true},
        {{"tasks", Kind::summary, "", ""}, false},
        {{"decyzje", Kind::decisions, "", ""}, true},
        {{"summary", Kind::summary, "Named", ""}, false},
        {{"weekly-risks", Kind::custom, "Weekly risks", "x"}, true},
        {{"weekly-risks", Kind::custom, "Other name", "x"}, false},
        {{"summary", Kind::custom, "Summary", "x"}, false},
        {{"unknown", Kind::tasks, "", ""}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.definition.isValid(), c.valid) << c.definition.id.toStdString();
}

TEST(MeetingExtractsPlanTest, ResolvesChoicesInOrder)
{
    EXPECT_EQ(MeetingExtractsPlan().resolve({}), ExtractDefinition::builtIn());
    const MeetingExtractsPlan none(std::nullopt, QStringList{});
    EXPECT_TRUE(none.resolve({}).isEmpty());
    EXPECT_TRUE(none.missingTemplates({}).isEmpty());

    const MeetingExtractsPlan legacy(QStringLiteral(" \n "), QStringList{"podsumowanie", "tasks"});
    EXPECT_EQ(legacy.chosen, (QStringList{"summary", "tasks"}));
    EXPECT_EQ(legacy.goal, std::nullopt);

    const QList<ExtractTemplate> templates{{"Weekly risks", "List every risk named"}};
    const MeetingExtractsPlan plan(QStringLiteral(" Budget "),
                                   QStringList{"template:weekly-risks", "template:gone", "decisions", "unknown"});
    EXPECT_EQ(plan.goal, QStringLiteral("Budget"));
    EXPECT_EQ(plan.resolve(templates),
              (QList<ExtractDefinition>{{"weekly-risks", Kind::custom, "Weekly risks", "List every risk named"},
                                        ExtractDefinition::decisions()}));
    EXPECT_EQ(plan.missingTemplates(templates), QStringList{"template:gone"});
}

TEST(MeetingExtractTest, StandingVersion)
{
    MeetingExtract extract{ExtractDefinition::summary(), {version(3), version(2), version(1)}, 2, std::nullopt};
    EXPECT_EQ(extract.standingVersion()->number, 2);
    extract.standing = 9;
    EXPECT_EQ(extract.standingVersion()->number, 1);
    extract.versions.clear();
    EXPECT_FALSE(extract.standingVersion());
}

TEST(MeetingExtractTest, JsonRoundTripAndRefusals)
{
    MeetingExtract extract{ExtractDefinition::tasks(), {version(1)}, 1, std::nullopt};
    extract.versions[0].lines.append(ExtractLine{"y", ExtractSource{4, "a quote", 64.5}});
    const QJsonObject object = extract.toJson();
    const QJsonObject v = object["versions"].toArray()[0].toObject();
    EXPECT_FALSE(v.contains("goal"));
    EXPECT_FALSE(v.contains("edited"));
    EXPECT_FALSE(object.contains("fileHash"));
    EXPECT_FALSE(v["lines"].toArray()[0].toObject().contains("source"));
    EXPECT_EQ(v["createdAt"].toString(), QStringLiteral("2026-03-05T08:30:00Z"));
    EXPECT_EQ(MeetingExtract::fromJson(object), extract);

    extract.versions[0].goal = QStringLiteral("g");
    extract.versions[0].edited = QList<ExtractLine>{};
    extract.fileHash = QStringLiteral("abc");
    EXPECT_EQ(MeetingExtract::fromJson(extract.toJson()), extract);

    QJsonObject noVersions = object;
    noVersions["versions"] = QJsonArray();
    EXPECT_FALSE(MeetingExtract::fromJson(noVersions));
    QJsonObject namedBuiltIn = object;
    namedBuiltIn["definition"] = ExtractDefinition{"tasks", Kind::tasks, "Named", ""}.toJson();
    EXPECT_FALSE(MeetingExtract::fromJson(namedBuiltIn));
}

TEST(TranscriptHashTest, NumberedTrimmedLines)
{
    EXPECT_EQ(transcriptHash({}), text::sha256Hex({}));
    const QList<Segment> a{{0, 1, " one "}, {1, 2, "two\n"}};
    const QList<Segment> b{{0, 1, "one"}, {1, 2, "two"}};
    EXPECT_EQ(transcriptHash(a), transcriptHash(b));
    EXPECT_EQ(transcriptHash(b), text::sha256Hex("[1] one\n[2] two"));
    EXPECT_NE(transcriptHash(b), transcriptHash({b[1], b[0]}));
}

} // namespace

#include "meetings/MeetingTitle.h"

#include "base/Json.h"

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include "MeetingTestFiles.h"

#include <gtest/gtest.h>

using namespace vesmar;
using vesmar::test::readFile;
using vesmar::test::writeFile;

namespace {

std::optional<QString> opt(const char* text)
{
    return text ? std::optional(QString::fromUtf8(text)) : std::nullopt;
}



} // namespace

TEST(MeetingTitle, CleansWhiteSpaceAndControlsAndLimitsLength)
{
    const QString letters250(250, QLatin1Char('a'));
    struct Case { QString text; std::optional<QString> cleaned; };
    const Case cases[] = {
        {"  Weekly\tsync \n review  ", "Weekly sync review"},
        {"", std::nullopt},
        {" \t\n\u2029 ", std::nullopt},
        {"a\u0007b", "a b"},
        {"a\u00a0b", "a b"},
        {letters250, letters250.left(200)},
        {QString(199, QLatin1Char('a')) + " bbb", QString(199, QLatin1Char('a'))},
        // 200 characters are grapheme clusters, not code units.
        {QString(201, QChar(0x0105)).normalized(QString::NormalizationForm_D), QString(200, QChar(0x0105)).normalized(QString::NormalizationForm_D)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MeetingTitle::clean(c.text), c.cleaned) << c.text.toStdString();
}

TEST(MeetingTitle, SlugKeepsLettersAndDigitsAsTyped)
{
    struct Case { const char* title; const char* slug; };
    const Case cases[] = {
        {"Sprint Review: Q3/Q4", "Sprint-Review-Q3-Q4"},
        {"Zespół – plan", "Zespół-plan"},
        {"!!!", nullptr},
        {"Live", nullptr},
        {"na zywo", nullptr},
        {"NA ZYWO", nullptr},
        {"Na żywo", "Na-żywo"},
        {"  --plan--  ", "plan"},
        {"Ⅻ ½", "Ⅻ-½"},
        {"Live review", "Live-review"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MeetingTitle::slug(QString::fromUtf8(c.title)), opt(c.slug)) << c.title;

    // Decomposed input gives the composed form.
    EXPECT_EQ(MeetingTitle::slug(QString::fromUtf8("Zespo\u0301ł")), QString::fromUtf8("Zespół"));
}

TEST(MeetingTitle, SlugIsCutToHundredBytesOnWholeCharacters)
{
    EXPECT_EQ(MeetingTitle::slug(QString(60, QChar(0x0105))), QString(50, QChar(0x0105)));
    EXPECT_EQ(MeetingTitle::slug(QString(99, QLatin1Char('a')) + QStringLiteral(" ") + QChar(0x0105)),
              QString(99, QLatin1Char('a')));
    // A letter with a combining mark is never split.
    const QString cluster = QStringLiteral("e\u0301\u0301");  // 5 bytes, no composed form for both marks
    const auto slug = MeetingTitle::slug(QString(30, QLatin1Char('a')) + cluster.repeated(20));
    ASSERT_TRUE(slug);
    EXPECT_LE(slug->toUtf8().size(), 100);
    EXPECT_TRUE(slug->endsWith(QStringLiteral("\u0301")));
}

TEST(MeetingTitle, UserFields)
{
    using F = MeetingTitle::Fields;
    EXPECT_EQ(MeetingTitle::userFields(QStringLiteral("Plan"), false), (F{QStringLiteral("Plan"), QStringLiteral("user")}));
    EXPECT_EQ(MeetingTitle::userFields(std::nullopt, true), (F{std::nullopt, QStringLiteral("user")}));
    EXPECT_EQ(MeetingTitle::userFields(std::nullopt, false), (F{}));
}

class MeetingTitleFile : public ::testing::Test {
protected:
    QTemporaryDir dir;
    MeetingFiles files{dir.path(), QStringLiteral("2025-03-04_1030")};

    void store(const QByteArray& json) { writeFile(files.json(), json); }
    QJsonObject stored() { return json::parseObject(readFile(files.json())).value_or(QJsonObject()); }
};

TEST_F(MeetingTitleFile, ReadsTheFiveStates)
{
    using S = MeetingTitle::Stored;
    struct Case { const char* json; S stored; };
    const Case cases[] = {
        {R"({"title": "  A  "})", S{S::Title{"A"}}},
        {R"({"title": "B", "titleSource": "auto"})", S{S::Automatic{"B"}}},
        {R"({"title": "B", "titleSource": 5})", S{S::Title{"B"}}},
        {R"({"titleSource": "user"})", S{S::RemovedByUser{}}},
        {R"({"title": "   ", "titleSource": "auto"})", S{S::RemovedByUser{}}},
        {R"({"title": 5})", S{S::None{}}},
        {R"({})", S{S::None{}}},
        {R"([])", S{S::Unreadable{}}},
        {R"({"title": )", S{S::Unreadable{}}},
    };
    for (const auto& c : cases) {
        store(c.json);
        EXPECT_EQ(MeetingTitle::read(files), c.stored) << c.json;
    }
    QFile::remove(files.json());
    EXPECT_EQ(MeetingTitle::read(files), S{S::Unreadable{}});
}

TEST_F(MeetingTitleFile, UserTitlesAreStoredAndRemovedInPlace)
{
    store(R"({"extracts": [1, {"b": 2}], "schemaVersion": 2})");
    ASSERT_TRUE(MeetingTitle::writeUser(QStringLiteral("Plan"), files));
    EXPECT_EQ(stored().value("title"), "Plan");
    EXPECT_EQ(stored().value("titleSource"), "user");
    EXPECT_EQ(stored().value("extracts"), QJsonArray({1, QJsonObject{{"b", 2}}}));
    EXPECT_EQ(stored().value("schemaVersion"), 3);

    ASSERT_TRUE(MeetingTitle::writeUser(std::nullopt, files));
    EXPECT_FALSE(stored().contains("title"));
    EXPECT_EQ(MeetingTitle::read(files), MeetingTitle::Stored{MeetingTitle::Stored::RemovedByUser{}});
    EXPECT_FALSE(MeetingTitle::acceptsAutomatic(files, false));

    QFile::remove(files.json());
    const auto missing = MeetingTitle::writeUser(QStringLiteral("Plan"), files);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, MeetingJSON::Failure::Kind::readFailed);
    EXPECT_FALSE(QFile::exists(files.json()));
}

TEST_F(MeetingTitleFile, AutomaticTitlesNeverReplaceTheUsersChoice)
{
    store(R"({"title": "Mine", "titleSource": "user"})");
    const QByteArray before = readFile(files.json());
    EXPECT_EQ(MeetingTitle::writeAutomatic(QStringLiteral("Auto"), files), false);
    EXPECT_EQ(readFile(files.json()), before);

    store(R"({"titleSource": "user"})");
    EXPECT_EQ(MeetingTitle::writeAutomatic(QStringLiteral("Auto"), files), false);

    store(R"({"title": "Old", "titleSource": "auto"})");
    EXPECT_EQ(MeetingTitle::writeAutomatic(QStringLiteral(" New\tone "), files), true);
    EXPECT_EQ(MeetingTitle::read(files), MeetingTitle::Stored{MeetingTitle::Stored::Automatic{"New one"}});

    store(R"({})");
    EXPECT_EQ(MeetingTitle::writeAutomatic(QStringLiteral("First"), files), true);

    // A title that cleans to nothing does not even read the file.
    QFile::remove(files.json());
    EXPECT_EQ(MeetingTitle::writeAutomatic(QStringLiteral(" \n "), files), false);
}

TEST(MeetingTitleStem, AcceptsAutomaticOnlyForUntitledStems)
{
    QTemporaryDir dir;
    struct Case { const char* stem; bool hasExtracts; const char* json; bool accepts; };
    const Case cases[] = {
        {"2025-03-04_1030-2", false, "{}", true},
        {"2025-03-04_1030_Plan", false, "{}", false},
        {"2025-03-04_1030-2", true, "{}", false},
        {"notes", false, "{}", false},
        {"2025-03-04_1030_Plan", true, R"({"title": "X", "titleSource": "auto"})", true},
        {"2025-03-04_1030", false, R"({"title": "X"})", false},
        {"2025-03-04_1030", false, "[]", false},
    };
    for (const auto& c : cases) {
        const MeetingFiles files(dir.path(), QString::fromLatin1(c.stem));
        writeFile(files.json(), c.json);
        EXPECT_EQ(MeetingTitle::acceptsAutomatic(files, c.hasExtracts), c.accepts) << c.stem << " " << c.json;
    }
}

TEST(MeetingTitleStem, StemLagsBehindTheStoredTitle)
{
    using S = MeetingTitle::Stored;
    struct Case { const char* stem; S stored; bool lags; };
    const Case cases[] = {
        {"2025-03-04_1030_plan", S{S::Title{"Plan"}}, true},
        {"2025-03-04_1030-2_Plan", S{S::Title{"Plan"}}, false},
        {"2025-03-04_1030_Plan", S{S::RemovedByUser{}}, true},
        {"2025-03-04_1030", S{S::RemovedByUser{}}, false},
        {"2025-03-04_1030", S{S::Automatic{"Auto title"}}, true},
        {"2025-03-04_1030_Plan", S{S::None{}}, false},
        {"2025-03-04_1030_Plan", S{S::Unreadable{}}, false},
        {"notes", S{S::Title{"Plan"}}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MeetingTitle::stemLagsBehind(MeetingFiles(QStringLiteral("/m"), QString::fromLatin1(c.stem)), c.stored), c.lags)
            << c.stem;
}

/*
 * Tests how a meeting's title is cleaned, made into a slug, written to the meeting's JSON file and
 * weighed against the file's stem. The cleaning is compared both with written results and with a
 * second, simpler implementation kept here, so a change of the cleaning rule has to be made in
 * both. The tests on stored titles share a fixture that owns a temporary folder; they write raw
 * JSON, call the title functions and read the file back. Who chose a title decides most outcomes:
 * a user's title, or its removal, is kept against automatic ones.
 */
#include "meetings/MeetingTitle.h"

#include "base/Json.h"
#include "base/Text.h"

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include "MeetingTestFiles.h"

#include <gtest/gtest.h>

using namespace vesmar;
using vesmar::test::readFile;
using vesmar::test::writeFile;

namespace {

// A null pointer in a case table means that no result is expected. The text is read as UTF-8
// because expected slugs hold letters outside ASCII.
std::optional<QString> opt(const char* text)
{
    return text ? std::optional(QString::fromUtf8(text)) : std::nullopt;
}

// The cleaning as written down: the whole text split into characters, the pieces joined,
// then the first 200 characters of that.
std::optional<QString> plainClean(const QString& text)
{
    // A cluster separates when its first scalar is white space, whatever marks follow it, or when
    // all its scalars are control characters. A control character with anything else in its
    // cluster would stay part of the title.
    const auto separator = [](const QString& cluster) {
        const char32_t first = cluster.toUcs4().value(0);
        if (text::isWhiteSpace(first))
            return true;
        for (const char32_t scalar : cluster.toUcs4())
            if (QChar::category(scalar) != QChar::Other_Control)
                return false;
        return true;
    };
    QStringList pieces;
    QString piece;
    for (const QString& cluster : text::graphemes(text)) {
        // Emptying the piece as it is appended, and skipping empty ones, makes a run of separators
        // count once and drops those at the start: "  a \n b" gives the pieces "a" and "b".
        if (!separator(cluster))
            piece += cluster;
        else if (!piece.isEmpty())
            pieces.append(std::exchange(piece, QString()));
    }
    // The last word has no separator after it, so the loop has not stored it yet.
    if (!piece.isEmpty())
        pieces.append(piece);
    // Characters are counted after the joining, since a joining space can merge with a mark that
    // begins the next piece: "x", control, mark is three clusters before and two after.
    QString kept = text::graphemePrefix(pieces.join(QLatin1Char(' ')), 200);
    const auto trimmed = [](QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; };
    while (!kept.isEmpty() && trimmed(kept.front()))
        kept.remove(0, 1);
    // The cut can fall right after a joining space. With 199 letters, a space and "bbb", the first
    // 200 characters end in that space, and 199 letters remain.
    while (!kept.isEmpty() && trimmed(kept.back()))
        kept.chop(1);
    // Text made of separators only gives no title at all, not an empty one.
    return kept.isEmpty() ? std::nullopt : std::optional(kept);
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

// Only the start of a title is looked at, as far as it can be kept: the result is the one of
// splitting and joining the whole text, also where a joining space becomes part of the
// character after it (a combining mark after a control character) or before it (a prepended
// concatenation mark), and where the kept characters end inside runs of separators.
TEST(MeetingTitle, CleanLooksOnlyAtTheStartAndGivesWhatTheWholeTextGives)
{
    const QString mark = QStringLiteral("\u0301");
    const QString prepend = QStringLiteral("\u0600");
    // The flag is two regional indicators (four UTF-16 units) and the family two emoji with a
    // joiner between them (five units). Each is one character to the limit, so a cut by code units
    // could split them.
    const QString flag = QStringLiteral("\U0001F1F5\U0001F1F1");
    const QString family = QStringLiteral("\U0001F469\u200D\U0001F467");
    struct Case {
        const char* name;
        QString text;
    };
    // The texts are far longer than what is kept, or hide the title late: in the second case
    // 300000 spaces come before "Plan", so the limit cannot be applied to raw input. The letter
    // with 5000 marks is one character, and with " end" the title has five.
    const Case cases[] = {
        {"words", QStringLiteral("Weekly planning of the team ").repeated(400)},
        {"a long run of separators before the title", QString(300000, QLatin1Char(' ')) + QStringLiteral("\tPlan")},
        {"separators only", QStringLiteral(" \u0007\n\u2029").repeated(100000)},
        {"marks after controls merge with the joining space", QString(QStringLiteral("x\u0001") + mark).repeated(500)},
        {"marks after controls only", QString(QStringLiteral("\u0001") + mark).repeated(500)},
        {"prepended marks before separators", QString(prepend + QStringLiteral("\u0001y")).repeated(500)},
        {"both at once", QString(prepend + QStringLiteral("\u0002") + mark + QStringLiteral("z")).repeated(400)},
        {"flags and families", QString(flag + QLatin1Char(' ') + family + QStringLiteral("\u0003")).repeated(300)},
        {"one character of many marks", QStringLiteral("e") + mark.repeated(5000) + QStringLiteral(" end")},
        {"200 characters, then separators", QString(200, QLatin1Char('a')) + QString(5000, QLatin1Char(' ')) + QStringLiteral("b")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MeetingTitle::clean(c.text), plainClean(c.text)) << c.name;
}

TEST(MeetingTitle, SlugKeepsLettersAndDigitsAsTyped)
{
    struct Case { const char* title; const char* slug; };
    // A run of other characters becomes a single hyphen, so ": " in the first case gives one, and
    // none stays at the ends. "Live" and "na zywo" give no slug in any case tried here, but only
    // as the whole title: "Live review" keeps the word, and "Na żywo" with its ż is another text.
    // Number characters such as Ⅻ and ½ count as digits do.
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
    // The letter ą takes two bytes in UTF-8, so 60 of them are 120 bytes and 50 fill the limit
    // exactly.
    EXPECT_EQ(MeetingTitle::slug(QString(60, QChar(0x0105))), QString(50, QChar(0x0105)));
    // The 99 letters and the hyphen make 100 bytes, leaving no room for the two of ą. The hyphen
    // would then end the slug, so it goes too.
    EXPECT_EQ(MeetingTitle::slug(QString(99, QLatin1Char('a')) + QStringLiteral(" ") + QChar(0x0105)),
              QString(99, QLatin1Char('a')));
    // A letter with a combining mark is never split.
    const QString cluster = QStringLiteral("e\u0301\u0301");  // 5 bytes, no composed form for both marks
    // The input is 130 bytes, or 110 once each e and its first mark are composed into é; either
    // way the limit falls among the clusters.
    const auto slug = MeetingTitle::slug(QString(30, QLatin1Char('a')) + cluster.repeated(20));
    ASSERT_TRUE(slug);
    EXPECT_LE(slug->toUtf8().size(), 100);
    // A composed cluster is é and one more mark, so a cut between the two would leave é at the
    // end.
    EXPECT_TRUE(slug->endsWith(QStringLiteral("\u0301")));
}

TEST(MeetingTitle, UserFields)
{
    using F = MeetingTitle::Fields;
    EXPECT_EQ(MeetingTitle::userFields(QStringLiteral("Plan"), false), (F{QStringLiteral("Plan"), QStringLiteral("user")}));
    // With no title given, the flag decides whether the source is still written. A source of
    // "user" without a title is what reads back as removed by the user.
    EXPECT_EQ(MeetingTitle::userFields(std::nullopt, true), (F{std::nullopt, QStringLiteral("user")}));
    EXPECT_EQ(MeetingTitle::userFields(std::nullopt, false), (F{}));
}

class MeetingTitleFile : public ::testing::Test {
protected:
    // The folder must be declared before the files, whose path is taken from it during
    // construction. It is deleted with the fixture, so no test sees another's file.
    QTemporaryDir dir;
    MeetingFiles files{dir.path(), QStringLiteral("2025-03-04_1030")};

    void store(const QByteArray& json) { writeFile(files.json(), json); }
    // A file that is missing or does not parse looks like an empty object here. Checks that a key
    // is absent therefore need MeetingTitle::read beside them to show that the file is still
    // readable.
    QJsonObject stored() { return json::parseObject(readFile(files.json())).value_or(QJsonObject()); }
};

TEST_F(MeetingTitleFile, ReadsTheFiveStates)
{
    using S = MeetingTitle::Stored;
    struct Case { const char* json; S stored; };
    // A source that is not a string counts as none, leaving an ordinary title. A blank title
    // counts as absent, and with a source beside it, even "auto", it reads as removed by the user.
    // Valid JSON that is not an object is unreadable, not untitled.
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
    // A missing file is unreadable too, which keeps it apart from a file that merely has no title.
    QFile::remove(files.json());
    EXPECT_EQ(MeetingTitle::read(files), S{S::Unreadable{}});
}

TEST_F(MeetingTitleFile, UserTitlesAreStoredAndRemovedInPlace)
{
    // The nested values and the older schema version show that a write changes the title's keys,
    // raises the version to 3 and carries the rest over.
    store(R"({"extracts": [1, {"b": 2}], "schemaVersion": 2})");
    ASSERT_TRUE(MeetingTitle::writeUser(QStringLiteral("Plan"), files));
    EXPECT_EQ(stored().value("title"), "Plan");
    EXPECT_EQ(stored().value("titleSource"), "user");
    EXPECT_EQ(stored().value("extracts"), QJsonArray({1, QJsonObject{{"b", 2}}}));
    EXPECT_EQ(stored().value("schemaVersion"), 3);

    // Removing the title takes out its key but leaves a trace of the user's choice, which is what
    // refuses automatic titles afterwards.
    ASSERT_TRUE(MeetingTitle::writeUser(std::nullopt, files));
    EXPECT_FALSE(stored().contains("title"));
    EXPECT_EQ(MeetingTitle::read(files), MeetingTitle::Stored{MeetingTitle::Stored::RemovedByUser{}});
    EXPECT_FALSE(MeetingTitle::acceptsAutomatic(files, false));

    // A title is only added to an existing file: the write fails at reading and creates nothing.
    QFile::remove(files.json());
    const auto missing = MeetingTitle::writeUser(QStringLiteral("Plan"), files);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, MeetingJSON::Failure::Kind::readFailed);
    EXPECT_FALSE(QFile::exists(files.json()));
}

TEST_F(MeetingTitleFile, AutomaticTitlesNeverReplaceTheUsersChoice)
{
    store(R"({"title": "Mine", "titleSource": "user"})");
    // The bytes are compared, not the parsed values, so a refused title may not even reformat the
    // file.
    const QByteArray before = readFile(files.json());
    EXPECT_EQ(MeetingTitle::writeAutomatic(QStringLiteral("Auto"), files), false);
    EXPECT_EQ(readFile(files.json()), before);

    // A removal by the user blocks an automatic title just as a title of theirs does.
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
    // A counter such as "-2" after the time does not make a stem titled, but "_Plan" does. A
    // titled stem or existing extracts refuse an automatic title, unless the stored title is
    // itself automatic: the fifth case has both and still accepts.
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
    // The stem is compared with the stored title exactly, so "plan" lags behind "Plan", while the
    // counter "-2" is ignored. After a removal a stem lags as long as it still carries a title.
    // States that tell nothing about the title, and stems without a date such as "notes", never
    // lag.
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

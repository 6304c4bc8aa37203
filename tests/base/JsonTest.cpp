/*
 * Fixes the exact bytes json::serialize writes in its three styles and checks how strictly the
 * parsing functions and typed readers accept input. Parsing reports failures as typed errors,
 * while the readers take a single QJsonValue and answer std::nullopt when it has the wrong kind.
 * The date checks go both ways, from text to a UTC QDateTime and back.
 */
#include "base/Json.h"

#include <QJsonArray>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace vesmar;

TEST(Json, PrettyFormSortsKeysIndentsByTwoAndKeepsSlashes)
{
    // Keys are given out of order here, so the expected text also proves the sorting; empty
    // containers stay on one line.
    QJsonObject nested{{"b", 1}, {"a", QJsonArray{}}};
    QJsonObject object{{"zeta", "a/b"}, {"alpha", nested}, {"list", QJsonArray{1, "x"}}, {"empty", QJsonObject{}}};
    const QByteArray expected = "{\n"
                                "  \"alpha\" : {\n"
                                "    \"a\" : [],\n"
                                "    \"b\" : 1\n"
                                "  },\n"
                                "  \"empty\" : {},\n"
                                "  \"list\" : [\n"
                                "    1,\n"
                                "    \"x\"\n"
                                "  ],\n"
                                "  \"zeta\" : \"a/b\"\n"
                                "}";
    EXPECT_EQ(json::serialize(object, json::Style::pretty), expected);
}

TEST(Json, CompactFormEscapesSlashesAndControlCharacters)
{
    QJsonObject object{{"url", "http://x/y"}, {"text", QString("a\"b\\c\nd\x01")}, {"n", 0.1}};
    EXPECT_EQ(json::serialize(object, json::Style::compact),
              QByteArray(R"({"n":0.1,"text":"a\"b\\c\nd\u0001","url":"http:\/\/x\/y"})"));
}

TEST(Json, PrettyFormWithEscapedSlashes)
{
    const QJsonObject object{{"z", QJsonArray{"a/b"}}, {"a", "/"}};
    EXPECT_EQ(json::serialize(object, json::Style::prettyEscapedSlashes),
              QByteArray("{\n  \"a\" : \"\\/\",\n  \"z\" : [\n    \"a\\/b\"\n  ]\n}"));
}

TEST(Json, NumbersRoundTripAndWholeNumbersStayWhole)
{
    struct Case { double value; const char* text; };
    const Case cases[] = {{2.0, "2"}, {-7.0, "-7"}, {61.5, "61.5"}, {0.1, "0.1"}, {1e300, "1e+300"}};
    for (const auto& c : cases)
        EXPECT_EQ(json::serialize(QJsonValue(c.value), json::Style::compact), QByteArray(c.text)) << c.value;
    // This is 2^53 + 1, which a double would round to 9007199254740992, so it survives only if the
    // value stays an integer throughout.
    EXPECT_EQ(json::serialize(QJsonValue(qint64(9007199254740993LL)), json::Style::compact),
              QByteArray("9007199254740993"));
    // The keys are already sorted and there is no whitespace, so compact output must match the
    // input byte for byte.
    const QByteArray text = "{\"a\":1.2345678901234567,\"b\":123456789012}";
    const auto parsed = json::parseObject(text);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(json::serialize(*parsed, json::Style::compact), text);
}

TEST(Json, StrictReaders)
{
    const auto object = json::parseObject(R"({"whole":61,"half":61.5,"text":"61","flag":true,"wholeDouble":3.0})");
    ASSERT_TRUE(object);
    EXPECT_EQ(json::readInteger(object->value("whole")), 61);
    // What counts is the value, not how it was written: 3.0 reads as 3, while 61.5 is refused
    // rather than truncated.
    EXPECT_EQ(json::readInteger(object->value("wholeDouble")), 3);
    EXPECT_EQ(json::readInteger(object->value("half")), std::nullopt);
    EXPECT_EQ(json::readInteger(object->value("text")), std::nullopt);
    EXPECT_EQ(json::readDouble(object->value("half")), 61.5);
    EXPECT_EQ(json::readDouble(object->value("text")), std::nullopt);
    EXPECT_EQ(json::readString(object->value("whole")), std::nullopt);
    EXPECT_EQ(json::readBool(object->value("flag")), true);
    // Looking up an absent key gives an undefined QJsonValue, which reads as nullopt, not as
    // false.
    EXPECT_EQ(json::readBool(object->value("missing")), std::nullopt);
}

TEST(Json, ParseFailuresAreTyped)
{
    EXPECT_FALSE(json::parseObject("{\"a\":"));
    // Well-formed JSON of the wrong kind has its own code, apart from the syntax failure above.
    const auto notObject = json::parseObject("[1,2]");
    ASSERT_FALSE(notObject);
    EXPECT_EQ(notObject.error().code, json::ParseError::notAnObject);
    EXPECT_EQ(errorLogText(notObject.error()), QStringLiteral("JSONParseError VesmarCore.JSONParseError 1000"));

    // The parentheses keep the macro from splitting its argument at the comma inside the braces.
    EXPECT_EQ(json::parseArray("[1,2]"), (QJsonArray{1, 2}));
    EXPECT_FALSE(json::parseArray("[1,"));
    const auto notArray = json::parseArray("{}");
    ASSERT_FALSE(notArray);
    EXPECT_EQ(notArray.error().code, json::ParseError::notAnArray);
}

TEST(Json, DatesAreStrictUtcSeconds)
{
    const auto date = json::parseDate(u"2026-03-01T08:05:09Z");
    ASSERT_TRUE(date);
    EXPECT_EQ(date->date(), QDate(2026, 3, 1));
    EXPECT_EQ(date->time(), QTime(8, 5, 9));
    // The date and time checks above would also pass for a local time with the same clock reading.
    EXPECT_EQ(date->timeSpec(), Qt::UTC);
    EXPECT_EQ(json::formatDate(*date), QStringLiteral("2026-03-01T08:05:09Z"));

    // In turn: a fraction, an offset, no zone, a day February lacks, a space for the T, empty text
    // and month 13.
    for (const char* bad : {"2026-03-01T08:05:09.5Z", "2026-03-01T08:05:09+01:00", "2026-03-01T08:05:09",
                            "2026-02-30T08:05:09Z", "2026-03-01 08:05:09Z", "", "2026-13-01T00:00:00Z"})
        EXPECT_FALSE(json::parseDate(QString::fromLatin1(bad))) << bad;
    EXPECT_FALSE(json::readDate(QJsonValue(12)));

    // Warsaw is on summer time in June, two hours ahead of UTC, so noon there is written as
    // 10:00Z.
    const QDateTime local(QDate(2026, 6, 1), QTime(12, 0), QTimeZone("Europe/Warsaw"));
    EXPECT_EQ(json::formatDate(local), QStringLiteral("2026-06-01T10:00:00Z"));
}

#include "meetings/MeetingHeader.h"

#include "base/Json.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimeZone>

#include "MeetingTestFiles.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace vesmar;
using vesmar::test::LogCapture;
using vesmar::test::writeFile;

namespace {

const QString kDecodeLog = QStringLiteral("Cannot decode a meeting JSON: ");
const QString kDurationLog = QStringLiteral("A meeting JSON's audioDuration is not a number; the length is not known");

QJsonObject minimal()
{
    return {{"startedAt", "2025-03-07T09:05:00Z"}, {"language", "pl"}, {"audioFile", "2025-03-07_0905.wav"}};
}

QJsonObject with(QJsonObject object, const QString& key, const QJsonValue& value)
{
    object.insert(key, value);
    return object;
}

std::expected<MeetingHeader, MeetingJSON::Failure> decode(const QJsonObject& object)
{
    return MeetingHeader::decode(json::serialize(object, json::Style::pretty));
}

MeetingHeader decoded(const QJsonObject& object)
{
    const auto header = decode(object);
    EXPECT_TRUE(header.has_value()) << json::serialize(object, json::Style::compact).toStdString();
    return header.value_or(MeetingHeader{});
}

QJsonObject modelWith(const QJsonObject& extra)
{
    QJsonObject model{{"name", "Live"}, {"licence", "MIT"}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        model.insert(it.key(), it.value());
    return {{"model", model}, {"segments", QJsonArray{QJsonObject{{"start", 0}, {"end", 1}, {"text", "x"}}}}};
}

} // namespace

TEST(MeetingHeader, MinimalJSONGivesOnlyTheRequiredFields)
{
    const MeetingHeader header = decoded(minimal());
    EXPECT_EQ(header.startedAt, QDateTime(QDate(2025, 3, 7), QTime(9, 5), QTimeZone::utc()));
    EXPECT_EQ(header.language, "pl");
    EXPECT_EQ(header.audioFile, "2025-03-07_0905.wav");
    MeetingHeader expected;
    expected.startedAt = header.startedAt;
    expected.language = "pl";
    expected.audioFile = "2025-03-07_0905.wav";
    EXPECT_EQ(header, expected);
}

TEST(MeetingHeader, RequiredKeysAndTextKeysFailTheHeader)
{
    struct Case {
        const char* name;
        QJsonObject object;
    };
    QJsonObject withoutLanguage = minimal();
    withoutLanguage.remove("language");
    const Case cases[] = {
        {"fractional seconds", with(minimal(), "startedAt", "2025-03-07T09:05:00.5Z")},
        {"no zone", with(minimal(), "startedAt", "2025-03-07T09:05:00")},
        {"date only", with(minimal(), "startedAt", "2025-03-07")},
        {"start null", with(minimal(), "startedAt", QJsonValue::Null)},
        {"language missing", withoutLanguage},
        {"audioFile a number", with(minimal(), "audioFile", 3)},
        {"title a number", with(minimal(), "title", 12)},
        {"titleSource a Boolean", with(minimal(), "titleSource", true)},
        {"stopReason an array", with(minimal(), "stopReason", QJsonArray{"sleep"})},
        {"audioRemovedAt an object", with(minimal(), "audioRemovedAt", QJsonObject{})},
    };
    for (const Case& c : cases) {
        const auto header = decode(c.object);
        ASSERT_FALSE(header.has_value()) << c.name;
        EXPECT_EQ(header.error().kind, MeetingJSON::Failure::Kind::decodeFailed) << c.name;
    }
    EXPECT_EQ(MeetingHeader::decode("[1, 2]").error().kind, MeetingJSON::Failure::Kind::notAnObject);
    EXPECT_EQ(MeetingHeader::decode("{\"startedAt\": ").error().kind, MeetingJSON::Failure::Kind::parseFailed);
}

TEST(MeetingHeader, StartAcceptsZOrANumericOffset)
{
    EXPECT_EQ(decoded(with(minimal(), "startedAt", "2025-03-07T10:05:00+01:00")).startedAt,
              QDateTime(QDate(2025, 3, 7), QTime(9, 5), QTimeZone::utc()));
    EXPECT_EQ(decoded(with(minimal(), "startedAt", "2025-03-07T04:35:00-04:30")).startedAt,
              QDateTime(QDate(2025, 3, 7), QTime(9, 5), QTimeZone::utc()));
    EXPECT_FALSE(MeetingHeader::parseDate(u"2025-03-07T10:05:00+0100"));
    EXPECT_FALSE(MeetingHeader::parseDate(u"2025-02-30T10:05:00Z"));
}

TEST(MeetingHeader, OptionalTextsAndNullsAndUnknownKeys)
{
    QJsonObject object = minimal();
    object.insert("audioFile", "");
    object.insert("title", QJsonValue::Null);
    object.insert("titleSource", "user");
    object.insert("stopReason", "sleep");
    object.insert("audioRemovedAt", "not a date");
    object.insert("speakers", QJsonArray{1, "two", QJsonObject{}});
    object.insert("corrections", 7);
    object.insert("mixLevels", "loud");
    const MeetingHeader header = decoded(object);
    EXPECT_EQ(header.audioFile, "");
    EXPECT_FALSE(header.title);
    EXPECT_EQ(header.titleSource, "user");
    EXPECT_EQ(header.stopReason, "sleep");
    EXPECT_EQ(header.audioRemovedAt, "not a date");

    QJsonObject bare = object;
    for (const char* key : {"speakers", "corrections", "mixLevels"})
        bare.remove(key);
    EXPECT_EQ(decoded(bare), header);
}

TEST(MeetingHeader, AudioDurationReadsNumbersAndLogsOtherValues)
{
    {
        LogCapture log;
        EXPECT_EQ(decoded(with(minimal(), "audioDuration", 754)).audioDuration, MeetingHeader::Seconds{754.0});
        EXPECT_EQ(decoded(with(minimal(), "audioDuration", 61.5)).audioDuration, MeetingHeader::Seconds{61.5});
        EXPECT_FALSE(decoded(with(minimal(), "audioDuration", QJsonValue::Null)).audioDuration);
        EXPECT_TRUE(log.lines().isEmpty());
    }
    // A negative length is not known.
    EXPECT_EQ(decoded(with(minimal(), "audioDuration", -5)).audioDuration, MeetingHeader::Seconds{});
    for (const QJsonValue& value : {QJsonValue("754"), QJsonValue(QJsonArray{1}), QJsonValue(true)}) {
        LogCapture log;
        const MeetingHeader header = decoded(with(with(minimal(), "audioDuration", value), "title", "Plan"));
        EXPECT_EQ(header.audioDuration, MeetingHeader::Seconds{});
        EXPECT_EQ(header.title, "Plan");
        EXPECT_EQ(log.texts(QtInfoMsg), QStringList{kDurationLog});
    }
}

TEST(MeetingHeader, PendingStemReadsEachSideLeniently)
{
    using P = MeetingHeader::PendingStem;
    EXPECT_EQ(decoded(with(minimal(), "pendingStem", "2025-03-07_0905_a")).pendingStem, P{});
    EXPECT_EQ(decoded(with(minimal(), "pendingStem", QJsonObject{{"from", "a"}, {"to", 5}})).pendingStem,
              (P{QString("a"), std::nullopt}));
    EXPECT_EQ(decoded(with(minimal(), "pendingStem", QJsonObject{{"from", "a"}, {"to", "b"}})).pendingStem,
              (P{QString("a"), QString("b")}));
    EXPECT_FALSE(decoded(with(minimal(), "pendingStem", QJsonValue::Null)).pendingStem);
}

TEST(MeetingHeader, PlaceMarksLookOnlyForPlaceOrAddress)
{
    struct Case {
        const char* name;
        QJsonValue live;
        bool offMac;
    };
    const Case cases[] = {
        {"name and licence only", modelWith({}), false},
        {"place server", modelWith({{"place", "server"}}), true},
        {"address null", modelWith({{"address", QJsonValue::Null}}), false},
        {"address of another kind", modelWith({{"address", 5}}), true},
        {"a number", 3, false},
        {"model not an object", QJsonObject{{"model", "Live"}}, false},
        {"no model", QJsonObject{{"segments", QJsonArray{}}}, false},
    };
    for (const Case& c : cases) {
        const MeetingHeader header = decoded(with(with(minimal(), "live", c.live), "final", c.live));
        ASSERT_TRUE(header.live) << c.name;
        EXPECT_EQ(header.live->isOffMac, c.offMac) << c.name;
        EXPECT_EQ(header.final, header.live) << c.name;
        EXPECT_EQ(MeetingHeader::PlaceMark::fromJson(c.live).isOffMac, c.offMac) << c.name;
    }
    EXPECT_FALSE(decoded(with(minimal(), "live", QJsonValue::Null)).live);
}

TEST(MeetingHeader, ExtractsMarkLooksAtEveryVersion)
{
    const QJsonObject local{{"model", QJsonObject{{"name", "Local"}}}};
    const QJsonObject server{{"model", QJsonObject{{"name", "Remote"}, {"address", "https://llm.example.org"}}}};
    struct Case {
        const char* name;
        QJsonValue extracts;
        bool offMac;
    };
    const Case cases[] = {
        {"an object", QJsonObject{{"versions", QJsonArray{server}}}, false},
        {"null then an off-machine version",
         QJsonArray{QJsonValue::Null, QJsonObject{{"versions", QJsonArray{server}}}}, true},
        {"no versions and local versions",
         QJsonArray{QJsonObject{{"id", "summary"}}, QJsonObject{{"versions", QJsonArray{local, 4}}}}, false},
        {"versions not an array then an off-machine one",
         QJsonArray{QJsonObject{{"versions", "x"}}, "text", QJsonObject{{"versions", QJsonArray{local, server}}}}, true},
    };
    for (const Case& c : cases) {
        const MeetingHeader header = decoded(with(minimal(), "extracts", c.extracts));
        ASSERT_TRUE(header.extracts) << c.name;
        EXPECT_EQ(header.extracts->isOffMac, c.offMac) << c.name;
    }
    EXPECT_TRUE(MeetingHeader::ExtractsMark::Extract::fromJson(QJsonObject{}).versions.isEmpty());
}

TEST(MeetingHeader, KnowledgeBaseMarkNeverFailsTheHeader)
{
    const MeetingHeader number = decoded(with(minimal(), "knowledgeBase", 4));
    ASSERT_TRUE(number.knowledgeBase);
    EXPECT_FALSE(number.knowledgeBase->copy);

    const MeetingHeader record = decoded(with(
        minimal(), "knowledgeBase",
        QJsonObject{{"wanted", true}, {"address", "https://kb.example.org"}, {"storeID", "vs_1"}, {"fileID", 5}}));
    ASSERT_TRUE(record.knowledgeBase && record.knowledgeBase->copy);
    EXPECT_TRUE(record.knowledgeBase->copy->wanted);
    EXPECT_EQ(record.knowledgeBase->copy->storeID, "vs_1");
    EXPECT_FALSE(record.knowledgeBase->copy->fileID);
}

TEST(MeetingHeader, ReadHeaderLogsWhyItGivesNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("2025-03-07_0905.json");
    {
        LogCapture log;
        EXPECT_FALSE(MeetingScan::readHeader(path));
        EXPECT_EQ(log.texts(QtWarningMsg), QStringList{"Cannot read a meeting JSON: PosixError POSIX 2"});
    }
    writeFile(path, json::serialize(with(minimal(), "startedAt", "2025-03-07T09:05:00.250Z"), json::Style::pretty));
    {
        LogCapture log;
        EXPECT_FALSE(MeetingScan::readHeader(path));
        EXPECT_EQ(log.texts(QtWarningMsg), QStringList{QString(kDecodeLog + "DecodeFailed VesmarCore.MeetingJSON.DecodeFailed 1")});
    }
    writeFile(path, json::serialize(minimal(), json::Style::pretty));
    LogCapture log;
    const auto header = MeetingScan::readHeader(path);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->language, "pl");
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(MeetingHeader, PlaceMarkFromTextFindsTheModelAnywhereInTheTranscript)
{
    struct Case {
        const char* name;
        const char* text;
        bool offMac;
    };
    const Case cases[] = {
        {"model after tricky segments",
         R"({"segments": [{"text": "a } ] \" { [ , \\"}, {"text": "\"model\": {\"place\": 1}"}], "model": {"place": "cloud"}})",
         true},
        {"model before segments", R"({ "model" : { "name" : "x" } , "segments" : [ 1, -2.5e3, true, null ] })", false},
        {"escaped key", R"({"mo\u0064el": {"address": "https://a.example.org"}})", true},
        {"repeated key, last wins", R"({"model": {"place": "server"}, "model": {"name": "x"}})", false},
        {"model only inside a segment", R"({"segments": [{"model": {"place": "server"}}]})", false},
        {"not an object", R"(["model", {"place": "server"}])", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MeetingHeader::PlaceMark::fromText(c.text).isOffMac, c.offMac) << c.name;
        const QByteArray json = QByteArray(R"({"startedAt": "2025-03-07T09:05:00Z", "language": "pl", "audioFile": "", "live": )")
                                + c.text + "}";
        const auto header = MeetingHeader::decode(json);
        ASSERT_TRUE(header.has_value()) << c.name;
        ASSERT_TRUE(header->live) << c.name;
        EXPECT_EQ(header->live->isOffMac, c.offMac) << c.name;
    }
}

TEST(MeetingHeader, ListsAMeetingExactlyWhenItsRecordReads)
{
    const QByteArray head = R"({"startedAt": "2025-03-07T09:05:00Z", "language": "pl", "audioFile": "a.wav", )";
    struct Case {
        const char* name;
        QByteArray rest;
    } cases[] = {
        {"raw control byte", "\"x\": \"a\x01b\"}"},
        {"unknown escape", R"("x": "a\qb"})"},
        {"unknown escape in the title", R"("title": "a\qb"})"},
        {"number with a bare point", R"("x": 1.})"},
        {"number without an integer part", R"("x": .5})"},
        {"deep nesting", "\"x\": " + QByteArray(600, '[') + QByteArray(600, ']') + "}"},
        {"too deep nesting", "\"x\": " + QByteArray(1100, '[') + QByteArray(1100, ']') + "}"},
        {"invalid UTF-8", "\"x\": \"\xff\xfe\"}"},
        {"invalid UTF-8 in the title", "\"title\": \"\xc0\xaf\"}"},
        {"encoded surrogate", "\"x\": \"\xed\xa0\x80\"}"},
        {"number out of range", R"("x": 1e400})"},
        {"number out of range in the length", R"("audioDuration": -1e400})"},
        {"number that underflows", R"("x": 2e-324})"},
        {"valid text and numbers", "\"x\": [\"\xc5\xbc\xf0\x9f\x98\x80\", 1e308, 4.9e-324, -0]}"},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath("m.json");
    for (const Case& c : cases) {
        const QByteArray bytes = head + c.rest;
        writeFile(path, bytes);
        const bool reads = MeetingJSON::read(path).has_value();
        EXPECT_EQ(MeetingHeader::decode(bytes).has_value(), reads) << c.name;
        EXPECT_EQ(MeetingScan::readHeader(path).has_value(), reads) << c.name;
    }
    // Read by the full parser, the header has the values the record has.
    const auto escaped = MeetingHeader::decode(QByteArray(head + R"("title": "a\qb", "audioDuration": .5})"));
    ASSERT_TRUE(escaped);
    EXPECT_EQ(escaped->title, "aqb");
    EXPECT_EQ(escaped->audioDuration, MeetingHeader::Seconds{0.5});
}

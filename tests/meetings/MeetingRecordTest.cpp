#include "meetings/MeetingRecord.h"

#include "base/Json.h"

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include "MeetingTestFiles.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vesmar;
using vesmar::test::readFile;
using vesmar::test::writeFile;

namespace {

const QDateTime kStart(QDate(2025, 3, 14), QTime(9, 30), QTimeZone::utc());

MeetingRecord minimal()
{
    MeetingRecord record;
    record.startedAt = kStart;
    record.language = QStringLiteral("pl");
    record.audioFile = QStringLiteral("2025-03-14_0930.wav");
    return record;
}

MeetingRecord full()
{
    MeetingRecord record = minimal();
    record.live = MeetingRecord::Live{
        MeetingRecord::Model(QStringLiteral("Live"), QStringLiteral("CC-BY-4.0"), QStringLiteral("Makers")),
        {{0, 1.5, QStringLiteral("Dzień dobry")}, {1.5, 3, QStringLiteral("a/b")}},
        QStringLiteral("timeout")};
    record.gaps = QJsonArray{QJsonObject{{"start", 1}, {"end", 2}, {"reason", "noData"}}};
    record.zeroSignal = QJsonArray{QJsonObject{{"start", 0}, {"end", 0.5}}};
    record.stopReason = QStringLiteral("sleep");
    record.final = QJsonObject{{"model", QJsonObject{{"name", "Final"}, {"licence", "MIT"}, {"attribution", "Makers"}}},
                               {"segments", QJsonArray{}},
                               {"createdAt", "2025-03-14T10:00:00Z"}};
    record.setTitle(MeetingTitle::Fields{QStringLiteral("Plan"), QStringLiteral("user")});
    record.audioRemovedAt = QStringLiteral("not a date, kept as text");
    record.imported = MeetingRecord::Imported{QStringLiteral("call.m4a"), kStart.addDays(1), QStringLiteral("fileName")};
    record.corrections = QJsonObject{{"applied", 0}};
    record.callAudioFile = QStringLiteral("2025-03-14_0930.system.wav");
    record.micAudioFile = QStringLiteral("2025-03-14_0930.mic.wav");
    record.mixLevels = MeetingRecord::MixLevels{-3.5, 2.0, std::nullopt};
    return record;
}

std::expected<MeetingRecord, MeetingJSON::Failure> decode(const QByteArray& bytes)
{
    return MeetingRecord::fromJson(json::parseObject(bytes).value());
}

} // namespace

TEST(MeetingRecord, RoundTripsThroughItsFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("m.json");
    for (const MeetingRecord& record : {minimal(), full()}) {
        ASSERT_TRUE(record.write(path));
        EXPECT_EQ(MeetingRecord::read(path), record);
    }
    const QByteArray bytes = readFile(path);
    EXPECT_TRUE(bytes.contains("\"a/b\""));
    EXPECT_FALSE(bytes.contains("null"));
}

TEST(MeetingRecord, MinimalRecordWritesTheFourRequiredKeys)
{
    const auto bytes = minimal().encoded();
    ASSERT_TRUE(bytes);
    const QJsonObject object = json::parseObject(*bytes).value();
    EXPECT_EQ(object.keys(), (QStringList{"audioFile", "language", "schemaVersion", "startedAt"}));
    EXPECT_LT(bytes->indexOf("audioFile"), bytes->indexOf("language"));
    EXPECT_LT(bytes->indexOf("schemaVersion"), bytes->indexOf("startedAt"));
    EXPECT_EQ(object.value("startedAt"), "2025-03-14T09:30:00Z");
    EXPECT_EQ(object.value("schemaVersion"), 3);
}

TEST(MeetingRecord, DropsFractionsOfSecondsAndKeepsLaterSchemas)
{
    MeetingRecord record = minimal();
    record.startedAt = kStart.addMSecs(750);
    const auto bytes = record.encoded();
    ASSERT_TRUE(bytes);
    EXPECT_TRUE(bytes->contains("2025-03-14T09:30:00Z"));
    EXPECT_EQ(decode(*bytes)->startedAt, kStart);

    EXPECT_EQ(decode(R"({"schemaVersion": 7, "startedAt": "2025-03-14T09:30:00Z", "language": "xx", "audioFile": ""})")
                  ->schemaVersion,
              7);
}

TEST(MeetingRecord, IgnoresKeysItDoesNotModel)
{
    const auto record = decode(R"({"schemaVersion": 3, "startedAt": "2025-03-14T09:30:00Z", "language": "pl",
        "audioFile": "a.wav", "extracts": [], "speakers": {}, "title": null,
        "live": {"model": {"name": "n", "licence": "", "attribution": "", "other": 1}, "segments": []}})");
    ASSERT_TRUE(record);
    EXPECT_FALSE(record->title);
    const QJsonObject written = json::parseObject(record->encoded().value()).value();
    EXPECT_FALSE(written.contains("extracts"));
    EXPECT_FALSE(written.contains("speakers"));
    EXPECT_FALSE(written.contains("title"));
    EXPECT_EQ(written.value("live").toObject().value("model").toObject().keys(), (QStringList{"attribution", "licence", "name"}));
}

TEST(MeetingRecord, DamagedRequiredOrTypedValuesFailTheWholeRecord)
{
    const QByteArray base = R"("schemaVersion": 3, "startedAt": "2025-03-14T09:30:00Z", "language": "pl", "audioFile": "a.wav")";
    const char* extras[] = {
        R"("live": {"model": {"name": "n", "attribution": ""}, "segments": []})",
        R"("live": {"model": {"name": "n", "licence": "", "attribution": ""}})",
        R"("live": {"model": {"name": "n", "licence": "", "attribution": ""}, "segments": [{"start": 1, "end": 2}]})",
        R"("imported": {"fileName": "f", "dateSource": "user"})",
        R"("title": 5)",
        R"("gaps": {})",
        R"("final": [])",
        R"("callAudioFile": false)",
        // Nested records read by their own types' rules.
        R"("gaps": [{"start": 1, "end": 2}])",
        R"("gaps": [{"start": 1, "end": 2, "reason": "lost"}])",
        R"("gaps": [5])",
        R"("zeroSignal": [{"start": 1}])",
        R"("stopReason": "user")",
        R"("stopReason": 1)",
        R"("final": {"segments": [], "createdAt": "2025-03-14T10:00:00Z"})",
    };
    for (const char* extra : extras)
        EXPECT_FALSE(decode("{" + base + ", " + extra + "}")) << extra;

    // The corrections journal never fails to read; a broken one is its own unreadable state.
    const auto corrections = decode("{" + base + R"(, "corrections": [1, 2]})");
    ASSERT_TRUE(corrections);
    EXPECT_EQ(corrections->corrections, QJsonValue(QJsonArray{1, 2}));

    // Dates also read with a numeric offset in place of the "Z"; they are written with "Z".
    const auto offset = decode(R"({"schemaVersion": 3, "startedAt": "2025-03-14T10:30:00+01:00", "language": "pl",
        "audioFile": "a.wav", "imported": {"fileName": "f", "importedAt": "2025-03-14T05:30:00-04:00", "dateSource": "user"}})");
    ASSERT_TRUE(offset);
    EXPECT_EQ(offset->startedAt, kStart);
    EXPECT_EQ(offset->imported->importedAt, kStart);
    EXPECT_TRUE(offset->encoded()->contains("\"2025-03-14T09:30:00Z\""));

    const char* required[] = {
        R"({"startedAt": "2025-03-14T09:30:00Z", "language": "pl", "audioFile": "a"})",
        R"({"schemaVersion": 3.5, "startedAt": "2025-03-14T09:30:00Z", "language": "pl", "audioFile": "a"})",
        R"({"schemaVersion": 3, "startedAt": "2025-03-14T09:30:00.5Z", "language": "pl", "audioFile": "a"})",
        R"({"schemaVersion": 3, "startedAt": "2025-03-14T09:30:00", "language": "pl", "audioFile": "a"})",
        R"({"schemaVersion": 3, "startedAt": "2025-03-14T09:30:00Z", "language": null, "audioFile": "a"})",
    };
    for (const char* json : required)
        EXPECT_FALSE(decode(json)) << json;

    QTemporaryDir dir;
    writeFile(dir.filePath("m.json"), "[]");
    EXPECT_FALSE(MeetingRecord::read(dir.filePath("m.json")));
}

TEST(MeetingRecord, ModelPlaceAndAddressAreKeptAsRead)
{
    const QByteArray prefix = R"({"schemaVersion": 3, "startedAt": "2025-03-14T09:30:00Z", "language": "pl", "audioFile": "a",
        "live": {"segments": [], "model": {"name": "n", "licence": "", "attribution": "", )";
    struct Case { const char* model; std::optional<QString> place; bool offMac; QJsonValue writtenPlace; };
    const Case cases[] = {
        {R"("place": 5})", std::nullopt, true, 5},
        {R"("place": null})", std::nullopt, false, QJsonValue(QJsonValue::Undefined)},
        {R"("place": "server", "address": "https://h/v1"})", QStringLiteral("server"), true, "server"},
        {R"("address": {"x": [1]}})", std::nullopt, true, QJsonValue(QJsonValue::Undefined)},
    };
    for (const auto& c : cases) {
        const auto record = decode(prefix + c.model + "}}");
        ASSERT_TRUE(record) << c.model;
        EXPECT_EQ(record->live->model.place(), c.place) << c.model;
        EXPECT_EQ(record->live->model.isOffMac(), c.offMac) << c.model;
        const QJsonObject model =
            json::parseObject(record->encoded().value()).value().value("live").toObject().value("model").toObject();
        EXPECT_EQ(model.value("place"), c.writtenPlace) << c.model;
    }

    MeetingRecord::Model model(QStringLiteral("n"), {}, {}, QStringLiteral("cloud"), std::nullopt);
    EXPECT_EQ(model.place(), QStringLiteral("cloud"));
    EXPECT_TRUE(model.isOffMac());
    model.setPlace(std::nullopt);
    EXPECT_FALSE(model.isOffMac());
}

TEST(MeetingRecord, MixLevelsThatDoNotReadInFullAreWrittenBackAsRead)
{
    const QByteArray prefix = R"({"schemaVersion": 3, "startedAt": "2025-03-14T09:30:00Z", "language": "pl", "audioFile": "a", "mixLevels": )";
    struct Case { const char* levels; std::optional<double> mic; std::optional<double> call; bool kept; QJsonValue written; };
    const Case cases[] = {
        {R"({"mic": -3.5})", -3.5, std::nullopt, true, QJsonObject{{"mic", -3.5}}},
        {R"("loud")", std::nullopt, std::nullopt, true, "loud"},
        {R"({"mic": 1, "call": -2, "extra": true})", 1.0, -2.0, false, QJsonObject{{"mic", 1}, {"call", -2}}},
        {R"({"mic": "1", "call": -2})", std::nullopt, -2.0, true, QJsonObject{{"mic", "1"}, {"call", -2}}},
    };
    for (const auto& c : cases) {
        auto record = decode(prefix + c.levels + "}");
        ASSERT_TRUE(record && record->mixLevels) << c.levels;
        EXPECT_EQ(record->mixLevels->mic, c.mic) << c.levels;
        EXPECT_EQ(record->mixLevels->call, c.call) << c.levels;
        EXPECT_EQ(record->mixLevels->kept.has_value(), c.kept) << c.levels;
        record->mixLevels->call = 9; // a kept value wins over the fields
        if (!c.kept)
            record->mixLevels->call = c.call;
        const QJsonObject written = json::parseObject(record->encoded().value()).value();
        EXPECT_EQ(written.value("mixLevels"), c.written) << c.levels;
    }
}

TEST(MeetingRecord, NumbersJSONCannotCarryFailTheWriteAndKeepTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("m.json");
    writeFile(path, "old");
    MeetingRecord record = full();
    record.live->segments.append(Segment{std::nan(""), 1, QStringLiteral("x")});
    EXPECT_FALSE(record.encoded());
    const auto written = record.write(path);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().kind, MeetingJSON::Failure::Kind::notEncodable);
    EXPECT_EQ(readFile(path), "old");
}

#include "meetings/MeetingJSON.h"

#include "base/Files.h"
#include "base/Json.h"
#include "meetings/MeetingHeader.h"
#include "meetings/MeetingRecord.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>

#include "MeetingTestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using namespace vesmar;
using vesmar::test::readFile;
using vesmar::test::writeFile;

TEST(MeetingJSON, WriteStampsTheSchemaVersion)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("m.json");
    struct Case { QJsonValue version; qint64 written; };
    const Case cases[] = {{2, 3}, {3, 3}, {7, 7}, {QJsonValue(), 3}, {"4", 3}, {4.5, 3}, {QJsonValue::Null, 3}};
    for (const auto& c : cases) {
        QJsonObject object{{"a", 1}};
        if (!c.version.isUndefined())
            object.insert("schemaVersion", c.version);
        ASSERT_TRUE(MeetingJSON::write(object, path));
        const auto read = json::parseObject(readFile(path));
        ASSERT_TRUE(read);
        EXPECT_EQ(json::readInteger(read->value("schemaVersion")), c.written);
    }
}

TEST(MeetingJSON, WritesSortedPrettyJSONWithPlainSlashes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("m.json");
    const QJsonObject object{{"zeta", QJsonObject{{"b", 1}, {"a", QJsonArray{1, "x/y"}}}},
                             {"audioFile", "a/b.wav"},
                             {"schemaVersion", 3}};
    ASSERT_TRUE(MeetingJSON::write(object, path));
    const QByteArray bytes = readFile(path);
    EXPECT_TRUE(bytes.contains("\"a/b.wav\""));
    EXPECT_FALSE(bytes.contains("\\/"));
    EXPECT_LT(bytes.indexOf("audioFile"), bytes.indexOf("schemaVersion"));
    EXPECT_LT(bytes.indexOf("\"a\""), bytes.indexOf("\"b\""));
    EXPECT_EQ(json::parseObject(bytes).value(), object);
}

TEST(MeetingJSON, NumbersJSONCannotCarryLeaveTheFileAlone)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("m.json");
    writeFile(path, "{\"old\": true}");
    const auto written = MeetingJSON::write(QJsonObject{{"x", QJsonArray{std::nan("")}}}, path);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().kind, MeetingJSON::Failure::Kind::notEncodable);
    EXPECT_EQ(readFile(path), "{\"old\": true}");
}

// What a writer would make above the readers' limit is refused as too large by every writer
// of a meeting JSON, and the file stays as it was: nothing is written that does not read back.
TEST(MeetingJSON, NoWriterWritesARecordTheReadersRefuse)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("m.json");
    const QByteArray old = R"({"audioFile": "m.wav", "language": "pl", "schemaVersion": 3, "startedAt": "2025-03-07T09:05:00Z"})";
    using K = MeetingJSON::Failure::Kind;
    const MeetingRecord record = MeetingRecord::fromJson(json::parseObject(old).value()).value();
    const auto recordWith = [&](qsizetype bytes) {
        MeetingRecord r = record;
        r.title = QString(bytes, QLatin1Char('a'));
        return r;
    };
    struct Writer {
        const char* name;
        std::function<std::expected<void, MeetingJSON::Failure>(qsizetype titleBytes)> write;
    };
    const Writer writers[] = {
        {"write", [&](qsizetype n) { return MeetingJSON::write(recordWith(n).toJson(), path); }},
        {"edit", [&](qsizetype n) -> std::expected<void, MeetingJSON::Failure> {
             const auto edited = MeetingJSON::edit(path, [&](QJsonObject& o) {
                 o.insert("title", QString(n, QLatin1Char('a')));
                 return true;
             });
             if (!edited)
                 return std::unexpected(edited.error());
             return {};
         }},
        {"record", [&](qsizetype n) { return recordWith(n).write(path); }},
    };
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.name);
        writeFile(path, old);
        // The largest title that fits leaves room for the rest of the record.
        ASSERT_TRUE(w.write(MeetingJSON::maxFileBytes - 4096));
        EXPECT_TRUE(MeetingJSON::read(path));
        EXPECT_LE(QFileInfo(path).size(), MeetingJSON::maxFileBytes);
        writeFile(path, old);
        const auto written = w.write(MeetingJSON::maxFileBytes);
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error(), MeetingJSON::Failure{K::tooLarge});
        EXPECT_EQ(readFile(path), old);
    }
    EXPECT_EQ(recordWith(MeetingJSON::maxFileBytes).encoded().error(), MeetingJSON::Failure{K::tooLarge});
}

TEST(MeetingJSON, EditKeepsEveryKeyItDoesNotTouch)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("m.json");
    const QByteArray original = R"({"speakers": {"z": [1, 2.5, null, {"k": "v"}]}, "unknown": "x/y", "final": {"b": 1, "a": 2}})";
    writeFile(path, original);
    const auto edited = MeetingJSON::edit(path, [](QJsonObject& object) {
        object.insert("mixLevels", QJsonObject{{"mic", -3.5}, {"call", 1.0}});
        return true;
    });
    ASSERT_TRUE(edited);
    EXPECT_TRUE(*edited);
    QJsonObject expected = json::parseObject(original).value();
    expected.insert("mixLevels", QJsonObject{{"mic", -3.5}, {"call", 1.0}});
    expected.insert("schemaVersion", 3);
    EXPECT_EQ(json::parseObject(readFile(path)).value(), expected);

    // An edit that declines writes nothing.
    const QByteArray before = readFile(path);
    EXPECT_EQ(MeetingJSON::edit(path, [](QJsonObject&) { return false; }), false);
    EXPECT_EQ(readFile(path), before);
}

TEST(MeetingJSON, EditKeepsLoneSurrogateEscapes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("m.json");
    writeFile(path, R"({"schemaVersion": 3, "title": "a\ud800b\udc00\ud83d\ude00", "\udfff": "x"})");
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(MeetingJSON::edit(path, [](QJsonObject&) { return true; }));
    const QByteArray written = readFile(path);
    EXPECT_TRUE(written.contains("\"a\\ud800b\\udc00\xf0\x9f\x98\x80\"")) << written.constData();
    EXPECT_TRUE(written.contains("\"\\udfff\"")) << written.constData();
}

TEST(MeetingJSON, EditFailuresWriteNothing)
{
    QTemporaryDir dir;
    using K = MeetingJSON::Failure::Kind;
    struct Case { const char* bytes; K kind; };
    const Case cases[] = {{"[1, 2]", K::notAnObject}, {"{\"a\": ", K::parseFailed}, {"", K::parseFailed}};
    for (const auto& c : cases) {
        const QString path = dir.filePath("m.json");
        writeFile(path, c.bytes);
        bool called = false;
        const auto edited = MeetingJSON::edit(path, [&](QJsonObject&) { return called = true; });
        ASSERT_FALSE(edited) << c.bytes;
        EXPECT_EQ(edited.error().kind, c.kind) << c.bytes;
        EXPECT_FALSE(called);
        EXPECT_EQ(readFile(path), QByteArray(c.bytes));
    }
    // A meeting without its JSON is not given one.
    const QString missing = dir.filePath("missing.json");
    const auto edited = MeetingJSON::edit(missing, [](QJsonObject&) { return true; });
    ASSERT_FALSE(edited);
    EXPECT_EQ(edited.error(), (MeetingJSON::Failure{K::readFailed, ENOENT}));
    EXPECT_FALSE(QFile::exists(missing));
    EXPECT_EQ(errorLogText(MeetingJSON::Failure{K::notAnObject}), "NotAnObject VesmarCore.MeetingJSON.NotAnObject 1");
    EXPECT_EQ(errorLogText(edited.error()), QStringLiteral("PosixError POSIX %1").arg(ENOENT));
}

// A synced folder can bring a meeting JSON of any size: one larger than any meeting's record
// is refused before it is read, by every reader, and the file stays as it is.
TEST(MeetingJSON, AFileLargerThanAnyMeetingRecordIsRefusedUnread)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("m.json");
    const QByteArray record
        = R"({"audioFile": "m.wav", "language": "pl", "schemaVersion": 3, "startedAt": "2025-03-07T09:05:00Z"})";
    using K = MeetingJSON::Failure::Kind;
    struct Case {
        qsizetype size;
        bool reads;
    };
    for (const Case& c : {Case{MeetingJSON::maxFileBytes, true}, Case{MeetingJSON::maxFileBytes + 1, false}}) {
        SCOPED_TRACE(c.size);
        writeFile(path, record + QByteArray(c.size - record.size(), ' '));
        EXPECT_EQ(bool(MeetingJSON::readBytes(path)), c.reads);
        EXPECT_EQ(bool(MeetingJSON::read(path)), c.reads);
        EXPECT_EQ(bool(MeetingScan::readHeader(path)), c.reads);
        EXPECT_EQ(bool(MeetingRecord::read(path)), c.reads);
        bool changed = false;
        const auto edited = MeetingJSON::edit(path, [&](QJsonObject&) { return changed = true; });
        EXPECT_EQ(bool(edited), c.reads);
        if (c.reads)
            continue;
        EXPECT_EQ(MeetingJSON::read(path).error(), MeetingJSON::Failure{K::tooLarge});
        EXPECT_EQ(edited.error(), MeetingJSON::Failure{K::tooLarge});
        EXPECT_FALSE(changed);
        EXPECT_EQ(QFileInfo(path).size(), c.size);
        EXPECT_EQ(errorLogText(edited.error()), "TooLarge VesmarCore.MeetingJSON.TooLarge 1");
    }
}

TEST(MeetingJSON, ConcurrentEditsOfOneFileLoseNoChange)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("m.json");
    writeFile(path, "{}");
    constexpr int kThreads = 4;
    constexpr int kEdits = 10;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEdits; ++i) {
                const auto edited = MeetingJSON::edit(path, [&](QJsonObject& object) {
                    object.insert(QStringLiteral("k%1_%2").arg(t).arg(i), i);
                    return true;
                });
                ASSERT_TRUE(edited);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    const auto object = json::parseObject(readFile(path));
    ASSERT_TRUE(object);
    EXPECT_EQ(object->size(), kThreads * kEdits + 1); // every key and the schema version
}

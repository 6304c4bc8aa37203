#include "meetings/MeetingFiles.h"

#include "base/Files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "MeetingTestFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

using namespace vesmar;

namespace {

void touch(const QString& folder, const QString& name, const QByteArray& bytes = {})
{
    test::writeFile(folder + QLatin1Char('/') + name, bytes);
}

const QDateTime kStart(QDate(2025, 3, 7), QTime(9, 5, 42), QTimeZone::utc());

} // namespace

TEST(MeetingFiles, NamesEveryFileOfTheStem)
{
    const MeetingFiles files(QStringLiteral("/m"), QStringLiteral("2025-03-07_0905"));
    EXPECT_EQ(files.audio(), "/m/2025-03-07_0905.wav");
    EXPECT_EQ(files.micAudio(), "/m/2025-03-07_0905.mic.wav");
    EXPECT_EQ(files.callAudio(), "/m/2025-03-07_0905.system.wav");
    EXPECT_EQ(files.liveDraft(), "/m/2025-03-07_0905_live.md");
    EXPECT_EQ(files.legacyLiveDraft(), "/m/2025-03-07_0905_na-zywo.md");
    EXPECT_EQ(files.json(), "/m/2025-03-07_0905.json");
    EXPECT_EQ(files.transcript(), "/m/2025-03-07_0905.md");
    EXPECT_EQ(files.url(u".summary.md"), "/m/2025-03-07_0905.summary.md");
}

TEST(MeetingFiles, SameMeetingIgnoresTrailingSlashButEqualityDoesNot)
{
    const MeetingFiles a(QStringLiteral("/m/x/"), QStringLiteral("s"));
    const MeetingFiles b(QStringLiteral("/m/x"), QStringLiteral("s"));
    EXPECT_TRUE(a.sameMeeting(b));
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(MeetingFiles(QStringLiteral("/m/./y/../x"), QStringLiteral("s")).sameMeeting(b));
    EXPECT_FALSE(MeetingFiles(QStringLiteral("/m/x"), QStringLiteral("S")).sameMeeting(b));
}

TEST(MeetingFiles, FileNamesFromTheJSONMustBePlainNames)
{
    const MeetingFiles files(QStringLiteral("/m"), QStringLiteral("s"));
    EXPECT_EQ(files.fileNamed(u"s.wav"), std::optional<QString>("/m/s.wav"));
    EXPECT_EQ(files.fileNamed(u".s.wav"), std::optional<QString>("/m/.s.wav"));
    const QString bad[] = {"", ".", "..", "../s.wav", "/etc/passwd", "a/b.wav", QString("s") + QChar(0) + "x"};
    for (const QString& name : bad)
        EXPECT_FALSE(files.fileNamed(name)) << name.toStdString();
}

TEST(MeetingFiles, OwnsNamesOfTheStemByKey)
{
    const MeetingFiles files(QStringLiteral("/m"), QStringLiteral("2025-03-04_1030"));
    struct Case { const char* name; bool owned; };
    const Case cases[] = {
        {"2025-03-04_1030.wav", true},        {"2025-03-04_1030.system.m4a", true},
        {"2025-03-04_1030.summary.md", true}, {"2025-03-04_1030_live.md", true},
        {"2025-03-04_1030_LIVE.MD", true},    {"2025-03-04_1030_na-zywo.md", true},
        {"2025-03-04_1030.WAV", true},        {"2025-03-04_1030-2.json", false},
        {"2025-03-04_1030_X.md", false},      {"2025-03-04_1030", false},
        {"2025-03-04_1030_live.md.bak", false},
        // Hidden files of the stem: notes and temporary names of its writes.
        {".2025-03-04_1030.summary.md.pending", true}, {".2025-03-04_1030.json.tmp-x1", true},
        {".2025-03-04_1030-2.json.tmp-x1", false},     {".2025-03-04_1030", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(files.ownsFileName(QString::fromUtf8(c.name)), c.owned) << c.name;

    // Keys are NFC and lower case: a decomposed, upper-case name belongs to the composed stem.
    const MeetingFiles titled(QStringLiteral("/m"), QString::fromUtf8("2025-03-04_1030_Zaż"));
    EXPECT_TRUE(titled.ownsFileName(QString::fromUtf8("2025-03-04_1030_ZAZ\u0307.json")));
}

TEST(MeetingFiles, NewStemFromStartTimeZoneAndTitle)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    EXPECT_EQ(MeetingFiles::makeNew(folder, kStart, std::nullopt, QTimeZone::utc()).stem(), "2025-03-07_0905");
    EXPECT_EQ(MeetingFiles::makeNew(folder, kStart, std::nullopt, QTimeZone(2 * 3600)).stem(), "2025-03-07_1105");
    EXPECT_EQ(MeetingFiles::makeNew(folder, kStart, QStringLiteral("Weekly sync"), QTimeZone::utc()).stem(),
              "2025-03-07_0905_Weekly-sync");
    EXPECT_EQ(MeetingFiles::makeNew(folder, kStart, QStringLiteral("!!!"), QTimeZone::utc()).stem(), "2025-03-07_0905");
    EXPECT_EQ(MeetingFiles::makeNew(folder, kStart, std::nullopt, QTimeZone::utc()).folder(), folder);
}

TEST(MeetingFiles, NewStemSkipsStemsThatOwnAnyFile)
{
    // Any file a meeting can own takes its stem: call tracks, compressed audio, extracts and
    // hidden notes included, and folders too.
    const char* owners[] = {"%1.wav", "%1.mic.wav", "%1.system.wav", "%1.m4a", "%1.system.m4a", "%1.summary.md",
                            "%1_live.md", "%1_na-zywo.md", "%1.json", "%1.md", "%1.JSON",
                            ".%1.summary.md.pending"};
    for (const char* owner : owners) {
        QTemporaryDir dir;
        touch(dir.path(), QString::fromLatin1(owner).arg(QStringLiteral("2025-03-07_0905_Weekly-sync")));
        EXPECT_EQ(MeetingFiles::makeNew(dir.path(), kStart, QStringLiteral("Weekly sync"), QTimeZone::utc()).stem(),
                  "2025-03-07_0905-2_Weekly-sync")
            << owner;
    }

    QTemporaryDir dir;
    touch(dir.path(), QStringLiteral("2025-03-07_0905_Weekly-sync.json"));
    touch(dir.path(), QStringLiteral("2025-03-07_0905-2_Weekly-sync.wav"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("2025-03-07_0905.d")));
    EXPECT_EQ(MeetingFiles::makeNew(dir.path(), kStart, QStringLiteral("Weekly sync"), QTimeZone::utc()).stem(),
              "2025-03-07_0905-3_Weekly-sync");
    EXPECT_EQ(MeetingFiles::makeNew(dir.path(), kStart, std::nullopt, QTimeZone::utc()).stem(), "2025-03-07_0905-2");
    // Names of other stems that only begin alike do not count.
    touch(dir.path(), QStringLiteral("2025-03-07_0905-2x.wav"));
    EXPECT_EQ(MeetingFiles::makeNew(dir.path(), kStart, std::nullopt, QTimeZone::utc()).stem(), "2025-03-07_0905-2");
}

TEST(MeetingFiles, CreateNewClaimsTheFirstFileExclusively)
{
    QTemporaryDir dir;
    const auto first = MeetingFiles::createNew(dir.path(), kStart, std::nullopt, QTimeZone::utc(), u".wav");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->stem(), "2025-03-07_0905");
    EXPECT_TRUE(QFile::exists(first->audio()));
    const auto second = MeetingFiles::createNew(dir.path(), kStart, std::nullopt, QTimeZone::utc(), u".wav");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->stem(), "2025-03-07_0905-2");

    // A name taken between the listing and the claim moves on to the next stem.
    QTemporaryDir raced;
    int claims = 0;
    const auto claimed = MeetingFiles::createNew(raced.path(), kStart, std::nullopt, QTimeZone::utc(), u".wav",
                                                 [&](const QString& path) -> std::expected<void, PosixError> {
                                                     if (++claims == 1) {
                                                         files::createExclusive(path);
                                                         return std::unexpected(PosixError{EEXIST});
                                                     }
                                                     return files::createExclusive(path);
                                                 });
    ASSERT_TRUE(claimed);
    EXPECT_EQ(claimed->stem(), "2025-03-07_0905-2");

    const auto unwritable = MeetingFiles::createNew(dir.path() + QStringLiteral("/missing"), kStart, std::nullopt,
                                                    QTimeZone::utc(), u".wav");
    ASSERT_FALSE(unwritable);
    EXPECT_EQ(unwritable.error().code, ENOENT);
}

TEST(MeetingFiles, WritersInTheSameMinuteNeverShareAStem)
{
    QTemporaryDir dir;
    constexpr int kWriters = 8;
    std::vector<QString> stems(kWriters);
    std::vector<std::thread> threads;
    for (int i = 0; i < kWriters; ++i) {
        threads.emplace_back([&, i] {
            const auto files = MeetingFiles::createNew(dir.path(), kStart, QStringLiteral("Plan"), QTimeZone::utc(), u".wav");
            stems[i] = files ? files->stem() : QString();
        });
    }
    for (auto& thread : threads)
        thread.join();
    std::sort(stems.begin(), stems.end());
    EXPECT_EQ(std::adjacent_find(stems.begin(), stems.end()), stems.end());
    EXPECT_FALSE(stems.front().isEmpty());
}

TEST(MeetingFiles, ComposesAndSplitsStems)
{
    EXPECT_EQ(MeetingFiles::composeStem(u"2025-03-04_1030", 2, QStringLiteral("Plan")), "2025-03-04_1030-2_Plan");
    EXPECT_EQ(MeetingFiles::composeStem(u"2025-03-04_1030", std::nullopt, std::nullopt), "2025-03-04_1030");

    using Parts = MeetingFiles::StemParts;
    struct Case { const char* stem; std::optional<Parts> parts; };
    const Case cases[] = {
        {"2025-03-04_1030-2_Plan", Parts{"2025-03-04_1030", 2}},
        {"2025-03-04_1030", Parts{"2025-03-04_1030", std::nullopt}},
        {"2025-03-04_1030_Plan", Parts{"2025-03-04_1030", std::nullopt}},
        {"2025-03-04_1030-99999999999999999999", Parts{"2025-03-04_1030", std::nullopt}},
        {"2025-03-04_1030x", std::nullopt},
        {"notes", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MeetingFiles::stemParts(QString::fromLatin1(c.stem)), c.parts) << c.stem;
}

TEST(MeetingFiles, ValidStemsAreSinglePlainNamesOfTheGrammar)
{
    for (const char* stem : {"2025-03-04_1030", "2025-03-04_1030-2_Plan", "2025-03-04_1030_Zespół-plan"})
        EXPECT_TRUE(MeetingFiles::isValidStem(QString::fromUtf8(stem))) << stem;
    const QString bad[] = {"", ".", "..", "notes", "2025-03-04_1030/../../x", "../2025-03-04_1030",
                           "2025-03-04_1030_a.b", "2025-03-04_1030_a\nb", QStringLiteral("2025-03-04_1030_a") + QChar(0),
                           "2025-03-04_1030_"};
    for (const QString& stem : bad)
        EXPECT_FALSE(MeetingFiles::isValidStem(stem)) << stem.toStdString();
}

TEST(StemName, ParsesStemsOfTheGrammar)
{
    const QTimeZone utc = QTimeZone::utc();
    const QDateTime at(QDate(2025, 3, 7), QTime(9, 5), utc);
    struct Case { const char* stem; std::optional<StemName> name; };
    const Case cases[] = {
        {"2025-03-07_0905-2_Weekly-sync", StemName{at, QStringLiteral("Weekly sync")}},
        {"2025-03-07_0905", StemName{at, std::nullopt}},
        {"2025-03-07_0905_---", StemName{at, std::nullopt}},
        {"2025-03-07_0905_a_b", StemName{at, QStringLiteral("a_b")}},
        {"2025-02-30_1000", std::nullopt},
        {"2025-13-01_1000", std::nullopt},
        {"2025-03-07_2400", std::nullopt},
        {"2025-03-07_0960", std::nullopt},
        {"2025-03-07-0905", std::nullopt},
        {"2025-03-07_0905-x", std::nullopt},
        {"2025-03-07_0905_", std::nullopt},
        {"2025-03-07_0905_a\nb", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StemName::parse(QString::fromUtf8(c.stem), utc), c.name) << c.stem;

    // Non-ASCII digits never read; the zone gives the instant.
    EXPECT_FALSE(StemName::parse(QString::fromUtf8("٢٠٢٥-03-07_0905"), utc));
    const auto warsaw = StemName::parse(u"2025-03-07_0905", QTimeZone(3600));
    ASSERT_TRUE(warsaw);
    EXPECT_EQ(warsaw->startedAt.toUTC(), QDateTime(QDate(2025, 3, 7), QTime(8, 5), utc));

    // A time in the daylight-saving gap moves forward by the gap, as the calendar reads it.
    const QTimeZone europe("Europe/Warsaw");
    ASSERT_TRUE(europe.isValid());
    const auto inGap = StemName::parse(u"2025-03-30_0230", europe);
    ASSERT_TRUE(inGap);
    EXPECT_EQ(inGap->startedAt.toUTC(), QDateTime(QDate(2025, 3, 30), QTime(1, 30), utc));
    EXPECT_EQ(inGap->startedAt.toTimeZone(europe).time(), QTime(3, 30));
}

TEST(StemName, MadeStemReadsBackToMinuteAndSlug)
{
    QTemporaryDir dir;
    const QTimeZone zone(-5 * 3600);
    const auto files = MeetingFiles::makeNew(dir.path(), kStart, QStringLiteral("Weekly, sync!"), zone);
    const auto name = StemName::parse(files.stem(), zone);
    ASSERT_TRUE(name);
    EXPECT_EQ(name->startedAt.toUTC(), QDateTime(QDate(2025, 3, 7), QTime(9, 5), QTimeZone::utc()));
    EXPECT_EQ(name->title, QStringLiteral("Weekly sync"));
}

TEST(MeetingFiles, LiveDraftFallsBackToTheOlderName)
{
    QTemporaryDir dir;
    const MeetingFiles files(dir.path(), QStringLiteral("2025-03-07_0905"));
    const auto missing = files.readLiveDraft();
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, ENOENT);

    touch(dir.path(), QStringLiteral("2025-03-07_0905_na-zywo.md"), "old");
    EXPECT_EQ(files.readLiveDraft().value_or(QByteArray()), "old");
    touch(dir.path(), QStringLiteral("2025-03-07_0905_live.md"), "new");
    EXPECT_EQ(files.readLiveDraft().value_or(QByteArray()), "new");

    // Another failure of the current name is passed on; the older name is not tried.
    QFile::remove(files.liveDraft());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("2025-03-07_0905_live.md")));
    const auto unreadable = files.readLiveDraft();
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(unreadable.error().code, EISDIR);
}

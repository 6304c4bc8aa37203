/*
 * Runs the journal of recordings in progress against real files in a temporary folder, mostly by
 * writing raw bytes or adding entries, then comparing what is read back, what lies on disk and
 * what was logged. A missing list counts as empty, a damaged one is left in place by read, update
 * and remove, and add and decodeOrMoveAside set it aside under a time-stamped name. Something that
 * cannot be read as a file at all makes the writers fail. Later tests share a fixture whose
 * journal lies in a subfolder that does not exist at first, so tests that write raw bytes must
 * create it before they do.
 */
#include "recorder/RecordingJournal.h"

#include "base/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace vesmar;
using vesmar::test::LogCapture;

namespace {

// The file is closed, and so flushed, when it goes out of scope, before the journal reads it. A
// failed ASSERT returns from this helper only; the calling test is marked failed but runs on.
void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

TEST(RecordingJournal, ReadsEntriesInFileOrder)
{
    QTemporaryDir dir;
    const RecordingJournal journal{dir.filePath("recordings-in-progress.json")};
    // The first entry carries the optional keys and an unknown one, "future", which must not make
    // the list unreadable. The second has a language the reader does not reject and leaves out the
    // title, goal and plan.
    write(journal.path, R"([
      {"folder": "/m", "stem": "2025-03-07_0905", "startedAt": "2025-03-07T09:05:17Z", "language": "pl",
       "liveModel": {"name": "Live", "licence": "MIT", "attribution": "Makers"}, "title": "Plan", "future": 1,
       "goal": "Cel rozmowy", "extractPlan": ["summary", "template:a"]},
      {"folder": "/m", "stem": "2025-03-07_1000", "startedAt": "2025-03-07T10:00:00Z", "language": "xx",
       "renamingTo": "2025-03-07_1000_b", "keepOnThisMac": true}
    ])");
    const QList<RecordingJournal::Entry> entries = journal.read();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].stem, "2025-03-07_0905");
    EXPECT_EQ(entries[0].startedAt, QDateTime(QDate(2025, 3, 7), QTime(9, 5, 17), QTimeZone::utc()));
    ASSERT_TRUE(entries[0].liveModel);
    EXPECT_EQ(entries[0].liveModel->name, "Live");
    EXPECT_EQ(entries[0].title, "Plan");
    EXPECT_EQ(entries[0].goal, "Cel rozmowy");
    EXPECT_EQ(entries[0].extractPlan, (QStringList{"summary", "template:a"}));
    EXPECT_EQ(entries[0].plan(), MeetingExtractsPlan(QStringLiteral("Cel rozmowy"), QStringList{"summary", "template:a"}));
    // An entry of an earlier version: no goal, the default extracts.
    EXPECT_FALSE(entries[1].goal);
    EXPECT_FALSE(entries[1].extractPlan);
    EXPECT_EQ(entries[1].plan(), MeetingExtractsPlan{});
    EXPECT_EQ(entries[1].language, "xx");
    EXPECT_EQ(entries[1].renamingTo, "2025-03-07_1000_b");
    EXPECT_EQ(entries[1].keepOnThisMac, true);
}

TEST(RecordingJournal, MissingFileIsEmptyAndDamagedFileIsLogged)
{
    QTemporaryDir dir;
    const RecordingJournal journal{dir.filePath("recordings-in-progress.json")};
    {
        // A missing list is the normal state before any recording, so it must give no warning,
        // unlike the damaged ones below.
        LogCapture log;
        EXPECT_TRUE(journal.read().isEmpty());
        EXPECT_TRUE(log.lines().isEmpty());
    }

    // One fault each: broken JSON, an object where the array should be, a missing language, then a
    // title, a goal, a plan and a plan element of the wrong type. A wrongly typed optional key is
    // damage, not the same as an absent one.
    const QByteArray damaged[] = {
        "[{",
        "{}",
        R"([{"folder": "/m", "stem": "s", "startedAt": "2025-03-07T09:05:17Z"}])",
        R"([{"folder": "/m", "stem": "s", "startedAt": "2025-03-07T09:05:17Z", "language": "pl", "title": 3}])",
        R"([{"folder": "/m", "stem": "s", "startedAt": "2025-03-07T09:05:17Z", "language": "pl", "goal": 3}])",
        R"([{"folder": "/m", "stem": "s", "startedAt": "2025-03-07T09:05:17Z", "language": "pl", "extractPlan": "summary"}])",
        R"([{"folder": "/m", "stem": "s", "startedAt": "2025-03-07T09:05:17Z", "language": "pl", "extractPlan": [1]}])",
    };
    for (const QByteArray& bytes : damaged) {
        write(journal.path, bytes);
        // A fresh capture for each case keeps the count of one warning from adding up over the
        // loop.
        LogCapture log;
        EXPECT_TRUE(journal.read().isEmpty()) << bytes.constData();
        ASSERT_EQ(log.lines().size(), 1) << bytes.constData();
        EXPECT_EQ(log.lines()[0].type, QtWarningMsg);
        EXPECT_TRUE(log.lines()[0].text.startsWith("Cannot read the recordings in progress: ")) << bytes.constData();
        EXPECT_TRUE(QFile::exists(journal.path));
    }
}

namespace {

// Whole seconds in UTC, because the journal's text, such as 2025-03-07T09:05:17Z, has no fraction;
// with milliseconds an entry read back would not equal the one added.
const QDateTime kStart(QDate(2025, 3, 7), QTime(9, 5, 17), QTimeZone::utc());

RecordingJournal::Entry entry(const QString& folder, const QString& stem)
{
    return RecordingJournal::Entry(folder, stem, kStart, QStringLiteral("pl"));
}

// Gives empty bytes for a file that cannot be opened as well as for an empty one, so only a
// comparison with non-empty bytes also proves that the file is there.
QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList stems(const QList<RecordingJournal::Entry>& entries)
{
    QStringList out;
    for (const auto& e : entries)
        out << e.stem;
    return out;
}

// The journal's path is built from dir, so dir must stay declared first. GoogleTest makes a new
// fixture for each test, so no list or damaged copy carries over from one to the next.
class JournalFile : public testing::Test {
protected:
    QTemporaryDir dir;
    RecordingJournal journal{dir.filePath(QStringLiteral("Vesmar/recordings-in-progress.json"))};
    QStringList damagedCopies() const
    {
        return QDir(dir.filePath(QStringLiteral("Vesmar")))
            .entryList({QStringLiteral("recordings-in-progress.damaged-*.json")}, QDir::Files);
    }
};

} // namespace

TEST_F(JournalFile, AddCreatesTheFolderAndWritesSortedKeysWithoutAbsentOptionals)
{
    auto first = entry(QStringLiteral("/m/"), QStringLiteral("2025-03-07_0905"));
    // The journal stores the folder without its trailing slash, "/m/" as "/m". The expected entry
    // needs the same spelling, or the comparison with what is read back would fail.
    first.folder = RecordingJournal::folderText(QStringLiteral("/m/"));
    first.keepOnThisMac = false;
    ASSERT_TRUE(journal.add(first));
    const QByteArray text = readBytes(journal.path);
    // An optional that is set to false is still written; only absent ones are left out. Trimming
    // drops the line end after the closing bracket.
    EXPECT_EQ(text.trimmed(), QByteArray(R"([
  {
    "folder" : "/m",
    "keepOnThisMac" : false,
    "language" : "pl",
    "startedAt" : "2025-03-07T09:05:17Z",
    "stem" : "2025-03-07_0905"
  }
])")) << text.constData();
    EXPECT_EQ(journal.read(), QList{first});
}

TEST_F(JournalFile, AddReplacesTheMeetingsEntriesAndKeepsOtherFolders)
{
    ASSERT_TRUE(journal.add(entry("/m", "a")));
    ASSERT_TRUE(journal.add(entry("/other", "a")));
    auto renaming = entry("/m", "b");
    renaming.renamingTo = QStringLiteral("c");
    ASSERT_TRUE(journal.add(renaming));
    ASSERT_TRUE(journal.add(entry("/m", "d")));
    // The same meeting again moves to the end; an entry being renamed to the stem goes too.
    ASSERT_TRUE(journal.add(entry("/m/", "a")));
    ASSERT_TRUE(journal.add(entry("/m", "c")));
    // After the first four adds the list is /m a, /other a, /m b (being renamed to c), /m d.
    // Adding "/m/" a drops the first and appends it anew; adding c drops b, whose renamingTo is c.
    // That leaves /other a, d, a, c.
    EXPECT_EQ(stems(journal.read()), (QStringList{"a", "d", "a", "c"}));
    EXPECT_EQ(journal.read()[0].folder, "/other");
}

TEST_F(JournalFile, RemoveAndSetLiveModelGoByMeetingWithCanonicalNames)
{
    // The same visible name in two Unicode forms: one code point for the accented letter, or a
    // plain e followed by a combining accent. A file system may hand back either form, so a plain
    // comparison of code units would miss the meeting.
    const QString composed = QStringLiteral("2025-03-07_0905_Caf\u00e9");
    const QString decomposed = QStringLiteral("2025-03-07_0905_Cafe\u0301");
    ASSERT_TRUE(journal.add(entry("/m", composed)));
    ASSERT_TRUE(journal.add(entry("/n", composed)));
    ASSERT_TRUE(journal.add(entry("/", "root")));
    const MeetingRecord::Model model(QStringLiteral("Live"), QStringLiteral("MIT"), QStringLiteral("Makers"));
    ASSERT_TRUE(journal.setLiveModel(model, MeetingFiles(QStringLiteral("/m/"), decomposed)));
    auto entries = journal.read();
    EXPECT_EQ(entries[0].liveModel, model);
    // The entry in /n has the same stem, so this shows that the folder is part of what identifies
    // a meeting.
    EXPECT_FALSE(entries[1].liveModel);
    ASSERT_TRUE(journal.remove(MeetingFiles(QStringLiteral("/m"), decomposed)));
    // The root folder is a case of its own, as its slash is the whole path and cannot be dropped
    // like a trailing one.
    ASSERT_TRUE(journal.remove(MeetingFiles(QStringLiteral("/"), QStringLiteral("root"))));
    entries = journal.read();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].folder, "/n");
}

TEST_F(JournalFile, UnchangedListIsNotRewritten)
{
    ASSERT_TRUE(journal.add(entry("/m", "a")));
    // An hour back, so that any rewrite would show as a modification time near the present.
    const QDateTime old = QDateTime::currentDateTimeUtc().addSecs(-3600);
    {
        QFile file(journal.path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
    }
    // Neither call changes the list: the first edits nothing and the second names a meeting that
    // is not in it. Both must still report success.
    ASSERT_TRUE(journal.update([](QList<RecordingJournal::Entry>&) {}));
    ASSERT_TRUE(journal.remove(MeetingFiles(QStringLiteral("/m"), QStringLiteral("other"))));
    EXPECT_EQ(QFileInfo(journal.path).lastModified().toUTC(), old);
}

TEST_F(JournalFile, UnknownKeysOfAnEntrySurviveARewrite)
{
    QDir().mkpath(dir.filePath("Vesmar"));
    write(journal.path, R"([{"folder": "/m", "stem": "a", "startedAt": "2025-03-07T09:05:17Z", "language": "pl",
                            "future": {"x": [1, 2]}}])");
    ASSERT_TRUE(journal.add(entry("/m", "b")));
    // Looks at the raw JSON, since the point is that a key the journal has no use for is written
    // back with its nested value whole.
    const QJsonArray array = QJsonDocument::fromJson(readBytes(journal.path)).array();
    ASSERT_EQ(array.size(), 2);
    EXPECT_EQ(array[0].toObject()["future"].toObject()["x"].toArray().size(), 2);
}

TEST_F(JournalFile, DamagedFileIsMovedAsideOnlyByAddAndDecode)
{
    QDir().mkpath(dir.filePath("Vesmar"));
    // A file cut off in the middle of a write, as no atomic writer leaves it, still must not crash anything.
    const QByteArray damaged = R"([{"folder": "/m", "stem": "a", "startedAt": "2025-03-07T09:05:17Z", "lang)";
    write(journal.path, damaged);
    {
        LogCapture log;
        // Both calls succeed without touching a list they cannot decode. Even a change that
        // empties the list must not be written, as it would destroy the damaged bytes before
        // anything has set them aside.
        ASSERT_TRUE(journal.update([](QList<RecordingJournal::Entry>& list) { list.clear(); }));
        ASSERT_TRUE(journal.remove(MeetingFiles(QStringLiteral("/m"), QStringLiteral("a"))));
        EXPECT_EQ(readBytes(journal.path), damaged);
        EXPECT_EQ(log.count(QStringLiteral("Cannot decode the list to update: ")), 1);
        EXPECT_TRUE(damagedCopies().isEmpty());
    }
    {
        LogCapture log;
        ASSERT_TRUE(journal.add(entry("/m", "b")));
        EXPECT_EQ(log.count(QStringLiteral("Cannot decode the recordings in progress: ")), 1);
        EXPECT_EQ(log.count(QStringLiteral("recordings-in-progress.json was kept aside as ")), 1);
    }
    const QStringList copies = damagedCopies();
    ASSERT_EQ(copies.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^recordings-in-progress\.damaged-\d{4}-\d\d-\d\dT\d{6}Z\.json$)"))
                    .match(copies[0])
                    .hasMatch())
        << copies[0].toStdString();
    EXPECT_EQ(readBytes(dir.filePath("Vesmar/" + copies[0])), damaged);
    // The only entry of the damaged list was cut off inside a key, so there was nothing whole to
    // carry over and the new entry stands alone.
    EXPECT_EQ(stems(journal.read()), QStringList{"b"});

    write(journal.path, "{}");
    // What must hold before the move does not: the list stays at its name, kept nowhere else.
    const auto refused = journal.decodeOrMoveAside([]() -> std::expected<void, PosixError> {
        return std::unexpected(PosixError{EIO});
    });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, EIO);
    EXPECT_EQ(readBytes(journal.path), "{}");
    EXPECT_EQ(damagedCopies().size(), 1);
    bool ranBefore = false;
    // This time the callback allows the move. It checks that the list is still at its name while
    // it runs, which fixes the order: callback first, then the move.
    const auto decoded = journal.decodeOrMoveAside([&]() -> std::expected<void, PosixError> {
        ranBefore = true;
        EXPECT_TRUE(QFile::exists(journal.path));
        return {};
    });
    // A copy of the same second may exist already: it is never replaced, the new one takes a
    // name of its own.
    ASSERT_TRUE(decoded) << decoded.error().code;
    EXPECT_TRUE(decoded->movedAside);
    EXPECT_TRUE(decoded->entries.isEmpty());
    EXPECT_FALSE(QFile::exists(journal.path));
    EXPECT_EQ(damagedCopies().size(), 2);
    EXPECT_EQ(readBytes(dir.filePath("Vesmar/" + copies[0])), damaged);
    EXPECT_TRUE(ranBefore);
}

// A recording started while the list is damaged (its rebuild at the start failed, or it broke
// since) keeps what the list still holds whole, which no meetings folder can tell again: the
// title, the live model, the plan, a meeting in another folder. Until the new list is in
// place the damaged one stays at its name, where a kill leaves it for the next start.
TEST_F(JournalFile, AddingToADamagedListKeepsTheEntriesItStillHoldsWhole)
{
    auto titled = entry(QStringLiteral("/m"), QStringLiteral("a"));
    titled.title = QStringLiteral("Plan");
    titled.liveModel = MeetingRecord::Model(QStringLiteral("Live"), QStringLiteral("MIT"), QStringLiteral("M"));
    titled.goal = QStringLiteral("Decide the budget");
    const auto elsewhere = entry(QStringLiteral("/other"), QStringLiteral("b"));
    ASSERT_TRUE(journal.write({titled, elsewhere}));
    QByteArray damaged = readBytes(journal.path);
    // Cuts at the last bracket, the one that closes the outer array, so both entries stay complete
    // while the document as a whole no longer parses.
    damaged.truncate(damaged.lastIndexOf(']')); // a write cut short before its closing bracket
    write(journal.path, damaged);

    QByteArray atTheMoment;
    // Reads the journal's own name just before a rename, to show that the damaged bytes are still
    // there until the new list replaces them.
    files::setBeforeRenameHookForTesting([&] { atTheMoment = readBytes(journal.path); });
    const auto added = journal.add(entry(QStringLiteral("/m"), QStringLiteral("c")));
    // The hook outlives this test and refers to a local variable, so it is cleared before the
    // ASSERT below, which would leave the test early on failure.
    files::setBeforeRenameHookForTesting(nullptr);
    ASSERT_TRUE(added);
    EXPECT_EQ(atTheMoment, damaged);

    const auto entries = journal.read();
    // The entries recovered from the damaged list come first, in their old order, and the added
    // one goes last.
    EXPECT_EQ(stems(entries), (QStringList{"a", "b", "c"}));
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0], titled);
    EXPECT_EQ(entries[1], elsewhere);
    const QStringList copies = damagedCopies();
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(readBytes(dir.filePath("Vesmar/" + copies[0])), damaged);
}

// Every name of the next few seconds is taken already (a damaged list of each second was set
// aside): the list still goes aside, under a name of its own, and replaces none of them.
TEST_F(JournalFile, MovingAsideNeverReplacesAnEarlierCopy)
{
    QDir().mkpath(dir.filePath("Vesmar"));
    write(journal.path, "[");
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Six names, from one second before now to four after, so that the name is still taken if the
    // clock ticks on between here and the move.
    for (int s = -1; s < 5; ++s) {
        const QString stamp = now.addSecs(s).toString(QStringLiteral("yyyy-MM-ddTHHmmss"));
        write(dir.filePath("Vesmar/recordings-in-progress.damaged-" + stamp + "Z.json"), "earlier");
    }
    const auto moved = journal.moveAside();
    ASSERT_TRUE(moved) << moved.error().code;
    EXPECT_EQ(readBytes(*moved), "[");
    EXPECT_FALSE(QFile::exists(journal.path));
    write(journal.path, "[");
    ASSERT_TRUE(journal.add(entry("/m", "a")));
    EXPECT_EQ(stems(journal.read()), QStringList{"a"});
    const QStringList copies = damagedCopies();
    // The six earlier copies plus the one that moveAside made. The list that add found damaged
    // held the same bytes, "[", and the count expects no eighth file for it.
    EXPECT_EQ(copies.size(), 7);
    for (const QString& name : copies) {
        if (dir.filePath("Vesmar/" + name) != *moved) {
            EXPECT_EQ(readBytes(dir.filePath("Vesmar/" + name)), "earlier");
        }
    }
}

TEST_F(JournalFile, DecodeOfAGoodOrMissingListMovesNothing)
{
    bool ran = false;
    // One flag serves both calls, first with no list and then with a good one. The callback
    // belongs to the move, so with nothing to set aside it must not run in either.
    auto decoded = journal.decodeOrMoveAside([&]() -> std::expected<void, PosixError> {
        ran = true;
        return {};
    });
    ASSERT_TRUE(decoded);
    EXPECT_FALSE(decoded->movedAside);
    ASSERT_TRUE(journal.add(entry("/m", "a")));
    decoded = journal.decodeOrMoveAside([&]() -> std::expected<void, PosixError> {
        ran = true;
        return {};
    });
    ASSERT_TRUE(decoded);
    EXPECT_EQ(stems(decoded->entries), QStringList{"a"});
    EXPECT_FALSE(ran);
}

TEST(RecordingJournal, UnreadableFileFailsTheWritersAndLeavesItAlone)
{
    QTemporaryDir dir;
    const RecordingJournal journal{dir.filePath("recordings-in-progress.json")};
    // A folder at the journal's path exists but cannot be opened as a file. That is neither a
    // missing list, which would read as empty, nor a damaged one, which could be moved aside.
    ASSERT_TRUE(QDir().mkpath(journal.path)); // a folder where the file should be
    EXPECT_FALSE(journal.add(RecordingJournal::Entry("/m", "a", kStart, "pl")));
    EXPECT_FALSE(journal.update([](QList<RecordingJournal::Entry>& l) { l.clear(); }));
    auto decoded = journal.decodeOrMoveAside({});
    EXPECT_FALSE(decoded);
    // The folder is still at the journal's name, so the failed calls neither moved it aside nor
    // put a new list in its place.
    EXPECT_TRUE(QFileInfo(journal.path).isDir());
}

/*
 * Checks how a folder of recordings becomes a list of meetings, first as a single scan and then as
 * a library that reloads. MeetingScan::scan combines file names, meeting JSON, WAV sizes and
 * journal entries into summaries, and MeetingLibrary runs such scans and publishes a result that
 * differs from the last. The Folder helper creates the files in a temporary directory and runs the
 * scan in UTC. Library tests wait for the future of reload() before they read the list.
 */
#include "meetings/MeetingLibrary.h"
#include "meetings/MeetingTitle.h"

#include "base/Json.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QPromise>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include "MeetingTestFiles.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>

using namespace vesmar;
using vesmar::test::appWav;
using vesmar::test::LogCapture;
using vesmar::test::waitForFuture;

namespace {

// A fixed zone makes the time in a stem mean the same instant on every machine. It must stay above
// kAt, which uses it: constants in one source file are initialised in the order they are written.
const QTimeZone kUtc = QTimeZone::utc();
const QDateTime kAt(QDate(2025, 3, 7), QTime(9, 5), kUtc);
const QString kStem = QStringLiteral("2025-03-07_0905");

// The start equals kAt, the time the stem also gives. The default names the stem's WAV but does
// not create it, so a test that writes this JSON alone has a meeting whose audio is missing.
QJsonObject minimalJson(const QString& audioFile = QStringLiteral("2025-03-07_0905.wav"))
{
    return {{"startedAt", "2025-03-07T09:05:00Z"}, {"language", "pl"}, {"audioFile", audioFile}};
}

// A meetings folder in a temporary directory.
class Folder {
public:
    QString path() const { return dir_.path(); }
    // The false marks a folder the user chose; true would mark the default one, which is reported
    // differently when it is missing.
    MeetingsFolder folder() const { return {path(), false}; }

    void write(const QString& name, const QByteArray& bytes = {}) const { test::writeFile(path() + '/' + name, bytes); }
    void writeJson(const QString& name, const QJsonObject& object) const
    {
        write(name, json::serialize(object, json::Style::pretty));
    }
    QString file(const QString& name) const { return path() + '/' + name; }

    QList<MeetingSummary> scan(const QList<RecordingJournal::Entry>& journal = {}) const
    {
        const MeetingFolderContents contents = MeetingScan::scan(folder(), journal, kUtc);
        EXPECT_TRUE(std::holds_alternative<MeetingFolderContents::Meetings>(contents.value));
        return contents.meetings();
    }
    // The one meeting of the folder.
    MeetingSummary only(const QList<RecordingJournal::Entry>& journal = {}) const
    {
        // ASSERT_EQ returns without a value and cannot be used in a function that returns one. The
        // check therefore goes on after a failure, and an empty list gets a blank summary, as
        // first() must not be called on it.
        const auto meetings = scan(journal);
        EXPECT_EQ(meetings.size(), 1);
        return meetings.isEmpty() ? MeetingSummary{MeetingFiles({}, {})} : meetings.first();
    }
    // The start lies 17 seconds after the stem's time, and the language is en where minimalJson
    // has pl, so a test can tell which source a summary took its values from. An empty folderText
    // means this folder.
    RecordingJournal::Entry entry(const QString& stem, const QString& folderText = {}) const
    {
        return {folderText.isEmpty() ? path() : folderText, stem, kAt.addSecs(17), QStringLiteral("en"), {}, {}, {}, {}};
    }

private:
    // QTemporaryDir deletes the directory when it is destroyed, so paths from this object are good
    // only during its lifetime.
    QTemporaryDir dir_;
};

// Keeps the order of the list, so comparing the result checks the sorting as well.
QStringList stems(const QList<MeetingSummary>& meetings)
{
    QStringList out;
    for (const MeetingSummary& meeting : meetings)
        out.append(meeting.id());
    return out;
}

} // namespace

TEST(MeetingScan, FolderThatCannotBeListed)
{
    QTemporaryDir dir;
    LogCapture log;
    const QString missing = dir.filePath("missing");
    // The flag decides between two results for the same missing path: a default folder is merely
    // not created yet, while a chosen one is unreachable.
    EXPECT_EQ(MeetingScan::scan({missing, true}, {}, kUtc), MeetingFolderContents{MeetingFolderContents::NotCreated{}});
    EXPECT_EQ(log.texts(QtInfoMsg).count("The meetings folder is missing; it is the default, not created yet"), 1);
    EXPECT_EQ(MeetingScan::scan({missing, false}, {}, kUtc), MeetingFolderContents{MeetingFolderContents::Unreachable{}});
    EXPECT_EQ(log.texts(QtInfoMsg).count("The meetings folder is missing; it is a chosen folder"), 1);

    test::writeFile(dir.filePath("file"));
    // A file in the folder's place is unreachable even with the default flag, since the path
    // exists and creating the folder there could not succeed.
    EXPECT_EQ(MeetingScan::scan({dir.filePath("file"), true}, {}, kUtc),
              MeetingFolderContents{MeetingFolderContents::Unreachable{}});
    EXPECT_EQ(log.texts(QtWarningMsg).count("The meetings folder is a file, not a folder"), 1);

    // A folder that exists but is empty equals default-built contents: a list without meetings,
    // not an error.
    EXPECT_EQ(MeetingScan::scan({dir.path(), false}, {}, kUtc), MeetingFolderContents{});
}

TEST(MeetingScan, OnlyJsonAndWavNamesOfAStemMakeMeetings)
{
    struct Case {
        const char* name;
        QStringList files;
        QStringList stems;
    };
    // A meeting needs a .json or .wav whose whole base name is a valid stem, with the suffix in
    // lower case. The files are empty, so the name alone decides. Call tracks such as .system.wav
    // add no meeting of their own, month 13 and a leading dot break the grammar, and JSON plus WAV
    // of one stem count once.
    const Case cases[] = {
        {"call tracks only", {"2025-03-07_0905_weekly.system.wav", "2025-03-07_0905_weekly.mic.wav"}, {}},
        {"call tracks and the audio",
         {"2025-03-07_0905_weekly.system.wav", "2025-03-07_0905_weekly.MIC.WAV", "2025-03-07_0905_weekly.wav"},
         {"2025-03-07_0905_weekly"}},
        {"upper-case suffix", {"2025-03-07_0905.WAV"}, {}},
        {"m4a and Markdown only", {"2025-03-07_0905.m4a", "2025-03-07_0905.md", "2025-03-07_0905_live.md"}, {}},
        {"names outside the grammar", {"notes.json", "2025-13-01_1000.json", ".2025-03-07_0905.wav"}, {}},
        {"JSON and WAV of one stem", {"2025-03-07_0905.json", "2025-03-07_0905.wav"}, {"2025-03-07_0905"}},
    };
    for (const Case& c : cases) {
        Folder folder;
        for (const QString& name : c.files)
            folder.write(name);
        EXPECT_EQ(stems(folder.scan()), c.stems) << c.name;
    }
}

TEST(MeetingScan, AudioOfAMeetingWithAHeader)
{
    {
        SCOPED_TRACE("m4a named by the JSON: its length from the JSON, the WAV not read");
        Folder folder;
        folder.writeJson(kStem + ".json", [] {
            QJsonObject o = minimalJson("2025-03-07_0905.m4a");
            o.insert("audioDuration", 754);
            return o;
        }());
        // The m4a is empty and the WAV would measure 1 second, so a duration of 754 can only come
        // from the JSON.
        folder.write(kStem + ".m4a");
        folder.write(kStem + ".wav", appWav(16000));
        const MeetingSummary meeting = folder.only();
        EXPECT_EQ(meeting.state, MeetingSummary::State::finished);
        EXPECT_EQ(meeting.audio, folder.file(kStem + ".m4a"));
        EXPECT_EQ(meeting.duration, 754.0);
        EXPECT_FALSE(meeting.missingAudio);
    }
    {
        SCOPED_TRACE("empty audioFile: the stem's WAV, measured by its size");
        Folder folder;
        folder.writeJson(kStem + ".json", minimalJson(""));
        // The app's WAV has 16000 samples per second, so 16000 samples give 1.0 here and 8000 give
        // 0.5 further down.
        folder.write(kStem + ".wav", appWav(16000));
        const MeetingSummary meeting = folder.only();
        EXPECT_EQ(meeting.audio, folder.file(kStem + ".wav"));
        EXPECT_EQ(meeting.duration, 1.0);
    }
    {
        SCOPED_TRACE("the named WAV is gone");
        Folder folder;
        folder.writeJson(kStem + ".json", minimalJson());
        const MeetingSummary meeting = folder.only();
        EXPECT_FALSE(meeting.audio);
        // The expected path is kept apart from audio, so a caller that finds audio set can rely on
        // the file having been there at the scan.
        EXPECT_EQ(meeting.missingAudio, folder.file(kStem + ".wav"));
        EXPECT_FALSE(meeting.audioRemovedAt);
        EXPECT_FALSE(meeting.duration);
    }
    {
        SCOPED_TRACE("the WAV was removed on purpose");
        Folder folder;
        folder.writeJson(kStem + ".json", [] {
            QJsonObject o = minimalJson();
            // The named WAV is absent here too, but the removal date keeps it from being reported
            // as missing, and the length stays known from the JSON.
            o.insert("audioRemovedAt", "2025-04-01T10:00:00Z");
            o.insert("audioDuration", 12.5);
            return o;
        }());
        const MeetingSummary meeting = folder.only();
        EXPECT_FALSE(meeting.missingAudio);
        EXPECT_EQ(meeting.audioRemovedAt, QDateTime(QDate(2025, 4, 1), QTime(10, 0), kUtc));
        EXPECT_EQ(meeting.duration, 12.5);
    }
    {
        SCOPED_TRACE("a name that is not a recording falls back to the stem's WAV");
        Folder folder;
        LogCapture log;
        folder.writeJson(kStem + ".json", minimalJson("2025-03-07_0905.txt"));
        // The text file exists, so it is its suffix that rules it out and not a failed lookup.
        folder.write(kStem + ".txt");
        folder.write(kStem + ".wav", appWav(8000));
        const MeetingSummary meeting = folder.only();
        EXPECT_EQ(meeting.audio, folder.file(kStem + ".wav"));
        EXPECT_EQ(meeting.duration, 0.5);
        EXPECT_FALSE(meeting.missingAudio);
        EXPECT_EQ(log.texts(QtInfoMsg).count("The meeting JSON names a file that is not a recording; the list ignores it"), 1);
        // The message is logged by each scan and not once per file, so a second scan raises the
        // count to 2.
        folder.scan();
        EXPECT_EQ(log.texts(QtInfoMsg).count("The meeting JSON names a file that is not a recording; the list ignores it"), 2);
    }
    {
        SCOPED_TRACE("a name outside the folder is never a path");
        Folder folder;
        folder.writeJson(kStem + ".json", minimalJson("../elsewhere.wav"));
        const MeetingSummary meeting = folder.only();
        EXPECT_FALSE(meeting.audio);
        EXPECT_FALSE(meeting.missingAudio);
    }
    {
        SCOPED_TRACE("a WAV that is not the system's: the JSON's length");
        Folder folder;
        folder.writeJson(kStem + ".json", [] {
            QJsonObject o = minimalJson();
            o.insert("audioDuration", 3);
            return o;
        }());
        // These bytes hold no WAV header, so the size says nothing about the length and the 3
        // seconds of the JSON are used.
        folder.write(kStem + ".wav", QByteArray(100, 'x'));
        EXPECT_EQ(folder.only().duration, 3.0);
    }
}

TEST(MeetingScan, TitlesAndMarksOfAMeetingWithAHeader)
{
    struct Case {
        const char* name;
        QString stem;
        QJsonObject extra;
        std::optional<QString> title;
    };
    // A title in the JSON wins over the words in the stem and has its spaces trimmed and merged. A
    // titleSource without a usable title means no title at all, so the stem's words are not used
    // then. With neither key, "old-name" from the stem becomes "old name".
    const Case cases[] = {
        {"cleaned title", "2025-03-07_0905_old", QJsonObject{{"title", "  Weekly    sync  "}}, QString("Weekly sync")},
        {"source without title", "2025-03-07_0905_old-name", QJsonObject{{"titleSource", "user"}}, std::nullopt},
        {"blank title with source", "2025-03-07_0905_old", QJsonObject{{"title", "   "}, {"titleSource", "auto"}}, std::nullopt},
        {"neither", "2025-03-07_0905_old-name", QJsonObject{}, QString("old name")},
    };
    for (const Case& c : cases) {
        Folder folder;
        QJsonObject object = minimalJson();
        for (auto it = c.extra.begin(); it != c.extra.end(); ++it)
            object.insert(it.key(), it.value());
        folder.writeJson(c.stem + ".json", object);
        EXPECT_EQ(folder.only().title, c.title) << c.name;
    }

    Folder folder;
    QJsonObject object = minimalJson();
    object.insert("stopReason", "sleep");
    object.insert("pendingStem", QJsonObject{{"from", kStem}, {"to", QString(kStem + "_new")}});
    object.insert("final", QJsonObject{{"model", QJsonObject{{"name", "W"}, {"place", "cloud"}}}});
    object.insert("knowledgeBase", QJsonObject{{"wanted", true}});
    folder.writeJson(kStem + ".json", object);
    // Both names of a live draft are present, and the _live one is preferred.
    folder.write(kStem + "_live.md");
    folder.write(kStem + "_na-zywo.md");
    MeetingSummary meeting = folder.only();
    EXPECT_EQ(meeting.stopReason, StopReason::sleep);
    EXPECT_TRUE(meeting.renamePending);
    EXPECT_TRUE(meeting.madeOffMac);
    ASSERT_TRUE(meeting.knowledgeBase);
    EXPECT_TRUE(meeting.knowledgeBase->wanted);
    EXPECT_EQ(meeting.transcript, folder.file(kStem + "_live.md"));
    EXPECT_EQ(meeting.language, "pl");
    EXPECT_EQ(meeting.startedAt, kAt);

    // Each mark now gets a value that must not set it: an unknown stop reason is dropped, and a
    // pendingStem without "to" is no pending rename.
    object.insert("stopReason", "unplugged");
    object.insert("pendingStem", QJsonObject{{"from", kStem}});
    object.remove("final");
    folder.writeJson(kStem + ".json", object);
    // Both live drafts are still in the folder, so this shows that the .md of the bare stem goes
    // before them.
    folder.write(kStem + ".md");
    meeting = folder.only();
    EXPECT_FALSE(meeting.stopReason);
    EXPECT_FALSE(meeting.renamePending);
    EXPECT_FALSE(meeting.madeOffMac);
    EXPECT_EQ(meeting.transcript, folder.file(kStem + ".md"));
}

// A title as long as a file may be is decoded only as far as its cleaning keeps anything of
// it; the list shows what the whole title cleans to, also where that needs all of it.
TEST(MeetingScan, ALongTitleListsAsTheWholeTitleCleans)
{
    struct Case {
        const char* name;
        QString title;
    };
    // Each title defeats a simple cut at a fixed length. Backslashes and quotes are escaped in
    // JSON and ż takes two bytes, so a cut could split one; 400000 leading spaces would leave
    // nothing of the words; and 300000 combining accents all belong to a single letter.
    const Case cases[] = {
        {"words", QStringLiteral("Weekly planning with \\ \"quotes\" and ż ").repeated(40000)},
        {"separators before the words", QString(400000, QLatin1Char(' ')) + QStringLiteral("Plan review")},
        {"one letter of many marks", QStringLiteral("e") + QString(300000, QChar(0x0301)) + QStringLiteral(" end")},
        {"controls and marks", QString(QStringLiteral("\u0001\u0301x")).repeated(100000)},
    };
    for (const Case& c : cases) {
        Folder folder;
        QJsonObject object = minimalJson();
        object.insert("title", c.title);
        folder.writeJson(kStem + ".json", object);
        EXPECT_EQ(folder.only().title, MeetingTitle::clean(c.title)) << c.name;
    }
}

TEST(MeetingScan, MeetingsWithoutAReadableJson)
{
    {
        SCOPED_TRACE("a listed JSON that does not decode rules out interrupted");
        Folder folder;
        LogCapture log;
        folder.write(kStem + "_plan.json", "{\"startedAt\": 1}");
        folder.write(kStem + "_plan.wav", appWav(32000));
        // The journal entry matches folder and stem and the WAV has samples, which would otherwise
        // make the meeting interrupted. Its values are not used either: the start is the stem's
        // 09:05:00, not the entry's 09:05:17, and the language stays unset.
        const MeetingSummary meeting = folder.only({folder.entry(kStem + "_plan")});
        EXPECT_EQ(meeting.state, MeetingSummary::State::incomplete);
        EXPECT_EQ(meeting.startedAt, kAt);
        EXPECT_EQ(meeting.title, "plan");
        EXPECT_FALSE(meeting.language);
        EXPECT_EQ(meeting.duration, 2.0);
        EXPECT_EQ(log.texts(QtWarningMsg).count("Cannot decode a meeting JSON: DecodeFailed VesmarCore.MeetingJSON.DecodeFailed 1"),
                  1);
    }
    struct Case {
        const char* name;
        QByteArray wav;
        QString entryFolder; // "-" for no entry, "" for the scanned folder
        MeetingSummary::State state;
        std::optional<double> duration;
    };
    // Interrupted takes an entry with the same folder and stem and a WAV with at least one sample.
    // A trailing slash does not make it another folder. A header without samples measures 0.0,
    // while a file that is no such WAV has no length at all.
    const Case cases[] = {
        {"entry of this folder", appWav(16000), "", MeetingSummary::State::interrupted, 1.0},
        {"entry with a trailing slash", appWav(16000), "/", MeetingSummary::State::interrupted, 1.0},
        {"entry of another folder", appWav(16000), "/elsewhere", MeetingSummary::State::incomplete, 1.0},
        {"no entry", appWav(16000), "-", MeetingSummary::State::incomplete, 1.0},
        {"header only", appWav(0), "", MeetingSummary::State::incomplete, 0.0},
        {"not the system's WAV", QByteArray(200, 'x'), "", MeetingSummary::State::incomplete, std::nullopt},
    };
    for (const Case& c : cases) {
        Folder folder;
        folder.write(kStem + ".wav", c.wav);
        QList<RecordingJournal::Entry> journal;
        if (c.entryFolder != "-") {
            const QString text = c.entryFolder == "/"   ? folder.path() + "/"
                                 : c.entryFolder.isEmpty() ? folder.path()
                                                           : c.entryFolder;
            // The entry for 0906 comes first to show that an entry of the right folder but another
            // stem is not taken.
            journal = {folder.entry("2025-03-07_0906"), folder.entry(kStem, text)};
        }
        const MeetingSummary meeting = folder.only(journal);
        EXPECT_EQ(meeting.state, c.state) << c.name;
        EXPECT_EQ(meeting.duration, c.duration) << c.name;
        EXPECT_EQ(meeting.audio, folder.file(kStem + ".wav")) << c.name;
        const bool interrupted = c.state == MeetingSummary::State::interrupted;
        // An interrupted meeting is dated by its entry, 09:05:17, and takes its language from it.
        // An incomplete one has just the stem to go by, which holds no language.
        EXPECT_EQ(meeting.startedAt, interrupted ? kAt.addSecs(17) : kAt) << c.name;
        EXPECT_EQ(meeting.language, interrupted ? std::optional<QString>("en") : std::nullopt) << c.name;
        EXPECT_FALSE(meeting.renamePending || meeting.madeOffMac || meeting.missingAudio || meeting.knowledgeBase)
            << c.name;
    }
}

TEST(MeetingScan, LaterJournalEntryOfAStemWins)
{
    Folder folder;
    folder.write(kStem + ".wav", appWav(1));
    RecordingJournal::Entry first = folder.entry(kStem);
    // Both entries have the same folder and stem and differ in language alone, so the result shows
    // which one was used.
    RecordingJournal::Entry second = first;
    second.language = "de";
    EXPECT_EQ(folder.only({first, second}).language, "de");
}

// The result has three forms: a count, an empty value when there is nothing to count, and an error
// when reading fails. A file too short for a header and a file that does not exist both give the
// empty value.
TEST(MeetingScan, WavSamplesReportsCountNothingOrFailure)
{
    Folder folder;
    folder.write("a.wav", appWav(3));
    folder.write("b.wav", "RIFF");
    EXPECT_EQ(MeetingScan::wavSamples(folder.file("a.wav")).value(), std::optional<std::int64_t>(3));
    EXPECT_EQ(MeetingScan::wavSamples(folder.file("b.wav")).value(), std::nullopt);
    EXPECT_EQ(MeetingScan::wavSamples(folder.file("c.wav")).value(), std::nullopt);
    LogCapture log;
    // A directory exists under the WAV's name but cannot be read as a file, which gives the error
    // form.
    QDir().mkdir(folder.file("d.wav"));
    const auto failure = MeetingScan::wavSamples(folder.file("d.wav"));
    // The next line reads error(), which may be called only on a failed result, so the test has to
    // stop here if there is a value.
    ASSERT_FALSE(failure.has_value());
    EXPECT_EQ(log.texts(QtWarningMsg).count(QString("Cannot read the WAV of a listed meeting: " + failure.error())), 1);
}

TEST(MeetingScan, FifosNamedLikeAMeetingAreNeverWaitedOn)
{
    Folder folder;
    // Opening a FIFO for reading normally blocks until a writer opens it, and none does here, so a
    // plain open would hang the test. The names still make a meeting, though one without a
    // duration.
    for (const QString& name : {QString(kStem + ".wav"), QString(kStem + ".json")})
        ASSERT_EQ(::mkfifo(QFile::encodeName(folder.file(name)).constData(), 0600), 0);
    LogCapture log;
    const MeetingSummary meeting = folder.only();
    EXPECT_EQ(meeting.id(), kStem);
    EXPECT_FALSE(meeting.duration);
    EXPECT_FALSE(MeetingScan::wavSamples(folder.file(kStem + ".wav")).has_value());
    EXPECT_FALSE(MeetingScan::readHeader(folder.file(kStem + ".json")));
}

TEST(MeetingScan, NewestFirstWithTheGreaterStemFirstOnEqualStarts)
{
    Folder folder;
    // Two of the stems start at 09:05, and "2025-03-07_0905-2_weekly" is the greater because it
    // continues the other. The files are written in another order than expected, so the result has
    // to come from sorting.
    for (const char* stem : {"2025-03-07_0905", "2025-03-07_0905-2_weekly", "2025-03-08_1000", "2024-12-31_2359"})
        folder.write(QString::fromLatin1(stem) + ".wav");
    EXPECT_EQ(stems(folder.scan()),
              (QStringList{"2025-03-08_1000", "2025-03-07_0905-2_weekly", "2025-03-07_0905", "2024-12-31_2359"}));
}

TEST(MeetingLibrary, ReloadPublishesOnceAndNotifiesOnlyChanges)
{
    Folder folder;
    folder.write(kStem + ".wav", appWav(16000));
    MeetingLibrary library([&] { return folder.folder(); }, std::nullopt, kUtc);
    EXPECT_EQ(library.contents(), MeetingFolderContents{});
    EXPECT_FALSE(library.hasLoaded());
    EXPECT_EQ(library.generation(), 0u);
    // The spies are attached before the first reload, because they count only the signals sent
    // after they exist.
    QSignalSpy contents(&library, &MeetingLibrary::contentsChanged);
    QSignalSpy loaded(&library, &MeetingLibrary::hasLoadedChanged);

    ASSERT_TRUE(waitForFuture(library.reload()));
    EXPECT_TRUE(library.hasLoaded());
    EXPECT_EQ(stems(library.meetings()), QStringList{kStem});
    EXPECT_EQ(contents.count(), 1);
    EXPECT_EQ(loaded.count(), 1);

    ASSERT_TRUE(waitForFuture(library.reload()));
    EXPECT_EQ(contents.count(), 1);
    EXPECT_EQ(loaded.count(), 1);
    // The generation counts reloads whether or not they change anything, so it is 2 here while
    // contentsChanged was sent once.
    EXPECT_EQ(library.generation(), 2u);

    // The new transcript changes the summary though the set of meetings stays the same, and that
    // is enough for a signal.
    folder.write(kStem + ".md");
    ASSERT_TRUE(waitForFuture(library.reload()));
    EXPECT_EQ(contents.count(), 2);
    ASSERT_EQ(library.meetings().size(), 1);
    EXPECT_EQ(library.meetings().at(0).transcript, folder.file(kStem + ".md"));
}

TEST(MeetingLibrary, EmptyFolderIsLoadedAndMissingFolderHasNoMeetings)
{
    QTemporaryDir dir;
    MeetingsFolder current{dir.path(), false};
    MeetingLibrary library([&] { return current; }, std::nullopt, kUtc);
    QSignalSpy contents(&library, &MeetingLibrary::contentsChanged);
    ASSERT_TRUE(waitForFuture(library.reload()));
    EXPECT_TRUE(library.hasLoaded());
    EXPECT_EQ(contents.count(), 0); // an empty list equals the starting contents

    // The library asks its callback for the folder again at a reload, so changing this captured
    // variable is enough to move it. A missing folder replaces the earlier list, and hasLoaded
    // stays true.
    current = {dir.filePath("gone"), false};
    ASSERT_TRUE(waitForFuture(library.reload()));
    EXPECT_EQ(library.contents(), MeetingFolderContents{MeetingFolderContents::Unreachable{}});
    EXPECT_TRUE(library.meetings().isEmpty());
    EXPECT_TRUE(library.hasLoaded());
}

TEST(MeetingLibrary, OnlyTheLastReloadStartedPublishes)
{
    Folder first, second;
    first.write("2025-03-07_0905.wav");
    second.write("2025-03-08_0905.wav");
    // The scan of the first folder is held by the test, not on the pool, until it answers: both
    // scans are under way on any machine.
    QPromise<MeetingFolderContents> held;
    held.start();
    // Stands in for the library's own scan. The first folder gets the future of the held promise,
    // which finishes when the test says so; the second is really scanned on the pool.
    const auto scan = [&](const MeetingsFolder& folder, const std::optional<RecordingJournal>&, const QTimeZone& zone) {
        if (folder == first.folder())
            return held.future();
        return QtConcurrent::run([folder, zone] { return MeetingScan::scan(folder, {}, zone); });
    };
    const Folder* current = &first;
    MeetingLibrary library([&] { return current->folder(); }, std::nullopt, kUtc, scan);
    QSignalSpy contents(&library, &MeetingLibrary::contentsChanged);

    const QFuture<void> older = library.reload();
    // The switch has to come after the first reload has started, so that the older one works on
    // the first folder and the newer one on the second.
    current = &second;
    ASSERT_TRUE(waitForFuture(library.reload()));
    EXPECT_EQ(stems(library.meetings()), QStringList{"2025-03-08_0905"});

    // The newer list already answers the older reload; the held scan's result, once it comes,
    // is dropped.
    ASSERT_TRUE(waitForFuture(older));
    held.addResult(MeetingScan::scan(first.folder(), {}, kUtc));
    held.finish();
    // Lets the event loop deliver whatever the late result may have queued. Without this, the
    // checks below could pass just because nothing had arrived yet.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(stems(library.meetings()), QStringList{"2025-03-08_0905"});
    EXPECT_EQ(contents.count(), 1);
}

TEST(MeetingLibrary, RenamesOldLiveDraftsOncePerFolder)
{
    Folder folder;
    folder.write(kStem + ".wav", appWav(16));
    folder.write(kStem + "_na-zywo.md", "old");
    QString current = folder.path() + "/";
    MeetingLibrary library([&] { return MeetingsFolder{current, false}; }, std::nullopt, kUtc);
    ASSERT_TRUE(waitForFuture(library.reload()));
    ASSERT_EQ(library.meetings().size(), 1);
    // The draft was written as _na-zywo.md, so the rename comes before the listing within the same
    // reload. The folder is then remembered without the trailing slash it was given with.
    EXPECT_EQ(library.meetings().at(0).transcript, folder.file(kStem + "_live.md"));
    EXPECT_EQ(library.draftsRenamed(), QSet<QString>{folder.path()});

    // Not run again for the same folder, whatever form its path takes.
    folder.write("2025-03-08_0905_na-zywo.md");
    current = folder.path();
    ASSERT_TRUE(waitForFuture(library.reload()));
    EXPECT_TRUE(QFile::exists(folder.file("2025-03-08_0905_na-zywo.md")));

    // A folder that is not there yet is tried again at the next reload.
    QTemporaryDir other;
    current = other.filePath("later");
    ASSERT_TRUE(waitForFuture(library.reload()));
    EXPECT_EQ(library.draftsRenamed().size(), 1);
    QDir().mkdir(current);
    test::writeFile(current + "/2025-03-08_0905_na-zywo.md");
    ASSERT_TRUE(waitForFuture(library.reload()));
    // A missing folder is not remembered, which is why the count stayed at 1 before. Once the
    // folder exists its draft is renamed, even though no recording or JSON shares its stem.
    EXPECT_EQ(library.draftsRenamed().size(), 2);
    EXPECT_TRUE(QFile::exists(current + "/2025-03-08_0905_live.md"));
}

TEST(MeetingLibrary, ListsARecordingOfTheJournalAsInterrupted)
{
    Folder folder;
    QTemporaryDir state;
    const RecordingJournal journal{state.filePath("recordings-in-progress.json")};
    // Written as raw text and not through the journal's own add, so the test also pins the keys
    // and the date format that are read from disk.
    test::writeFile(journal.path, QByteArray("[{\"folder\": \"") + folder.path().toUtf8()
                                      + "\", \"stem\": \"2025-03-07_0905\", \"startedAt\": \"2025-03-07T09:05:17Z\", "
                                        "\"language\": \"en\"}]");
    folder.write(kStem + ".wav", appWav(160));
    MeetingLibrary library([&] { return folder.folder(); }, journal, kUtc);
    ASSERT_TRUE(waitForFuture(library.reload()));
    ASSERT_EQ(library.meetings().size(), 1);
    const MeetingSummary meeting = library.meetings().first();
    EXPECT_EQ(meeting.state, MeetingSummary::State::interrupted);
    EXPECT_EQ(meeting.startedAt, kAt.addSecs(17));
    EXPECT_EQ(meeting.duration, 0.01);
}

// The recording this run makes has a journal entry and a WAV with samples but no JSON until
// its stop writes one, seconds after the WAV closed. The list never takes it for one cut
// short: not while it runs or is saved, nor later from a scan made then. A later scan tells
// what its stop left: a saved meeting, or one cut short when no JSON was written.
TEST(MeetingLibrary, ListsTheRecordingOfThisRunAsRecordingUntilAScanAfterItsSave)
{
    Folder folder;
    QTemporaryDir state;
    const RecordingJournal journal{state.filePath("recordings-in-progress.json")};
    const QString other = QStringLiteral("2025-03-06_1000");
    for (const QString& stem : {kStem, other}) {
        // Both stems get the same kind of entry and WAV, so the recording callback is the one
        // thing that can set them apart.
        ASSERT_TRUE(journal.add(folder.entry(stem)));
        folder.write(stem + ".wav", appWav(160));
    }
    // The trailing slash differs from the path the library gets and must not keep the running
    // recording from being recognised.
    std::optional<MeetingFiles> running = MeetingFiles(folder.path() + "/", kStem);
    MeetingLibrary library([&] { return folder.folder(); }, journal, kUtc);
    library.setRecording([&] { return running; });
    const auto stateOf = [&](const QString& stem) -> std::optional<MeetingSummary::State> {
        // Looks in the published list and not at the files, so its answer changes only when the
        // library's list does.
        for (const MeetingSummary& meeting : library.meetings())
            if (meeting.id() == stem)
                return meeting.state;
        return std::nullopt;
    };

    ASSERT_TRUE(waitForFuture(library.reload()));
    EXPECT_EQ(stateOf(kStem), MeetingSummary::State::recording);
    // first() is kStem because it is a day newer than the other stem.
    EXPECT_EQ(library.meetings().first().startedAt, kAt.addSecs(17)) << "dated by its entry";
    EXPECT_EQ(stateOf(other), MeetingSummary::State::interrupted) << "another run's";
    // Just started: the WAV holds no sample yet.
    folder.write(kStem + ".wav", appWav(0));
    ASSERT_TRUE(waitForFuture(library.reload()));
    EXPECT_EQ(stateOf(kStem), MeetingSummary::State::recording);

    // Saved: the list still shows the scan made before, as it was.
    folder.write(kStem + ".wav", appWav(160));
    ASSERT_TRUE(waitForFuture(library.reload()));
    running.reset();
    folder.writeJson(kStem + ".json", minimalJson());
    // The JSON is on disk and nothing is running any more, but no scan has seen that yet. Working
    // out the state anew from the callback would wrongly show the meeting as interrupted here.
    EXPECT_EQ(stateOf(kStem), MeetingSummary::State::recording);
    ASSERT_TRUE(waitForFuture(library.reload()));
    EXPECT_EQ(stateOf(kStem), MeetingSummary::State::finished);

    // A stop that wrote no JSON left a recording cut short.
    QFile::remove(folder.file(kStem + ".json"));
    ASSERT_TRUE(waitForFuture(library.reload()));
    EXPECT_EQ(stateOf(kStem), MeetingSummary::State::interrupted);
}

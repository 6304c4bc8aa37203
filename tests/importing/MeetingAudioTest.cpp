/*
 * Compresses and removes the recordings of a temporary meeting folder and checks what ends up in
 * the folder, in its JSON and in a Trash folder beside it. Tests steer the operations through
 * fixture state, the names the Trash refuses and the busy flag, which the callbacks read at the
 * moment they are called. The tests of interrupted work let a child process die at a named moment,
 * run the sweeps of the next start in this process and then look at the folder, or try the
 * operation again. Hidden files left in the folder count as unfinished work.
 */
#include "importing/MeetingAudio.h"

#include "audio/AudioTestFiles.h"
#include "audio/WAVReader.h"
#include "base/Files.h"
#include "audio/CallSides.h"
#include "ffmpeg/FFmpegAudioCoding.h"
#include "ffmpeg/FFmpegAudioFileDecoding.h"
#include "finalpass/FinalAudio.h"
#include "importing/AudioImporter.h"
#include "importing/ImportTestFiles.h"
#include "importing/RecordingSpace.h"
#include "meetings/MeetingJSON.h"
#include "meetings/MeetingLibrary.h"
#include "support/LogCapture.h"
#include "texts/SpaceMessages.h"
#include "texts/Texts.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>

#include <gtest/gtest.h>

using namespace vesmar;
using namespace vesmar::test;
using Kind = MeetingAudio::Failure::Kind;

namespace {

class MeetingAudioFiles : public ::testing::Test {
protected:
    TemporaryHome home;
    FFmpegAudioCoding coding;
    MeetingFiles files{home.path() + QStringLiteral("/Meetings"), QStringLiteral("2026-05-04_0930_Weekly")};
    // Names in the order this process moved them; what a child process moved is not in here. It
    // grows until a test clears it.
    QStringList trashed;
    QSet<QString> refused; // file names the Trash refuses
    bool busy = false;
    std::vector<double> progress;

    void SetUp() override
    {
        QDir().mkpath(files.folder());
        QDir().mkpath(home.path() + QStringLiteral("/Trash"));
    }

    // The returned callback points back to the fixture, so it must not outlive it. A refused name
    // answers EACCES, which the tests meet as "POSIX 13", and leaves the file where it is.
    files::Trash trash()
    {
        return [this](const QString& path) -> std::expected<void, PosixError> {
            const QString name = QFileInfo(path).fileName();
            if (refused.contains(name))
                return std::unexpected(PosixError{EACCES});
            // QFile::rename does not overwrite, so a second file of the same name fails with EIO
            // until the Trash folder is emptied, as writeCall does.
            if (!QFile::rename(path, home.path() + QStringLiteral("/Trash/") + name))
                return std::unexpected(PosixError{EIO});
            trashed.append(name);
            return {};
        };
    }
    // Reads the flag at the time of the call, so a test may change it after the callback was made.
    MeetingAudio::BusyTest busyTest()
    {
        return [this](const MeetingFiles&) { return busy; };
    }

    // A failed ASSERT leaves only this helper, not the test that called it.
    void writeJSON(const QJsonObject& object) { ASSERT_TRUE(MeetingJSON::write(object, files.json())); }
    QJsonObject json() const { return QJsonDocument::fromJson(readFile(files.json())).object(); }
    QString name(QStringView suffix) const { return files.stem() + suffix.toString(); }

    // Clears the progress first, so a look at its last value tells of the latest run alone.
    MeetingAudio::CompressionResult compress()
    {
        progress.clear();
        auto future = MeetingAudio::compress(coding, files, busyTest(), trash(),
                                             [this](double f) { progress.push_back(f); }, qApp);
        EXPECT_TRUE(waitForFuture(future, std::chrono::seconds(60)));
        return future.result();
    }
    QStringList leftovers() const
    {
        // Entries that begin with a dot, folders included. Without QDir::Hidden they would be left
        // out of the listing, and the checks for an empty list would pass whatever lay there.
        return QDir(files.folder()).entryList({QStringLiteral(".*")}, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    QString trashFolder() const { return home.path() + QStringLiteral("/Trash"); }
    // A call recording of three tracks of a second each, its JSON naming the main WAV.
    void writeCall();
    QProcess::ExitStatus killedAt(const char* op, const char* moment);
    std::optional<RecordingSpace::Item> measured() const;
};

// A compression's error is a variant that holds the Failure, hence the extra wrapping; a removal
// returns the Failure itself, so the removal tests build theirs directly.
MeetingAudio::CompressionResult failed(Kind kind, QString text = {})
{
    return std::unexpected(MeetingAudio::CompressionFailure(MeetingAudio::Failure{kind, std::move(text)}));
}

} // namespace

TEST_F(MeetingAudioFiles, CompressesTheRecordingAndNamesItInTheJSON)
{
    // Two seconds and five samples, so that a length rounded to whole seconds would show in the
    // byte count and the duration below.
    writeAppWAV(files.audio(), toneFrames(16000 * 2 + 5, 16000, 1));
    writeJSON({{QStringLiteral("title"), QStringLiteral("Weekly")}});
    const auto result = compress();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->m4a, files.url(u".m4a"));
    EXPECT_EQ(result->callM4A, std::nullopt);
    EXPECT_EQ(result->micM4A, std::nullopt);
    // Two bytes a sample after a 44-byte header: 64010 + 44 = 64054.
    EXPECT_EQ(result->wavBytes, 2 * (32005) + 44);
    EXPECT_EQ(result->m4aBytes, QFileInfo(files.url(u".m4a")).size());
    EXPECT_EQ(json().value(QStringLiteral("audioFile")).toString(), name(u".m4a"));
    EXPECT_EQ(json().value(QStringLiteral("audioDuration")).toDouble(), 32005 / 16000.0);
    EXPECT_EQ(json().value(QStringLiteral("title")).toString(), QStringLiteral("Weekly"));
    EXPECT_EQ(trashed, QStringList{name(u".wav")});
    EXPECT_EQ(progress.back(), 1.0);
    EXPECT_TRUE(leftovers().isEmpty());
    EXPECT_EQ(MeetingAudio::mainTrack(files), files.url(u".m4a"));
    // The WAV is in the Trash by now and only the .m4a is left, which is told apart from a meeting
    // without audio.
    EXPECT_EQ(compress(), failed(Kind::alreadyCompressed));
}

TEST_F(MeetingAudioFiles, RefusesMeetingsItMayNotTouch)
{
    struct Case {
        const char* name;
        QJsonObject json;
        bool wav;
        bool m4a;
        bool busy;
        MeetingAudio::CompressionResult expected;
    };
    const QJsonObject pending{{QStringLiteral("pendingStem"),
                               QJsonObject{{QStringLiteral("from"), QStringLiteral("a")}, {QStringLiteral("to"), QStringLiteral("b")}}}};
    const QList<Case> cases{
        {"busy", {}, true, false, true, failed(Kind::busy)},
        {"rename pending", pending, true, false, false, failed(Kind::renamePending)},
        {"another recording named", {{QStringLiteral("audioFile"), QStringLiteral("other.wav")}}, true, false, false,
         failed(Kind::notCompressible, QStringLiteral("the JSON names another recording"))},
        {"only the m4a", {}, false, true, false, failed(Kind::alreadyCompressed)},
        {"no audio", {}, false, false, false, failed(Kind::noAudio)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one folder, so the audio of the case before has to go first. The JSON is
        // simply written over.
        QFile::remove(files.audio());
        QFile::remove(files.url(u".m4a"));
        if (c.wav)
            writeAppWAV(files.audio(), toneFrames(1600, 16000, 1));
        if (c.m4a)
            writeFile(files.url(u".m4a"), "m4a");
        writeJSON(c.json);
        busy = c.busy;
        EXPECT_EQ(compress(), c.expected);
        EXPECT_TRUE(trashed.isEmpty());
    }
    // This is valid JSON, but an array and not an object. The last case left no audio in the
    // folder either, so the answer shows that the missing record is reported ahead of the missing
    // audio.
    writeFile(files.json(), "[1, 2]");
    busy = false;
    EXPECT_EQ(compress(), failed(Kind::noRecord));
    // A WAV named in capitals is the WAV; one without frames is not compressible.
    writeJSON({{QStringLiteral("audioFile"), name(u".WAV")}});
    writeAppWAV(files.audio(), {});
    EXPECT_EQ(compress(), failed(Kind::notCompressible, QStringLiteral("no frames")));
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(MeetingAudioFiles, CompressesACallAndFinishesAfterATrashThatFailed)
{
    writeAppWAV(files.audio(), toneFrames(16000, 16000, 1));
    writeAppWAV(files.callAudio(), toneFrames(8000, 16000, 1));
    writeAppWAV(files.micAudio(), {}); // nothing captured: left as it is
    writeJSON({{QStringLiteral("audioFile"), name(u".wav")}, {QStringLiteral("audioDuration"), 1.5}});
    refused = {name(u".wav")};
    LogCapture log;
    // The refused main WAV does not hold up the others: the call track's WAV still goes. The JSON
    // names the new files before any WAV is moved, so a failed Trash leaves a meeting whose named
    // audio is there.
    EXPECT_EQ(compress(), failed(Kind::trashFailed, QStringLiteral("PosixError POSIX 13")));
    EXPECT_EQ(log.count(QStringLiteral("A track beside the recording is not compressed: notCompressible: no frames")), 1);
    EXPECT_EQ(trashed, QStringList{name(u".system.wav")});
    EXPECT_EQ(json().value(QStringLiteral("audioFile")).toString(), name(u".m4a"));
    EXPECT_EQ(json().value(QStringLiteral("callAudioFile")).toString(), name(u".system.m4a"));
    EXPECT_FALSE(json().contains(QStringLiteral("micAudioFile")));
    // The WAV lasts one second, yet 1.5 stays: a duration that the JSON already gives as a number
    // is not measured again.
    EXPECT_EQ(json().value(QStringLiteral("audioDuration")).toDouble(), 1.5);

    // Named, not trashed: verified again, only the WAV goes.
    refused.clear();
    const auto second = compress();
    ASSERT_TRUE(second);
    // The list was not cleared in between, so it shows both runs: the call track from the first,
    // the main WAV from the second.
    EXPECT_EQ(trashed, (QStringList{name(u".system.wav"), name(u".wav")}));
    EXPECT_TRUE(QFile::exists(files.micAudio()));
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(MeetingAudioFiles, AnM4AInTheWayIsNeverReplaced)
{
    writeAppWAV(files.audio(), toneFrames(16000, 16000, 1));
    writeJSON({});
    // The JSON does not name this .m4a, and that is the difference from the test above, where a
    // named one is verified and accepted. A quarter of a second beside a WAV of one second also
    // makes it plain that it is another recording.
    ASSERT_TRUE(writeM4A(files.url(u".m4a"), toneFrames(4000, 16000, 1), 16000));
    const QByteArray before = readFile(files.url(u".m4a"));
    EXPECT_EQ(compress(), failed(Kind::targetExists));
    EXPECT_EQ(readFile(files.url(u".m4a")), before);
    EXPECT_TRUE(QFile::exists(files.audio()));
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(MeetingAudioFiles, AFullDiskLosesNothing)
{
    SmallDisk disk(files.folder(), "size=160k");
    if (!disk.mounted())
        GTEST_SKIP() << "needs a small file system of its own";
    writeAppWAV(files.audio(), toneFrames(16000 * 4, 16000, 1)); // 128 kB
    writeJSON({});
    // Fill what is left.
    QFile filler(files.folder() + QStringLiteral("/filler"));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
    // Flushing after each block lets the full disk show at once; otherwise the bytes would sit in
    // QFile's buffer and the loop would go on past the end of the space.
    while (filler.write(QByteArray(4096, 'x')) == 4096 && filler.flush()) {
    }
    filler.close();
    const auto result = compress();
    ASSERT_FALSE(result);
    const auto& failure = std::get<MeetingAudio::Failure>(result.error());
    EXPECT_EQ(failure.kind, Kind::encodingFailed);
    // FFmpeg hands errno values back negated, so the number here is -28, where a PosixError text
    // carries it as 28.
    EXPECT_TRUE(failure.text.endsWith(QStringLiteral(" -28"))) << failure.text.toStdString(); // ENOSPC
    // Worded as a full disk, as the import words it.
    EXPECT_EQ(audioFailureText(failure), localizedText(QStringLiteral("audio.failed.diskFull")));
    // 64000 samples are the whole four seconds: the WAV is still readable to its end.
    EXPECT_EQ(readAppWAVSamples(files.audio())->size(), 64000u);
    EXPECT_FALSE(QFile::exists(files.url(u".m4a")));
    EXPECT_TRUE(leftovers().isEmpty());
    EXPECT_TRUE(trashed.isEmpty());
}

// A meeting JSON that cannot be written for want of space says so, and nothing stays changed:
// a compression takes back the new files it moved in, a removal moves none.
TEST_F(MeetingAudioFiles, AFullDiskAtTheJSONIsToldAndChangesNothing)
{
    SmallDisk disk(files.folder(), "size=512k");
    if (!disk.mounted())
        GTEST_SKIP() << "needs a small file system of its own";
    writeAppWAV(files.audio(), toneFrames(16000, 16000, 1));
    // Large enough that its new copy cannot fit where a note of the moves still does.
    writeJSON({{QStringLiteral("notes"), QString(96 * 1024, QLatin1Char('n'))}});
    // Raw bytes and not parsed values, so that even a JSON rewritten with the same content would
    // show, if its layout differed.
    const QByteArray before = readFile(files.json());
    const QByteArray wav = readFile(files.audio());
    const MeetingAudio::Failure full{Kind::jsonNotWritten, QStringLiteral("PosixError POSIX 28"), true};

    // Once the recording is encoded, the disk fills but for two pages.
    auto future = MeetingAudio::compress(coding, files, busyTest(), trash(), [&](double f) {
        // Filling the disk any earlier would make the encoding fail instead. The 8192 bytes left
        // take the short note of the moves but not the JSON, whose notes alone are 96 * 1024 =
        // 98304 characters. So the failure falls after the files have moved in, where they must be
        // taken back.
        if (f == 1.0)
            disk.fillBut(8192);
    }, qApp);
    ASSERT_TRUE(waitForFuture(future, std::chrono::seconds(60)));
    EXPECT_EQ(future.result(), std::unexpected(MeetingAudio::CompressionFailure(full)));
    EXPECT_EQ(audioFailureText(full), localizedText(QStringLiteral("audio.failed.jsonDiskFull")));
    EXPECT_FALSE(QFile::exists(files.url(u".m4a")));
    EXPECT_EQ(readFile(files.json()), before);
    EXPECT_EQ(readFile(files.audio()), wav);
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();

    // The disk is still nearly full. A removal has to write the same large JSON to set its mark
    // before it moves a file, so it fails there and the Trash is not reached.
    EXPECT_EQ(MeetingAudio::removeRecording(coding, files, busyTest(), trash(), QDateTime::currentDateTimeUtc()),
              std::unexpected(full));
    EXPECT_EQ(readFile(files.json()), before);
    EXPECT_TRUE(QFile::exists(files.audio()));
    EXPECT_TRUE(trashed.isEmpty());
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
}

TEST_F(MeetingAudioFiles, RemovesTheRecordingAndKeepsTheMeeting)
{
    writeAppWAV(files.audio(), toneFrames(24000, 16000, 1));
    writeAppWAV(files.callAudio(), toneFrames(100, 16000, 1));
    writeAppWAV(files.micAudio(), toneFrames(100, 16000, 1));
    // The JSON spells the ending in capitals while the file on disk has small letters; the removal
    // still takes it for the meeting's recording, and leaves the spelling as it is.
    writeJSON({{QStringLiteral("audioFile"), name(u".WAV")}});
    const QDateTime now(QDate(2026, 5, 4), QTime(10, 0, 7), Qt::UTC);
    const auto removed = MeetingAudio::removeRecording(coding, files, busyTest(), trash(), now);
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->files, (QStringList{files.audio(), files.callAudio(), files.micAudio()}));
    // Two bytes a sample and 44 for the header: 24000 samples give 48044, 100 samples give 244.
    EXPECT_EQ(removed->bytes, 48044 + 244 + 244);
    EXPECT_EQ(removed->failure, std::nullopt);
    // The mark carries the time passed in, in UTC and to the second.
    EXPECT_EQ(json().value(QStringLiteral("audioRemovedAt")).toString(), QStringLiteral("2026-05-04T10:00:07Z"));
    // The JSON had no duration, so it is measured before the file goes: 24000 / 16000 = 1.5.
    // Afterwards there would be nothing left to measure.
    EXPECT_EQ(json().value(QStringLiteral("audioDuration")).toDouble(), 1.5);
    EXPECT_EQ(json().value(QStringLiteral("audioFile")).toString(), name(u".WAV"));
    // The JSON still names a recording, but no file is there any more, so a second removal finds
    // no audio.
    EXPECT_EQ(MeetingAudio::removeRecording(coding, files, busyTest(), trash(), now),
              std::unexpected(MeetingAudio::Failure{Kind::noAudio, {}}));
}

TEST_F(MeetingAudioFiles, ARemovalTheTrashRefusesTakesItsMarkBack)
{
    writeAppWAV(files.audio(), toneFrames(1600, 16000, 1));
    ASSERT_TRUE(writeM4A(files.url(u".m4a"), toneFrames(1600, 16000, 1), 16000));
    // A duration that is text cannot be read as a number, which makes the removal measure the
    // recording again.
    writeJSON({{QStringLiteral("audioDuration"), QStringLiteral("long")}, {QStringLiteral("title"), QStringLiteral("x")}});
    const QJsonObject before = json();
    refused = {name(u".wav"), name(u".m4a")};
    LogCapture log;
    const auto all = MeetingAudio::removeRecording(coding, files, busyTest(), trash(), QDateTime::currentDateTimeUtc());
    EXPECT_EQ(all, std::unexpected(MeetingAudio::Failure{Kind::trashFailed, QStringLiteral("PosixError POSIX 13")}));
    EXPECT_EQ(log.count(QStringLiteral("A meeting JSON's audioDuration does not read; measured again")), 1);
    // With every file refused the removal has not happened, so the JSON goes back entirely: no
    // mark, and even the unreadable duration is restored.
    EXPECT_EQ(json(), before);

    refused = {name(u".wav")};
    const auto some = MeetingAudio::removeRecording(coding, files, busyTest(), trash(), QDateTime::currentDateTimeUtc());
    // One file moved is enough for a removal that counts. The result then holds both the files
    // that went and the failure of the one that stayed, and the mark remains.
    ASSERT_TRUE(some);
    EXPECT_EQ(some->files, QStringList{files.url(u".m4a")});
    EXPECT_EQ(some->failure, (MeetingAudio::Failure{Kind::trashFailed, QStringLiteral("PosixError POSIX 13")}));
    EXPECT_TRUE(json().contains(QStringLiteral("audioRemovedAt")));
    // 1600 / 16000 = 0.1: this time the measured duration stays in place of the text.
    EXPECT_EQ(json().value(QStringLiteral("audioDuration")).toDouble(), 0.1);

    busy = true;
    EXPECT_EQ(MeetingAudio::removeRecording(coding, files, busyTest(), trash(), QDateTime::currentDateTimeUtc()),
              std::unexpected(MeetingAudio::Failure{Kind::busy, {}}));
}

// The work of a child process killed at the given moment, then what the next start does.
QProcess::ExitStatus MeetingAudioFiles::killedAt(const char* op, const char* moment)
{
    QProcess child;
    // The child gets the real folders, so its moves land in the same Trash folder as those of this
    // process, though not in the trashed list.
    child.start(QStringLiteral(VESMAR_MEETING_AUDIO_CHILD),
                {QString::fromLatin1(op), files.folder(), files.stem(), trashFolder(), QString::fromLatin1(moment)});
    EXPECT_TRUE(child.waitForFinished(60000));
    AudioImporter::sweep(files.folder(), trash());
    // The time handed over lies a second ahead, later than anything the child has just written.
    MeetingFiles::sweepWriteLeftovers(files.folder(), QDateTime::currentDateTimeUtc().addSecs(1));
    // A child that runs to its end without meeting the named moment exits normally. Callers
    // therefore insist on CrashExit; otherwise a misspelt moment would test an operation that was
    // never interrupted.
    return child.exitStatus();
}

// Empties both folders so that the cases of a loop do not see each other's files; the Trash too,
// since a name already there would make the next move fail. The trashed list is left alone, so
// callers clear it themselves. The tracks differ in pitch but not in size: 32044 bytes each.
void MeetingAudioFiles::writeCall()
{
    QDir(files.folder()).removeRecursively();
    QDir(trashFolder()).removeRecursively();
    QDir().mkpath(files.folder());
    QDir().mkpath(trashFolder());
    writeAppWAV(files.audio(), toneFrames(16000, 16000, 1));
    writeAppWAV(files.callAudio(), toneFrames(16000, 16000, 1, 700));
    writeAppWAV(files.micAudio(), toneFrames(16000, 16000, 1, 300));
    writeJSON({{QStringLiteral("startedAt"), QStringLiteral("2026-05-04T09:30:00Z")},
               {QStringLiteral("language"), QStringLiteral("en")},
               {QStringLiteral("audioFile"), name(u".wav")}});
}

// Looks at the folder as a list of meetings would, through the scan and the measuring of space. It
// gives nothing unless exactly one meeting and one item come out, so a stray file read as a second
// meeting fails the caller's ASSERT.
std::optional<RecordingSpace::Item> MeetingAudioFiles::measured() const
{
    const auto listed = MeetingScan::scan(MeetingsFolder{files.folder(), true}, {}, QTimeZone::utc()).meetings();
    if (listed.size() != 1)
        return std::nullopt;
    const auto space = RecordingSpace::measure(listed, {});
    if (!space || space->items.size() != 1)
        return std::nullopt;
    return space->items.first();
}

// A compression killed at any of its moments leaves, once the next start has run, either the
// folder as it was (new files that the JSON does not name are taken away), and a compression
// afterwards finishes from there, or, once the JSON names the new files, the compression
// finished: the next start moves the WAVs still beside them to the Trash.
TEST_F(MeetingAudioFiles, ACompressionKilledAtAnyMomentLeavesTheFolderAsItWasOrFinished)
{
    struct Case {
        const char* killedAt;
        bool named; // the JSON names the new files
    };
    // The moments stand in the order of a compression: the note, the moves of the new files, the
    // JSON, then the WAVs to the Trash. The finished write of the JSON is the turning point: dying
    // at "write:2" is still undone, dying at "trash:.wav" is carried through.
    const Case cases[] = {
        {"write:1", false},          // the note of the moves is being written
        {"move:.m4a", false},        // before the first move
        {"move:.system.m4a", false}, // the main track moved in
        {"move:.mic.m4a", false},
        {"write:2", false},          // the JSON is being written
        {"trash:.wav", true},        // the JSON names them, no WAV went yet
        {"trash:.system.wav", true}, // the main WAV went
        {"trash:.mic.wav", true},
    };
    // Main, call, microphone is also the order in which the WAVs are trashed; the comparison after
    // the second compression relies on it.
    const QStringList wavs{name(u".wav"), name(u".system.wav"), name(u".mic.wav")};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.killedAt);
        writeCall();
        const QByteArray wav = readFile(files.audio());
        trashed.clear();
        ASSERT_EQ(killedAt("compress", c.killedAt), QProcess::CrashExit);
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
        for (const auto& [wavPath, m4a] : {std::pair{files.audio(), files.url(u".m4a")},
                                            std::pair{files.callAudio(), files.url(u".system.m4a")},
                                            std::pair{files.micAudio(), files.url(u".mic.m4a")}}) {
            // Together these two lines ask for exactly one file for each track: the .m4a if the
            // JSON names it, the WAV if not.
            EXPECT_NE(QFile::exists(wavPath), c.named);
            EXPECT_EQ(QFile::exists(m4a), c.named);
        }
        EXPECT_EQ(json().value(QStringLiteral("audioFile")).toString(), name(c.named ? u".m4a" : u".wav"));
        const auto before = measured();
        ASSERT_TRUE(before);
        if (c.named) {
            // The child's own moves went to the same folder as the next start's.
            QStringList inTrash = QDir(trashFolder()).entryList(QDir::Files);
            QStringList all = wavs;
            // A directory listing comes in its own order, so both lists are sorted before they are
            // compared.
            inTrash.sort();
            all.sort();
            EXPECT_EQ(inTrash, all);
            EXPECT_EQ(readFile(trashFolder() + QLatin1Char('/') + name(u".wav")), wav);
            EXPECT_FALSE(before->isCompressible);
            EXPECT_EQ(json().value(QStringLiteral("micAudioFile")).toString(), name(u".mic.m4a"));
            continue;
        }
        // Taking back an unfinished compression must not touch the Trash: the unnamed .m4a files
        // are simply gone, and the WAVs have not moved.
        EXPECT_TRUE(trashed.isEmpty());
        EXPECT_EQ(readFile(files.audio()), wav);
        EXPECT_TRUE(before->isCompressible);

        // This only works because the sweep took the unnamed .m4a files away; one still lying
        // there would end the run with targetExists.
        const auto compressed = compress();
        ASSERT_TRUE(compressed);
        EXPECT_EQ(trashed, wavs);
        EXPECT_EQ(json().value(QStringLiteral("micAudioFile")).toString(), name(u".mic.m4a"));
        EXPECT_TRUE(leftovers().isEmpty());
    }
}

// The next start finishes a compression only with the very files it noted: a named .m4a that
// is not the one verified (cut, or put there since) or a WAV that is not the one compressed
// stays where it is.
TEST_F(MeetingAudioFiles, TheNextStartTrashesOnlyTheWAVsTheNotedFilesReplace)
{
    struct Case {
        const char* name;
        // Run between the death of the child and the sweep, on a folder whose JSON already names
        // the new files.
        std::function<void()> change;
    };
    const Case cases[] = {
        {"the .m4a cut", [this] {
             // Cut to half its size, the file still has the name in the JSON but is no longer the
             // one that was verified, so its WAV may be the only whole copy.
             QFile m4a(files.url(u".m4a"));
             ASSERT_TRUE(m4a.resize(m4a.size() / 2));
         }},
        {"another WAV", [this] { writeAppWAV(files.audio(), toneFrames(8000, 16000, 1)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeCall();
        // killedAt would sweep at once, and the change has to come before the sweep, so the child
        // is started here directly.
        QProcess child;
        child.start(QStringLiteral(VESMAR_MEETING_AUDIO_CHILD),
                    {QStringLiteral("compress"), files.folder(), files.stem(), trashFolder(), QStringLiteral("trash:.wav")});
        ASSERT_TRUE(child.waitForFinished(60000));
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit);
        c.change();
        // Read after the change: in the second case it is the new WAV that must survive, not the
        // one compressed.
        const QByteArray main = readFile(files.audio());

        trashed.clear();
        AudioImporter::sweep(files.folder(), trash());
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
        EXPECT_FALSE(trashed.contains(name(u".wav")));
        EXPECT_EQ(readFile(files.audio()), main);
        // The check goes track by track. A mismatch at the main track keeps only its own WAV; the
        // other two still match what was noted and go.
        EXPECT_EQ(trashed, (QStringList{name(u".system.wav"), name(u".mic.wav")}));
    }
}

// A removal killed before it marked the JSON leaves the meeting as it was; killed after its
// mark and before any move, the next start takes the mark back, so the meeting never reads as
// removed while every track is there. Killed between its moves, what is left stays offered for
// removal (never for compression once the main track went) until a second removal takes it.
TEST_F(MeetingAudioFiles, ARemovalKilledAtAnyMomentIsTakenBackOrOfferedAgain)
{
    struct Case {
        const char* killedAt;
        QStringList left;
        bool marked;
    };
    const QStringList all{files.audio(), files.callAudio(), files.micAudio()};
    // At "trash:.wav" the child had already written the mark, but no track had gone, so the sweep
    // takes it back and the case counts as unmarked. At "trash:.system.wav" the main WAV is gone,
    // and the mark stays.
    const Case cases[] = {
        {"write:1", all, false}, // the note of the files is being written
        {"write:2", all, false}, // the mark is being written
        {"trash:.wav", all, false},
        {"trash:.system.wav", {files.callAudio(), files.micAudio()}, true},
        {"trash:.mic.wav", {files.micAudio()}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.killedAt);
        writeCall();
        ASSERT_EQ(killedAt("remove", c.killedAt), QProcess::CrashExit);
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
        EXPECT_EQ(json().contains(QStringLiteral("audioRemovedAt")), c.marked);
        std::int64_t leftBytes = 0;
        // Measured now, as the second removal below takes these files away. With 32044 bytes a
        // track, three left make 96132, two 64088 and one 32044.
        for (const QString& path : c.left)
            leftBytes += QFileInfo(path).size();

        const auto before = measured();
        ASSERT_TRUE(before);
        EXPECT_TRUE(before->isSelectable);
        EXPECT_EQ(before->isCompressible, !c.marked);
        // A marked meeting reads as removed even while tracks are left, yet it keeps their bytes
        // and can still be selected; otherwise nobody could free that space.
        EXPECT_EQ(before->audio, c.marked ? RecordingSpace::Audio::removed : RecordingSpace::Audio::wav);
        EXPECT_EQ(before->audioBytes, leftBytes);

        trashed.clear();
        const auto removed = MeetingAudio::removeRecording(coding, files, busyTest(), trash(),
                                                           QDateTime::currentDateTimeUtc());
        ASSERT_TRUE(removed);
        // A second removal is not turned away by the mark: it takes just the tracks still there,
        // and only then can the meeting no longer be selected.
        EXPECT_EQ(removed->files, c.left);
        EXPECT_EQ(removed->failure, std::nullopt);
        const auto after = measured();
        ASSERT_TRUE(after);
        EXPECT_EQ(after->audio, RecordingSpace::Audio::removed);
        EXPECT_FALSE(after->isSelectable);
        EXPECT_EQ(after->audioBytes, 0);
        EXPECT_TRUE(leftovers().isEmpty());
    }
}

// A mark beside a recording that is there (one put back from the Trash, or a removal an
// earlier version was killed in) goes when the recording is compressed.
TEST_F(MeetingAudioFiles, ACompressionTakesAStaleRemovalMarkAway)
{
    writeAppWAV(files.audio(), toneFrames(16000, 16000, 1));
    writeJSON({{QStringLiteral("audioRemovedAt"), QStringLiteral("2026-05-04T10:00:07Z")}});
    // The mark does not stop the compression; that the WAV is there decides.
    ASSERT_TRUE(compress());
    EXPECT_FALSE(json().contains(QStringLiteral("audioRemovedAt")));
    EXPECT_EQ(json().value(QStringLiteral("audioFile")).toString(), name(u".m4a"));
}

TEST_F(MeetingAudioFiles, TakesOnlyRecordingsOfTheMeetingFromTheJSON)
{
    writeFile(files.url(u".txt"), "notes");
    LogCapture log;
    // One name leads out of the folder, the other does not begin with this meeting's stem. Both
    // are refused without a log line; only a name of this meeting with an ending that is no
    // recording's is logged.
    for (const char* named : {"../elsewhere.wav", "someone-else.wav"})
        EXPECT_EQ(MeetingAudio::namedRecording(QString::fromLatin1(named), files), std::nullopt) << named;
    EXPECT_TRUE(log.texts().isEmpty());
    EXPECT_EQ(MeetingAudio::namedRecording(name(u".txt"), files), std::nullopt);
    EXPECT_EQ(log.count(QStringLiteral("The meeting JSON names a file that is not a recording; it is not taken")), 1);
    // No such file lies in the folder, so the answer rests on the name alone, and the path keeps
    // the spelling of the JSON.
    EXPECT_EQ(MeetingAudio::namedRecording(name(u".M4A"), files), files.folder() + QLatin1Char('/') + name(u".M4A"));
}

TEST_F(MeetingAudioFiles, ACompressedCallIsReadByTheFinalPassAndTheCallSides)
{
    // 48123 samples, a little over three seconds. Samples that coding adds or drops at either end
    // would show in the exact counts below.
    const std::int64_t frames = 16000 * 3 + 123;
    const auto mic = toneFrames(frames, 16000, 1, 300, 0.3f);
    const auto call = toneFrames(frames, 16000, 1, 700, 0.2f);
    std::vector<float> mix(mic.size());
    // The peaks add up to at most 0.3 + 0.2 = 0.5, so the mix does not clip.
    for (std::size_t i = 0; i < mix.size(); ++i)
        mix[i] = mic[i] + call[i];
    writeAppWAV(files.audio(), mix);
    writeAppWAV(files.micAudio(), mic);
    writeAppWAV(files.callAudio(), call);
    writeJSON({});
    ASSERT_TRUE(compress());
    ASSERT_EQ(MeetingAudio::mainTrack(files), files.url(u".m4a"));

    // As the final pass finds and reads them: the tracks' current files through the decoder.
    FFmpegAudioFileDecoding decoder;
    const CallRecordingFiles tracks{*MeetingAudio::mainTrack(files), *MeetingAudio::micTrack(files),
                                    *MeetingAudio::callTrack(files), files.json()};
    EXPECT_TRUE(tracks.mic.endsWith(QStringLiteral(".mic.m4a")));
    // The reader's error is plain text, so the decoder's error is turned into its log text here.
    // The decoder is borrowed and must live as long as the reader.
    const CallSides::Reader reader = [&decoder](const QString& path) -> std::expected<std::vector<float>, QString> {
        auto samples = FinalAudio::read(path, &decoder);
        if (!samples)
            return std::unexpected(errorLogText(samples.error()));
        return std::move(*samples);
    };
    const auto read = CallSides::readTracks(tracks, reader);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->mic.size(), std::size_t(frames));
    ASSERT_EQ(read->call.size(), std::size_t(frames));
    // The root mean square, which for a sine is its amplitude divided by the square root of two:
    // about 0.212 for the microphone and 0.141 for the call. They lie 0.07 apart, so with a
    // tolerance of 0.02 swapped tracks would fail.
    const auto level = [](const std::vector<float>& s) {
        double sum = 0;
        for (float v : s)
            sum += double(v) * v;
        return std::sqrt(sum / double(s.size()));
    };
    EXPECT_NEAR(level(read->mic), 0.3 / std::sqrt(2.0), 0.02);
    EXPECT_NEAR(level(read->call), 0.2 / std::sqrt(2.0), 0.02);
    EXPECT_EQ(FinalAudio::read(tracks.recording, &decoder)->size(), std::size_t(frames));
    // Compared exactly, not nearly: the duration of the compressed file must come from the true
    // sample count, 48123 / 16000 = 3.0076875.
    EXPECT_EQ(MeetingAudio::duration(tracks.recording, &decoder), double(frames) / 16000.0);
}

// Recordings cut short: found in the journal, dropped for each reason, finished and repaired
// on real files.
#include "recorder/RecordingJournal.h"

#include "audio/WAVReader.h"
#include "audio/WAVWriter.h"
#include "meetings/MeetingTestFiles.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace vesmar {
namespace {

using test::LogCapture;

// Builds WAVs whose headers claim no data in a temporary meetings folder, lists them in a journal
// in a second folder, and checks what the journal offers, drops, recovers and finishes. The usual
// path goes from a listed entry through interruptedRecordings, whose result is what finish takes,
// to the repaired files and the meeting JSON on disk. Where a reason matters the log text is
// compared too, so a LogCapture has to exist before the call it watches. The last test calls
// repairAppWAV directly, without a journal.
const QDateTime kStart(QDate(2026, 2, 3), QTime(14, 7, 9), QTimeZone::utc());

// A WAV as a recording cut short leaves it: the header still says no data.
QByteArray cutShortWav(qint64 samples, int extraBytes = 0)
{
    // The header takes a count of data bytes, not samples; 0 is what makes these files need repair
    // whatever audio follows.
    const WAVWriter::Header header = WAVWriter::header(0);
    QByteArray bytes(reinterpret_cast<const char*>(header.data()), WAVWriter::headerSize);
    for (qint64 i = 0; i < samples; ++i) {
        // The ramp runs 0 to 999 and repeats. Samples are 16-bit with the low byte first, so
        // sample 258 is stored as 02 01.
        const qint16 v = qint16(i % 1000);
        bytes.append(char(v & 0xff)).append(char((v >> 8) & 0xff));
    }
    // One extra byte leaves half a sample at the end, which a repair has to cut off.
    bytes.append(QByteArray(extraBytes, '\x7f'));
    return bytes;
}

// A file that no one may write to, root included: a memory file sealed against writes, at
// the path through a link.
class SealedFile {
public:
    // The bytes go in before the seals, since F_SEAL_WRITE would refuse them afterwards. The link
    // goes through /proc/self/fd, so it resolves in this process and while the descriptor is open.
    // Opening and reading work; writing fails with EPERM, which is errno 1.
    SealedFile(const QString& path, const QByteArray& bytes) : fd_(::memfd_create("sealed", MFD_ALLOW_SEALING | MFD_CLOEXEC))
    {
        EXPECT_GE(fd_, 0);
        EXPECT_EQ(::write(fd_, bytes.constData(), size_t(bytes.size())), bytes.size());
        EXPECT_EQ(::fcntl(fd_, F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL), 0);
        EXPECT_TRUE(QFile::link(QStringLiteral("/proc/self/fd/%1").arg(fd_), path));
    }
    // Closing the descriptor leaves the link dangling, so the object has to outlive the calls
    // under test. That is also why copying is deleted: a copy would close the same descriptor
    // twice.
    ~SealedFile() { ::close(fd_); }
    SealedFile(const SealedFile&) = delete;
    SealedFile& operator=(const SealedFile&) = delete;

private:
    int fd_;
};

// Text that does not parse gives an empty object. A check that a key is absent would then pass
// too, so such a check needs another that the finish succeeded.
QJsonObject readJson(const QString& path)
{
    return QJsonDocument::fromJson(test::readFile(path)).object();
}

// googletest makes a new fixture for each test, so folders and journal start empty. The state
// folder must be declared before the journal, whose path is taken from it during construction. The
// journal lives outside the meetings folder, so a scan of that folder does not meet it.
class Interrupted : public testing::Test {
protected:
    QTemporaryDir state;
    QTemporaryDir meetings;
    RecordingJournal journal{state.filePath(QStringLiteral("recordings-in-progress.json"))};

    MeetingFiles files(const QString& stem) const { return MeetingFiles(meetings.path(), stem); }
    // Lists an entry with no title and the shared start time, without creating a WAV. It returns
    // the entry so that a test can change it and add it again; adding the same stem replaces the
    // listed entry.
    RecordingJournal::Entry listed(const QString& stem, const QString& language = QStringLiteral("de"))
    {
        auto e = RecordingJournal::Entry::of(files(stem), kStart, language, std::nullopt, std::nullopt);
        EXPECT_TRUE(journal.add(e));
        return e;
    }
    QStringList listedStems() const
    {
        QStringList out;
        for (const auto& e : journal.read())
            out << e.stem;
        return out;
    }
};

TEST_F(Interrupted, OffersRecordingsWithAudioAndDropsTheRestWithTheirReasons)
{
    listed("saved");
    test::writeFile(files("saved").audio(), cutShortWav(100));
    // An empty object is enough here: the JSON's presence settles the matter, not what it says.
    test::writeFile(files("saved").json(), "{}");
    listed("empty");
    test::writeFile(files("empty").audio(), cutShortWav(0, 1)); // 45 bytes: no whole sample
    listed("one");
    test::writeFile(files("one").audio(), cutShortWav(1));
    listed("missing");
    listed("foreign");
    // At 64 bytes the file is longer than a 44-byte header, so it is turned down for its content
    // and not for its length.
    test::writeFile(files("foreign").audio(), QByteArray("RIFF") + QByteArray(60, '\0'));
    // Here the folder itself does not exist, unlike "missing", where the folder is there and the
    // WAV is not. The first keeps its entry without a log line; the second is dropped.
    auto away = RecordingJournal::Entry::of(MeetingFiles(meetings.filePath("unmounted"), "away"), kStart, "pl", {}, {});
    ASSERT_TRUE(journal.add(away));

    LogCapture log;
    const QList<InterruptedRecording> offered = journal.interruptedRecordings();
    ASSERT_EQ(offered.size(), 1);
    EXPECT_EQ(offered[0].entry.stem, "one");
    // One sample at 16,000 a second, the smallest recording that is offered.
    EXPECT_DOUBLE_EQ(offered[0].duration, 1.0 / 16000);
    EXPECT_EQ(offered[0].id(), files("one").audio());
    // The texts come in the order the entries were listed: saved, empty, missing, foreign.
    EXPECT_EQ(log.texts(), (QStringList{
                               "A recording in progress is dropped from the list: it has its JSON",
                               "A recording in progress is dropped from the list: its WAV holds no audio",
                               "A recording in progress is dropped from the list: its WAV is missing or not the app's",
                               "A recording in progress is dropped from the list: its WAV is missing or not the app's",
                           }));
    // The one offered and the one on a missing folder stay listed.
    EXPECT_EQ(listedStems(), (QStringList{"one", "away"}));
}

// A list cut short (a write or a sync stopped half way) is kept aside as it was; a new one
// holds the entries it still held whole and, from the meetings folder, the recordings it no
// longer names: each WAV of the system's own with audio and without its meeting JSON.
TEST_F(Interrupted, ACutListIsSetAsideAndTheRecordingsItLostAreFoundFromTheirFiles)
{
    const QString first = QStringLiteral("2026-02-03_1407_Plan");
    const QString second = QStringLiteral("2026-02-03_1500");
    // The listed times and languages differ on purpose from what the file names give, so an entry
    // shows where it came from. The first is listed at 14:07:09 in "pl" but found at 14:07:00 in
    // "en"; the second is listed 3,000 s later, at 14:57:09 in "de", but found at 15:00.
    auto whole = RecordingJournal::Entry::of(files(first), kStart, QStringLiteral("pl"), std::nullopt, QStringLiteral("Plan"));
    auto cutOff = RecordingJournal::Entry::of(files(second), kStart.addSecs(3000), QStringLiteral("de"), std::nullopt, {});
    ASSERT_TRUE(journal.write({whole, cutOff}));
    const QByteArray list = test::readFile(journal.path);
    // The start of the second entry is the first opening brace after the first closing one. This
    // holds while the first entry contains no nested object and no brace in its text.
    const qsizetype secondAt = list.indexOf('{', list.indexOf('}'));
    test::writeFile(files(first).audio(), cutShortWav(1600));
    test::writeFile(files(second).audio(), cutShortWav(3200));
    // A call track is itself a WAV with audio and no JSON, yet the count below stays 2: it is not
    // taken for a recording of its own.
    test::writeFile(files(second).callAudio(), cutShortWav(3200));
    // Not recordings cut short: a finished meeting, an empty recording, a foreign file.
    test::writeFile(files("2026-02-02_0900").audio(), cutShortWav(10));
    test::writeFile(files("2026-02-02_0900").json(), "{}");
    test::writeFile(files("2026-02-02_1000").audio(), cutShortWav(0));
    test::writeFile(files("2026-02-02_1100").audio(), QByteArray("RIFF") + QByteArray(60, '\0'));
    // This has the right format, audio and no JSON, so its name is what keeps it out.
    test::writeFile(meetings.filePath("notes.wav"), cutShortWav(10));

    struct Case {
        const char* name;
        qsizetype length;
        int whole; // entries the cut list holds whole
    };
    // A cut at secondAt keeps the first entry and the separator after it, so one entry is whole. A
    // cut at the last bracket keeps both entries but still does not parse as a list. A file of 0
    // bytes counts as damaged, not as missing, and is kept aside too.
    const Case cases[] = {
        {"empty", 0, 0},
        {"the bracket alone", 1, 0},
        {"in the first entry", secondAt / 2, 0},
        {"at the second entry", secondAt, 1},
        {"in the second entry", secondAt + 30, 1},
        {"without the closing bracket", list.lastIndexOf(']'), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Lists set aside by the previous case go first, or the check for exactly one below would
        // count them. The WAVs can stay, as no case finishes a recording.
        for (const QString& aside : QDir(state.path()).entryList({QStringLiteral("*.damaged-*")}))
            QFile::remove(state.filePath(aside));
        test::writeFile(journal.path, list.left(c.length));
        LogCapture log;
        // The result counts the entries of the new list, whether read from the cut one or found
        // from files: 2 + 0, 1 + 1 and 0 + 2 all give 2.
        EXPECT_EQ(journal.recoverDamagedOrMissing(meetings.path(), QTimeZone::utc(), QStringLiteral("en"), std::nullopt), 2);
        const QStringList aside = QDir(state.path()).entryList({QStringLiteral("recordings-in-progress.damaged-*.json")});
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(test::readFile(state.filePath(aside[0])), list.left(c.length));

        const QList<RecordingJournal::Entry> entries = journal.read();
        ASSERT_EQ(entries.size(), 2);
        // Found from its file: the stem's time and title, and the language given.
        const auto found = [&](const QString& stem, QTime time, const std::optional<QString>& title) {
            return RecordingJournal::Entry::of(files(stem), QDateTime(QDate(2026, 2, 3), time, QTimeZone::utc()),
                                               QStringLiteral("en"), std::nullopt, title);
        };
        // An entry that survived whole wins over its file, keeping its seconds and language;
        // otherwise the file name and the given language fill it in.
        EXPECT_EQ(entries[0], c.whole >= 1 ? whole : found(first, QTime(14, 7), QStringLiteral("Plan")));
        EXPECT_EQ(entries[1], c.whole >= 2 ? cutOff : found(second, QTime(15, 0), std::nullopt));
        EXPECT_EQ(journal.interruptedRecordings().size(), 2);
        // A list that reads is left alone.
        EXPECT_EQ(journal.recoverDamagedOrMissing(meetings.path(), QTimeZone::utc(), QStringLiteral("en"), std::nullopt), 0);
    }
}

// A journal that is gone is rebuilt from the meetings folder as a damaged one is; with nothing
// to list (no recording cut short, or a folder on a disk not mounted now) no journal is made,
// so that the folder is looked at again at the next start. The file name gives the start, to
// the minute, and the title the finished meeting keeps.
TEST_F(Interrupted, AMissingListIsRebuiltFromTheFolderOnlyWhenItFindsARecording)
{
    const QString stem = QStringLiteral("2026-02-03_1407_Plan");
    test::writeFile(files("2026-02-02_0900").audio(), cutShortWav(10));
    test::writeFile(files("2026-02-02_0900").json(), "{}");
    // A folder that does not exist gives 0, not an error, the same as a folder holding just a
    // finished meeting.
    EXPECT_EQ(journal.recoverDamagedOrMissing(meetings.filePath("unmounted"), QTimeZone::utc(), QStringLiteral("en"), std::nullopt), 0);
    EXPECT_EQ(journal.recoverDamagedOrMissing(meetings.path(), QTimeZone::utc(), QStringLiteral("en"), std::nullopt), 0);
    EXPECT_FALSE(QFile::exists(journal.path));

    test::writeFile(files(stem).audio(), cutShortWav(1600));
    LogCapture log;
    EXPECT_EQ(journal.recoverDamagedOrMissing(meetings.path(), QTimeZone::utc(), QStringLiteral("en"), std::nullopt), 1);
    EXPECT_EQ(log.count("The list of recordings in progress was missing; 1 found from their files"), 1);
    EXPECT_EQ(listedStems(), QStringList{stem});
    // There was no old list, so nothing is set aside.
    EXPECT_TRUE(QDir(state.path()).entryList({QStringLiteral("*.damaged-*")}).isEmpty());
    const QList<InterruptedRecording> offered = journal.interruptedRecordings();
    ASSERT_EQ(offered.size(), 1);
    EXPECT_EQ(offered[0].entry.title, "Plan");
    // The seconds are lost, as the file name carries hours and minutes alone.
    EXPECT_EQ(offered[0].entry.startedAt, QDateTime(QDate(2026, 2, 3), QTime(14, 7), QTimeZone::utc()));
    // The list now reads: left alone.
    EXPECT_EQ(journal.recoverDamagedOrMissing(meetings.path(), QTimeZone::utc(), QStringLiteral("en"), std::nullopt), 0);

    // The result holds either a FinishResult or an error, so it is checked before it is
    // dereferenced.
    const auto finished = journal.finish(offered[0]);
    ASSERT_TRUE(finished);
    EXPECT_EQ(*finished, RecordingJournal::FinishResult::finished);
    const QJsonObject json = readJson(files(stem).json());
    EXPECT_EQ(json.value("title").toString(), "Plan");
    // A title taken from the file name is recorded as the user's, like one that was listed.
    EXPECT_EQ(json.value("titleSource").toString(), "user");
    EXPECT_EQ(json.value("startedAt").toString(), "2026-02-03T14:07:00Z");
}

TEST_F(Interrupted, UnreadableWavIsKeptAndNotOffered)
{
    listed("unreadable");
    // A directory stands in for the WAV: it opens for reading, but read fails with EISDIR, errno
    // 21. A read error is not a reason to drop the entry, so it stays listed while nothing is
    // offered.
    ASSERT_TRUE(QDir().mkpath(files("unreadable").audio())); // opens, but does not read
    LogCapture log;
    EXPECT_TRUE(journal.interruptedRecordings().isEmpty());
    EXPECT_EQ(log.count("Cannot read the WAV of a recording in progress: PosixError POSIX 21"), 1);
    EXPECT_EQ(listedStems(), QStringList{"unreadable"});
}

TEST_F(Interrupted, FinishRepairsTheTracksRebuildsTheLiveTextAndWritesTheRecord)
{
    auto entry = listed("call", "pl");
    entry.title = QStringLiteral("Plan");
    entry.liveModel = MeetingRecord::Model(QStringLiteral("Live"), QStringLiteral("CC-BY-4.0"), QStringLiteral("Makers"));
    // This replaces the entry added above, which is why a single recording is offered below.
    ASSERT_TRUE(journal.add(entry));
    const MeetingFiles f = files("call");
    test::writeFile(f.audio(), cutShortWav(48000, 1)); // an odd byte at the end
    test::writeFile(f.callAudio(), cutShortWav(48000));
    test::writeFile(f.micAudio(), cutShortWav(47000));
    // The draft gives start times but no ends. Its heading and the note in italics must not become
    // segments, so two are expected.
    test::writeFile(f.liveDraft(), "# Plan \xe2\x80\x94 2026-02-03 14:07\n\n_Live draft._\n\n**[0:00:00]** Hello\n\n**[0:00:02]** there\n\n");

    const auto offered = journal.interruptedRecordings();
    ASSERT_EQ(offered.size(), 1);
    const auto finished = journal.finish(offered[0]);
    ASSERT_TRUE(finished) << describe(finished.error()).toStdString();
    EXPECT_EQ(*finished, RecordingJournal::FinishResult::finished);

    for (const QString& path : {f.audio(), f.callAudio()}) {
        const auto samples = readAppWAVSamples(path);
        ASSERT_TRUE(samples);
        EXPECT_EQ(samples->size(), 48000u);
        // 48,000 samples of 2 bytes make 96,000. The main track had 96,001 data bytes, so the odd
        // one is cut off.
        EXPECT_EQ(QFileInfo(path).size(), 44 + 96000);
        const QByteArray head = test::readFile(path).left(44);
        // Comparing whole headers covers the other fields as well as the data size.
        const WAVWriter::Header expected = WAVWriter::header(96000);
        EXPECT_EQ(head, QByteArray(reinterpret_cast<const char*>(expected.data()), 44));
    }
    const QJsonObject json = readJson(f.json());
    EXPECT_EQ(json["schemaVersion"].toInt(), 3);
    EXPECT_EQ(json["startedAt"].toString(), "2026-02-03T14:07:09Z");
    EXPECT_EQ(json["language"].toString(), "pl");
    EXPECT_EQ(json["audioFile"].toString(), "call.wav");
    EXPECT_EQ(json["stopReason"].toString(), "interrupted");
    EXPECT_EQ(json["title"].toString(), "Plan");
    EXPECT_EQ(json["titleSource"].toString(), "user");
    EXPECT_EQ(json["callAudioFile"].toString(), "call.system.wav");
    EXPECT_EQ(json["micAudioFile"].toString(), "call.mic.wav");
    const QJsonObject live = json["live"].toObject();
    EXPECT_EQ(live["incomplete"].toString(), "interrupted");
    EXPECT_EQ(live["model"].toObject()["name"].toString(), "Live");
    const QJsonArray segments = live["segments"].toArray();
    ASSERT_EQ(segments.size(), 2);
    EXPECT_EQ(segments[1].toObject()["start"].toDouble(), 2);
    // The last segment ends with the audio: 48,000 samples at 16,000 a second are 3 s.
    EXPECT_EQ(segments[1].toObject()["end"].toDouble(), 3);
    EXPECT_EQ(segments[1].toObject()["text"].toString(), "there");
    // What is not known for an interrupted recording is left out of the JSON, not written as null
    // or empty.
    for (const char* absent : {"gaps", "zeroSignal", "final", "mixLevels"})
        EXPECT_FALSE(json.contains(QLatin1String(absent))) << absent;
    EXPECT_TRUE(journal.read().isEmpty());

    // A repaired file repairs to the same bytes.
    const QByteArray before = test::readFile(f.audio());
    ASSERT_TRUE(repairAppWAV(f.audio()));
    EXPECT_EQ(test::readFile(f.audio()), before);
}

TEST_F(Interrupted, FinishWithoutALiveModelOrDraft)
{
    // The live model decides whether the JSON gets a "live" part. With a model and no draft it is
    // there with no segments; with a draft and no model, below, the draft is ignored.
    auto withModel = listed("withModel");
    withModel.liveModel = MeetingRecord::Model(QStringLiteral("Live"), QStringLiteral("MIT"), QStringLiteral("M"));
    ASSERT_TRUE(journal.add(withModel));
    test::writeFile(files("withModel").audio(), cutShortWav(16000));
    listed("noModel");
    test::writeFile(files("noModel").audio(), cutShortWav(16000));
    test::writeFile(files("noModel").liveDraft(), "**[0:00:00]** ignored\n");
    for (const auto& recording : journal.interruptedRecordings())
        ASSERT_TRUE(journal.finish(recording));
    const QJsonObject withLive = readJson(files("withModel").json())["live"].toObject();
    EXPECT_TRUE(withLive["segments"].toArray().isEmpty());
    EXPECT_EQ(withLive["incomplete"].toString(), "interrupted");
    EXPECT_FALSE(readJson(files("noModel").json()).contains("live"));
    EXPECT_FALSE(readJson(files("noModel").json()).contains("callAudioFile"));
}

TEST_F(Interrupted, TrackFailures)
{
    // A microphone track that cannot be repaired is left out; a call track that cannot be
    // repaired fails the finish.
    listed("mic");
    test::writeFile(files("mic").audio(), cutShortWav(1600));
    // The header says 0 and 3,200 data bytes follow, so the repair has to write and meets the
    // seal. Both sealed files live to the end of the test, past the finishes that open them.
    const SealedFile mic(files("mic").micAudio(), cutShortWav(1600));
    listed("call");
    test::writeFile(files("call").audio(), cutShortWav(1600));
    const SealedFile call(files("call").callAudio(), cutShortWav(1600));

    const auto offered = journal.interruptedRecordings();
    // A track that cannot be written does not stop the offer; the failure shows when finishing.
    ASSERT_EQ(offered.size(), 2);
    LogCapture log;
    ASSERT_TRUE(journal.finish(offered[0]));
    EXPECT_EQ(log.count("The microphone track was not repaired; the meeting is finished without it: PosixError POSIX 1"), 1);
    EXPECT_FALSE(readJson(files("mic").json()).contains("micAudioFile"));
    const auto failed = journal.finish(offered[1]);
    ASSERT_FALSE(failed);
    EXPECT_EQ(errorLogText(failed.error()), "PosixError POSIX 1");
    // A failed finish leaves no JSON and keeps the entry, so the recording can be offered again.
    // The one finished without its microphone track has left the list.
    EXPECT_FALSE(QFile::exists(files("call").json()));
    EXPECT_EQ(listedStems(), QStringList{"call"});
}

TEST_F(Interrupted, FinishNeverWritesOverAMeetingJsonWrittenSinceTheOffer)
{
    listed("raced");
    test::writeFile(files("raced").audio(), cutShortWav(1600));
    const auto offered = journal.interruptedRecordings();
    ASSERT_EQ(offered.size(), 1);
    // The JSON has to appear after the offer: written earlier, it would have had the entry dropped
    // by interruptedRecordings, and finish would not be reached. Finding it is a result,
    // alreadySaved, not an error, and the entry goes.
    test::writeFile(files("raced").json(), R"({"saved": true})");
    LogCapture log;
    const auto finished = journal.finish(offered[0]);
    ASSERT_TRUE(finished);
    EXPECT_EQ(*finished, RecordingJournal::FinishResult::alreadySaved);
    EXPECT_EQ(test::readFile(files("raced").json()), R"({"saved": true})");
    EXPECT_EQ(log.count("A recording in progress is dropped from the list: it has its JSON"), 1);
    EXPECT_TRUE(journal.read().isEmpty());
}

TEST(RepairAppWAV, FailsForFilesThatAreNotTheApps)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath("missing.wav");
    const auto none = repairAppWAV(missing);
    ASSERT_FALSE(none);
    // A missing file gives the same error code as a corrupt one, with the path in it.
    EXPECT_EQ(none.error(), AudioFileError(FileError{FileError::Code::fileReadCorruptFile, missing}));
    const QString stereo = dir.filePath("stereo.wav");
    QByteArray bytes = cutShortWav(4);
    // Byte 22 is the low byte of the channel count. The header still says 0 data bytes for 4
    // samples, so a repair that went ahead would change the file; equal bytes show that the format
    // is checked before anything is written.
    bytes[22] = 2; // channels
    test::writeFile(stereo, bytes);
    EXPECT_FALSE(repairAppWAV(stereo));
    EXPECT_EQ(test::readFile(stereo), bytes);
}

} // namespace
} // namespace vesmar

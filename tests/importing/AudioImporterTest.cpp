/*
 * Drives real imports of small generated audio files through an AudioImporter, with a scripted
 * engine answering in place of speech recognition, and judges them by what is left in the meetings
 * folder and in the importer's state. The fixture wires the importer to a temporary folder, a
 * fixed clock and a fixed time zone; a test adjusts the script or the beforePlacing hook, starts a
 * request, waits until the importer stops running and then compares names, bytes and state.
 * Further tests plant leftovers or kill a child process mid-placement and let sweepLeftovers
 * settle the folder. The last part checks the plain value rules for dates and for the order of
 * stages.
 */
#include "importing/AudioImporter.h"

#include "ffmpeg/FFmpegAudioCoding.h"
#include "importing/ImportTestFiles.h"
#include "importing/ScriptedTranscriber.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QThreadPool>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace vesmar;
using namespace vesmar::test;
using namespace std::chrono_literals;

namespace {

// The service lambdas capture the fixture itself and read folder and script when they are called,
// so a test may change either after SetUp and the next start sees the new value.
class Importing : public ::testing::Test {
protected:
    TemporaryHome home;
    // The importer gets the address of this object, so it has to stay declared above the importer,
    // which is then destroyed first.
    FFmpegAudioCoding coding;
    QString folder = home.path() + QStringLiteral("/Meetings");
    // One answer follows the first chunk and one comes at the end of the audio. 3725.9 seconds is
    // 1 h 2 min 5.9 s, which the live draft shows as 1:02:05: the fraction is dropped, not rounded
    // up.
    ScriptedTranscriber::Script script{.afterChunk = {{0, {settled(0.5, "Hello there")}}},
                                       .onFinish = {settled(3725.9, "Late words")}};
    QList<SavedMeeting> saved;
    std::unique_ptr<AudioImporter> importer;
    // Warsaw is two hours ahead of UTC in May, so a time read in the wrong zone gives a visibly
    // different result.
    const QTimeZone zone{QByteArrayLiteral("Europe/Warsaw")};
    // A fixed import time keeps names and records predictable. Noon UTC is 14:00 in Warsaw.
    const QDateTime now{QDate(2026, 5, 4), QTime(12, 0), Qt::UTC};

    void SetUp() override
    {
        QDir().mkpath(folder);
        AudioImporter::Services services;
        services.meetingsFolder = [this] { return MeetingsFolder{folder, true}; };
        services.makeTranscriber = [this] { return std::make_shared<ScriptedTranscriber>(script); };
        services.decoder.coding = &coding;
        services.now = [this] { return now; };
        services.onSaved = [this](const SavedMeeting& m) { saved.append(m); };
        services.zone = zone;
        importer = std::make_unique<AudioImporter>(std::move(services));
    }

    // Writes a silent partner to no test data: the audio is generated on the spot, and its length
    // is given in frames, so the default 2.5 seconds becomes 110250 frames at 44100 Hz. Tests that
    // must catch an import still at work ask for 20 seconds.
    QString source(const QString& name, double seconds = 2.5)
    {
        const QString path = home.path() + QLatin1Char('/') + name;
        writeEncoded(path, "mp3", "libmp3lame", std::int64_t(44100 * seconds), 44100, 2);
        return path;
    }
    AudioImportRequest request(const QString& path)
    {
        return AudioImportRequest::proposed(path, TranscriptLanguage::pl, now, zone);
    }
    // The assertion leaves only this helper when the 30 seconds run out; the calling test goes on
    // to its own expectations.
    void runToEnd(const AudioImportRequest& r)
    {
        importer->start(r);
        ASSERT_TRUE(waitUntil([&] { return !importer->isRunning(); }, 30s));
    }
    // Hidden entries are listed too, so a temporary file or a placement note left behind shows up
    // in the comparison. Sorting by name lets tests compare whole lists.
    QStringList folderNames() const
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
    // Text that does not parse gives an empty object, so a broken record shows up as missing
    // values in the expectations.
    static QJsonObject json(const QString& path) { return QJsonDocument::fromJson(readFile(path)).object(); }
};

} // namespace

TEST_F(Importing, MakesAMeetingOfAnAudioFile)
{
    // The name carries a date, a time and a doubled space. The title keeps one space, while the
    // file stem checked below joins the words with a hyphen.
    const AudioImportRequest proposed = request(source(QStringLiteral("2024-05-01_1030_Weekly  sync.mp3")));
    EXPECT_EQ(proposed.title, QStringLiteral("Weekly sync"));
    EXPECT_EQ(proposed.date.source, ImportDate::Source::fileName);
    EXPECT_EQ(proposed.date.date, QDateTime(QDate(2024, 5, 1), QTime(10, 30), zone));

    std::vector<AudioImportState> states;
    // The state is read inside the signal, so the list holds the stages in the order they were
    // announced.
    QObject::connect(importer.get(), &AudioImporter::stateChanged, [&] { states.push_back(importer->state()); });
    runToEnd(proposed);
    const MeetingFiles files(folder, QStringLiteral("2024-05-01_1030_Weekly-sync"));
    EXPECT_EQ(importer->state(), (AudioImportState{AudioImportState::Done{files, std::nullopt}}));
    EXPECT_EQ(folderNames(), (QStringList{files.stem() + QStringLiteral(".json"), files.stem() + QStringLiteral(".wav"),
                                          files.stem() + QStringLiteral("_live.md")}));
    EXPECT_EQ(QString::fromUtf8(readFile(files.liveDraft())),
              QStringLiteral("# Weekly sync — 2024-05-01 10:30\n\n_Live draft._\n\n**[0:00:00]** Hello there\n\n"
                             "**[1:02:05]** Late words\n\n"));
    const QJsonObject record = json(files.json());
    EXPECT_EQ(record.value(QStringLiteral("audioFile")).toString(), files.stem() + QStringLiteral(".wav"));
    EXPECT_EQ(record.value(QStringLiteral("language")).toString(), QStringLiteral("pl"));
    EXPECT_EQ(record.value(QStringLiteral("title")).toString(), QStringLiteral("Weekly sync"));
    EXPECT_EQ(record.value(QStringLiteral("titleSource")).toString(), QStringLiteral("user"));
    // 10:30 in Warsaw is 08:30 in UTC: the file name is read in local time and the record stores
    // UTC.
    EXPECT_EQ(record.value(QStringLiteral("startedAt")).toString(), QStringLiteral("2024-05-01T08:30:00Z"));
    // The source's name is kept as it was, doubled space included, unlike the title.
    EXPECT_EQ(record.value(QStringLiteral("imported")).toObject(),
              (QJsonObject{{QStringLiteral("fileName"), QStringLiteral("2024-05-01_1030_Weekly  sync.mp3")},
                           {QStringLiteral("importedAt"), QStringLiteral("2026-05-04T12:00:00Z")},
                           {QStringLiteral("dateSource"), QStringLiteral("fileName")}}));
    const QJsonObject live = record.value(QStringLiteral("live")).toObject();
    EXPECT_EQ(live.value(QStringLiteral("segments")).toArray().size(), 2);
    // The key is absent for a complete live transcript; it appears with a reason when the engine
    // fails.
    EXPECT_FALSE(live.contains(QStringLiteral("incomplete")));
    EXPECT_FALSE(record.contains(QStringLiteral("gaps")));
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0].files, files);
    EXPECT_EQ(saved[0].stopped, std::nullopt);

    // Stages only move forward, through saving to done.
    ASSERT_GE(states.size(), 3u);
    // The bound leaves out the last state, which is Done and holds no stage, so std::get would
    // throw on it. With four states the loop compares 0 with 1 and 1 with 2. Equal stages pass,
    // because isEarlierThan is strict.
    for (std::size_t i = 1; i + 1 < states.size(); ++i) {
        const auto& a = std::get<AudioImportState::Running>(states[i - 1].value).stage;
        const auto& b = std::get<AudioImportState::Running>(states[i].value).stage;
        EXPECT_FALSE(b.isEarlierThan(a));
    }
    // After followMove the importer has to know the meeting by its new files: forget is given the
    // renamed ones and must bring both state and request back to their initial values.
    importer->followMove(files, MeetingFiles(folder, QStringLiteral("renamed")));
    importer->forget(MeetingFiles(folder, QStringLiteral("renamed")));
    EXPECT_EQ(importer->state(), AudioImportState{});
    EXPECT_EQ(importer->request(), std::nullopt);
}

// As on a machine of one core: the import waits for no answer queued on the shared pool behind it.
TEST_F(Importing, EndsOnAPoolOfOneThreadWhereTheEngineAnswers)
{
    // The global pool belongs to the whole process, so its size must be put back for the tests
    // that follow. With a single thread, an import that occupied it while waiting for an answer
    // queued there would never end, and runToEnd would time out.
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    const auto restored = qScopeGuard([&] { pool->setMaxThreadCount(threads); });
    script.feedsAnswerOnPool = true;
    runToEnd(request(source(QStringLiteral("One core.mp3"))));
    EXPECT_TRUE(std::holds_alternative<AudioImportState::Done>(importer->state().value));
    EXPECT_EQ(saved.size(), 1);
}

TEST_F(Importing, TakesTheNextNameOnceAndFailsCleanOnASecondClash)
{
    const AudioImportRequest r = request(source(QStringLiteral("Interview.mp3")));
    EXPECT_EQ(r.title, QStringLiteral("Interview"));
    // Counts the WAV placings across attempts, because the name is examined before the counter is
    // raised. The first attempt finds 0 and meets a foreign file; the second finds 1 and gets its
    // name free.
    int placings = 0;
    // The hook receives the destination just before a file goes there, so a file written now
    // appears after the name was chosen, which is the clash that has to be noticed at the move
    // itself.
    importer->beforePlacing = [&](const QString& path) {
        if (path.endsWith(QStringLiteral(".wav")) && placings++ == 0)
            writeFile(path, "someone else's");
    };
    runToEnd(r);
    const auto& done = std::get<AudioImportState::Done>(importer->state().value);
    // The number goes between the time and the title, not at the end of the stem.
    EXPECT_TRUE(done.files.stem().endsWith(QStringLiteral("-2_Interview")));
    EXPECT_EQ(folderNames().size(), 4); // the other WAV and the meeting's three files

    // The folder is emptied so that the second run starts from the first name again and its files
    // can be counted alone.
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    // Now the WAV's destination is taken on both attempts. The two files counted below show that
    // the importer tries one further name and then gives up.
    importer->beforePlacing = [&](const QString& path) {
        if (path.endsWith(QStringLiteral(".wav")))
            writeFile(path, "taken");
    };
    runToEnd(r);
    EXPECT_EQ(importer->state(), (AudioImportState{AudioImportState::Failed{AudioImportError::destinationExists}}));
    // A failed import keeps its request, whereas a cancelled one drops it.
    EXPECT_EQ(importer->request(), r);
    EXPECT_EQ(folderNames().size(), 2); // only the two WAVs someone else put there
    // Still the one meeting from the first run: a failure does not reach onSaved.
    EXPECT_EQ(saved.size(), 1u);
}

TEST_F(Importing, AFullDiskWhileSavingLeavesNoFileOfTheImport)
{
    SmallDisk disk(folder, "size=512k");
    if (!disk.mounted())
        GTEST_SKIP() << "needs a small file system of its own";
    const AudioImportRequest r = request(source(QStringLiteral("Interview.mp3")));
    // The disk fills up only when the JSON's turn comes. The WAV has already moved by then, so the
    // importer has to take back what it placed.
    importer->beforePlacing = [&](const QString& path) {
        if (!path.endsWith(QStringLiteral(".json")))
            return;
        QFile filler(folder + QStringLiteral("/filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        // QFile buffers its writes, so a write alone may report success on a full disk. Flushing
        // after each block makes the loop end when the space has really run out.
        while (filler.write(QByteArray(4096, 'x')) == 4096 && filler.flush()) {
        }
    };
    runToEnd(r);
    EXPECT_EQ(importer->state(), (AudioImportState{AudioImportState::Failed{AudioImportError::diskFull}}));
    EXPECT_EQ(folderNames(), QStringList{QStringLiteral("filler")});
}

// An import killed while it places its files: the next start finishes the placement, so the
// meeting is byte for byte what the import would have left. Killed before the WAV moved,
// nothing of the import stays (its source is still where it was).
TEST_F(Importing, TheNextStartFinishesAPlacementAKillCutShort)
{
    const QString chosen = source(QStringLiteral("2024-05-01_1030_Weekly sync.mp3"));
    // The import runs in a process of its own because a kill ends the whole process. The result is
    // true only for a normal exit with code 0, so a killed child gives false.
    const auto importInChild = [&](const QString& into, const QString& killBefore) {
        QProcess child;
        child.start(QStringLiteral(VESMAR_IMPORT_CHILD), {into, chosen, killBefore});
        EXPECT_TRUE(child.waitForFinished(60000));
        return child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
    };
    const QString whole = home.path() + QStringLiteral("/Whole");
    QDir().mkpath(whole);
    // This undisturbed import is the reference for the names and bytes that the recovered ones
    // must match.
    ASSERT_TRUE(importInChild(whole, QStringLiteral("-")));
    const QStringList wholeNames = QDir(whole).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    ASSERT_EQ(wholeNames.size(), 3);

    struct Case {
        const char* killedBefore;
        bool kept;
    };
    // The WAV's move is the turning point: a kill before it leaves no meeting, a kill at either
    // later file leaves one that can be completed.
    const Case cases[] = {{".wav", false}, {"_live.md", true}, {".json", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.killedBefore);
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        // Makes sure the kill took place. A child that ran to its end would leave a complete
        // meeting, and the two kept cases would pass without any recovery.
        ASSERT_FALSE(importInChild(folder, QString::fromLatin1(c.killedBefore)));
        // This importer did not start the import, so what it knows about it has to come from the
        // folder.
        importer->sweepLeftovers();
        if (!c.kept) {
            EXPECT_EQ(folderNames(), QStringList());
            continue;
        }
        ASSERT_EQ(folderNames(), wholeNames);
        for (const QString& name : wholeNames)
            EXPECT_EQ(readFile(folder + QLatin1Char('/') + name), readFile(whole + QLatin1Char('/') + name)) << name.toStdString();
    }
}

// A note left by a kill after the WAV moved finishes the meeting only when the WAV under the
// meeting's name is the one the import placed and the noted meeting reads as its record.
// Otherwise the note goes and the files stay as they are: nothing is written beside them.
TEST_F(Importing, APlacementNoteFinishesOnlyItsOwnWAVWithAReadableRecord)
{
    const MeetingFiles files(folder, QStringLiteral("2026-05-04_1400_Weekly"));
    const QByteArray wav = appWav(800);
    const QByteArray draft = "# Weekly\n\n_Live draft._\n\n";
    // The same record is encoded twice with nothing but audioFile changed, so the case with
    // another WAV's record fails on that field and not on unreadable JSON.
    MeetingRecord record;
    record.startedAt = now;
    record.language = QStringLiteral("pl");
    record.audioFile = QStringLiteral("2026-05-04_1400_Weekly.wav");
    const QByteArray meeting = *record.encoded();
    record.audioFile = QStringLiteral("2026-05-04_1400_Other.wav");
    const QByteArray otherMeeting = *record.encoded();

    using Change = std::function<void(QJsonObject& note)>;
    // A change may alter the note or the WAV on disk; finished tells whether the sweep should
    // still complete the meeting.
    struct Case {
        const char* what;
        Change change;
        bool finished;
    };
    const auto set = [](const char* key, QJsonValue value) -> Change {
        return [key, value](QJsonObject& note) { note.insert(QLatin1String(key), value); };
    };
    // The new file is written while the old one still exists, which guarantees it a different
    // inode. Removing the old one first could let the file system hand out the same number again.
    // Since the size is equal, the inode is what tells the two apart.
    const auto replaceWAV = [&](const QByteArray& bytes) -> Change {
        return [&files, bytes](QJsonObject&) {
            const QString other = files.audio() + QStringLiteral(".other");
            writeFile(other, bytes);
            ASSERT_TRUE(QFile::remove(files.audio()));
            ASSERT_TRUE(QFile::rename(other, files.audio()));
        };
    };
    const Case cases[] = {
        {"the import's own WAV", [](QJsonObject&) {}, true},
        {"another WAV of the same size", replaceWAV(wav), false},
        {"the WAV grown since", [&](QJsonObject&) {
             // Appending keeps the inode and adds one byte, so here the size has to give the
             // change away.
             QFile file(files.audio());
             ASSERT_TRUE(file.open(QIODevice::Append));
             file.write("x");
         }, false},
        {"a meeting text that is no JSON", set("meeting", QStringLiteral("garbage")), false},
        {"a meeting JSON that is no meeting record", set("meeting", QStringLiteral("{}")), false},
        {"the record of another WAV", set("meeting", QString::fromUtf8(otherMeeting)), false},
        {"a note without the WAV's identity, as written before",
         [](QJsonObject& note) {
             note.remove(QStringLiteral("audioBytes"));
             note.remove(QStringLiteral("audioInode"));
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        writeFile(files.audio(), wav);
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(files.audio()).constData(), &info), 0);
        // The note describes a WAV that has already moved: the hidden name under audio does not
        // exist in the folder. The inode is stored as text because JSON numbers are read as
        // doubles, which are exact only up to 2 to the power of 53.
        QJsonObject note{{"audio", ".placed.vesmar-import"},
                         {"audioBytes", qint64(info.st_size)},
                         {"audioInode", QString::number(quint64(info.st_ino))},
                         {"liveDraft", QString::fromUtf8(draft)},
                         {"meeting", QString::fromUtf8(meeting)}};
        // Applied after the size and inode were taken, so the note keeps describing the WAV as it
        // was first placed.
        c.change(note);
        // Read after the change, because the sweep must leave untouched whatever now stands under
        // the meeting's name, even a foreign file.
        const QByteArray placed = readFile(files.audio());
        writeFile(folder + QStringLiteral("/.2026-05-04_1400_Weekly.import.pending"), QJsonDocument(note).toJson());

        importer->sweepLeftovers();
        EXPECT_EQ(readFile(files.audio()), placed);
        if (c.finished) {
            EXPECT_EQ(folderNames(), (QStringList{"2026-05-04_1400_Weekly.json", "2026-05-04_1400_Weekly.wav",
                                                  "2026-05-04_1400_Weekly_live.md"}));
            // Record and draft must come out exactly as the note held them, not encoded anew.
            EXPECT_EQ(readFile(files.json()), meeting);
            EXPECT_EQ(readFile(files.liveDraft()), draft);
        } else {
            EXPECT_EQ(folderNames(), QStringList{"2026-05-04_1400_Weekly.wav"});
        }
    }
}

TEST_F(Importing, EndsWithoutFilesWhenCancelledAndSavesWithoutALiveEngine)
{
    const AudioImportRequest r = request(source(QStringLiteral("Long.mp3"), 20));
    // Cancelling directly after the start catches a 20 second source early. The end still arrives
    // later, hence the wait, and it leads to the initial state, not to a failure.
    importer->start(r);
    importer->cancel();
    ASSERT_TRUE(waitUntil([&] { return !importer->isRunning(); }, 30s));
    EXPECT_EQ(importer->state(), AudioImportState{});
    EXPECT_EQ(importer->request(), std::nullopt);
    EXPECT_TRUE(folderNames().isEmpty());

    // Without a working engine the audio is still worth a meeting: the import ends as Done, and
    // the same reason stands in the state and in the record.
    script.prepareFails = true;
    runToEnd(request(source(QStringLiteral("Short.mp3"))));
    const auto& done = std::get<AudioImportState::Done>(importer->state().value);
    EXPECT_EQ(done.liveIncomplete, QStringLiteral("failed"));
    EXPECT_EQ(json(done.files.json()).value(QStringLiteral("live")).toObject().value(QStringLiteral("incomplete")).toString(),
              QStringLiteral("failed"));

    const int generation = importer->generation();
    folder = home.path() + QStringLiteral("/Unmounted");
    AudioImporter::Services services;
    // No other service is set, so start has to refuse an unreachable folder before it needs a
    // transcriber or a decoder. The state is checked without waiting, because the refusal comes
    // within start itself.
    services.meetingsFolder = [this] { return MeetingsFolder{folder, false}; };
    AudioImporter unreachable(std::move(services));
    unreachable.start(r);
    EXPECT_EQ(unreachable.state(), (AudioImportState{AudioImportState::Failed{AudioImportError::folderUnreachable}}));
    EXPECT_EQ(unreachable.request(), r);
    // A refused start does not raise the generation, and the number belongs to one importer, so
    // the first one's stays as it was.
    EXPECT_EQ(unreachable.generation(), 0);
    EXPECT_EQ(importer->generation(), generation);
}

// The import's thread ends after its importer: the importer goes while the decoding is held,
// and the thread then ends on the importer's cancellation and posts that end to an importer
// that is gone. The post is dropped, and the thread still removes its temporary file.
TEST_F(Importing, AnImporterGoneWhileItDecodesGetsNothingBack)
{
    // Both values are shared with the callback by ownership, so the decoding thread can still use
    // them after the importer is gone.
    auto gone = std::make_shared<std::atomic_bool>(false);
    auto checks = std::make_shared<std::atomic_int>(0);
    AudioImporter::Services services;
    services.meetingsFolder = [this] { return MeetingsFolder{folder, true}; };
    services.makeTranscriber = [this] { return std::make_shared<ScriptedTranscriber>(script); };
    services.decoder.coding = &coding;
    // Holds the decoding thread inside its check until the importer is destroyed. It then returns
    // false, so the end can come only from the importer's own cancellation.
    services.decoder.isCancelled = [gone, checks] {
        ++*checks;
        holdUntil([&] { return gone->load(); });
        return false;
    };
    auto owned = std::make_unique<AudioImporter>(std::move(services));
    owned->start(request(source(QStringLiteral("Long.mp3"), 20)));
    ASSERT_TRUE(waitUntil([&] { return checks->load() > 0; }));
    // The future has to be taken while the importer still exists. The reset that follows must
    // return although the thread is still held; a destructor that waited for the thread would
    // block here.
    const QFuture<void> task = owned->waitUntilFinished();
    owned.reset();
    *gone = true;
    ASSERT_TRUE(waitForFuture(task));
    // Delivers what the thread has posted, so a post that still reached the destroyed importer
    // would do so within this test.
    QCoreApplication::processEvents();
    EXPECT_TRUE(folderNames().isEmpty());
}

TEST_F(Importing, SweepsOnlyTheHiddenLeftoversAtTheTop)
{
    // Leftovers come in two forms, a plain file and a directory with a file inside. Each call
    // gives a fresh path, so the two do not collide.
    const QString leftover = AudioImportDecoder::hiddenTemporaryPath(folder);
    writeFile(leftover, "x");
    const QString compression = AudioImportDecoder::hiddenTemporaryPath(folder);
    QDir().mkpath(compression);
    writeFile(compression + QStringLiteral("/audio.m4a"), "x");
    // This file and the next each meet half of the pattern, one hidden without the suffix and one
    // with the suffix but visible, and both must stay.
    writeFile(folder + QStringLiteral("/.hidden"), "x");
    writeFile(folder + QStringLiteral("/visible.vesmar-import"), "x");
    QDir().mkpath(folder + QStringLiteral("/sub"));
    writeFile(AudioImportDecoder::hiddenTemporaryPath(folder + QStringLiteral("/sub")), "x");
    importer->sweepLeftovers();
    EXPECT_EQ(folderNames(), (QStringList{QStringLiteral(".hidden"), QStringLiteral("sub"),
                                          QStringLiteral("visible.vesmar-import")}));
    EXPECT_EQ(QDir(folder + QStringLiteral("/sub")).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(ImportDates, PicksTheNameThenTheEarlierFileDateNeverALaterOne)
{
    const QDateTime now(QDate(2026, 5, 4), QTime(12, 0), Qt::UTC);
    const QDateTime yesterday = now.addDays(-1);
    const QDateTime lastWeek = now.addDays(-7);
    using S = ImportDate::Source;
    struct Case {
        const char* name;
        std::optional<QDateTime> nameDate, created, modified;
        ImportDate expected;
    };
    // A name date wins unless it lies after the import; equal to it still counts. Otherwise the
    // earlier file date wins, with a tie going to created. For example, a name date of 12:01
    // against an import at 12:00 is passed over, and last week's modification beats yesterday's
    // creation. Future file dates are ignored, and with nothing left the import time stands in.
    const QList<Case> cases{
        {"a name date after the import", now.addSecs(60), yesterday, lastWeek, {lastWeek, S::modified}},
        {"a name date at the import", now, yesterday, lastWeek, {now, S::fileName}},
        {"created yesterday, modified last week", {}, yesterday, lastWeek, {lastWeek, S::modified}},
        {"created last week, modified yesterday", {}, lastWeek, yesterday, {lastWeek, S::created}},
        {"equal file dates", {}, yesterday, yesterday, {yesterday, S::created}},
        {"created in the future", {}, now.addDays(1), {}, {now, S::importTime}},
        {"nothing", {}, {}, {}, {now, S::importTime}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ImportDate::pick(c.nameDate, c.created, c.modified, now), c.expected) << c.name;
    EXPECT_EQ(ImportDate::choose(QStringLiteral("/nonexistent/file.mp3"), std::nullopt, now),
              (ImportDate{now, S::importTime}));
    // A lookup of its own answers for the file system, whose birth times cannot be set.
    const FileDatesLookup demoDates = [&](const QString& file) {
        // The modification lies 2820 seconds, or 47 minutes, after the creation, as with a
        // recording written while it ran, so created is the expected source.
        return file == "/import/warsztat.wav" ? FileDates{lastWeek, lastWeek.addSecs(2820)} : FileDates{};
    };
    EXPECT_EQ(ImportDate::choose("/import/warsztat.wav", std::nullopt, now, demoDates), (ImportDate{lastWeek, S::created}));
    EXPECT_EQ(ImportDate::choose("/import/other.wav", std::nullopt, now, demoDates), (ImportDate{now, S::importTime}));
    EXPECT_EQ(AudioImportRequest::proposed("/import/warsztat.wav", TranscriptLanguage::pl, now, QTimeZone::utc(), demoDates).date,
              (ImportDate{lastWeek, S::created}));
    for (S s : {S::fileName, S::created, S::modified, S::importTime, S::user})
        EXPECT_EQ(ImportDate::sourceNamed(ImportDate::rawValue(s)), s);
    // The raw values are matched with case: fileName is known, FileName is not.
    EXPECT_EQ(ImportDate::sourceNamed(u"FileName"), std::nullopt);

    const QTimeZone zone(QByteArrayLiteral("Europe/Warsaw"));
    // A name made up of nothing but date and time leaves an empty title instead of repeating the
    // date.
    EXPECT_EQ(AudioImportRequest::proposed(QStringLiteral("/x/2024-05-01_1030.m4a"), TranscriptLanguage::en, now, zone).title,
              QString());
}

TEST(ImportStages, OrderByCaseThenFraction)
{
    using St = AudioImportStage;
    // Fractions count only within the same case: decoding at 0.7 comes before transcribing at 0. A
    // stage is not earlier than itself, so a repeated stage is no step back.
    EXPECT_TRUE((St{St::Decoding{0.5}}).isEarlierThan({St::Decoding{0.7}}));
    EXPECT_FALSE((St{St::Decoding{0.7}}).isEarlierThan({St::Decoding{0.5}}));
    EXPECT_TRUE((St{St::Decoding{0.7}}).isEarlierThan({St::Transcribing{0}}));
    EXPECT_FALSE((St{St::Transcribing{0}}).isEarlierThan({St::Decoding{0.7}}));
    EXPECT_FALSE((St{St::Saving{}}).isEarlierThan({St::Saving{}}));
}

TEST_F(Importing, AsksTheOwnersCheckAtEveryDecodingCheckAndStopsWhenItSaysSo)
{
    auto checks = std::make_shared<std::atomic_int>(0);
    AudioImporter::Services services;
    services.meetingsFolder = [this] { return MeetingsFolder{folder, true}; };
    services.makeTranscriber = [this] { return std::make_shared<ScriptedTranscriber>(script); };
    services.decoder.coding = &coding;
    // fetch_add returns the count before the addition, so the answers are false, false, true. The
    // count of exactly 3 below shows that decoding asks no more once it was told to stop.
    services.decoder.isCancelled = [checks] { return checks->fetch_add(1) + 1 >= 3; };
    AudioImporter owned(std::move(services));
    owned.start(request(source(QStringLiteral("Long.mp3"), 20)));
    ASSERT_TRUE(waitUntil([&] { return !owned.isRunning(); }, 30s));
    EXPECT_EQ(checks->load(), 3);
    // A stop asked for by the owner's check ends like cancel, in the initial state and not as a
    // failure.
    EXPECT_EQ(owned.state(), AudioImportState{});
    EXPECT_TRUE(folderNames().isEmpty());
}

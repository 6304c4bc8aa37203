// A recording killed with SIGKILL at random moments: the next launch offers what was
// recorded, finishing it loses at most the last second, and no other meeting changes.
#include "recorder/RecorderModel.h"

#include "audio/WAVReader.h"
#include "audio/WAVWriter.h"
#include "base/Files.h"
#include "meetings/MeetingRecord.h"
#include "meetings/MeetingTestFiles.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QThread>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

namespace vesmar {
namespace {

using namespace std::chrono_literals;

QByteArray folderDigest(const QString& folder, const QString& stem)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString& name : QDir(folder).entryList({stem + "*"}, QDir::Files, QDir::Name)) {
        hash.addData(name.toUtf8());
        hash.addData(test::readFile(folder + "/" + name));
    }
    return hash.result();
}

// The child's report, read as it comes.
struct Child {
    QProcess process;
    QByteArray pending;
    qint64 samples = 0;
    bool recording = false;
    bool stopping = false;

    void read()
    {
        pending += process.readAllStandardOutput();
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            if (line == "recording")
                recording = true;
            else if (line == "stopping")
                stopping = true;
            else if (line.startsWith("samples "))
                samples = std::max(samples, line.mid(8).toLongLong());
        }
    }
    bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = 20s)
    {
        QElapsedTimer timer;
        timer.start();
        while (!condition()) {
            if (process.state() == QProcess::NotRunning || timer.elapsed() > limit.count())
                return condition();
            process.waitForReadyRead(20);
            read();
        }
        return true;
    }
};

// A meetings folder, a journal and 30 s of audio to record from, in a folder of their own.
struct Scene {
    QTemporaryDir dir;
    QString folder = dir.filePath("Meetings");
    QString journalPath = dir.filePath("state/recordings-in-progress.json");
    QString source = dir.filePath("source.wav");

    Scene() { test::writeWavFile(source, test::sineWave(330, 30, 16000, 0.4f), 16000, 1, test::WavSampleFormat::pcm16); }
};

// The services of the launch after a kill: no devices, the same folder and journal.
RecorderModel::Services nextLaunch(const QString& folder, const QString& journalPath)
{
    RecorderModel::Services services;
    services.listDevices = [] { return std::vector<AudioInputDevice>{}; };
    services.makeSource = [](const QString&) { return nullptr; };
    services.meetingsFolder = [folder] { return MeetingsFolder{folder, true}; };
    services.defaults = std::make_shared<MemoryDefaults>();
    services.journal = RecordingJournal{journalPath};
    return services;
}

TEST(RecorderKill, EveryKillLeavesAFinishableRecording)
{
    const Scene scene;
    const QString& folder = scene.folder;
    const QString& journalPath = scene.journalPath;
    const QString& source = scene.source;

    // A finished meeting that no kill may touch.
    QDir().mkpath(folder);
    const MeetingFiles other(folder, QStringLiteral("2020-01-01_0900"));
    test::writeFile(other.audio(), test::appWav(16000));
    test::writeFile(other.json(), R"({"audioFile": "2020-01-01_0900.wav", "language": "pl", "schemaVersion": 3,
                                      "startedAt": "2020-01-01T09:00:00Z"})");
    const QByteArray otherDigest = folderDigest(folder, other.stem());

    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    enum class Moment { start, recording, stop };
    const Moment moments[] = {Moment::start, Moment::recording, Moment::stop, Moment::start, Moment::recording, Moment::stop};
    int offered = 0;
    for (const Moment moment : moments) {
        SCOPED_TRACE("moment " + std::to_string(int(moment)));
        const QStringList before = QDir(folder).entryList(QDir::Files);
        Child child;
        const int stopAfter = moment == Moment::stop ? int(random.bounded(300, 1500)) : 60000;
        child.process.setProcessChannelMode(QProcess::SeparateChannels);
        child.process.start(QStringLiteral(VESMAR_RECORDING_CHILD), {journalPath, folder, source, QString::number(stopAfter)});
        ASSERT_TRUE(child.process.waitForStarted());
        switch (moment) {
        case Moment::start:
            QThread::msleep(random.bounded(0, 120));
            break;
        case Moment::recording:
            ASSERT_TRUE(child.waitFor([&] { return child.recording; }));
            child.waitFor([] { return false; }, std::chrono::milliseconds(random.bounded(200, 1800)));
            break;
        case Moment::stop:
            ASSERT_TRUE(child.waitFor([&] { return child.stopping; }));
            QThread::msleep(random.bounded(0, 15));
            break;
        }
        child.read();
        child.process.kill(); // SIGKILL
        ASSERT_TRUE(child.process.waitForFinished());
        child.read();

        // The next launch.
        RecorderModel model(nextLaunch(folder, journalPath));
        std::vector<SavedMeeting> saved;
        model.onMeetingSaved = [&](const SavedMeeting& m) { saved.push_back(m); };
        model.findInterrupted();
        offered += int(model.interrupted().size());
        ASSERT_LE(model.interrupted().size(), 1);
        model.finishAllInterrupted();
        EXPECT_FALSE(model.interruptedFinishFailed());
        EXPECT_TRUE(RecordingJournal{journalPath}.read().isEmpty());

        // The new meeting of this round: every recording with audio has a readable record.
        QStringList made;
        for (const QString& name : QDir(folder).entryList({"*.wav"}, QDir::Files)) {
            if (!before.contains(name))
                made << name;
        }
        ASSERT_LE(made.size(), 1) << made.join(' ').toStdString();
        if (!made.isEmpty()) {
            const MeetingFiles files(folder, made[0].chopped(4));
            const auto samples = readAppWAVSamples(files.audio());
            ASSERT_TRUE(samples);
            if (!samples->empty()) {
                const auto record = MeetingRecord::read(files.json());
                ASSERT_TRUE(record) << files.stem().toStdString();
                EXPECT_EQ(record->audioFile, files.stem() + ".wav");
                EXPECT_GE(qint64(samples->size()), child.samples - 16000);
            }
        }
        EXPECT_EQ(folderDigest(folder, other.stem()), otherDigest);
    }
    // Some of the kills must have cut a recording short, or the test proves nothing.
    EXPECT_GE(offered, 1);
}

// The journal of a killed recording cut at any point (a sync or a disk that stopped half way):
// the next launch still offers the recording, finds it from its files, finishing it repairs
// its WAV's header, and the cut journal is kept aside as it was.
TEST(RecorderKill, AJournalCutAnywhereStillOffersTheRecording)
{
    const Scene scene;
    const QString& folder = scene.folder;
    const QString& journalPath = scene.journalPath;
    const QString& source = scene.source;

    Child child;
    child.process.start(QStringLiteral(VESMAR_RECORDING_CHILD), {journalPath, folder, source, "60000"});
    ASSERT_TRUE(child.process.waitForStarted());
    ASSERT_TRUE(child.waitFor([&] { return child.recording && child.samples > 16000; }));
    child.process.kill(); // SIGKILL
    ASSERT_TRUE(child.process.waitForFinished());
    const QByteArray journal = test::readFile(journalPath);
    const QStringList wavs = QDir(folder).entryList({"*.wav"}, QDir::Files);
    ASSERT_EQ(wavs.size(), 1);
    const MeetingFiles files(folder, wavs[0].chopped(4));
    const QByteArray wav = test::readFile(files.audio());

    for (const qsizetype cut : {0, 1, 20, 40, 60, 80, 100, 120, 160}) {
        if (cut >= journal.size())
            continue;
        SCOPED_TRACE("cut at " + std::to_string(cut));
        QFile::remove(files.json());
        const QDir state(scene.dir.filePath("state"));
        for (const QString& aside : state.entryList({"*.damaged-*"}))
            QFile::remove(state.filePath(aside));
        test::writeFile(files.audio(), wav);
        test::writeFile(journalPath, journal.left(cut));

        RecorderModel model(nextLaunch(folder, journalPath));
        model.findInterrupted();
        ASSERT_EQ(model.interrupted().size(), 1);
        EXPECT_EQ(model.interrupted()[0].files(), files);
        const QStringList aside = state.entryList({"recordings-in-progress.damaged-*.json"});
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(test::readFile(state.filePath(aside[0])), journal.left(cut));

        model.finishAllInterrupted();
        EXPECT_FALSE(model.interruptedFinishFailed());
        const auto record = MeetingRecord::read(files.json());
        ASSERT_TRUE(record);
        EXPECT_EQ(record->stopReason, "interrupted");
        const QByteArray repaired = test::readFile(files.audio());
        const qint64 samples = (wav.size() - 44) / 2;
        ASSERT_EQ(repaired.size(), 44 + 2 * samples);
        EXPECT_EQ(qFromLittleEndian<quint32>(repaired.constData() + 40), quint32(2 * samples));
        EXPECT_EQ(repaired.mid(44), wav.mid(44, 2 * samples));
        EXPECT_TRUE(RecordingJournal{journalPath}.read().isEmpty());
    }
}

// A recording a kill cut short, as it is on disk: its header counts 128,000 data bytes of the
// 131,200 there (the last second not yet counted), and beside it a call track.
QByteArray killedWav(quint32 counted, qint64 samples, char fill)
{
    const WAVWriter::Header header = WAVWriter::header(counted);
    return QByteArray(reinterpret_cast<const char*>(header.data()), WAVWriter::headerSize) + QByteArray(2 * samples, fill);
}

// The start after a kill finds the recording from the meetings folder whether its journal is
// damaged or gone, and a start killed at any step of that recovery (setting the damaged list
// aside, writing the new one, writing the meeting JSON, dropping the entry) leaves the recording
// offered, or finished, at the start after it, with what the journal still said. The user's own
// WAVs in the folder are never touched.
TEST(RecorderKill, ARecoveryKilledAtAnyStepStillOffersTheRecording)
{
    struct Case {
        const char* journal; // "damaged" or "missing"
        const char* kill;
        bool saved; // the killed start had written the meeting JSON
    };
    const Case cases[] = {
        {"damaged", "-", true},
        {"damaged", "name:.damaged-", false},    // before the damaged list is kept aside
        {"damaged", "write:1", false},           // kept aside, before the new list is in place
        {"damaged", "write:2", false},           // WAVs repaired, before the meeting JSON is written
        {"damaged", "name:_0930_Plan.json", false}, // before the meeting JSON takes its name
        {"damaged", "write:3", true},            // the JSON is there, before the entry goes
        {"missing", "-", true},
        {"missing", "write:1", false},           // before the new list is in place
        {"missing", "write:2", false},
        {"missing", "name:_0930_Plan.json", false},
        {"missing", "write:3", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.journal) + " " + c.kill);
        const Scene scene;
        const QString& folder = scene.folder;
        const QString& journalPath = scene.journalPath;
        const QDir state(scene.dir.filePath("state"));
        QDir().mkpath(folder);
        QDir().mkpath(state.path());
        const MeetingFiles files(folder, QStringLiteral("2026-05-04_0930_Plan"));
        test::writeFile(files.audio(), killedWav(128000, 65600, '\x11'));
        test::writeFile(files.callAudio(), killedWav(128000, 65600, '\x22'));
        // What recovery must leave alone: the user's WAV of another format under a meeting's
        // name, one of the recorder's format under another name, a link to one of the
        // recorder's format, and a finished meeting.
        const QString outside = scene.dir.filePath("outside.wav");
        test::writeFile(outside, killedWav(0, 1000, '\x33'));
        test::writeWavFile(folder + "/2026-05-04_1000.wav", test::sineWave(330, 1, 44100, 0.4f), 44100, 2,
                           test::WavSampleFormat::pcm16);
        test::writeFile(folder + "/interview.wav", killedWav(0, 1000, '\x44'));
        ASSERT_TRUE(QFile::link(outside, folder + "/2026-05-04_1100.wav"));
        const MeetingFiles other(folder, QStringLiteral("2020-01-01_0900"));
        test::writeFile(other.audio(), test::appWav(16000));
        test::writeFile(other.json(), R"({"audioFile": "2020-01-01_0900.wav", "language": "pl", "schemaVersion": 3,
                                          "startedAt": "2020-01-01T09:00:00Z"})");
        const auto untouched = [&] {
            QCryptographicHash hash(QCryptographicHash::Sha256);
            for (const QString& path : QStringList{outside, folder + "/2026-05-04_1000.wav", folder + "/interview.wav",
                                                   other.audio(), other.json()})
                hash.addData(test::readFile(path));
            return hash.result();
        };
        const QByteArray before = untouched();

        // The journal held the recording with its title; a damaged one lost its closing bracket.
        const auto entry = RecordingJournal::Entry::of(files, QDateTime(QDate(2026, 5, 4), QTime(9, 30), Qt::UTC),
                                                       QStringLiteral("pl"), std::nullopt, QStringLiteral("Kill call"));
        const bool damaged = QLatin1String(c.journal) == QLatin1String("damaged");
        QByteArray journal;
        if (damaged) {
            ASSERT_TRUE(RecordingJournal{journalPath}.write({entry}));
            journal = test::readFile(journalPath);
            journal.truncate(journal.lastIndexOf(']'));
            test::writeFile(journalPath, journal);
        }

        QProcess child;
        child.start(QStringLiteral(VESMAR_RECOVERY_CHILD), {journalPath, folder, QString::fromLatin1(c.kill)});
        ASSERT_TRUE(child.waitForFinished(60000));
        if (QLatin1String(c.kill) == QLatin1String("-")) {
            EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(child.exitCode(), 0);
        } else {
            ASSERT_EQ(child.exitStatus(), QProcess::CrashExit); // the moment came
        }
        EXPECT_EQ(files::exists(files.json()), c.saved);

        // The next start, which first sweeps what the killed writes left half written in the
        // meetings folder; those of the journal's writes the recorder sweeps itself.
        MeetingFiles::sweepWriteLeftovers(folder, QDateTime::currentDateTimeUtc().addSecs(1));
        RecorderModel model(nextLaunch(folder, journalPath));
        model.findInterrupted();
        const QStringList leftovers = state.entryList({".*"}, QDir::Files | QDir::Hidden);
        EXPECT_TRUE(leftovers.isEmpty()) << leftovers.join(' ').toStdString();
        if (c.saved) {
            EXPECT_TRUE(model.interrupted().isEmpty());
        } else {
            ASSERT_EQ(model.interrupted().size(), 1);
            EXPECT_EQ(model.interrupted()[0].files(), files);
        }
        model.finishAllInterrupted();
        EXPECT_FALSE(model.interruptedFinishFailed());
        EXPECT_TRUE(RecordingJournal{journalPath}.read().isEmpty());

        const auto record = MeetingRecord::read(files.json());
        ASSERT_TRUE(record);
        EXPECT_EQ(record->stopReason, "interrupted");
        EXPECT_EQ(record->callAudioFile, files.stem() + ".system.wav");
        // Only the damaged list still knew the title as typed; without it the file name tells it.
        EXPECT_EQ(record->title, damaged ? QStringLiteral("Kill call") : QStringLiteral("Plan"));
        for (const QString& track : QStringList{files.audio(), files.callAudio()}) {
            const QByteArray repaired = test::readFile(track);
            ASSERT_EQ(repaired.size(), 44 + 131200);
            EXPECT_EQ(qFromLittleEndian<quint32>(repaired.constData() + 40), 131200u);
        }
        EXPECT_EQ(untouched(), before);
        EXPECT_FALSE(files::exists(folder + "/2026-05-04_1000.json"));
        EXPECT_FALSE(files::exists(folder + "/2026-05-04_1100.json"));
        EXPECT_FALSE(files::exists(folder + "/interview.json"));
        const QStringList hidden = QDir(folder).entryList({".*"}, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        EXPECT_TRUE(hidden.isEmpty()) << hidden.join(' ').toStdString();
        if (damaged) {
            const QStringList aside = state.entryList({"recordings-in-progress.damaged-*.json"});
            ASSERT_EQ(aside.size(), 1);
            EXPECT_EQ(test::readFile(state.filePath(aside[0])), journal);
        }
    }
}

TEST(RecorderKill, WhatWasTypedForTheRecordingOutlivesTheKill)
{
    const Scene scene;
    const QString& folder = scene.folder;
    const QString& journalPath = scene.journalPath;
    const QString& source = scene.source;

    Child child;
    child.process.start(QStringLiteral(VESMAR_RECORDING_CHILD),
                        {journalPath, folder, source, "60000", "Kill call", "Cel rozmowy"});
    ASSERT_TRUE(child.process.waitForStarted());
    ASSERT_TRUE(child.waitFor([&] { return child.recording && child.samples > 0; }));
    child.process.kill(); // SIGKILL
    ASSERT_TRUE(child.process.waitForFinished());

    RecorderModel model(nextLaunch(folder, journalPath));
    std::vector<SavedMeeting> saved;
    model.onMeetingSaved = [&](const SavedMeeting& m) { saved.push_back(m); };
    model.findInterrupted();
    ASSERT_EQ(model.interrupted().size(), 1);
    model.finishAllInterrupted();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].plan, MeetingExtractsPlan(QStringLiteral("Cel rozmowy (edited)"), QStringList{"summary", "tasks"}));
    const auto record = MeetingRecord::read(saved[0].files.json());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->title, "Kill call");
}

} // namespace
} // namespace vesmar

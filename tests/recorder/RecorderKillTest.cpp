// A recording killed with SIGKILL at random moments: the next launch offers what was
// recorded, finishing it loses at most the last second, and no other meeting changes.
#include "recorder/RecorderModel.h"

#include "audio/WAVReader.h"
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

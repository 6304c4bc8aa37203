// The program itself started with "--replay": the command line, refused files, a missing
// live model, and whole runs on tiny random-weight models (the live model in the user's
// models folder, the Whisper model in a folder given with "--models").
#include "parakeet/NemoFixture.h"
#include "whisper/ModelFixture.h"

#include "engines/ParakeetSpeechEngine.h"
#include "finalpass/FinalModel.h"
#include "finalpass/WhisperModels.h"
#include "recording/Replay.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>

namespace vesmar {
namespace {

struct Ran {
    int code = -1;
    QStringList out;
    QString err;
};

class ReplayBinary : public ::testing::Test {
protected:
    Ran replay(const QStringList& args, int timeoutMs = 120000)
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_DATA_HOME", dataHome());
        environment.insert("XDG_CONFIG_HOME", home.filePath("config"));
        environment.insert("TMPDIR", home.filePath("tmp"));
        process.setProcessEnvironment(environment);
        QDir().mkpath(home.filePath("tmp"));
        process.start(QStringLiteral(VESMAR_APP), QStringList{"--replay"} + args);
        EXPECT_TRUE(process.waitForFinished(timeoutMs)) << args.join(' ').toStdString();
        Ran ran;
        ran.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        ran.out = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ran.err = QString::fromUtf8(process.readAllStandardError());
        return ran;
    }

    QString dataHome() const { return home.filePath("data"); }

    // A tiny live model, padded (sparsely) to the published file's size so that the
    // program takes it for the real one; a tar ends at its zero blocks.
    void installLiveModel()
    {
        const QString folder = dataHome() + "/Vesmar/Models/parakeet-tdt-0.6b-v3";
        ASSERT_TRUE(QDir().mkpath(folder));
        const std::string path = QFile::encodeName(folder + "/" + ParakeetSpeechEngine::modelFileName).toStdString();
        parakeet::test::TinyNemo{}.write(path);
        std::filesystem::resize_file(path, ParakeetSpeechEngine::modelBytes);
    }

    // A tiny Whisper model where a folder given by hand keeps it (no completion marker).
    QString modelsFolder(FinalModel model)
    {
        const QString root = home.filePath("whisper");
        const WhisperModels store(root, false, std::make_shared<NetworkGate>(false, NetworkGate::LibraryLocks{}));
        EXPECT_TRUE(QDir().mkpath(store.modelFolder(model)));
        whisper::test::TinyModel{}.write(QFile::encodeName(store.modelFile(model)).toStdString());
        return root;
    }

    QString speech(double seconds)
    {
        const QString file = home.filePath("speech.wav");
        test::writeWavFile(file, test::sineWave(220, seconds, 16000, 0.3f), 16000, 1, test::WavSampleFormat::pcm16);
        return file;
    }

    QTemporaryDir home;
};

TEST_F(ReplayBinary, EveryBadCommandLineIsAUsageError)
{
    const QString usageLine = QStringLiteral("Vesmar: ") + Replay::ReplayError::usage().description() + QLatin1Char('\n');
    const QStringList cases[] = {
        {},
        {"--lang", "pl", "a.wav"},
        {"a.wav", "--lang", "PL"},
        {"a.wav", "--lang", "xx"},
        {"a.wav", "--speed", "0"},
        {"a.wav", "--speed", "-1"},
        {"a.wav", "--speed", "nan"},
        {"a.wav", "--speed", "2x"},
        {"a.wav", "--speed", " 2"},
        {"a.wav", "--speed", "inf"},
        {"a.wav", "--chunk", "infinity"},
        {"a.wav", "--chunk", "0"},
        {"a.wav", "--left", "-0.5"},
        {"a.wav", "--right", "inf"},
        {"a.wav", "--preview-period", "0.049"},
        {"a.wav", "--preview-period", "60.5"},
        {"a.wav", "--no-preview", "--preview-period", "1"},
        {"a.wav", "--preview-period", "1", "--no-preview"},
        {"a.wav", "--models", "/m"},
        {"a.wav", "--final", "small"},
        {"a.wav", "--final", "Turbo", "--models", "/m"},
        {"a.wav", "--out"},
        {"a.wav", "--out", "/o", "--lang"},
        {"a.wav", "b.wav"},
        {"a.wav", "--unknown", "1"},
    };
    for (const QStringList& args : cases) {
        const Ran ran = replay(args);
        EXPECT_EQ(ran.code, 1) << args.join(' ').toStdString();
        EXPECT_EQ(ran.err, usageLine) << args.join(' ').toStdString();
        EXPECT_TRUE(ran.out.isEmpty()) << args.join(' ').toStdString();
    }
}

TEST_F(ReplayBinary, RefusedFilesPrintNothingOnStandardOutput)
{
    const QString wide = home.filePath("wide.wav");
    test::writeWavFile(wide, test::sineWave(440, 0.5, 48000), 48000, 1);
    Ran ran = replay({wide});
    EXPECT_EQ(ran.code, 1);
    EXPECT_EQ(ran.err, "Vesmar: expected 16 kHz mono, got 48000.0 Hz, 1 ch\n");
    EXPECT_TRUE(ran.out.isEmpty()) << ran.out.join('\n').toStdString();

    ran = replay({home.filePath("missing.wav"), "--final", "turbo", "--models", home.filePath("whisper")});
    EXPECT_EQ(ran.code, 1);
    EXPECT_TRUE(ran.err.startsWith("Vesmar: ")) << ran.err.toStdString();
    EXPECT_TRUE(ran.err.endsWith('\n'));
    EXPECT_EQ(ran.err.count('\n'), 1) << ran.err.toStdString();
    EXPECT_TRUE(ran.out.isEmpty());
}

TEST_F(ReplayBinary, WithoutTheLiveModelOnlyTheHeaderIsPrinted)
{
    const QString out = home.filePath("out");
    const Ran ran = replay({speech(1), "--out", out});
    EXPECT_EQ(ran.code, 1);
    EXPECT_EQ(ran.err, "Vesmar: replay incomplete: the live model is not on this Mac; download it in the app. The "
                       "replay never downloads\n");
    EXPECT_EQ(ran.out, (QStringList{"out: " + out, "input: 1.0 s, language pl, speed 1x",
                                    "window: chunk 2.0 s, left 2.0 s, right 2.0 s, preview 0.5 s"}));
    EXPECT_FALSE(QFileInfo::exists(out));
}

TEST_F(ReplayBinary, AWholeRunWithTheFinalPass)
{
    installLiveModel();
    const QString models = modelsFolder(FinalModel::turbo);
    const QString out = home.filePath("out");
    const Ran ran = replay({speech(3), "--out", out, "--speed", "2", "--lang", "en", "--no-preview", "--chunk", "1",
                            "--final", "turbo", "--models", models});
    ASSERT_EQ(ran.code, 0) << ran.err.toStdString() << ran.out.join('\n').toStdString();
    EXPECT_EQ(ran.err, QString());
    const QString all = ran.out.join('\n');
    ASSERT_GE(ran.out.size(), 16) << all.toStdString();

    EXPECT_EQ(ran.out[0], "out: " + out);
    EXPECT_EQ(ran.out[1], "input: 3.0 s, language en, speed 2x");
    EXPECT_EQ(ran.out[2], "window: chunk 1.0 s, left 2.0 s, right 2.0 s, no preview");
    EXPECT_EQ(ran.out[3], "model: loading");
    EXPECT_EQ(ran.out[4], "model: ready");
    const QRegularExpression timing(R"(^ +\d+\.\d\d +\d+\.\d\d  lag +-?\d+\.\d\d  .*$)");
    qsizetype i = 5;
    while (i < ran.out.size() && timing.match(ran.out[i]).hasMatch())
        ++i;
    const qsizetype segments = i - 5;
    ASSERT_LT(i + 10, ran.out.size() + 1) << all.toStdString();
    EXPECT_EQ(ran.out[i++], "segments: " + QString::number(segments));
    EXPECT_TRUE(QRegularExpression(segments ? R"(^lag median: -?\d+\.\d\d s, around minute 5: n/a, final: -?\d+\.\d\d s$)"
                                            : R"(^lag median: n/a, around minute 5: n/a, final: n/a$)")
                    .match(ran.out[i++])
                    .hasMatch())
        << all.toStdString();
    EXPECT_TRUE(QRegularExpression(R"(^first shown: median (n/a|\d+\.\d\d s), p90 (n/a|\d+\.\d\d s), max (n/a|\d+\.\d\d s) \(\d+ tokens\)$)")
                    .match(ran.out[i++])
                    .hasMatch())
        << all.toStdString();
    EXPECT_EQ(ran.out[i++], "audio: input 3.00 s, WAV 3.00 s");
    const QString wav = ran.out[i++];
    EXPECT_TRUE(wav.startsWith(out + "/") && wav.endsWith(".wav")) << wav.toStdString();
    const QString stem = wav.chopped(4);
    EXPECT_EQ(ran.out[i++], stem + "_live.md");
    EXPECT_EQ(ran.out[i++], stem + ".json");

    EXPECT_EQ(ran.out[i++], "final: Whisper large-v3-turbo (Vesmar Whisper engine, ggml-large-v3-turbo.bin), from " + models);
    // A progress line for each tenth the 50 ms checks saw (a tiny model may finish before one).
    const QRegularExpression progress(R"(^final: ([ \d]{3})% after \d+\.\d s$)");
    int lastPercent = -1;
    while (i < ran.out.size() && progress.match(ran.out[i]).hasMatch()) {
        const int percent = progress.match(ran.out[i++]).captured(1).trimmed().toInt();
        EXPECT_GT(percent, lastPercent);
        lastPercent = percent;
    }
    ASSERT_EQ(ran.out.size(), i + 2) << all.toStdString();
    EXPECT_TRUE(QRegularExpression(R"(^final: load \d+\.\d s, transcribe \d+\.\d s$)").match(ran.out[i]).hasMatch())
        << ran.out[i].toStdString();
    EXPECT_EQ(ran.out[i + 1], stem + ".md");

    EXPECT_TRUE(QFileInfo::exists(stem + ".md"));
    QFile json(stem + ".json");
    ASSERT_TRUE(json.open(QIODevice::ReadOnly));
    const QJsonObject meeting = QJsonDocument::fromJson(json.readAll()).object();
    EXPECT_TRUE(meeting.contains("final")) << QJsonDocument(meeting).toJson().toStdString();
}

TEST_F(ReplayBinary, AFinalModelNotInTheFolderIsNeverDownloaded)
{
    installLiveModel();
    const QString models = modelsFolder(FinalModel::largeV3);
    const QString out = home.filePath("out");
    const Ran ran = replay({speech(1), "--out", out, "--speed", "4", "--no-preview", "--final", "turbo", "--models", models});
    EXPECT_EQ(ran.code, 1);
    EXPECT_EQ(ran.err, "Vesmar: replay incomplete: final model turbo is not in " + models +
                           "; the replay never downloads\n");
    ASSERT_FALSE(ran.out.isEmpty());
    EXPECT_TRUE(ran.out.last().endsWith(".json")) << ran.out.join('\n').toStdString();
    EXPECT_TRUE(ran.out.filter(QRegularExpression("^final:")).isEmpty()) << ran.out.join('\n').toStdString();
}

} // namespace
} // namespace vesmar

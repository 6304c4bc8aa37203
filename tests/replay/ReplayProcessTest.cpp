// The replay mode run as a process: its standard output, standard error and exit codes.
#include "recording/Replay.h"
#include "support/TestSupport.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vesmar {
namespace {

struct Ran {
    int code = -1;
    QStringList out;
    QString err;
};

Ran replay(const QStringList& args)
{
    QProcess process;
    process.start(QStringLiteral(VESMAR_REPLAY_CHILD), args);
    EXPECT_TRUE(process.waitForFinished(60000));
    Ran ran;
    ran.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    ran.out = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ran.err = QString::fromUtf8(process.readAllStandardError());
    return ran;
}

TEST(ReplayProcess, UsageErrorsGoToStandardErrorWithExitCodeOne)
{
    const QString usageLine = QStringLiteral("Vesmar: ") + Replay::ReplayError::usage().description() + QLatin1Char('\n');
    for (const QStringList& args : {QStringList{}, QStringList{"--lang", "pl"}, QStringList{"a.wav", "--speed", "0"},
                                    QStringList{"a.wav", "--models", "/m"}}) {
        const Ran ran = replay(args);
        EXPECT_EQ(ran.code, 1) << args.join(' ').toStdString();
        EXPECT_EQ(ran.err, usageLine);
        EXPECT_TRUE(ran.out.isEmpty());
    }
}

TEST(ReplayProcess, RefusedFileAndMissingModel)
{
    QTemporaryDir dir;
    const QString wide = dir.filePath("wide.wav");
    test::writeWavFile(wide, test::sineWave(440, 0.5, 48000), 48000, 1);
    Ran ran = replay({wide});
    EXPECT_EQ(ran.code, 1);
    EXPECT_EQ(ran.err, "Vesmar: expected 16 kHz mono, got 48000.0 Hz, 1 ch\n");
    EXPECT_TRUE(ran.out.isEmpty());

    const QString file = dir.filePath("speech.wav");
    test::writeWavFile(file, test::sineWave(220, 1, 16000), 16000, 1, test::WavSampleFormat::pcm16);
    ran = replay({"--no-model", file, "--out", dir.filePath("out")});
    EXPECT_EQ(ran.code, 1);
    EXPECT_EQ(ran.err, "Vesmar: replay incomplete: the live model is not on this Mac; download it in the app. The "
                       "replay never downloads\n");
    EXPECT_EQ(ran.out.size(), 3);
}

TEST(ReplayProcess, WholeRunPrintsItsReport)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("speech.wav");
    test::writeWavFile(file, test::sineWave(220, 2, 16000, 0.3f), 16000, 1, test::WavSampleFormat::pcm16);
    const QString out = dir.filePath("out");
    const Ran ran = replay({file, "--out", out, "--speed", "4", "--lang", "en", "--no-preview", "--left", "1"});
    ASSERT_EQ(ran.code, 0) << ran.err.toStdString();
    EXPECT_TRUE(ran.err.isEmpty());
    ASSERT_EQ(ran.out.size(), 14) << ran.out.join('\n').toStdString();
    EXPECT_EQ(ran.out[0], "out: " + out);
    EXPECT_EQ(ran.out[1], "input: 2.0 s, language en, speed 4x");
    EXPECT_EQ(ran.out[2], "window: chunk 2.0 s, left 1.0 s, right 2.0 s, no preview");
    EXPECT_EQ(ran.out[3], "model: loading");
    EXPECT_EQ(ran.out[4], "model: ready");
    const QRegularExpression timing(R"(^ +\d+\.\d\d +\d+\.\d\d  lag +-?\d+\.\d\d  \S.*$)");
    EXPECT_TRUE(timing.match(ran.out[5]).hasMatch()) << ran.out[5].toStdString();
    EXPECT_TRUE(timing.match(ran.out[6]).hasMatch()) << ran.out[6].toStdString();
    EXPECT_EQ(ran.out[7], "segments: 2");
    EXPECT_TRUE(QRegularExpression(R"(^lag median: -?\d+\.\d\d s, around minute 5: n/a, final: -?\d+\.\d\d s$)")
                    .match(ran.out[8])
                    .hasMatch())
        << ran.out[8].toStdString();
    EXPECT_TRUE(QRegularExpression(R"(^first shown: median (n/a|\d+\.\d\d s), p90 .*, max .* \(\d+ tokens\)$)")
                    .match(ran.out[9])
                    .hasMatch())
        << ran.out[9].toStdString();
    EXPECT_EQ(ran.out[10], "audio: input 2.00 s, WAV 2.00 s");
    EXPECT_TRUE(ran.out[11].startsWith(out + "/") && ran.out[11].endsWith(".wav"));
    EXPECT_TRUE(ran.out[12].endsWith("_live.md"));
    EXPECT_TRUE(ran.out[13].endsWith(".json"));
}

} // namespace
} // namespace vesmar

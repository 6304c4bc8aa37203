// The replay over the FFmpeg file source: refused files and a whole run on a real file.
#include "replay/ReplayMode.h"

#include "audio/WAVReader.h"
#include "recording/FakeSpeechEngine.h"
#include "support/TestSupport.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vesmar {
namespace {

using namespace std::chrono_literals;

TEST(ReplayMode, RefusedFilesSayWhy)
{
    QTemporaryDir dir;
    const QString wide = dir.filePath("wide.wav");
    test::writeWavFile(wide, test::sineWave(440, 0.5, 48000), 48000, 1);
    const auto refused = openReplayFile(wide, 1.0);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "expected 16 kHz mono, got 48000.0 Hz, 1 ch");
    EXPECT_FALSE(openReplayFile(dir.filePath("missing.wav"), 1.0));
}

TEST(ReplayMode, RunsARealFileThroughTheSession)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("speech.wav");
    test::writeWavFile(file, test::sineWave(220, 3, 16000, 0.3f), 16000, 1, test::WavSampleFormat::pcm16);
    auto engine = std::make_shared<test::FakeSpeechEngine>();
    engine->script.finalUpdate = {0, {test::tok("\u2581Hello.", 0.5, 1.0)}, 1, true};
    Replay::Services services;
    services.open = openReplayFile;
    services.engine = engine;
    QStringList out, err;
    services.emit = [&](const QString& line) { out << line; };
    auto code = Replay::run({file, "--out", dir.filePath("out"), "--speed", "8", "--no-preview"}, services,
                            [&](const QString& line) { err << line; });
    ASSERT_TRUE(test::waitForFuture(code, 60s));
    EXPECT_EQ(code.result(), 0) << err.join('\n').toStdString();
    EXPECT_TRUE(out.contains("input: 3.0 s, language pl, speed 8x")) << out.join('\n').toStdString();
    EXPECT_TRUE(out.contains("segments: 1"));
    EXPECT_TRUE(out.contains("audio: input 3.00 s, WAV 3.00 s"));
    const QString wav = out.filter(QRegularExpression(R"(\d\.wav$)")).value(0);
    ASSERT_FALSE(wav.isEmpty());
    const auto samples = readAppWAVSamples(wav);
    ASSERT_TRUE(samples);
    EXPECT_EQ(samples->size(), 48000u);
}

} // namespace
} // namespace vesmar

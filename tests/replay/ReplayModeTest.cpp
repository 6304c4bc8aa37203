// The replay over the FFmpeg file source: refused files and a whole run on a real file.
#include "base/Tasks.h"
#include "replay/ReplayMode.h"

#include "audio/WAVReader.h"
#include "finalpass/StubModels.h"
#include "recording/FakeSpeechEngine.h"
#include "support/TestSupport.h"

#include <QFileInfo>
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

// Answers every pass at once with the given outcome.
class AnsweringTranscriber final : public FinalTranscriber {
public:
    using Answer = std::expected<QList<Segment>, FinalTranscriberFailure>;
    explicit AnsweringTranscriber(Answer answer) : answer_(std::move(answer)) {}
    QFuture<Answer> transcribe(std::vector<float>, TranscriptLanguage, FinalModel, std::optional<QList<AudioSpan>>,
                               Progress, CancellationToken) override
    {
        return readyFuture(answer_);
    }
    QFuture<void> unload() override
    {
        ++unloads;
        return readyFuture();
    }
    std::atomic_int unloads{0};

private:
    Answer answer_;
};

TEST(ReplayMode, TheFinalPassEndsTheRunWithItsState)
{
    struct Case {
        std::set<FinalModel> present;
        AnsweringTranscriber::Answer answer;
        QString problem; // empty: the run completes
    };
    const Case cases[] = {
        {{FinalModel::turbo}, QList<Segment>{{0.5, 1.0, QStringLiteral("Hello.")}}, {}},
        {{FinalModel::turbo}, std::unexpected(FinalTranscriptError::modelMissing(FinalModel::turbo)), "final pass: needsModel"},
        {{FinalModel::turbo}, std::unexpected(FinalTranscriptError::engineFailed("no")), "final pass: failed(model)"},
        {{FinalModel::turbo}, std::unexpected(CancellationError{}), "final pass: cancelled"},
        {{FinalModel::largeV3}, QList<Segment>{}, "final model turbo is not in MODELS; the replay never downloads"},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString file = dir.filePath("speech.wav");
        test::writeWavFile(file, test::sineWave(220, 1, 16000, 0.3f), 16000, 1, test::WavSampleFormat::pcm16);
        auto engine = std::make_shared<test::FakeSpeechEngine>();
        auto models = std::make_shared<test::StubModels>();
        models->present = c.present;
        auto transcriber = std::make_shared<AnsweringTranscriber>(c.answer);
        Replay::Services services;
        services.open = openReplayFile;
        services.engine = engine;
        services.finalModels = models;
        services.finalTranscriber = transcriber;
        QStringList out, err;
        services.emit = [&](const QString& line) { out << line; };
        const QString modelsFolder = dir.filePath("models");
        auto code = Replay::run({file, "--out", dir.filePath("out"), "--speed", "8", "--no-preview", "--final", "turbo",
                                 "--models", modelsFolder},
                                services, [&](const QString& line) { err << line; });
        ASSERT_TRUE(test::waitForFuture(code, 60s));
        const QString shown = out.join('\n') + '\n' + err.join('\n');
        const qsizetype json = out.indexOf(QRegularExpression(R"(.*\.json)"));
        ASSERT_GE(json, 0) << shown.toStdString();
        const QStringList finalLines = out.mid(json + 1);
        if (c.problem.startsWith("final model")) {
            EXPECT_EQ(code.result(), 1);
            EXPECT_TRUE(finalLines.isEmpty()) << shown.toStdString();
            EXPECT_EQ(err, QStringList{"Vesmar: replay incomplete: " + QString(c.problem).replace("MODELS", modelsFolder)});
            continue;
        }
        ASSERT_GE(finalLines.size(), 2) << shown.toStdString();
        EXPECT_EQ(finalLines[0], "final: Whisper large-v3-turbo (Vesmar Whisper engine, ggml-large-v3-turbo.bin), from "
                                     + modelsFolder);
        // The engine's unload after the queue went idle has run before the run ended.
        EXPECT_EQ(transcriber->unloads.load(), 1);
        if (c.problem.isEmpty()) {
            EXPECT_EQ(code.result(), 0) << shown.toStdString();
            EXPECT_TRUE(err.isEmpty());
            EXPECT_TRUE(finalLines.last().endsWith(".md"));
            EXPECT_TRUE(QFileInfo::exists(finalLines.last()));
            continue;
        }
        EXPECT_EQ(code.result(), 1);
        ASSERT_EQ(finalLines.size(), 2) << shown.toStdString();
        // Nothing was transcribed: the whole wait counts as loading.
        EXPECT_TRUE(QRegularExpression(R"(^final: load \d+\.\d s, transcribe 0\.0 s$)").match(finalLines[1]).hasMatch())
            << finalLines[1].toStdString();
        EXPECT_EQ(err, QStringList{"Vesmar: replay incomplete: " + c.problem});
    }
}

} // namespace
} // namespace vesmar

#include "ModelFixture.h"

#include "engines/WhisperEngineRuntime.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

namespace vesmar {
namespace {

using namespace std::chrono_literals;

// The final transcriber over our engine and a tiny random-weight model in a real store.
class WhisperEngineFinalTranscriberTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir().mkpath(models.modelFolder(FinalModel::turbo));
        whisper::test::TinyModel tiny;
        tiny.write(QFile::encodeName(models.modelFile(FinalModel::turbo)).toStdString());
        QFile marker(models.markerFile(FinalModel::turbo));
        ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    }

    static std::vector<float> noise(double seconds)
    {
        std::mt19937 random(5);
        std::normal_distribution<float> normal(0.0f, 0.1f);
        std::vector<float> v(static_cast<std::size_t>(seconds * 16000));
        for (float& x : v)
            x = normal(random);
        return v;
    }

    QTemporaryDir root;
    WhisperModels models{root.path(), true, std::make_shared<NetworkGate>(false, NetworkGate::LibraryLocks{})};
    std::shared_ptr<WhisperFinalTranscriber> transcriber =
        std::make_shared<WhisperFinalTranscriber>(models, std::make_shared<WhisperEngineRuntime>(2));
};

TEST_F(WhisperEngineFinalTranscriberTest, TranscribesWithinTheRecordingAndUnloads)
{
    std::vector<FinalPassStage> stages;
    std::mutex mutex;
    auto pass = transcriber->transcribe(noise(12.0), TranscriptLanguage::de, FinalModel::turbo,
                                        QList<AudioSpan>{{1.0, 11.0}},
                                        [&](const FinalPassStage& s) {
                                            std::lock_guard lock(mutex);
                                            stages.push_back(s);
                                        },
                                        {});
    ASSERT_TRUE(test::waitForFuture(pass, 60s));
    const auto result = pass.result();
    ASSERT_TRUE(result.has_value());
    for (const Segment& s : *result) {
        EXPECT_GE(s.start, 1.0);
        EXPECT_LE(s.end, 11.0 + 1e-6);
        EXPECT_FALSE(s.text.isEmpty());
        EXPECT_EQ(s.text, s.text.trimmed());
    }
    ASSERT_GE(stages.size(), 2u);
    EXPECT_EQ(stages[0], FinalPassStage::loadingModel());
    EXPECT_EQ(stages[1], FinalPassStage::transcribing(0.0));
    EXPECT_EQ(transcriber->loadedModel(), FinalModel::turbo);
    EXPECT_TRUE(test::waitForFuture(transcriber->unload(), 20s));
    EXPECT_EQ(transcriber->loadedModel(), std::nullopt);
}

TEST_F(WhisperEngineFinalTranscriberTest, ADamagedFileIsABrokenModel)
{
    QFile file(models.modelFile(FinalModel::turbo));
    ASSERT_TRUE(file.resize(file.size() / 2));
    auto pass = transcriber->transcribe(noise(2.0), TranscriptLanguage::en, FinalModel::turbo, std::nullopt, {}, {});
    ASSERT_TRUE(test::waitForFuture(pass, 60s));
    const auto result = pass.result();
    ASSERT_FALSE(result.has_value());
    const auto* error = std::get_if<FinalTranscriptError>(&result.error());
    ASSERT_TRUE(error);
    const auto* broken = error->as<FinalTranscriptError::ModelBroken>();
    ASSERT_TRUE(broken);
    EXPECT_EQ(broken->model, FinalModel::turbo);
    EXPECT_FALSE(broken->tokenizer); // the vocabulary lives in the file: the whole file is fetched again
    EXPECT_TRUE(broken->text.startsWith("VesmarEngines.WhisperLoadFailure")) << qPrintable(broken->text);
}

TEST_F(WhisperEngineFinalTranscriberTest, UnloadStopsARunningPass)
{
    std::atomic_bool transcribing = false;
    auto pass = transcriber->transcribe(noise(300.0), TranscriptLanguage::en, FinalModel::turbo, std::nullopt,
                                        [&](const FinalPassStage& s) {
                                            if (std::holds_alternative<FinalPassStage::Transcribing>(s.value))
                                                transcribing = true;
                                        },
                                        {});
    ASSERT_TRUE(test::waitUntil([&] { return transcribing.load(); }, 60s));
    auto unloaded = transcriber->unload();
    ASSERT_TRUE(test::waitForFuture(pass, 60s));
    ASSERT_TRUE(test::waitForFuture(unloaded, 60s));
    EXPECT_EQ(pass.result(), std::unexpected(FinalTranscriberFailure(CancellationError{})));
    EXPECT_EQ(transcriber->loadedModel(), std::nullopt);
}

} // namespace
} // namespace vesmar

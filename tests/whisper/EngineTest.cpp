#include "ModelFixture.h"

#include "common/ReleasedMemory.h"
#include "whisper/WhisperEngine.h"
#include "whisper/WhisperMel.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <future>
#include <thread>
#include <random>

namespace vesmar::whisper {

using namespace engines;
namespace {

using test::TinyModel;

class WhisperEngineTest : public ::testing::Test {
protected:
    std::unique_ptr<WhisperEngine> load(const TinyModel& model, int threads = 2)
    {
        const std::string path = dir.filePath(QStringLiteral("model.bin")).toStdString();
        model.write(path);
        auto engine = WhisperEngine::load(path, {threads});
        EXPECT_TRUE(engine.has_value()) << (engine ? "" : loadFailureName(engine.error().kind));
        return engine ? std::move(*engine) : nullptr;
    }

    static std::vector<float> noise(double seconds)
    {
        std::mt19937 random(5);
        std::normal_distribution<float> normal(0.0f, 0.1f);
        std::vector<float> v(static_cast<std::size_t>(seconds * sampleRate));
        for (float& x : v)
            x = normal(random);
        return v;
    }

    static std::vector<float> window(float value, int melBins)
    {
        return std::vector<float>(static_cast<std::size_t>(melBins) * windowFrames, value);
    }

    QTemporaryDir dir;
};

TEST_F(WhisperEngineTest, QuantizedModelsGiveNearlyTheLogitsOfTheFloatModel)
{
    const Vocabulary* vocabulary = nullptr;
    std::vector<float> reference;
    for (TensorType type : {TensorType::f32, TensorType::f16, TensorType::q8_0, TensorType::q5_0, TensorType::q5_1}) {
        SCOPED_TRACE(tensorTypeName(type));
        TinyModel tiny;
        tiny.matrixType = type; // same seed, so the same weights before quantization
        auto engine = load(tiny);
        ASSERT_TRUE(engine);
        vocabulary = &engine->vocabulary();
        WhisperNetwork& net = *engine->network();
        net.encode(window(0.3f, 80), {});
        std::vector<float> logits(static_cast<std::size_t>(vocabulary->size()));
        const Token prompt[] = {vocabulary->startOfTranscript, *vocabulary->languageToken("en"), vocabulary->transcribe};
        net.decode(prompt, logits, {});
        if (type == TensorType::f32) {
            reference = logits;
            continue;
        }
        double error = 0, norm = 0;
        for (std::size_t i = 0; i < logits.size(); ++i) {
            error += (logits[i] - reference[i]) * (logits[i] - reference[i]);
            norm += reference[i] * reference[i];
        }
        const double tolerance = type == TensorType::f16 ? 0.01 : type == TensorType::q8_0 ? 0.05 : 0.2;
        EXPECT_LT(std::sqrt(error / norm), tolerance);
    }
}

// A cancel stops the encoder at its next layer: a large model's window takes seconds to encode,
// which a quit would otherwise wait for.
TEST_F(WhisperEngineTest, ACancelStopsTheEncoderAtItsNextLayer)
{
    TinyModel tiny;
    tiny.audioLayers = 3;
    auto engine = load(tiny);
    ASSERT_TRUE(engine);
    int asked = 0;
    EXPECT_FALSE(engine->network()->encode(window(0.1f, 80), [&] { return ++asked == 2; }));
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(engine->network()->encode(window(0.1f, 80), [] { return false; }));
}

// A window whose encode a cancel ended is not decoded: the cross-attention keys are still
// those of the window before it, whose text a decode would give again.
TEST_F(WhisperEngineTest, AWindowACancelEndedIsNotDecoded)
{
    TinyModel tiny;
    tiny.audioLayers = 3;
    auto engine = load(tiny);
    ASSERT_TRUE(engine);
    WhisperNetwork& net = *engine->network();
    const Vocabulary& vocabulary = engine->vocabulary();
    const Token prompt[] = {vocabulary.startOfTranscript, *vocabulary.languageToken("en"), vocabulary.transcribe};
    const auto size = static_cast<std::size_t>(vocabulary.size());
    constexpr float untouched = 1234.5f;
    std::vector<float> logits(size, untouched);
    EXPECT_FALSE(net.decode(prompt, logits, logits)) << "no window encoded yet";

    ASSERT_TRUE(net.encode(window(0.3f, 80), {}));
    std::vector<float> first(size);
    ASSERT_TRUE(net.decode(prompt, first, {}));
    int asked = 0;
    ASSERT_FALSE(net.encode(window(-0.2f, 80), [&] { return ++asked == 2; }));
    net.resetText();
    EXPECT_FALSE(net.decode(prompt, logits, logits));
    EXPECT_EQ(std::count(logits.begin(), logits.end(), untouched), std::ptrdiff_t(size)) << "logits written";

    ASSERT_TRUE(net.encode(window(0.3f, 80), {}));
    ASSERT_TRUE(net.decode(prompt, logits, {}));
    for (std::size_t i = 0; i < size; i += 97)
        ASSERT_NEAR(logits[i], first[i], 1e-4) << i;
}

TEST_F(WhisperEngineTest, StepwiseDecodingMatchesOneBatch)
{
    // Ten tokens at once take the matrix-product path; one at a time, the cached keys and values.
    auto engine = load(TinyModel{});
    ASSERT_TRUE(engine);
    WhisperNetwork& net = *engine->network();
    net.encode(window(-0.2f, 80), {});
    const auto size = static_cast<std::size_t>(engine->vocabulary().size());
    const std::vector<Token> tokens{50258, 50259, 50359, 300, 12, 77, 250, 50364, 1000, 5};
    std::vector<float> batchLast(size), batchFirst(size), stepLast(size), stepFirst(size);
    net.decode(tokens, batchLast, batchFirst);
    net.resetText();
    for (std::size_t i = 0; i < tokens.size(); ++i)
        net.decode(std::span(&tokens[i], 1), stepLast, i == 0 ? std::span<float>(stepFirst) : std::span<float>());
    for (std::size_t i = 0; i < size; i += 97) {
        ASSERT_NEAR(batchLast[i], stepLast[i], 1e-3) << i;
        ASSERT_NEAR(batchFirst[i], stepFirst[i], 1e-3) << i;
    }
}

TEST_F(WhisperEngineTest, TranscriptionIsRepeatableAndUnloadFreesTheModel)
{
    TinyModel tiny;
    tiny.storedWords = 50257; // every text token has its bytes
    auto engine = load(tiny);
    ASSERT_TRUE(engine);
    DecodingOptions options;
    options.language = "pl";
    options.sampleLength = 12;
    options.noSpeechThreshold = 2.0f; // random weights: never skip a window
    options.seed = 3;
    const auto audio = noise(30.0);
    int batches = 0;
    const auto first = engine->transcribe(audio, options, [&](std::span<const Segment>) { ++batches; });
    const auto second = engine->transcribe(audio, options);
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(second.has_value());
    ASSERT_FALSE(first->empty());
    ASSERT_EQ(first->size(), second->size());
    for (std::size_t i = 0; i < first->size(); ++i) {
        EXPECT_EQ((*first)[i].tokens, (*second)[i].tokens);
        EXPECT_EQ((*first)[i].start, (*second)[i].start);
        EXPECT_LE((*first)[i].end, 30.0); // never past the audio
    }
    EXPECT_EQ(batches, first->empty() ? 0 : 1);

    int checks = 0;
    const auto cancelled = engine->transcribe(audio, options, {}, [&] { return ++checks > 2; });
    ASSERT_FALSE(cancelled.has_value());
    EXPECT_EQ(cancelled.error().kind, TranscribeFailure::Kind::cancelled);

    engine->unload();
    EXPECT_FALSE(engine->isLoaded());
    EXPECT_EQ(engine->transcribe(audio, options).error().kind, TranscribeFailure::Kind::notLoaded);
}

// A pass loads its model on a thread of its own, and the weights are freed in blocks the C
// library would keep: after the unload the process holds about what it held before the load.
TEST_F(WhisperEngineTest, UnloadGivesTheMemoryBack)
{
    TinyModel big; // about 300 MB of weights
    big.audioState = big.textState = 512;
    big.audioHeads = big.textHeads = 8;
    big.audioLayers = 8;
    big.textLayers = 4;
    const std::string path = dir.filePath(QStringLiteral("big.bin")).toStdString();
    big.write(path);

    const std::int64_t before = residentMemoryBytes();
    std::int64_t loaded = 0;
    std::thread pass([&] {
        auto engine = WhisperEngine::load(path, {2});
        if (!engine)
            return;
        loaded = residentMemoryBytes();
        (*engine)->unload();
    });
    pass.join();
    const std::int64_t after = residentMemoryBytes();
    ASSERT_GT(loaded - before, std::int64_t{200} << 20) << "the model did not load";
    EXPECT_LT(after - before, (loaded - before) / 4) << "before " << (before >> 20) << " MB, loaded " << (loaded >> 20)
                                                      << " MB, after the unload " << (after >> 20) << " MB";
}

TEST_F(WhisperEngineTest, UnloadWaitsForARunningTranscription)
{
    auto engine = load(TinyModel{});
    ASSERT_TRUE(engine);
    DecodingOptions options;
    options.noSpeechThreshold = 2.0f;
    const auto audio = noise(120.0);
    std::promise<void> started;
    std::atomic<bool> freedWhileRunning = false;
    bool first = true;
    std::expected<std::vector<Segment>, TranscribeFailure> result;
    std::thread pass([&] {
        result = engine->transcribe(audio, options, {}, [&] {
            if (!engine->isLoaded())
                freedWhileRunning = true;
            if (first) {
                first = false;
                started.set_value();
            }
            return false; // only unload stops it
        });
    });
    // Bounded, and the pass is joined either way: a pass that never starts fails the test here.
    const bool began = started.get_future().wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    engine->unload();
    pass.join();
    ASSERT_TRUE(began);
    EXPECT_FALSE(freedWhileRunning);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, TranscribeFailure::Kind::cancelled);
    EXPECT_FALSE(engine->isLoaded());
    EXPECT_EQ(engine->transcribe(audio, options).error().kind, TranscribeFailure::Kind::notLoaded);
}

TEST_F(WhisperEngineTest, RefusesModelsTheNetworkCannotUse)
{
    struct Case {
        const char* name;
        TinyModel model;
        LoadFailure::Kind kind;
    };
    TinyModel missing;
    missing.skipTensors = {"decoder.blocks.0.cross_attn.value.bias"};
    TinyModel smallVocabulary;
    smallVocabulary.vocabularySize = 50000;
    TinyModel shortContext;
    shortContext.audioContext = 1000;
    const Case cases[] = {
        {"missing tensor", missing, LoadFailure::Kind::missingTensor},
        {"unknown vocabulary layout", smallVocabulary, LoadFailure::Kind::badHyperParameters},
        {"not 30 s windows", shortContext, LoadFailure::Kind::badHyperParameters},
    };
    for (const auto& c : cases) {
        const std::string path = dir.filePath(QStringLiteral("bad.bin")).toStdString();
        c.model.write(path);
        const auto engine = WhisperEngine::load(path, {1});
        ASSERT_FALSE(engine.has_value()) << c.name;
        EXPECT_EQ(engine.error().kind, c.kind) << c.name;
    }
}

} // namespace
} // namespace vesmar::whisper

#include "NemoFixture.h"

#include "parakeet/ParakeetDecoder.h"
#include "parakeet/ParakeetModel.h"
#include "parakeet/ParakeetStream.h"
#include "support/TarBytes.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <random>
#include <span>

namespace vesmar::parakeet::test {
namespace {

std::vector<float> speechLike(std::size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<float> s(n);
    double phase = 0;
    for (std::size_t i = 0; i < n; ++i) {
        phase += 0.02 + 0.015 * std::sin(static_cast<double>(i) * 2e-4);
        const double envelope = 0.5 + 0.5 * std::sin(static_cast<double>(i) * 7e-4);
        s[i] = static_cast<float>(0.4 * envelope * std::sin(phase)) +
               0.03f * (static_cast<float>(random() % 2001) / 1000.0f - 1.0f);
    }
    return s;
}

class ParakeetEngine : public testing::Test {
protected:
    std::string write(const TinyNemo& tiny, const char* name = "model.nemo")
    {
        const std::string path = QString(dir.path() + "/" + name).toStdString();
        tiny.write(path);
        return path;
    }
    std::shared_ptr<ParakeetRuntime> runtime()
    {
        auto model = loadParakeetModel(write(TinyNemo{}));
        EXPECT_TRUE(model.has_value()) << model.error();
        return std::make_shared<ParakeetRuntime>(*model, 2);
    }
    QTemporaryDir dir;
};

TEST_F(ParakeetEngine, loadsPlainAndCompressedFilesWithTheirPieces)
{
    for (const bool gzip : {false, true}) {
        TinyNemo tiny;
        tiny.gzip = gzip;
        std::vector<double> progress;
        auto model = loadParakeetModel(write(tiny), [&](double f) { progress.push_back(f); });
        ASSERT_TRUE(model.has_value()) << model.error();
        EXPECT_EQ((*model)->dims.layers, 2);
        EXPECT_EQ((*model)->dims.vocabulary, 6);
        EXPECT_EQ((*model)->durations, (std::vector<int>{0, 1, 2, 3, 4}));
        EXPECT_EQ((*model)->pieces[1], " the");
        // Half floats unless int8 is asked for.
        EXPECT_EQ((*model)->layers[0].feedForward1In.quantized.level, engines::CpuLevel::generic);
        EXPECT_FALSE((*model)->layers[0].feedForward1In.weight.empty());
        EXPECT_EQ((*model)->pieces[5], " z\xc3\xb3\xc5\x82w");
        ASSERT_FALSE(progress.empty());
        EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
        EXPECT_EQ(progress.back(), 1.0);
    }
}

TEST_F(ParakeetEngine, damagedFilesFailToLoadWithAReason)
{
    const std::string good = write(TinyNemo{}, "good.nemo");
    QFile file(QString::fromStdString(good));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const auto variant = [&](const char* name, const QByteArray& content) {
        const QString path = dir.path() + "/" + name;
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(content);
        return path.toStdString();
    };
    QByteArray flipped = bytes;
    const auto at = flipped.indexOf("model_weights/data/1") + 200; // inside the checkpoint's storages
    for (int i = 0; i < 64; ++i)
        flipped[at + i] = static_cast<char>(flipped[at + i] ^ 0x5a);

    TinyNemo foreign;
    foreign.foreignGlobal = true;
    TinyNemo missing;
    missing.skipTensors = {"encoder.layers.1.conv.batch_norm.running_var"};
    TinyNemo noJoint;
    noJoint.skipTensors = {"decoder.prediction.embed.weight"};
    // Refused at its header, as the claim says nothing about what the stream holds.
    const std::string beyond = vesmar::test::gzipped(
        vesmar::test::tarHeader("./model_weights.ckpt", mostUnpackedNemoBytes) + std::string(4096, '\0'));

    struct Case {
        const char* what;
        std::string path;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"absent", QString(dir.path() + "/absent.nemo").toStdString(), "cannot open"},
        {"empty", variant("empty.nemo", {}), "empty"},
        {"not a tar", variant("text.nemo", QByteArray(4000, 'x')), "tar"},
        {"truncated", variant("cut.nemo", bytes.left(bytes.size() / 2)), ""},
        {"damaged storage", variant("flipped.nemo", flipped), ""},
        {"foreign global", write(foreign, "foreign.nemo"), "os.system"},
        {"missing tensor", write(missing, "missing.nemo"), "encoder.layers.1.conv.batch_norm.running_var"},
        {"missing decoder", write(noJoint, "nojoint.nemo"), "lacks"},
        {"compressed, past the model's size", variant("beyond.nemo", QByteArray::fromStdString(beyond)),
         "compressed tar archive too large: member model_weights.ckpt would unpack past"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto model = loadParakeetModel(c.path);
        ASSERT_FALSE(model.has_value());
        EXPECT_FALSE(model.error().empty());
        EXPECT_NE(model.error().find(c.reason), std::string::npos) << model.error();
    }
}

// The config as NeMo writes it, with NeMo's defaults for what it leaves out; values that do
// not fit fail with the key's name.
TEST_F(ParakeetEngine, theConfigReadsAsNemoReadsIt)
{
    const auto edited = [](std::string from, const std::string& what, const std::string& with) {
        const auto at = from.find(what);
        EXPECT_NE(at, std::string::npos) << what;
        return at == std::string::npos ? from : from.replace(at, what.size(), with);
    };
    const std::string plain = TinyNemo{}.yaml();
    struct Case {
        const char* what;
        std::function<void(TinyNemo&)> change;
        std::vector<int> durations;
        bool scalesInput;
    };
    const Case loads[] = {
        {"as saved", [](TinyNemo&) {}, {0, 1, 2, 3, 4}, false},
        {"other durations, one a line", [](TinyNemo& t) { t.durations = {0, 2, 4, 6, 8}; }, {0, 2, 4, 6, 8}, false},
        {"no xscaling: on", [](TinyNemo& t) { t.xscaling.reset(); }, {0, 1, 2, 3, 4}, true},
        {"xscaling on", [](TinyNemo& t) { t.xscaling = true; }, {0, 1, 2, 3, 4}, true},
        {"a list in brackets",
         [&](TinyNemo& t) {
             t.durations = {0, 1, 3, 5, 7};
             t.config = edited(edited(t.yaml(), "  - 0\n  - 1\n  - 3\n  - 5\n  - 7\n", ""), "  tdt_durations:\n",
                               "  tdt_durations: [0, 1, 3, 5, 7]\n");
         },
         {0, 1, 3, 5, 7}, false},
    };
    for (const Case& c : loads) {
        SCOPED_TRACE(c.what);
        TinyNemo tiny;
        c.change(tiny);
        auto model = loadParakeetModel(write(tiny));
        ASSERT_TRUE(model.has_value()) << model.error();
        EXPECT_EQ((*model)->durations, c.durations);
        EXPECT_EQ((*model)->dims.scalesInput, c.scalesInput);
    }

    struct Failure {
        const char* what;
        std::string config;
        const char* reason;
    };
    const Failure failures[] = {
        {"no subsampling: NeMo's striding", edited(plain, "  subsampling: dw_striding\n", ""),
         "unsupported subsampling striding"},
        {"factor past int", edited(plain, "subsampling_factor: 8", "subsampling_factor: 4294967304"),
         "model_config.yaml: encoder.subsampling_factor is not a whole number"},
        {"duration past int", edited(plain, "  - 4\n", "  - 99999999999\n"),
         "model_config.yaml: model_defaults.tdt_durations holds a value that is not a whole number"},
        {"a duration too few", edited(plain, "  - 4\n", ""),
         "model_config.yaml: model_defaults.tdt_durations does not fit the joint network's 5 durations"},
        {"no durations",
         edited(edited(edited(plain, "  durations: ${model_defaults.tdt_durations}\n", ""),
                       "    durations: ${model_defaults.tdt_durations}\n", ""),
                "  tdt_durations:\n  - 0\n  - 1\n  - 2\n  - 3\n  - 4\n", ""),
         "names no durations"},
        {"a reference in a circle",
         edited(plain, "  durations: ${model_defaults.tdt_durations}\n", "  durations: ${decoding.durations}\n"),
         "circle"},
        {"xscaling neither", edited(plain, "xscaling: false", "xscaling: sometimes"),
         "model_config.yaml: encoder.xscaling is not true or false"},
        {"not YAML", "encoder: [dw_striding\n", "model_config.yaml is not readable"},
        {"a list", "- encoder\n", "model_config.yaml is not a map"},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.what);
        TinyNemo tiny;
        tiny.config = f.config;
        auto model = loadParakeetModel(write(tiny));
        ASSERT_FALSE(model.has_value());
        EXPECT_NE(model.error().find(f.reason), std::string::npos) << model.error();
    }
}

TEST_F(ParakeetEngine, decoderStateCarriesAcrossStretches)
{
    auto rt = runtime();
    const auto audio = speechLike(16000 * 6, 3);
    std::int64_t frames = 0;
    const auto encoded = rt->encode(audio, frames);
    ParakeetDecoder decoder(rt->sharedModel());
    auto whole = decoder.initialState();
    const auto expected = decoder.decode(encoded.data(), frames, whole);
    ASSERT_GT(expected.size(), 3u);
    for (const std::int64_t split : {std::int64_t{1}, frames / 3, frames / 2 + 1, frames - 1}) {
        SCOPED_TRACE(split);
        auto state = decoder.initialState();
        auto tokens = decoder.decode(encoded.data(), split, state);
        const auto rest = decoder.decode(encoded.data() + split * rt->model().dims.width, frames - split, state, split);
        tokens.insert(tokens.end(), rest.begin(), rest.end());
        EXPECT_EQ(tokens, expected);
        EXPECT_EQ(state, whole);
    }
}

std::vector<TimedPiece> applyAll(const std::vector<StreamUpdate>& updates, bool& terminal)
{
    std::vector<TimedPiece> tokens;
    int stable = 0;
    for (const StreamUpdate& u : updates) {
        EXPECT_FALSE(terminal) << "an update after the terminal one";
        EXPECT_GE(u.retained, stable) << "stable tokens were replaced";
        EXPECT_LE(u.retained, static_cast<int>(tokens.size()));
        tokens.resize(static_cast<std::size_t>(u.retained));
        tokens.insert(tokens.end(), u.tokens.begin(), u.tokens.end());
        EXPECT_LE(u.stable, static_cast<int>(tokens.size()));
        stable = u.stable;
        terminal = u.terminal;
    }
    EXPECT_EQ(stable, static_cast<int>(tokens.size()));
    return tokens;
}

TEST_F(ParakeetEngine, streamingDoesNotDependOnHowTheAudioArrives)
{
    auto rt = runtime();
    const auto audio = speechLike(16000 * 9 + 777, 11);
    StreamWindow window{1.0, 1.0, 0.5};

    ParakeetStream whole(rt, window);
    auto updates = whole.append(audio);
    EXPECT_EQ(updates.size(), 8u); // chunks that have their right context
    for (auto& u : whole.finish())
        updates.push_back(std::move(u));
    bool terminal = false;
    const auto expected = applyAll(updates, terminal);
    EXPECT_TRUE(terminal);
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(std::is_sorted(expected.begin(), expected.end(),
                               [](const TimedPiece& a, const TimedPiece& b) { return a.start < b.start; }));
    EXPECT_LE(expected.back().start, 9.1);

    ParakeetStream pieces(rt, window);
    std::vector<StreamUpdate> pieceUpdates;
    std::mt19937 random(2);
    for (std::size_t at = 0; at < audio.size();) {
        const std::size_t n = std::min<std::size_t>(audio.size() - at, 1 + random() % 9000);
        for (auto& u : pieces.append(std::span<const float>(audio).subspan(at, n)))
            pieceUpdates.push_back(std::move(u));
        at += n;
    }
    for (auto& u : pieces.finish())
        pieceUpdates.push_back(std::move(u));
    terminal = false;
    EXPECT_EQ(applyAll(pieceUpdates, terminal), expected);
    EXPECT_TRUE(terminal);
}

TEST_F(ParakeetEngine, eachUpdateSaysHowMuchAudioTheNextChunkNeeds)
{
    auto rt = runtime();
    const auto audio = speechLike(16000 * 6, 5);
    ParakeetStream stream(rt, StreamWindow{1.0, 1.0, 0.5});
    // Fed a sample at a time, the next chunk runs at the very sample the last update named.
    std::optional<std::int64_t> needed;
    int updates = 0;
    for (std::size_t at = 0; at < audio.size(); ++at) {
        const auto got = stream.append(std::span<const float>(audio).subspan(at, 1));
        if (got.empty())
            continue;
        ASSERT_EQ(got.size(), 1u);
        const auto fed = static_cast<std::int64_t>(at + 1);
        if (needed) {
            EXPECT_EQ(fed, *needed);
        }
        needed = std::llround(got[0].nextChunkAt * rt->model().features.sampleRate);
        EXPECT_GT(*needed, fed);
        ++updates;
    }
    EXPECT_GE(updates, 3);
}

TEST_F(ParakeetEngine, aStreamWithinOneWindowEqualsTheWholeFile)
{
    auto rt = runtime();
    for (const std::size_t samples : {std::size_t{16000 * 3}, std::size_t{16000 * 4 - 100}}) {
        SCOPED_TRACE(samples);
        const auto audio = speechLike(samples, 5);
        ParakeetStream stream(rt, StreamWindow{2.0, 2.0, 2.0});
        EXPECT_TRUE(stream.append(audio).empty());
        bool terminal = false;
        const auto tokens = applyAll(stream.finish(), terminal);
        EXPECT_TRUE(terminal);
        EXPECT_EQ(tokens, transcribeWhole(*rt, audio));
    }
}

TEST_F(ParakeetEngine, aWholeFilePassSettlesLongChunksAsTheOneShotPassOfTheirWindow)
{
    auto rt = runtime();
    const StreamWindow window = wholeFileWindow;
    const auto seconds = [](double s) { return static_cast<std::size_t>(s * 16000); };
    const auto sorted = [](const std::vector<TimedPiece>& t) {
        return std::is_sorted(t.begin(), t.end(), [](const TimedPiece& a, const TimedPiece& b) { return a.start < b.start; });
    };

    // Within one window: the one-shot pass itself.
    const auto short_ = speechLike(seconds(window.chunkSeconds - 3) + 99, 8);
    ParakeetStream one(rt, window);
    EXPECT_TRUE(one.append(short_).empty());
    bool terminal = false;
    EXPECT_EQ(applyAll(one.finish(), terminal), transcribeWhole(*rt, short_));
    EXPECT_TRUE(terminal);

    // Over several windows: the first chunk settles what the one-shot pass over its window
    // [chunk | right] finds in the chunk, and the rest follows in time order to the end.
    const double length = 2.5 * window.chunkSeconds;
    const auto audio = speechLike(seconds(length) + 321, 9);
    ParakeetStream stream(rt, window);
    auto updates = stream.append(audio);
    EXPECT_EQ(updates.size(), 2u); // chunks whose right context has arrived
    for (auto& u : stream.finish())
        updates.push_back(std::move(u));
    // No guess at the right context: every update holds only settled tokens.
    for (const StreamUpdate& u : updates)
        EXPECT_EQ(static_cast<int>(u.tokens.size()), u.stable - u.retained);
    terminal = false;
    const auto tokens = applyAll(updates, terminal);
    EXPECT_TRUE(terminal);
    EXPECT_TRUE(sorted(tokens));
    ASSERT_FALSE(tokens.empty());
    EXPECT_GT(tokens.back().start, 2 * window.chunkSeconds);
    EXPECT_LE(tokens.back().start, length + 0.1);

    const auto firstWindow = std::span<const float>(audio).first(seconds(window.chunkSeconds + window.rightSeconds));
    std::vector<TimedPiece> expected;
    for (const TimedPiece& t : transcribeWhole(*rt, firstWindow))
        if (t.start < window.chunkSeconds - 1e-9)
            expected.push_back(t);
    ASSERT_FALSE(expected.empty());
    std::vector<TimedPiece> firstChunk;
    for (const TimedPiece& t : tokens)
        if (t.start < window.chunkSeconds - 1e-9)
            firstChunk.push_back(t);
    EXPECT_EQ(firstChunk, expected);
}

TEST_F(ParakeetEngine, anEmptyStreamEndsWithOneTerminalUpdateAndCancelStopsWork)
{
    auto rt = runtime();
    ParakeetStream empty(rt, StreamWindow{});
    const auto updates = empty.finish();
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_TRUE(updates[0].terminal);
    EXPECT_TRUE(updates[0].tokens.empty());
    EXPECT_TRUE(empty.finish().empty());

    ParakeetStream cancelled(rt, StreamWindow{1.0, 1.0, 1.0});
    cancelled.cancel();
    EXPECT_TRUE(cancelled.append(speechLike(16000 * 5, 1)).empty());
    EXPECT_TRUE(cancelled.finish().empty());
}

} // namespace
} // namespace vesmar::parakeet::test

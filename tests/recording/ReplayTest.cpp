#include "recording/Replay.h"

#include "FakeSpeechEngine.h"
#include "base/Tasks.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

namespace vesmar {
namespace {

using namespace std::chrono_literals;
using test::tok;

TEST(ReplayOptions, ParsesEachOptionOrRefusesIt)
{
    struct Case {
        QStringList args;
        bool accepted;
    };
    const Case cases[] = {
        {{}, false},
        {{"--lang", "pl", "a.wav"}, false},
        {{"a.wav"}, true},
        {{"a.wav", "--lang", "uk"}, true},
        {{"a.wav", "--lang", "PL"}, false},
        {{"a.wav", "--lang", "xx"}, false},
        {{"a.wav", "--speed", "2.5"}, true},
        {{"a.wav", "--speed", "1e1"}, true},
        {{"a.wav", "--speed", "0x1p1"}, true},
        {{"a.wav", "--speed", "0"}, false},
        {{"a.wav", "--speed", "-1"}, false},
        {{"a.wav", "--speed", "nan"}, false},
        {{"a.wav", "--speed", "inf"}, false},
        {{"a.wav", "--speed", "2x"}, false},
        {{"a.wav", "--speed", " 2"}, false},
        {{"a.wav", "--chunk", "infinity"}, false},
        {{"a.wav", "--chunk", "0.5"}, true},
        {{"a.wav", "--left", "0"}, true},
        {{"a.wav", "--left", "-0.1"}, false},
        {{"a.wav", "--right", "inf"}, false},
        {{"a.wav", "--preview-period", "0.05"}, true},
        {{"a.wav", "--preview-period", "60"}, true},
        {{"a.wav", "--preview-period", "0.049"}, false},
        {{"a.wav", "--preview-period", "60.5"}, false},
        {{"a.wav", "--no-preview", "--preview-period", "1"}, false},
        {{"a.wav", "--preview-period", "1", "--no-preview"}, false},
        {{"a.wav", "--models", "/m"}, false},
        {{"a.wav", "--final", "turbo", "--models", "/m"}, true},
        {{"a.wav", "--final", "large-v3"}, true},
        {{"a.wav", "--final", "small"}, false},
        {{"a.wav", "--out"}, false},
        {{"a.wav", "b.wav"}, false},
        {{"a.wav", "--unknown", "1"}, false},
        {{"a.wav", "--out", "--lang"}, true}, // a value is taken as it is
    };
    for (const Case& k : cases) {
        const auto parsed = Replay::parse(k.args);
        EXPECT_EQ(parsed.has_value(), k.accepted) << k.args.join(' ').toStdString();
        if (!parsed) {
            EXPECT_EQ(parsed.error(), Replay::ReplayError::usage());
        }
    }
}

TEST(ReplayOptions, ValuesAndDefaults)
{
    const auto plain = Replay::parse({"rec.wav"});
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->file, QDir::current().absoluteFilePath("rec.wav"));
    EXPECT_EQ(plain->language, TranscriptLanguage::pl);
    EXPECT_EQ(plain->speed, 1.0);
    EXPECT_EQ(plain->activePreviewPeriod(), 0.5);
    const auto full = Replay::parse({"/x/rec.wav", "--out", "/a", "--out", "/b", "--lang", "de", "--speed", "2",
                                     "--chunk", "1", "--left", "3", "--right", "0", "--preview-period", "0.25",
                                     "--final", "turbo", "--models", "/m"});
    ASSERT_TRUE(full);
    Replay::Options expected;
    expected.file = "/x/rec.wav";
    expected.out = "/b";
    expected.language = TranscriptLanguage::de;
    expected.speed = 2;
    expected.chunk = 1;
    expected.left = 3;
    expected.right = 0;
    expected.previewPeriod = 0.25;
    expected.final = FinalModel::turbo;
    expected.models = "/m";
    EXPECT_EQ(*full, expected);
    EXPECT_EQ(Replay::parse({"a.wav", "--no-preview"})->activePreviewPeriod(), std::nullopt);
}

TEST(ReplayOptions, UsageText)
{
    EXPECT_EQ(Replay::ReplayError::usage().description(),
              "usage: Vesmar --replay <file.wav> [--lang CODE] [--out DIR] [--speed N] [--chunk SECONDS] [--left SECONDS] "
              "[--right SECONDS] [--no-preview | --preview-period SECONDS] [--final MODEL [--models DIR]]; the preview "
              "period is 0.05 to 60 seconds; CODE is one of bg, cs, da, de, el, en, es, et, fi, fr, hr, hu, it, lt, lv, "
              "mt, nl, pl, pt, ro, ru, sk, sl, sv, uk; MODEL is one of large-v3, turbo");
    EXPECT_EQ(Replay::ReplayError::incomplete({"a", "b"}).description(), "replay incomplete: a; b");
}

TEST(ReplaySummary, MedianMinuteFiveAndFinal)
{
    using L = Replay::Lag;
    struct Case {
        std::vector<L> lags;
        double input;
        Replay::Summary expected;
    };
    const Case cases[] = {
        {{}, 600, {}},
        {{{10, 1}, {20, 3}, {30, 2}}, 40, {2.0, std::nullopt, 2.0}},
        {{{10, 1}, {20, 4}}, 40, {2.5, std::nullopt, 4.0}},
        {{{299, 1}, {301, 2}}, 300, {1.5, 1.0, 2.0}},
        {{{290, 1}, {302, 2}, {310, 3}}, 600, {2.0, 2.0, 3.0}},
        {{{300, 1}}, std::nan(""), {1.0, std::nullopt, 1.0}},
    };
    for (const Case& k : cases)
        EXPECT_EQ(Replay::Summary::of(k.lags, k.input), k.expected);
    EXPECT_EQ(Replay::secondsText(std::nullopt), "n/a");
    EXPECT_EQ(Replay::secondsText(2.0), "2.00 s");
}

TEST(ReplaySummary, Problems)
{
    EXPECT_TRUE(Replay::problems({}, {}, {}, 2.0, 2.0, {}).isEmpty());
    EXPECT_EQ(Replay::problems(RecordingError::capture("gone"), QString("disk full"), TranscriptFailure::finishTimedOut(),
                               1.99995, 2.0, {"preview stopped: a pass threw"}),
              (QStringList{"recording error: capture(\"gone\")", "JSON not written: disk full", "live transcript: finishTimedOut",
                           "WAV 1.9999 s, input 2.0000 s", "preview stopped: a pass threw"}));
}

// A file played from a thread of its own: the given seconds of a tone, as fast as it can.
class ThreadSource final : public AudioSource {
public:
    explicit ThreadSource(int chunks) : chunks_(chunks) { ended_.start(); }
    ~ThreadSource() override
    {
        if (thread_.joinable())
            thread_.join();
    }
    QFuture<Result> prepare() override { return readyFuture(Result()); }
    QFuture<Result> start(Deliver deliver, OnEvent) override
    {
        thread_ = std::thread([this, deliver] {
            for (int i = 0; i < chunks_; ++i)
                deliver(std::vector<float>(16000, 0.25f));
            ended_.finish();
        });
        return readyFuture(Result());
    }
    QFuture<void> stop() override
    {
        if (thread_.joinable())
            thread_.join();
        return readyFuture();
    }
    QFuture<void> ended() { return ended_.future(); }

private:
    int chunks_;
    QPromise<void> ended_;
    std::thread thread_;
};

class ReplayRun : public testing::Test {
protected:
    QTemporaryDir dir;
    std::shared_ptr<test::FakeSpeechEngine> engine = std::make_shared<test::FakeSpeechEngine>();
    QStringList out;
    QStringList err;

    int replay(const QStringList& args)
    {
        Replay::Services services;
        services.open = [](const QString& file, double) -> std::expected<Replay::Playback, QString> {
            if (!file.endsWith("two.wav"))
                return std::unexpected(QStringLiteral("expected 16 kHz mono, got 48000.0 Hz, 1 ch"));
            auto source = std::make_shared<ThreadSource>(2);
            return Replay::Playback{source, 2.0, [source] { return source->ended(); }};
        };
        services.engine = engine;
        services.emit = [this](const QString& line) { out << line; };
        auto code = Replay::run(args, services, [this](const QString& line) { err << line; });
        EXPECT_TRUE(test::waitForFuture(code, 60s));
        return code.isFinished() ? code.result() : -1;
    }
};

TEST_F(ReplayRun, ReportsEachSettledSegmentAndTheFilesWritten)
{
    engine->script.onAppend = [](test::FakeRecognizer& r, std::int64_t total) {
        if (total == 16000)
            r.push({0, {tok("\u2581One.", 0.2, 0.6), tok("\u2581Two", 1.0, 1.2)}, 2, false});
    };
    engine->script.finalUpdate = {2, {tok("\u2581three.", 1.2, 1.6)}, 3, true};
    const QString folder = dir.filePath("out");
    ASSERT_EQ(replay({"two.wav", "--out", folder, "--lang", "en", "--no-preview", "--chunk", "1"}), 0) << err.join('\n').toStdString();
    EXPECT_TRUE(err.isEmpty());
    ASSERT_GE(out.size(), 12) << out.join('\n').toStdString();
    EXPECT_EQ(out[0], "out: " + folder);
    EXPECT_EQ(out[1], "input: 2.0 s, language en, speed 1x");
    EXPECT_EQ(out[2], "window: chunk 1.0 s, left 2.0 s, right 2.0 s, no preview");
    EXPECT_EQ(out[3], "model: loading");
    EXPECT_EQ(out[4], "model: ready");
    EXPECT_TRUE(QRegularExpression(R"(^    0.20     0.60  lag +-?\d+\.\d\d  One\.$)").match(out[5]).hasMatch()) << out[5].toStdString();
    EXPECT_TRUE(out[6].endsWith("  Two three.")) << out[6].toStdString();
    EXPECT_EQ(out[7], "segments: 2");
    EXPECT_TRUE(out[8].startsWith("lag median: ")) << out[8].toStdString();
    EXPECT_TRUE(out[8].contains(", around minute 5: n/a, final: "));
    EXPECT_TRUE(out[9].startsWith("first shown: median ")) << out[9].toStdString();
    EXPECT_EQ(out[10], "audio: input 2.00 s, WAV 2.00 s");
    const QStringList files = out.mid(11);
    ASSERT_EQ(files.size(), 3);
    EXPECT_TRUE(files[0].endsWith(".wav"));
    EXPECT_TRUE(files[1].endsWith("_live.md"));
    EXPECT_TRUE(files[2].endsWith(".json"));
    for (const QString& path : files)
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
}

TEST_F(ReplayRun, FailuresGoToStandardError)
{
    EXPECT_EQ(replay({}), 1);
    EXPECT_EQ(err, QStringList{"Vesmar: " + Replay::ReplayError::usage().description()});
    EXPECT_TRUE(out.isEmpty());

    err.clear();
    EXPECT_EQ(replay({"stereo.wav"}), 1);
    EXPECT_EQ(err, QStringList{"Vesmar: expected 16 kHz mono, got 48000.0 Hz, 1 ch"});
    EXPECT_TRUE(out.isEmpty());

    err.clear();
    engine->present = false;
    EXPECT_EQ(replay({"two.wav", "--out", dir.filePath("o")}), 1);
    EXPECT_EQ(err, QStringList{"Vesmar: replay incomplete: the live model is not on this Mac; download it in the app. "
                               "The replay never downloads"});
    EXPECT_EQ(out.size(), 3);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("o")));
}

TEST_F(ReplayRun, PreviewThatNeverRanFailsTheRun)
{
    engine->script.finalUpdate = {0, {tok("\u2581Hi.", 0.1, 0.4)}, 1, true};
    EXPECT_EQ(replay({"two.wav", "--out", dir.filePath("p"), "--preview-period", "60"}), 1);
    EXPECT_EQ(out.filter("preview: ").size(), 1);
    ASSERT_EQ(err.size(), 1);
    EXPECT_TRUE(err[0].startsWith("Vesmar: replay incomplete: preview produced no results")) << err[0].toStdString();
}

} // namespace
} // namespace vesmar

// Speech detection on synthetic speech in noise and silence, clustering of synthetic
// embedding clusters, turns from labelled windows, and the whole analysis on a tiny model.
#include "WeSpeakerFixture.h"

#include "common/TorchCheckpoint.h"
#include "speakers/SpeakerAnalyser.h"
#include "speakers/KaldiFilterbank.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <numbers>
#include <random>
#include <set>

namespace vesmar::speakers::test {
namespace {

// Speech from espeak-ng, as 16 kHz float samples (empty when the speaker is not installed).
std::vector<float> spoken(const QString& text, const QString& voice)
{
    if (QStandardPaths::findExecutable(QStringLiteral("espeak-ng")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("sox")).isEmpty())
        return {};
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("speech.wav"));
    QProcess speak;
    speak.start(QStringLiteral("espeak-ng"), {QStringLiteral("-v"), voice, QStringLiteral("-w"), wav, text});
    if (!speak.waitForFinished(30000) || speak.exitCode() != 0)
        return {};
    QProcess convert;
    convert.start(QStringLiteral("sox"), {wav, QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-e"),
                                          QStringLiteral("floating-point"), QStringLiteral("-b"), QStringLiteral("32"),
                                          QStringLiteral("-r"), QStringLiteral("16000"), QStringLiteral("-c"),
                                          QStringLiteral("1"), QStringLiteral("-")});
    if (!convert.waitForFinished(30000) || convert.exitCode() != 0)
        return {};
    const QByteArray raw = convert.readAllStandardOutput();
    std::vector<float> samples(static_cast<std::size_t>(raw.size()) / sizeof(float));
    std::memcpy(samples.data(), raw.data(), samples.size() * sizeof(float));
    return samples;
}

void addNoise(std::vector<float>& x, std::size_t from, std::size_t to, double dbfs, std::mt19937& random)
{
    std::normal_distribution<float> noise(0.0f, static_cast<float>(std::pow(10.0, dbfs / 20.0)));
    for (std::size_t i = from; i < to && i < x.size(); ++i)
        x[i] += noise(random);
}

TEST(SpeechActivity, findsSpeechInNoiseAndSilence)
{
    const auto first = spoken(QStringLiteral("Good morning everyone, let us look at the budget for the next quarter."),
                              QStringLiteral("en"));
    const auto second = spoken(QStringLiteral("I think we should move the release to the second week of May."),
                               QStringLiteral("en+m3"));
    if (first.empty() || second.empty())
        GTEST_SKIP() << "espeak-ng and sox are needed to make the speech";
    const std::size_t rate = 16000;
    // Quiet room, speech, quiet room; then a louder steady background (a fan), speech over it,
    // and the fan to the end.
    const std::size_t s1 = rate, e1 = s1 + first.size(), fan = e1 + 2 * rate, s2 = fan + 8 * rate, e2 = s2 + second.size();
    std::vector<float> x(e2 + 2 * rate, 0.0f);
    for (std::size_t i = 0; i < first.size(); ++i)
        x[s1 + i] += 0.5f * first[i];
    for (std::size_t i = 0; i < second.size(); ++i)
        x[s2 + i] += 0.5f * second[i];
    std::mt19937 random(9);
    addNoise(x, 0, fan, -62, random);
    addNoise(x, fan, x.size(), -45, random);
    // One stretch of digital silence, as a muted microphone gives.
    std::fill(x.begin() + static_cast<std::ptrdiff_t>(e1 + rate / 2), x.begin() + static_cast<std::ptrdiff_t>(e1 + rate), 0.0f);

    const auto ranges = detectSpeech(x, static_cast<int>(rate));
    ASSERT_FALSE(ranges.empty());
    const auto covered = [&](std::size_t from, std::size_t to) {
        std::size_t n = 0;
        for (const auto& r : ranges)
            n += static_cast<std::size_t>(std::max<std::int64_t>(
                0, std::min<std::int64_t>(r.end, static_cast<std::int64_t>(to)) - std::max<std::int64_t>(r.first, static_cast<std::int64_t>(from))));
        return static_cast<double>(n) / static_cast<double>(to - from);
    };
    EXPECT_GT(covered(s1, e1), 0.9);
    EXPECT_GT(covered(s2, e2), 0.9);
    EXPECT_EQ(covered(0, s1 - rate / 4), 0.0);
    EXPECT_EQ(covered(e1 + rate / 2, fan), 0.0);
    // Once the floor has followed the fan, the fan alone is not speech.
    EXPECT_EQ(covered(fan + 6 * rate, s2 - rate / 4), 0.0);
    EXPECT_EQ(covered(e2 + rate / 2, x.size()), 0.0);
    for (const auto& r : ranges)
        EXPECT_LT(r.first, r.end);
}

// English and Polish speech in a quiet room and in steady noise 10 dB below the speech.
TEST(SpeechActivity, findsSpeechQuietAndAtTenDecibelsSnr)
{
    struct Case {
        const char* voice;
        const char* text;
        double snr; // dB; 0: a quiet room
    };
    const Case cases[] = {
        {"en", "Good morning everyone, let us look at the budget for the next quarter.", 0},
        {"en", "Good morning everyone, let us look at the budget for the next quarter.", 10},
        {"pl", "Dzien dobry wszystkim, przejrzyjmy budzet na nastepny kwartal.", 0},
        {"pl", "Dzien dobry wszystkim, przejrzyjmy budzet na nastepny kwartal.", 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.voice) + (c.snr > 0 ? " in noise" : " in quiet"));
        const auto speech = spoken(QString::fromUtf8(c.text), QString::fromLatin1(c.voice));
        if (speech.empty())
            GTEST_SKIP() << "espeak-ng with the voice and sox are needed to make the speech";
        const std::size_t rate = 16000, first = rate, end = first + speech.size();
        std::vector<float> x(end + 2 * rate, 0.0f);
        double power = 0;
        for (std::size_t i = 0; i < speech.size(); ++i) {
            x[first + i] = 0.5f * speech[i];
            power += static_cast<double>(x[first + i]) * x[first + i];
        }
        const double speechDbfs = 10 * std::log10(power / static_cast<double>(speech.size()));
        std::mt19937 random(5);
        addNoise(x, 0, x.size(), c.snr > 0 ? speechDbfs - c.snr : -62, random);
        const auto ranges = detectSpeech(x, static_cast<int>(rate));
        // Most of the speech (the quietest sounds drown in the noise), nothing well before it
        // and nothing after its end and the hangover.
        std::int64_t inside = 0;
        for (const auto& r : ranges) {
            inside += std::max<std::int64_t>(0, std::min<std::int64_t>(r.end, static_cast<std::int64_t>(end)) -
                                                    std::max<std::int64_t>(r.first, static_cast<std::int64_t>(first)));
            EXPECT_GE(r.first, static_cast<std::int64_t>(first - rate / 4));
            EXPECT_LE(r.end, static_cast<std::int64_t>(end + rate / 2));
        }
        EXPECT_GT(static_cast<double>(inside) / static_cast<double>(speech.size()), 0.8);
    }
}

TEST(SpeechActivity, silenceAndTooLittleAudioHaveNoSpeech)
{
    EXPECT_TRUE(detectSpeech(std::vector<float>(), 16000).empty());
    EXPECT_TRUE(detectSpeech(std::vector<float>(100, 0.3f), 16000).empty());
    EXPECT_TRUE(detectSpeech(std::vector<float>(16000 * 5, 0.0f), 16000).empty());
    std::vector<float> noise(16000 * 5, 0.0f);
    std::mt19937 random(2);
    addNoise(noise, 0, noise.size(), -50, random);
    EXPECT_TRUE(detectSpeech(noise, 16000).empty());
}

// A sound that rings down from `at` seconds: noise (the strike itself) or a tone of `hz`,
// falling by e every `decay` seconds.
void strike(std::vector<float>& x, double at, double dbfs, double decay, double hz, std::mt19937& random)
{
    std::normal_distribution<float> noise(0.0f, 1.0f);
    const double peak = std::pow(10.0, dbfs / 20.0);
    const auto from = static_cast<std::size_t>(at * 16000);
    for (std::size_t i = 0; i < static_cast<std::size_t>(8 * decay * 16000) && from + i < x.size(); ++i) {
        const double t = static_cast<double>(i) / 16000;
        const double wave = hz > 0 ? std::sqrt(2.0) * std::sin(2 * std::numbers::pi * hz * t) : noise(random);
        x[from + i] += static_cast<float>(peak * std::exp(-t / decay) * wave);
    }
}

using Sound = std::function<void(std::vector<float>&, std::mt19937&)>;

// A clock ticking and tocking every 0.3 s.
void clock(std::vector<float>& x, std::mt19937& random)
{
    for (int i = 0; (i + 2) * 0.3 < static_cast<double>(x.size()) / 16000; ++i)
        strike(x, 0.5 + i * 0.3, -14, 0.004, i % 2 ? 2000 : 2600, random);
}

// Groups of two or three knocks on a door, a few seconds apart.
void knocks(std::vector<float>& x, std::mt19937& random)
{
    std::uniform_real_distribution<double> apart(0.15, 0.25), pause(1.5, 3.5);
    for (double at = 0.5; at + 2 < static_cast<double>(x.size()) / 16000; at += pause(random)) {
        const int count = 2 + static_cast<int>(random() % 2);
        for (int k = 0; k < count; ++k, at += apart(random)) {
            strike(x, at, -10, 0.012, 180, random);
            strike(x, at, -16, 0.003, 0, random);
        }
    }
}

// Typing: key clicks at irregular times, three or four a second, some with a release click.
void typing(std::vector<float>& x, std::mt19937& random)
{
    std::uniform_real_distribution<double> next(0.1, 0.45), level(-22, -12), release(0.06, 0.1);
    for (double at = 0.5; at + 1 < static_cast<double>(x.size()) / 16000; at += next(random)) {
        strike(x, at, level(random), 0.005, 0, random);
        if (random() % 2)
            strike(x, at + release(random), level(random) - 6, 0.004, 0, random);
    }
}

// Music as a drum beat at 120 beats a minute: a kick and a snare in turn on the beats, a
// hi-hat on every eighth.
void drums(std::vector<float>& x, std::mt19937& random)
{
    for (int i = 0; (i + 4) * 0.25 < static_cast<double>(x.size()) / 16000; ++i) {
        const double at = 0.5 + i * 0.25;
        if (i % 2 == 0)
            strike(x, at, i % 4 == 0 ? -10 : -14, 0.02, i % 4 == 0 ? 60 : 0, random);
        strike(x, at, -24, 0.008, 0, random);
    }
}

// A range counts its own loud time, not what bridging its pauses made of it: trains of
// clicks (typing, a ticking clock, knocks, drums) are no speech, words with pauses between
// them are.
TEST(SpeechActivity, shortBurstsAreDroppedBeforeTheHangover)
{
    struct Case {
        const char* what;
        double burst;   // seconds
        double every;   // seconds from one burst to the next; 0: a single burst
        double seconds; // of the whole signal
        bool speech;
        Sound sound = {}; // instead of the bursts
    };
    const Case cases[] = {{"a click", 0.02, 0, 4, false},
                          {"a short burst", 0.2, 0, 4, false},
                          {"a word", 0.4, 0, 4, true},
                          {"clicks every half second for a minute", 0.02, 0.5, 60, false},
                          {"clicks every 0.4 s", 0.02, 0.4, 20, false},
                          {"clicks every 0.3 s for a minute", 0.02, 0.3, 60, false},
                          {"clicks every 0.2 s for a minute", 0.02, 0.2, 60, false},
                          {"short bursts every 0.6 s", 0.2, 0.6, 20, false},
                          {"words with short pauses", 0.4, 0.9, 20, true},
                          {"a clock ticking every 0.3 s", 0, 0, 60, false, clock},
                          {"knocks on a door", 0, 0, 30, false, knocks},
                          {"typing", 0, 0, 60, false, typing},
                          {"music: a drum beat", 0, 0, 60, false, drums}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<float> x(static_cast<std::size_t>(16000 * c.seconds), 0.0f);
        std::mt19937 random(3);
        addNoise(x, 0, x.size(), -60, random);
        const auto from = static_cast<std::size_t>(16000 * (c.every > 0 ? 0.5 : 2.0));
        const auto length = static_cast<std::size_t>(c.burst * 16000);
        std::size_t to = from + length;
        if (c.sound) {
            c.sound(x, random);
        } else {
            for (std::size_t at = from; at + length <= x.size() - 16000; at += static_cast<std::size_t>(c.every * 16000)) {
                addNoise(x, at, at + length, -12, random);
                to = at + length;
                if (c.every <= 0)
                    break;
            }
        }
        const auto ranges = detectSpeech(x, 16000);
        EXPECT_EQ(ranges.size(), c.speech ? 1u : 0u);
        if (c.speech && ranges.size() == 1) {
            // The bursts and the 0.3 s hangover after the last.
            EXPECT_NEAR(static_cast<double>(ranges[0].first), static_cast<double>(from), 320);
            EXPECT_NEAR(static_cast<double>(ranges[0].end), static_cast<double>(to) + 0.3 * 16000, 320);
        }
    }
}

// Points around a few random directions, interleaved in time as speakers take turns.
struct Clusters {
    std::vector<float> points;
    std::vector<int> truth;
};

Clusters synthetic(int clusters, int perCluster, std::int64_t dimension, float spread, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    const auto unit = [&](std::vector<float> v) {
        float s = 0;
        for (float x : v)
            s += x * x;
        for (float& x : v)
            x /= std::sqrt(s);
        return v;
    };
    std::vector<std::vector<float>> centres;
    for (int c = 0; c < clusters; ++c) {
        std::vector<float> v(static_cast<std::size_t>(dimension));
        for (float& x : v)
            x = normal(random);
        centres.push_back(unit(v));
    }
    Clusters out;
    for (int i = 0; i < perCluster; ++i)
        for (int c = 0; c < clusters; ++c) {
            std::vector<float> v = centres[static_cast<std::size_t>(c)];
            for (float& x : v)
                x += spread * normal(random) / std::sqrt(static_cast<float>(dimension));
            v = unit(v);
            out.points.insert(out.points.end(), v.begin(), v.end());
            out.truth.push_back(c);
        }
    return out;
}

TEST(SpeakerClustering, findsTheClustersOrTheGivenCount)
{
    const auto three = synthetic(3, 40, 32, 0.6f, 4);
    const auto one = synthetic(1, 30, 32, 0.6f, 5);
    ClusteringSettings sampled;
    sampled.sampleLimit = 70; // 120 points: clustered on every second, the rest join the nearest
    struct Case {
        const char* what;
        const Clusters& data;
        std::optional<int> count;
        ClusteringSettings settings;
        int expectedClusters;
        bool matchesTruth;
    };
    const Case cases[] = {
        {"three by threshold", three, std::nullopt, {}, 3, true},
        {"three asked for", three, 3, {}, 3, true},
        {"two asked for", three, 2, {}, 2, false},
        {"five asked for", three, 5, {}, 5, false},
        {"more asked for than points", one, 100, {}, 30, false},
        {"one speaker", one, std::nullopt, {}, 1, true},
        {"one speaker asked for", three, 1, {}, 1, false},
        {"sampled", three, std::nullopt, sampled, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto labels = clusterEmbeddings(c.data.points, 32, c.count, c.settings);
        ASSERT_EQ(labels.size(), c.data.truth.size());
        EXPECT_EQ(std::set<int>(labels.begin(), labels.end()).size(), static_cast<std::size_t>(c.expectedClusters));
        EXPECT_EQ(labels.front(), 0); // numbered by first appearance
        if (c.matchesTruth) {
            EXPECT_EQ(labels, c.data.truth);
        }
    }
    EXPECT_TRUE(clusterEmbeddings({}, 32, std::nullopt).empty());
}

TEST(SpeakerClustering, strayWindowsJoinTheNearestLargeCluster)
{
    auto data = synthetic(2, 20, 32, 0.5f, 8);
    // One window far from both voices (a cough, a door).
    std::vector<float> stray(32, 0.0f);
    stray[5] = 1.0f;
    data.points.insert(data.points.begin() + 10 * 32, stray.begin(), stray.end());
    const auto labels = clusterEmbeddings(data.points, 32, std::nullopt);
    EXPECT_EQ(std::set<int>(labels.begin(), labels.end()).size(), 2u);
    ClusteringSettings keep;
    keep.smallestSeconds = 0;
    const auto kept = clusterEmbeddings(data.points, 32, std::nullopt, keep);
    EXPECT_EQ(std::set<int>(kept.begin(), kept.end()).size(), 3u);
}

TEST(SpeakerClustering, notFiniteEmbeddingsStillGiveLabels)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto two = synthetic(2, 10, 32, 0.5f, 11);
    // Every row NaN, and a few NaN and infinite rows among two voices.
    std::vector<float> allNaN(4 * 32, nan);
    std::fill(two.points.begin() + 3 * 32, two.points.begin() + 5 * 32, nan);
    two.points[7 * 32 + 4] = std::numeric_limits<float>::infinity();
    for (const auto* points : {&allNaN, &two.points}) {
        const auto labels = clusterEmbeddings(*points, 32, std::nullopt);
        ASSERT_EQ(labels.size(), points->size() / 32);
        EXPECT_TRUE(std::ranges::all_of(labels, [&](int l) { return l >= 0 && l < static_cast<int>(labels.size()); }));
    }
    const auto labels = clusterEmbeddings(two.points, 32, std::nullopt);
    EXPECT_EQ(std::set<int>(labels.begin(), labels.end()).size(), 2u); // the NaN rows join a voice
    EXPECT_EQ(clusterEmbeddings(allNaN, 32, 2).size(), 4u);
}

TEST(SpeakerClustering, speakersAreCappedAndSmallClustersCountedInSeconds)
{
    // Thirty distinct voices: no more than twenty speakers come out.
    const auto thirty = synthetic(30, 8, 128, 0.3f, 12);
    const auto capped = clusterEmbeddings(thirty.points, 128, std::nullopt);
    EXPECT_EQ(std::set<int>(capped.begin(), capped.end()).size(), 20u);
    ClusteringSettings more;
    more.mostSpeakers = 40;
    const auto all = clusterEmbeddings(thirty.points, 128, std::nullopt, more);
    EXPECT_EQ(std::set<int>(all.begin(), all.end()).size(), 30u);

    // Two voices and a third with only two windows: it stays a speaker when those windows
    // hold enough speech, and joins a voice when they are short.
    auto data = synthetic(3, 20, 32, 0.5f, 13);
    std::vector<float> points;
    std::vector<int> third;
    for (std::size_t i = 0; i < data.truth.size(); ++i)
        if (data.truth[i] != 2 || third.size() < 2) {
            points.insert(points.end(), data.points.begin() + static_cast<std::ptrdiff_t>(i * 32),
                          data.points.begin() + static_cast<std::ptrdiff_t>((i + 1) * 32));
            if (data.truth[i] == 2)
                third.push_back(static_cast<int>(points.size() / 32 - 1));
        }
    for (auto [seconds, speakers] : {std::pair{3.0, 3u}, std::pair{0.5, 2u}}) {
        std::vector<double> speech(points.size() / 32, 0.75);
        for (int i : third)
            speech[static_cast<std::size_t>(i)] = seconds;
        const auto labels = clusterEmbeddings(points, 32, std::nullopt, {}, speech);
        EXPECT_EQ(std::set<int>(labels.begin(), labels.end()).size(), speakers) << seconds;
    }
}

TEST(SpeakerClustering, turnsSplitOverlapsAtTheMiddleAndBridgeShortGaps)
{
    const auto s = [](double seconds) { return static_cast<std::int64_t>(std::llround(seconds * 16000)); };
    const std::vector<SampleRange> windows = {{s(0), s(1.5)},  {s(0.75), s(2.25)}, {s(1.5), s(3.0)},
                                              {s(3.05), s(4.0)}, {s(4.3), s(5.8)}};
    const std::vector<int> labels = {0, 0, 1, 1, 1};
    const auto turns = turnsFromWindows(windows, labels, 16000);
    ASSERT_EQ(turns.size(), 3u);
    EXPECT_EQ(turns[0].label, 0);
    EXPECT_DOUBLE_EQ(turns[0].start, 0.0);
    EXPECT_DOUBLE_EQ(turns[0].end, 1.875);
    EXPECT_EQ(turns[1].label, 1);
    EXPECT_DOUBLE_EQ(turns[1].start, 1.875);
    EXPECT_DOUBLE_EQ(turns[1].end, 4.0); // the 0.05 s gap is bridged
    EXPECT_DOUBLE_EQ(turns[2].start, 4.3); // the 0.3 s gap is not
    EXPECT_DOUBLE_EQ(turns[2].end, 5.8);
    const std::vector<double> seconds = {1.125, 0.75, 1.125, 0.95, 1.5};
    const auto own = windowSeconds(windows, 16000);
    ASSERT_EQ(own.size(), seconds.size());
    for (std::size_t i = 0; i < own.size(); ++i)
        EXPECT_NEAR(own[i], seconds[i], 1e-9) << i;
}

class SpeakerAnalyserTest : public ::testing::Test {
protected:
    static std::shared_ptr<const SpeakerModel> model()
    {
        static const auto built = [] {
            const std::string bytes = TinyWeSpeaker().checkpoint();
            auto c = engines::TorchCheckpoint::open(std::as_bytes(std::span(bytes)));
            return *loadSpeakerModel(*c, engines::bestCpuLevel());
        }();
        return built;
    }
    // Two alternating "voices" (tones of different pitch with syllable-like bursts) with pauses.
    static std::vector<float> conversation(int turns)
    {
        std::vector<float> x;
        std::mt19937 random(6);
        std::normal_distribution<float> noise(0.0f, 0.0005f);
        for (int t = 0; t < turns; ++t) {
            const double pitch = t % 2 ? 210.0 : 110.0;
            for (int i = 0; i < 16000 * 3; ++i) {
                const double envelope = 0.5 + 0.5 * std::sin(2 * std::numbers::pi * 4.0 * i / 16000.0);
                x.push_back(static_cast<float>(0.3 * envelope * std::sin(2 * std::numbers::pi * pitch * i / 16000.0)) +
                            noise(random));
            }
            for (int i = 0; i < 16000; ++i)
                x.push_back(noise(random));
        }
        return x;
    }
};

TEST_F(SpeakerAnalyserTest, analysisGivesTurnsAndUnitPrintsWithProgress)
{
    SpeakerAnalyser engine(model(), 2);
    const auto audio = conversation(4);
    std::vector<double> reports;
    auto result = engine.analyse(audio, 2, [&](double f) { reports.push_back(f); }, {});
    ASSERT_TRUE(result.has_value()) << result.error().text;
    ASSERT_FALSE(result->turns.empty());
    std::set<std::string> labels;
    double previousEnd = 0;
    for (const auto& t : result->turns) {
        EXPECT_LT(t.start, t.end);
        EXPECT_GE(t.start, previousEnd - 1e-9);
        previousEnd = t.end;
        labels.insert(t.speaker);
    }
    EXPECT_EQ(labels.size(), 2u);
    EXPECT_EQ(result->turns.front().speaker, "SPEAKER_00");
    ASSERT_EQ(result->prints.size(), 2u);
    for (const auto& [label, print] : result->prints) {
        EXPECT_TRUE(labels.contains(label));
        double norm = 0;
        for (float v : print)
            norm += v * v;
        EXPECT_NEAR(norm, 1.0, 1e-4);
    }
    ASSERT_FALSE(reports.empty());
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    EXPECT_DOUBLE_EQ(reports.back(), 1.0);
}

TEST_F(SpeakerAnalyserTest, oneThreadAndManyGiveTheSameAnswer)
{
    const auto audio = conversation(3);
    SpeakerAnalyser one(model(), 1), two(model(), 2);
    auto a = one.analyse(audio, std::nullopt, {}, {});
    auto b = two.analyse(audio, std::nullopt, {}, {});
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->turns.size(), b->turns.size());
    for (std::size_t i = 0; i < a->turns.size(); ++i) {
        EXPECT_EQ(a->turns[i].speaker, b->turns[i].speaker);
        EXPECT_DOUBLE_EQ(a->turns[i].start, b->turns[i].start);
    }
    EXPECT_EQ(a->prints, b->prints);
}

TEST_F(SpeakerAnalyserTest, cancellationStopsBetweenBatches)
{
    AnalysisSettings settings;
    settings.windowsPerThreadAndBatch = 1;
    SpeakerAnalyser engine(model(), 1, settings);
    int batches = 0;
    auto result = engine.analyse(conversation(4), std::nullopt, [&](double) { ++batches; }, [&] { return batches >= 2; });
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, AnalysisFailure::Kind::cancelled);
    EXPECT_EQ(batches, 2);
}

TEST_F(SpeakerAnalyserTest, silenceGivesNoTurns)
{
    SpeakerAnalyser engine(model(), 1);
    double last = 0;
    auto result = engine.analyse(std::vector<float>(16000 * 4, 0.0f), std::nullopt, [&](double f) { last = f; }, {});
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->turns.empty());
    EXPECT_TRUE(result->prints.empty());
    EXPECT_EQ(last, 1.0);
}

TEST_F(SpeakerAnalyserTest, spanEmbeddingsOnePerSpan)
{
    SpeakerAnalyser engine(model(), 2);
    const auto audio = conversation(6); // 24 s
    const std::vector<std::pair<double, double>> spans = {{0.0, 3.0}, {4.0, 4.1}, {0.0, 22.0}, {30.0, 40.0}, {3.0, 2.0}};
    auto result = engine.spanEmbeddings(audio, spans, {});
    ASSERT_TRUE(result.has_value());
    ASSERT_EQ(result->size(), spans.size());
    const auto norm = [](const std::vector<float>& v) {
        double s = 0;
        for (float x : v)
            s += x * x;
        return s;
    };
    EXPECT_NEAR(norm((*result)[0]), 1.0, 1e-4);
    EXPECT_EQ(norm((*result)[1]), 0.0); // too short
    EXPECT_NEAR(norm((*result)[2]), 1.0, 1e-4); // in pieces of at most 10 s
    EXPECT_EQ(norm((*result)[3]), 0.0); // past the end
    EXPECT_EQ(norm((*result)[4]), 0.0); // backwards
    // The same stretch gives the same embedding as a span and as an analysis window does.
    auto again = engine.spanEmbeddings(audio, {{0.0, 3.0}}, {});
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ((*again)[0], (*result)[0]);
}

} // namespace
} // namespace vesmar::speakers::test

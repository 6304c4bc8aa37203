#include "audio/CallLevels.h"
#include "audio/WAVWriter.h"
#include "AudioTestFiles.h"
#include "base/Json.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace vesmar;
using CallLevels::Gains;
using CallLevels::Outcome;

namespace {

QJsonObject readObject(const QString& path)
{
    return json::parseObject(test::readFile(path)).value_or(QJsonObject{});
}

std::vector<float> speech(std::size_t n, float amplitude, std::size_t period)
{
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = (i / period) % 2 ? amplitude * float(std::sin(double(i) * 0.3)) : 0.0f;
    return v;
}

std::vector<float> shifted(const std::vector<float>& v, std::size_t by)
{
    return {v.begin() + std::ptrdiff_t(by), v.end()};
}

struct Recording {
    QTemporaryDir dir;
    CallRecordingFiles files = CallRecordingFiles::of(MeetingFiles(dir.path(), "meeting"));
    // The far side speaks in odd seconds, the user (quietly) in even ones.
    std::vector<float> call = speech(16000 * 4, 0.3f, 16000);
    std::vector<float> mic = shifted(speech(16000 * 5, 0.02f, 16000), 16000);

    void write()
    {
        std::vector<float> sum(mic.size());
        for (std::size_t i = 0; i < sum.size(); ++i)
            sum[i] = mic[i] + call[i];
        test::writeAppWAV(files.recording, sum);
        test::writeAppWAV(files.mic, mic);
        test::writeAppWAV(files.call, call);
        test::writeFile(files.json, R"({"title": "T"})");
    }
    QString reason(const Outcome& o) const
    {
        const auto* kept = std::get_if<Outcome::Kept>(&o.value);
        return kept ? kept->reason : QString();
    }
    QStringList folder() const { return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); }
};

} // namespace

TEST(CallLevels, SpeechGain)
{
    const struct {
        std::vector<float> levels;
        float gain;
        double db;
    } cases[] = {{std::vector<float>(10, 0.025f), 4.0f, 12.04},
                 {std::vector<float>(10, 1.0f), 0.251189f, -12.0},
                 {std::vector<float>(10, 0.0001f), 15.8489f, 24.0},
                 {std::vector<float>(9, 0.025f), 1.0f, 0.0},
                 {std::vector<float>(10, 0.0f), 1.0f, 0.0}};
    for (const auto& c : cases) {
        const float gain = CallLevels::speechGain(c.levels);
        EXPECT_NEAR(gain, c.gain, 1e-5);
        EXPECT_DOUBLE_EQ((Gains{gain, 1}.micDecibels()), c.db);
    }
}

TEST(CallLevels, MicrophoneBlocksUnderLoudCallDoNotCount)
{
    // Microphone loud at 0.05 in blocks 0-19 and at 0.5 in 20-39, where the call is loud too.
    std::vector<float> mic(40, 0.05f), call(40, 0.0001f);
    for (int k = 20; k < 40; ++k) {
        mic[std::size_t(k)] = 0.5f;
        call[std::size_t(k)] = 0.2f;
    }
    std::vector<float> quietMic(mic);
    quietMic.insert(quietMic.begin(), 40, 0.0001f);
    std::vector<float> quietCall(call);
    quietCall.insert(quietCall.begin(), 40, 0.0001f);
    const Gains gains = CallLevels::trackGains(quietMic, quietCall);
    EXPECT_NEAR(gains.mic, 2.0f, 1e-4);
    EXPECT_NEAR(gains.call, 0.5f, 1e-4);
}

TEST(CallLevels, LimiterCatchesAPeakAheadAndKeepsTheLength)
{
    std::vector<float> input(2000, 0.1f);
    input[1000] = 1.78f;
    auto limiter = CallLevels::Limiter::primed();
    std::vector<float> out;
    limiter.run(input, out);
    limiter.finish(out);
    ASSERT_EQ(out.size(), input.size());
    EXPECT_LE(out[1000], 0.89f + 1e-6f);
    EXPECT_GT(out[1000], 0.85f);
    for (const float x : out)
        EXPECT_LE(std::fabs(x), 0.89f + 1e-6f);
    EXPECT_LT(out[1000 - 79], 0.1f); // turned down ahead of the peak
    EXPECT_FLOAT_EQ(out[1000 - 80], 0.1f);
    EXPECT_LT(out[1100], 0.1f);      // and coming back slowly
    EXPECT_GT(out[1999], out[1100]);
    EXPECT_NEAR(out[500], 0.1f, 1e-7);
}

TEST(CallLevels, MixedInMemoryHasTheLongerLength)
{
    const auto mixed = CallLevels::mixed(speech(16000, 0.9f, 800), speech(20000, 0.5f, 500));
    EXPECT_EQ(mixed.mix.size(), 20000u);
    for (const float x : mixed.mix)
        ASSERT_LE(std::fabs(x), 0.89f + 1e-6f);
}

TEST(CallLevels, LevelKeepsRecordingsThatDoNotQualify)
{
    const CallLevels::LevelsWriter writer = CallLevels::writeMixLevels;
    {
        Recording r;
        r.write();
        QFile::remove(r.files.mic);
        EXPECT_EQ(r.reason(CallLevels::level(r.files, writer)), "a file of the recording is missing or not the app's WAV");
    }
    {
        Recording r;
        r.write();
        QByteArray foreign = test::readFile(r.files.mic);
        foreign[22] = 2; // two channels
        test::writeFile(r.files.mic, foreign);
        EXPECT_EQ(r.reason(CallLevels::level(r.files, writer)), "a file of the recording is missing or not the app's WAV");
    }
    {
        Recording r;
        r.mic.clear();
        r.call.clear();
        r.write();
        EXPECT_EQ(r.reason(CallLevels::level(r.files, writer)), "no samples");
    }
    {
        Recording r;
        r.write();
        test::writeAppWAV(r.files.call, std::vector<float>(r.call.size() + 1, 0.1f));
        EXPECT_EQ(r.reason(CallLevels::level(r.files, writer)), "the tracks differ in length");
    }
    {
        Recording r;
        r.write();
        test::writeFile(r.files.json, R"({"pendingStem": "x"})");
        EXPECT_EQ(r.reason(CallLevels::level(r.files, writer)), "a rename is pending");
        test::writeFile(r.files.json, "[]");
        EXPECT_TRUE(r.reason(CallLevels::level(r.files, writer)).startsWith("the JSON does not read: "));
    }
    for (const int loudBlocks : {9, 10}) {
        Recording r;
        std::fill(r.call.begin(), r.call.end(), 0.0f);
        std::fill(r.call.begin(), r.call.begin() + 1600 * loudBlocks, 0.01f);
        r.write();
        const auto outcome = CallLevels::level(r.files, writer);
        EXPECT_EQ(r.reason(outcome) == "the call track holds no sound", loudBlocks == 9) << loudBlocks;
    }
}

TEST(CallLevels, LevelReplacesTheRecordingAndStoresTheGains)
{
    Recording r;
    r.write();
    const auto outcome = CallLevels::level(r.files);
    const auto* levelled = std::get_if<Outcome::Levelled>(&outcome.value);
    ASSERT_TRUE(levelled);
    const QJsonObject levels = readObject(r.files.json).value("mixLevels").toObject();
    EXPECT_DOUBLE_EQ(levels.value("mic").toDouble(), levelled->gains.micDecibels());
    EXPECT_DOUBLE_EQ(levels.value("call").toDouble(), levelled->gains.callDecibels());
    EXPECT_GT(levelled->gains.mic, 2.0f);
    EXPECT_EQ(readObject(r.files.json).value("title").toString(), "T");

    const auto mix = readAppWAVSamples(r.files.recording);
    ASSERT_TRUE(mix);
    ASSERT_EQ(mix->size(), r.mic.size());
    const std::size_t i = 16000 + 10; // a call sample where the microphone is silent
    EXPECT_NEAR((*mix)[i], r.call[i] * levelled->gains.call, 2e-3);
    EXPECT_EQ(r.folder(), QStringList({"meeting.json", "meeting.mic.wav", "meeting.system.wav", "meeting.wav"}));
}

TEST(CallLevels, FailedStepsLeaveTheLiveSumAndNoClaim)
{
    const auto failing = [](auto...) -> CallLevels::StepResult { return std::unexpected(QStringLiteral("PosixError POSIX 28")); };
    {
        Recording r;
        r.write();
        const QByteArray liveSum = test::readFile(r.files.recording);
        const auto outcome = CallLevels::level(r.files, CallLevels::writeMixLevels, failing);
        EXPECT_EQ(r.reason(outcome), "the levelled mix did not take the live sum's place: PosixError POSIX 28");
        EXPECT_FALSE(readObject(r.files.json).contains("mixLevels"));
        EXPECT_EQ(test::readFile(r.files.recording), liveSum);
        EXPECT_EQ(r.folder().size(), 4);
    }
    {
        // The JSON refuses the levels after the mix took the recording's place: the live
        // sum comes back.
        Recording r;
        r.write();
        const QByteArray liveSum = test::readFile(r.files.recording);
        const auto outcome = CallLevels::level(r.files, failing);
        EXPECT_EQ(r.reason(outcome), "the JSON did not take the levels: PosixError POSIX 28");
        EXPECT_FALSE(readObject(r.files.json).contains("mixLevels"));
        EXPECT_EQ(test::readFile(r.files.recording), liveSum);
        EXPECT_EQ(r.folder().size(), 4);
    }
}

TEST(CallSidesPrepare, RemovesEchoThenMixes)
{
    std::vector<float> call = speech(16000 * 6, 0.3f, 4000);
    for (std::size_t i = 0; i < call.size(); ++i)
        call[i] = call[i] != 0 ? 0.3f * float(std::sin(double(i) * 0.3) * std::cos(double(i) * 0.0123)) : 0.0f;
    std::vector<float> mic(call.size(), 0.0f);
    for (std::size_t t = 320; t < mic.size(); ++t)
        mic[t] = 0.4f * call[t - 320];
    const auto prepared = CallSides::prepare(mic, call);
    EXPECT_EQ(prepared.mix.size(), call.size());
    EXPECT_EQ(prepared.activity.size(), call.size() / 1600);
    EXPECT_TRUE(prepared.echoRemoved);
}

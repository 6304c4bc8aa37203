#include "audio/CallSides.h"
#include "audio/WAVWriter.h"
#include "AudioTestFiles.h"
#include "meetings/TranscriptTypes.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace vesmar;

namespace {

// Blocks of 1600 samples at the given levels (a constant has its own level as RMS).
std::vector<float> blocksAt(std::initializer_list<std::pair<int, float>> runs)
{
    std::vector<float> v;
    for (const auto& [count, level] : runs)
        v.insert(v.end(), std::size_t(count) * 1600, level);
    return v;
}

} // namespace

TEST(CallSides, SoundNeedsTenBlocks)
{
    EXPECT_FALSE(CallSides::hasSound(blocksAt({{9, 0.01f}, {5, 0.0f}})));
    EXPECT_TRUE(CallSides::hasSound(blocksAt({{10, 0.01f}})));
    EXPECT_FALSE(CallSides::hasSound(std::vector<float>(1599, 0.5f)));
    EXPECT_EQ(CallSides::blockLevels(std::vector<float>(3199, 0.5f)), std::vector<float>{0.5f});
}

TEST(CallSides, QuantileStaysInside)
{
    const std::vector<float> v{1, 2, 3, 4, 5};
    EXPECT_EQ(CallSides::quantile({}, 0.5), 0.0f);
    EXPECT_EQ(CallSides::quantile(v, 0.2), 1.0f);
    EXPECT_EQ(CallSides::quantile(v, 0.9), 4.0f);
    EXPECT_EQ(CallSides::quantile(v, 2.0), 5.0f);
    EXPECT_EQ(CallSides::quantile(v, -1.0), 1.0f);
    EXPECT_EQ(CallSides::quantile(v, std::nan("")), 1.0f);
}

TEST(CallSides, BlockActivity)
{
    // Call loud in blocks 10-19 with a faint echo on the microphone; the user speaks in 30-39.
    const auto call = blocksAt({{10, 0.0001f}, {10, 0.2f}, {30, 0.0001f}});
    const auto mic = blocksAt({{10, 0.0f}, {10, 0.0005f}, {10, 0.0f}, {10, 0.1f}, {10, 0.0f}});
    const auto activity = CallSides::blockActivity(mic, call);
    ASSERT_EQ(activity.size(), 50u);
    EXPECT_EQ(activity[5], std::nullopt);
    EXPECT_EQ(activity[15], CallSide::them);
    EXPECT_EQ(activity[35], CallSide::me);
    EXPECT_TRUE(CallSides::blockActivity({}, call).empty());
}

TEST(CallSides, SegmentSides)
{
    using S = std::optional<CallSide>;
    const S me = CallSide::me, them = CallSide::them, none;
    std::vector<S> oneDecided(10, none);
    oneDecided[3] = me;
    std::vector<S> twoMe = oneDecided;
    twoMe[4] = me;
    const std::vector<S> sixtyPercent{me, me, me, them, them, none, none, none, none, none};
    const std::vector<S> allMe(10, me);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const std::vector<S>* activity;
        double start, end;
        S expected;
    } cases[] = {
        {&oneDecided, 0, 1, none}, {&twoMe, 0, 1, me},       {&sixtyPercent, 0, 1, none},
        {&allMe, nan, 0.5, me},    {&allMe, 0, nan, none},   {&allMe, -inf, inf, me},
        {&allMe, inf, inf, none},  {&allMe, 0.5, 0.5, none}, {&allMe, 1e300, -1e300, none},
        {&allMe, 0.05, 0.15, me},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CallSides::segmentSide(c.start, c.end, *c.activity), c.expected) << c.start << " " << c.end;

    const QList<Segment> segments{{0, 1, "a"}, {nan, nan, "b"}};
    EXPECT_EQ(CallSides::segmentBlocks(segments, std::span<const S>(allMe)), (std::vector<S>{me, none}));
}

TEST(CallSides, SpeakerLabels)
{
    using L = std::optional<SpeakerLabel>;
    const std::vector<std::optional<CallSide>> sides{CallSide::them, CallSide::them, CallSide::me, CallSide::me,
                                                     std::nullopt, std::nullopt};
    const std::vector<std::optional<int>> voices{2, std::nullopt, 1, 3, 4};
    const auto labels = CallSides::speakerLabels(sides, voices, 7, 1);
    const std::vector<L> expected{SpeakerLabel{SpeakerLabel::Voice{2}}, SpeakerLabel{SpeakerLabel::Them{}},
                                  SpeakerLabel{SpeakerLabel::Voice{1}}, SpeakerLabel{SpeakerLabel::Me{}},
                                  SpeakerLabel{SpeakerLabel::Voice{4}}, std::nullopt, std::nullopt};
    EXPECT_EQ(labels, expected);
    EXPECT_EQ(CallSides::speakerLabels(sides, voices, 3, std::nullopt)[2], L(SpeakerLabel{SpeakerLabel::Me{}}));
}

TEST(CallSides, PaddedMakesEqualLengths)
{
    const auto tracks = CallSides::padded(std::vector<float>{1, 2}, std::vector<float>{3});
    EXPECT_EQ(tracks, (CallTracks{{1, 2}, {3, 0}}));
}

TEST(CallSides, ReadTracks)
{
    QTemporaryDir dir;
    const auto files = CallRecordingFiles::of(MeetingFiles(dir.path(), "m"));
    const auto reader = CallSides::appWAVReader();
    const auto call = blocksAt({{12, 0.25f}});
    const auto micPart = blocksAt({{10, 0.125f}});
    std::vector<float> sum(call);
    for (std::size_t i = 0; i < micPart.size(); ++i)
        sum[i] += micPart[i];

    // No call track: nothing. A call track without sound: nothing.
    EXPECT_EQ(CallSides::readTracks(files, reader), std::nullopt);
    test::writeAppWAV(files.call, std::vector<float>(1599, 0.5f));
    EXPECT_EQ(CallSides::readTracks(files, reader), std::nullopt);

    // No microphone track and no recording: nothing.
    test::writeAppWAV(files.call, call);
    EXPECT_EQ(CallSides::readTracks(files, reader), std::nullopt);

    // The microphone as the live sum minus the call, padded to the call's length, when the
    // JSON does not read, has no "mixLevels" or has it null.
    test::writeAppWAV(files.recording, std::vector<float>(sum.begin(), sum.begin() + 16000));
    for (const QByteArray& json : {QByteArray("not json"), QByteArray("{}"), QByteArray(R"({"mixLevels": null})")}) {
        test::writeFile(files.json, json);
        const auto tracks = CallSides::readTracks(files, reader);
        ASSERT_TRUE(tracks) << json.constData();
        ASSERT_EQ(tracks->mic.size(), call.size());
        EXPECT_NEAR(tracks->mic[100], 0.125f, 1e-4);
        EXPECT_EQ(tracks->mic[16000], 0.0f);
    }
    // A levelled mix without a microphone track: nothing.
    test::writeFile(files.json, R"({"mixLevels": {"mic": 1, "call": 2}})");
    EXPECT_EQ(CallSides::readTracks(files, reader), std::nullopt);

    // A microphone track is read as it is.
    test::writeAppWAV(files.mic, micPart);
    const auto tracks = CallSides::readTracks(files, reader);
    ASSERT_TRUE(tracks);
    EXPECT_EQ(tracks->mic.size(), call.size());
    EXPECT_NEAR(tracks->mic[0], 0.125f, 1e-4);

    // A reader that fails: nothing.
    const CallSides::Reader failing = [](const QString&) -> std::expected<std::vector<float>, QString> {
        return std::unexpected(QStringLiteral("PosixError POSIX 5"));
    };
    EXPECT_EQ(CallSides::readTracks(files, failing), std::nullopt);
}

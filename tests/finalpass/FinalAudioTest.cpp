#include "finalpass/FinalAudio.h"

#include "audio/AudioTestFiles.h"
#include "audio/MeetingAudio.h"
#include "ffmpeg/FFmpegAudioFileDecoding.h"
#include "ffmpeg/M4AEncoder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vesmar;
using namespace vesmar::test;

namespace {

// Signal (0.5) and zero runs, in samples.
std::vector<float> pattern(std::initializer_list<std::pair<bool, int>> runs)
{
    std::vector<float> samples;
    for (const auto& [signal, count] : runs)
        samples.insert(samples.end(), std::size_t(count), signal ? 0.5f : 0.0f);
    return samples;
}

} // namespace

TEST(FinalAudio, PlansClipsAroundDigitalSilence)
{
    using Spans = QList<AudioSpan>;
    struct Case {
        const char* name;
        std::vector<float> samples;
        FinalAudio::Plan expected;
    };
    const QList<Case> cases{
        {"empty", {}, {std::nullopt, {}}},
        {"zero runs shorter than 1 s", pattern({{true, 100}, {false, 15999}, {true, 100}, {false, 15999}}),
         {std::nullopt, {}}},
        {"silence, signal, silence", pattern({{false, 32000}, {true, 8000}, {false, 40000}}),
         {Spans{{1.5, 3.0}}, Spans{{0, 1.5}, {3.0, 5.0}}}},
        {"signal, then silence to the end", pattern({{true, 100000}, {false, 100000}}),
         {Spans{{0, 6.5}}, Spans{{6.5, 12.5}}}},
        {"a short stretch, silence, signal", pattern({{true, 4000}, {false, 36000}, {true, 60000}}),
         {Spans{{0, 1.375}, {2.25, 6.25}}, Spans{{1.375, 2.25}}}},
        {"silence throughout", pattern({{false, 20000}}), {Spans{}, Spans{{0, 1.25}}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FinalAudio::plan(c.samples), c.expected) << c.name;

    // -0.0 counts as zero; a NaN breaks a run of zeros.
    std::vector<float> negativeZero = pattern({{true, 8000}, {false, 16000}});
    std::fill(negativeZero.begin() + 8000, negativeZero.end(), -0.0f);
    EXPECT_TRUE(FinalAudio::plan(negativeZero).clips);
    std::vector<float> broken = pattern({{true, 8000}, {false, 16000}});
    broken[16000] = std::nanf("");
    EXPECT_EQ(FinalAudio::plan(broken), (FinalAudio::Plan{std::nullopt, {}}));
}

class FinalAudioFiles : public ::testing::Test {
protected:
    TemporaryHome home;
    FFmpegAudioFileDecoding decoder;
    QString path(const char* name) const { return home.path() + QLatin1Char('/') + QString::fromUtf8(name); }
};

TEST_F(FinalAudioFiles, ReadsTheSystemsWAVAndDecodedFilesOfTheRightFormatOnly)
{
    const std::vector<float> tone = sineWave(440, 1.0, 16000, 0.25f);
    writeAppWAV(path("app.wav"), tone);
    const auto app = FinalAudio::read(path("app.wav"), nullptr);
    ASSERT_TRUE(app);
    ASSERT_EQ(app->size(), tone.size());
    EXPECT_NEAR((*app)[100], tone[100], 1e-4);

    writeWavFile(path("float.wav"), tone, 16000, 1);
    const auto decoded = FinalAudio::read(path("float.wav"), &decoder);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, tone);

    struct Case {
        const char* file;
        int rate;
        int channels;
        const char* text;
    };
    for (const Case& c : {Case{"stereo.wav", 16000, 2, "16000.0 Hz, 2 ch"}, Case{"48k.wav", 48000, 1, "48000.0 Hz, 1 ch"},
                          Case{"cd.wav", 44100, 2, "44100.0 Hz, 2 ch"}}) {
        writeWavFile(path(c.file), std::vector<float>(std::size_t(c.rate / 10 * c.channels), 0.1f), c.rate, c.channels);
        EXPECT_EQ(FinalAudio::read(path(c.file), &decoder),
                  std::unexpected(FinalTranscriptError::unreadableAudio(QString::fromUtf8(c.text))))
            << c.file;
    }

    writeFile(path("garbage.m4a"), "not audio at all");
    const auto garbage = FinalAudio::read(path("garbage.m4a"), &decoder);
    ASSERT_FALSE(garbage);
    EXPECT_TRUE(garbage.error().is<FinalTranscriptError::UnreadableAudio>());
    EXPECT_FALSE(FinalAudio::read(path("missing.wav"), &decoder));
    EXPECT_FALSE(FinalAudio::read(path("float.wav"), nullptr));
}

TEST_F(FinalAudioFiles, ReadsACompressedRecording)
{
    const std::vector<float> tone = sineWave(440, 2.0, 16000, 0.25f);
    ASSERT_TRUE(writeM4A(path("meeting.m4a"), tone, 16000));
    const auto samples = FinalAudio::read(path("meeting.m4a"), &decoder);
    ASSERT_TRUE(samples) << describe(samples.error()).toStdString();
    EXPECT_NEAR(double(samples->size()), double(tone.size()), 1024);
    double energy = 0;
    for (float s : *samples)
        energy += double(s) * s;
    EXPECT_NEAR(std::sqrt(energy / double(samples->size())), 0.25 / std::sqrt(2.0), 0.03);

    const auto seconds = MeetingAudio::duration(path("meeting.m4a"), &decoder);
    ASSERT_TRUE(seconds);
    EXPECT_NEAR(*seconds, 2.0, 0.07);
}

TEST_F(FinalAudioFiles, MeetingTracksPreferTheWAVOverTheCompressedForm)
{
    const MeetingFiles files(home.path(), QStringLiteral("2026-05-04_0930"));
    EXPECT_EQ(MeetingAudio::mainTrack(files), std::nullopt);
    writeFile(files.url(u".m4a"));
    writeFile(files.url(u".system.m4a"));
    EXPECT_EQ(MeetingAudio::mainTrack(files), files.url(u".m4a"));
    EXPECT_EQ(MeetingAudio::callTrack(files), files.url(u".system.m4a"));
    writeAppWAV(files.audio(), std::vector<float>(8000, 0.1f));
    writeFile(files.callAudio());
    EXPECT_EQ(MeetingAudio::mainTrack(files), files.audio());
    EXPECT_EQ(MeetingAudio::callTrack(files), files.callAudio());
    EXPECT_EQ(MeetingAudio::duration(files.audio(), nullptr), 0.5);
    EXPECT_EQ(MeetingAudio::duration(files.url(u".m4a"), &decoder), std::nullopt);
}

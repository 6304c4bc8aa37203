#include "importing/AudioCompression.h"

#include "audio/AudioTestFiles.h"
#include "ffmpeg/FFmpegAudioCoding.h"
#include "importing/ImportTestFiles.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace vesmar;
using namespace vesmar::test;
namespace AC = AudioCompression;

namespace {

class Compressing : public ::testing::Test {
protected:
    TemporaryHome home;
    FFmpegAudioCoding coding;
    CancellationToken cancel;

    QString path(const char* name) const { return home.path() + QLatin1Char('/') + QString::fromUtf8(name); }

    // A recording of the given frames, encoded; the encoded file's path.
    QString encoded(const char* name, std::int64_t frames)
    {
        const QString wav = path(name) + QStringLiteral(".wav");
        writeAppWAV(wav, toneFrames(frames, 16000, 1));
        auto recording = AC::fileInfo(coding, wav);
        EXPECT_TRUE(recording);
        const QString m4a = path(name) + QStringLiteral(".m4a");
        EXPECT_TRUE(AC::encode(coding, **recording, m4a, {}, frames, 0, double(frames), cancel));
        return m4a;
    }
};

AC::Outcome failure(AC::Failure::Kind kind, const QString& text)
{
    return std::unexpected(std::variant<AC::Failure, CancellationError>(AC::Failure{kind, text}));
}

} // namespace

TEST_F(Compressing, OpensOnly16kHzMonoRecordings)
{
    writeWavFile(path("cd.wav"), toneFrames(4410, 44100, 1), 44100, 1, WavSampleFormat::pcm16);
    writeWavFile(path("stereo.wav"), toneFrames(1600, 16000, 2), 16000, 2, WavSampleFormat::pcm16);
    struct Case {
        const char* file;
        QString text;
    };
    for (const Case& c : {Case{"cd.wav", QStringLiteral("44100.0 Hz, 1 ch")},
                          Case{"stereo.wav", QStringLiteral("16000.0 Hz, 2 ch")},
                          Case{"missing.wav", QStringLiteral("AudioDecodingError FFmpeg -2")}}) {
        const auto opened = AC::fileInfo(coding, path(c.file));
        ASSERT_FALSE(opened) << c.file;
        EXPECT_EQ(opened.error(), (AC::Failure{AC::Failure::Kind::notCompressible, c.text})) << c.file;
    }
    EXPECT_EQ(AC::estimatedBytes(600), 2400000);
    EXPECT_EQ(AC::estimatedBytes(std::nan("")), 0);
    EXPECT_EQ(AC::estimatedBytes(-5), 0);
}

TEST_F(Compressing, EncodesToAnExactLengthAndVerifiesItByDecoding)
{
    // Not a multiple of the encoder's 1024-frame blocks: the edit list keeps the length.
    const std::int64_t frames = 16000 * 3 + 77;
    const QString m4a = encoded("meeting", frames);
    auto back = coding.openConverted(m4a);
    ASSERT_TRUE(back);
    EXPECT_EQ((*back)->info(), (AudioStreamInfo{16000, 1, frames, aacFormatCode}));
    std::int64_t decoded = 0;
    while (auto chunk = (*back)->read(64000)) {
        if (!*chunk)
            break;
        decoded += std::int64_t((*chunk)->size());
    }
    EXPECT_EQ((*back)->position(), frames);
    EXPECT_NEAR(double(decoded), double(frames), 2);

    struct Case {
        const char* name;
        std::int64_t recordingFrames;
        AC::Outcome expected;
    };
    using Kind = AC::Failure::Kind;
    const QList<Case> cases{
        {"exact", frames, {}},
        {"160 frames longer", frames + 160, {}},
        {"161 frames longer", frames + 161,
         failure(Kind::verificationFailed, QStringLiteral("48077 frames, the recording has 48238"))},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AC::verify(coding, m4a, c.recordingFrames, cancel), c.expected) << c.name;

    writeAppWAV(path("plain.wav"), toneFrames(1600, 16000, 1));
    EXPECT_EQ(AC::verify(coding, path("plain.wav"), 1600, cancel),
              failure(Kind::verificationFailed, QStringLiteral("format 1819304813")));

    // Cut short: the file no longer decodes to its length.
    QFile file(m4a);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QByteArray whole = file.readAll();
    // Its end cut off (the index with it), or a stretch of its audio data cut out.
    const QByteArray spliced = whole.left(whole.size() / 2) + whole.mid(whole.size() / 2 + 2000);
    for (const QByteArray& cutFile : {whole.left(whole.size() * 2 / 3), spliced}) {
        QFile cut(path("cut.m4a"));
        ASSERT_TRUE(cut.open(QIODevice::WriteOnly | QIODevice::Truncate));
        cut.write(cutFile);
        cut.close();
        const auto verified = AC::verify(coding, path("cut.m4a"), frames, cancel);
        ASSERT_FALSE(verified) << cutFile.size();
        EXPECT_EQ(std::get<AC::Failure>(verified.error()).kind, Kind::verificationFailed);
    }
}

// The size the recordings space offers before compressing is the size compressing gives: a
// minute of speech takes its estimate, the file's index included, whatever its pauses and
// however it ends. No frame is written below half the bit rate, in a pause or at the onset
// after it, and the speech fills that half itself: few of its frames are made up to it with
// fill. The encoder holds to this because it is steered frame by frame.
TEST_F(Compressing, ARecordingTakesTheSpaceItsEstimateSays)
{
    ASSERT_TRUE(aacEncoderFollowsBitRate())
        << "FFmpeg's AAC encoder no longer reads the bit rate for each frame: compressing falls back to a lower one";
    struct Case {
        const char* name;
        double pause;
        float breath;
        float noiseFloor;
        double silentEnd; // seconds of digital silence the minute ends with
    };
    const Case cases[] = {
        {"a call track, short pauses of silence", 0.4, 0.3f, 0, 0},
        {"a call track, voiced only", 0.4, 0, 0, 0},
        {"a call track, long pauses of silence", 1.5, 0.3f, 0, 0},
        {"a call track that ends in a quarter of silence", 0.4, 0.3f, 0, 16},
        {"a microphone over the room's noise", 0.4, 0.3f, 0.003f, 0},
        {"a microphone whose pauses are faint noise", 0.4, 0.3f, 0.00003f, 0},
    };
    const double seconds = 64;
    const std::int64_t estimate = AC::estimatedBytes(seconds);
    const int floorBytes = int(AC::bitRate / 8 * 1024 / 16000 / 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> samples = speechLike(seconds, c.pause, c.breath, c.noiseFloor);
        std::fill(samples.end() - std::ptrdiff_t(c.silentEnd * 16000), samples.end(), 0.0f);
        writeAppWAV(path("speech.wav"), samples);
        auto recording = AC::fileInfo(coding, path("speech.wav"));
        ASSERT_TRUE(recording);
        QFile::remove(path("speech.m4a"));
        const std::int64_t frames = (*recording)->info().frames;
        ASSERT_TRUE(AC::encode(coding, **recording, path("speech.m4a"), {}, frames, 0, double(frames), cancel));
        ASSERT_TRUE(AC::verify(coding, path("speech.m4a"), frames, cancel));
        // Within a fiftieth: over by the MP4 header, under by what the end leaves unspent.
        const std::int64_t written = QFileInfo(path("speech.m4a")).size();
        EXPECT_LE(written, estimate + estimate / 50) << written;
        EXPECT_GE(written, estimate - estimate / 50) << written;

        // Packet k holds the sound of encoder frames k - 1 and k (1024 samples each).
        const std::vector<int> sizes = packetSizes(path("speech.m4a"));
        ASSERT_EQ(sizes.size(), std::size_t((frames + 1023) / 1024 + 1));
        const auto loud = [&samples](std::size_t frame) {
            double energy = 0;
            for (std::size_t i = frame * 1024; i < std::min(samples.size(), frame * 1024 + 1024); ++i)
                energy += double(samples[i]) * samples[i];
            return std::sqrt(energy / 1024) > 0.01;
        };
        int below = 0;
        int speech = 0;
        int filledUp = 0;
        for (std::size_t k = 0; k < sizes.size(); ++k) {
            below += sizes[k] < floorBytes;
            if (k > 0 && loud(k - 1) && loud(k)) {
                ++speech;
                filledUp += sizes[k] == floorBytes;
            }
        }
        EXPECT_EQ(below, 0) << "of " << sizes.size() << " frames, the smallest " << std::ranges::min(sizes) << " bytes";
        EXPECT_LE(filledUp, speech / 20) << "of " << speech;
    }
}

TEST_F(Compressing, ReportsProgressOverTheWholeJobAndStopsWhenCancelled)
{
    // The second of two recordings of 1,000,000 and 3,000,000 frames.
    writeAppWAV(path("second.wav"), toneFrames(3000000, 16000, 1));
    auto recording = AC::fileInfo(coding, path("second.wav"));
    ASSERT_TRUE(recording);
    std::vector<double> reports;
    ASSERT_TRUE(AC::encode(coding, **recording, path("second.m4a"), [&](double f) { reports.push_back(f); }, 3000000,
                           1000000, 4000000, cancel));
    ASSERT_EQ(reports.size(), 47u);
    EXPECT_GT(reports.front(), 0.25);
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    EXPECT_EQ(reports.back(), 1.0);

    auto again = AC::fileInfo(coding, path("second.wav"));
    ASSERT_TRUE(again);
    int chunks = 0;
    const auto cancelled = AC::encode(coding, **again, path("cancelled.m4a"), [&](double) {
        if (++chunks == 2)
            cancel.cancel();
    }, 3000000, 0, 3000000, cancel);
    EXPECT_EQ(cancelled, AC::Outcome(std::unexpected(std::variant<AC::Failure, CancellationError>(CancellationError{}))));
    EXPECT_EQ(chunks, 2);
    EXPECT_TRUE(QFile(path("cancelled.m4a")).remove()); // closed, so it can go
}

TEST_F(Compressing, MovesWithoutReplacingAndRemovesItsFolder)
{
    writeFile(path("a"), "a");
    writeFile(path("b"), "b");
    EXPECT_EQ(AC::moveExclusively(path("a"), path("b")), std::unexpected(PosixError{EEXIST}));
    EXPECT_EQ(readFile(path("a")), QByteArray("a"));
    EXPECT_EQ(readFile(path("b")), QByteArray("b"));

    QDir().mkpath(path("folder"));
    writeFile(path("folder/audio.m4a"), "x");
    const AC::Encoded encoded{path("folder/audio.m4a"), 1, path("folder")};
    encoded.removeFolder();
    EXPECT_FALSE(QDir(path("folder")).exists());
}

/*
 * Plays files through a replay source that delivers 16 kHz mono audio in chunks of 1600 samples,
 * paced by a speed factor, and checks how it is refused, run to its end and stopped. A Collected
 * supplies the two callbacks and records what they receive; the tests read it once the future of
 * finished or stop has completed. High speeds let a whole file pass quickly, while a very low one
 * keeps the source waiting for its first chunk. The last test decodes a file of another format and
 * passes it through the converter.
 */
#include "audio/WAVWriter.h"
#include "ffmpeg/AudioFileDecoder.h"
#include "ffmpeg/AudioFormatConverter.h"
#include "ffmpeg/FileReplaySource.h"
#include "support/TestSupport.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <mutex>
#include <vector>

using namespace vesmar;

namespace {

// Gives an empty text for another error type or another kind, so comparing it with the expected
// message checks the type and the kind as well.
QString conversionText(const FileReplaySource::CreateError& e)
{
    const auto* c = std::get_if<AudioConversionError>(&e);
    return c && c->kind == AudioConversionError::Kind::unsupportedFormat ? c->text : QString();
}

// The callbacks capture this, so the object must outlive the playing. In the tests it is declared
// after the source and destroyed before it, which is why they wait for stop before they return.
struct Collected {
    std::mutex mutex;
    std::vector<std::size_t> sizes;
    std::vector<float> samples;
    std::vector<AudioSourceEvent> events;
    AudioSource::Deliver deliver()
    {
        return [this](const AudioChunk& chunk) {
            // The callbacks may run on another thread than the test.
            std::lock_guard lock(mutex);
            sizes.push_back(chunk.size());
            samples.insert(samples.end(), chunk.begin(), chunk.end());
        };
    }
    AudioSource::OnEvent onEvent()
    {
        return [this](const AudioSourceEvent& e) {
            std::lock_guard lock(mutex);
            events.push_back(e);
        };
    }
};

} // namespace

TEST(FileReplaySource, RefusesOtherFormatsAndSpeeds)
{
    QTemporaryDir dir;
    const QString fast = dir.filePath("fast.wav");
    test::writeWavFile(fast, test::sineWave(440, 0.1, 48000), 48000, 1);
    EXPECT_EQ(conversionText(FileReplaySource::create(fast, 1).error()), "expected 16 kHz mono, got 48000.0 Hz, 1 ch");
    const QString stereo = dir.filePath("stereo.wav");
    test::writeWavFile(stereo, std::vector<float>(3200, 0.1f), 16000, 2, test::WavSampleFormat::pcm16);
    EXPECT_EQ(conversionText(FileReplaySource::create(stereo, 1).error()), "expected 16 kHz mono, got 16000.0 Hz, 2 ch");

    const QString good = dir.filePath("good.wav");
    test::writeWavFile(good, std::vector<float>(1600, 0.1f), 16000, 1);
    // NaN needs its own case: every ordered comparison with it is false, so a check for speed <= 0
    // alone would let it pass.
    for (const double speed : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()})
        EXPECT_EQ(conversionText(FileReplaySource::create(good, speed).error()), "speed must be positive") << speed;

    const auto missing = FileReplaySource::create(dir.filePath("none.wav"), 1);
    ASSERT_FALSE(missing);
    EXPECT_TRUE(std::holds_alternative<FFmpegError>(missing.error()));
    // FFmpeg's error codes are negative; only the sign is compared, not the number.
    EXPECT_TRUE(errorLogText(missing.error()).startsWith("FFmpegError FFmpeg -"));
}

TEST(FileReplaySource, DeliversTheWholeFileInChunks)
{
    QTemporaryDir dir;
    // The system's own WAV, and a float WAV that FFmpeg decodes.
    const QString own = dir.filePath("own.wav");
    auto writer = WAVWriter::create(own);
    ASSERT_TRUE(writer);
    // One sample more than ten chunks of 1600, so the file lasts 16001 / 16000 = 1.0000625 s and
    // ends in a chunk of one sample.
    ASSERT_TRUE(writer->append(std::vector<float>(16001, 0.5f)));
    ASSERT_TRUE(writer->finish());
    const QString other = dir.filePath("other.wav");
    test::writeWavFile(other, std::vector<float>(16001, 0.25f), 16000, 1);

    // The first file stores 16-bit samples: 0.5 * 32767 is 16383.5, cut to 16383, and reading
    // divides by 32767 again. The float file keeps 0.25 exactly.
    for (const auto& [path, value] : {std::pair{own, 16383.0f / 32767.0f}, std::pair{other, 0.25f}}) {
        auto source = FileReplaySource::create(path, 1000);
        ASSERT_TRUE(source) << path.toStdString();
        EXPECT_DOUBLE_EQ((*source)->duration(), 1.0000625);
        Collected got;
        ASSERT_TRUE(test::waitForFuture((*source)->prepare()));
        ASSERT_TRUE((*source)->start(got.deliver(), got.onEvent()).result());
        ASSERT_TRUE(test::waitForFuture((*source)->finished()));
        std::vector<std::size_t> expected(10, 1600);
        // The rest is delivered as it is, not padded to a full chunk.
        expected.push_back(1);
        EXPECT_EQ(got.sizes, expected);
        EXPECT_FLOAT_EQ(got.samples.back(), value);
        // Reaching the end of the file is told by the future of finished and raises no event.
        EXPECT_TRUE(got.events.empty());
        ASSERT_TRUE(test::waitForFuture((*source)->stop()));
    }
}

TEST(FileReplaySource, StopEndsTheWaitWithoutDelivering)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("slow.wav");
    test::writeWavFile(path, std::vector<float>(3200, 0.1f), 16000, 1);
    // A chunk is due when its audio would have been played: 1600 samples are 0.1 s, and 0.1 /
    // 0.001 is 100 s.
    auto source = FileReplaySource::create(path, 0.001); // the first chunk is due after 100 s
    ASSERT_TRUE(source);
    ASSERT_TRUE(test::waitForFuture((*source)->stop())); // before any start
    Collected got;
    (*source)->start(got.deliver(), got.onEvent());
    // Stopping has to break off that wait, and the pending chunk is dropped, not handed over
    // early.
    const auto stopped = (*source)->stop();
    ASSERT_TRUE(test::waitForFuture(stopped));
    EXPECT_TRUE(got.sizes.empty());
    EXPECT_TRUE(got.events.empty());
}

// Waiting for a replay's end holds no pool thread: on a pool of one thread, as on a machine of
// one core, other work still runs while it plays.
TEST(FileReplaySource, WaitingForTheEndLeavesThePoolFree)
{
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    // The global pool is shared by the whole process; the guard restores its size even when an
    // ASSERT returns early.
    const auto restored = qScopeGuard([&] { pool->setMaxThreadCount(threads); });
    QTemporaryDir dir;
    const QString path = dir.filePath("slow.wav");
    test::writeWavFile(path, std::vector<float>(3200, 0.1f), 16000, 1);
    auto source = FileReplaySource::create(path, 0.001); // the first chunk is due after 100 s
    ASSERT_TRUE(source);
    Collected got;
    (*source)->start(got.deliver(), got.onEvent());
    const QFuture<void> finished = (*source)->finished();
    // QtConcurrent::run uses the global pool, so if finished held its only thread, this task would
    // not get to run.
    EXPECT_TRUE(test::waitForFuture(QtConcurrent::run([] { return 7; })));
    // The replay is still waiting for its first chunk, so the task did run during the playing and
    // not after it.
    EXPECT_FALSE(finished.isFinished());
    ASSERT_TRUE(test::waitForFuture((*source)->stop()));
    // A stop completes the future of finished too, so whoever waits for the end is not left
    // waiting.
    EXPECT_TRUE(test::waitForFuture(finished));
}

TEST(AudioFileDecoder, DecodedFilesConvertToTheSharedFormat)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("cd.wav");
    std::vector<float> stereo;
    // Both channels carry the same sample, interleaved.
    for (const float s : test::sineWave(440, 0.5, 44100, 0.5f)) {
        stereo.push_back(s);
        stereo.push_back(s);
    }
    test::writeWavFile(path, stereo, 44100, 2, test::WavSampleFormat::pcm16);
    auto decoder = AudioFileDecoder::open(path);
    ASSERT_TRUE(decoder);
    EXPECT_EQ((*decoder)->format().channels, 2);
    EXPECT_EQ((*decoder)->format().sampleRate, 44100);
    EXPECT_EQ((*decoder)->frameCount(), 22050);
    AudioFormatConverter converter;
    std::size_t converted = 0;
    for (;;) {
        auto buffer = (*decoder)->read();
        ASSERT_TRUE(buffer);
        // A read has three outcomes: an error, a buffer, or an empty optional at the end of the
        // file.
        if (!*buffer)
            break;
        auto samples = converter.convert(**buffer);
        ASSERT_TRUE(samples);
        converted += samples->size();
    }
    converted += converter.flush()->size();
    // 22050 frames at 44.1 kHz are 0.5 s, thus 8000 samples at 16 kHz, counting those that come
    // only with the flush.
    EXPECT_NEAR(double(converted), 8000, 2);

    // The name ends in .wav, but the content decides whether a file opens.
    const QString text = dir.filePath("text.wav");
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("this is not audio at all, only text");
    f.close();
    EXPECT_FALSE(AudioFileDecoder::open(text));
}

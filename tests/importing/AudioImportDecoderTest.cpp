/*
 * Runs the import decoder on files written in real formats, on headers made by hand and on
 * scripted readers, and checks three things: the WAV it makes, the error it returns and that no
 * hidden temporary file stays behind. The fixture's decoder takes its audio coding, free space and
 * cancel question as replaceable members, so a test swaps one of them to reach a limit that real
 * files would not reach. A swapped member stays in place for the later decodes of the same test,
 * so the order of steps inside a test matters. The helpers for moving, naming and removing files
 * are tested without the fixture.
 */
#include "importing/AudioImportDecoder.h"

#include "audio/WAVReader.h"
#include "base/Files.h"
#include "ffmpeg/FFmpegAudioCoding.h"
#include "importing/ImportTestFiles.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cmath>

using namespace vesmar;
using namespace vesmar::test;

namespace {

// Each test gets a fresh instance, so members swapped in one test do not reach the next. The
// decoder points at the coding and is therefore declared after it.
class ImportDecoding : public ::testing::Test {
protected:
    TemporaryHome home;
    FFmpegAudioCoding coding;
    // By default the free space is unknown and nothing is cancelled. An unknown free space does
    // not stop an import, so the decodes that leave this alone go on to write.
    AudioImportDecoder decoder{&coding, [](const QString&) { return std::optional<std::int64_t>(); },
                               [] { return false; }};

    QString path(const QString& name) const { return home.path() + QLatin1Char('/') + name; }
    // The temporary files start with a dot, so without the Hidden filter this list would be empty
    // whatever was left, and the checks on it would prove nothing. It looks in the home folder
    // itself, not in folders below it.
    QStringList leftovers() const
    {
        return QDir(home.path()).entryList({QStringLiteral(".*.vesmar-import")}, QDir::Files | QDir::Hidden);
    }
};

// A source of fixed chunks: each read hands out the next one and 8000 frames.
class FakeCoding final : public AudioCoding {
public:
    // The frame count in the info is what the source claims, and it need not agree with the
    // samples in the chunks. That allows a source of two thousand million frames that holds no
    // data.
    FakeCoding(AudioStreamInfo info, std::vector<std::vector<float>> chunks) : info_(info), chunks_(std::move(chunks)) {}
    std::expected<std::unique_ptr<ConvertedAudioReader>, AudioOpenFailure> openConverted(const QString&) const override
    {
        // The path is ignored, so the file named in a test need not exist. Each reader gets its
        // own copy of the chunks and starts at the first.
        return std::make_unique<Reader>(info_, chunks_);
    }
    std::expected<std::unique_ptr<CompressedAudioWriter>, AudioDecodingError> createCompressed(const QString&) const override
    {
        return std::unexpected(AudioDecodingError{});
    }

private:
    struct Reader final : ConvertedAudioReader {
        Reader(AudioStreamInfo i, std::vector<std::vector<float>> c) : info_(i), chunks_(std::move(c)) {}
        const AudioStreamInfo& info() const override { return info_; }
        std::int64_t position() const override { return position_; }
        // The requested size is ignored and a chunk is handed out whole. An empty optional means
        // the end, while an empty chunk is still a successful read. The position stops at the
        // claimed length: with 3 frames, the first read moves it from 0 to min(3, 8000) = 3.
        std::expected<std::optional<std::vector<float>>, AudioReadError> read(std::int64_t) override
        {
            if (next_ >= chunks_.size())
                return std::nullopt;
            position_ = std::min(info_.frames, position_ + 8000);
            return chunks_[next_++];
        }
        std::expected<std::vector<float>, AudioReadError> flush() override { return std::vector<float>{}; }
        AudioStreamInfo info_;
        std::vector<std::vector<float>> chunks_;
        std::size_t next_ = 0;
        std::int64_t position_ = 0;
    };
    AudioStreamInfo info_;
    std::vector<std::vector<float>> chunks_;
};

// An AIFF of 16-bit mono silence whose header says 1 Hz (an 80-bit float in its COMM chunk).
QByteArray aiffOfOneHertz(quint32 frames)
{
    // AIFF numbers are big-endian: the highest of the wanted bytes goes first, so be(18, 4) gives
    // 00 00 00 12.
    const auto be = [](quint32 value, int bytes) {
        QByteArray out;
        for (int i = bytes - 1; i >= 0; --i)
            out.append(char((value >> (8 * i)) & 0xff));
        return out;
    };
    // The 18 bytes are channels (2), frames (4), bits per sample (2) and the rate (10). In the
    // rate, the exponent 3fff is the bias, which means 2^0, and the top mantissa bit is the
    // explicit 1, so the value is 1.0.
    const QByteArray comm = "COMM" + be(18, 4) + be(1, 2) + be(frames, 4) + be(16, 2)
                            + QByteArray::fromHex("3fff8000000000000000");
    // The chunk size covers the two zero fields, offset and block size, as well as the samples:
    // 808 bytes for 400 frames.
    const QByteArray sound = "SSND" + be(8 + 2 * frames, 4) + be(0, 4) + be(0, 4) + QByteArray(2 * int(frames), '\0');
    // The outer size counts all that follows it, the word AIFF included: 4 + 26 + 816 = 846 for
    // 400 frames.
    return "FORM" + be(quint32(4 + comm.size() + sound.size()), 4) + "AIFF" + comm + sound;
}

// Gives 0 for no samples, where the division would give NaN.
double rms(std::span<const float> samples)
{
    double sum = 0;
    for (float s : samples)
        sum += double(s) * s;
    return samples.empty() ? 0 : std::sqrt(sum / double(samples.size()));
}

} // namespace

TEST_F(ImportDecoding, DecodesEveryKindIntoTheRecordingFormat)
{
    struct Case {
        const char* name;
        std::function<void(const QString&)> write;
        std::int64_t expected; // 16 kHz samples
    };
    // The expected counts are frames * 16000 / rate: 441000 at 44.1 kHz give 160000, 132633 give
    // 48120.8 and so 48121, and 49001 at 48 kHz give 16333.7 and so 16334. For ADTS, 32077 frames
    // fill 32 blocks of 1024, and the priming adds one more.
    const QList<Case> cases{
        {"cd.wav", [](const QString& p) { writeWavFile(p, toneFrames(441000, 44100, 2), 44100, 2, WavSampleFormat::pcm16); },
         160000},
        {"stereo.mp3", [](const QString& p) { writeEncoded(p, "mp3", "libmp3lame", 44100 * 3 + 333, 44100, 2); },
         48121},
        // ADTS keeps no edit list: the encoder's priming and padding make whole frames of 1024.
        {"voice.aac", [](const QString& p) { writeEncoded(p, "adts", "aac", 16000 * 2 + 77, 16000, 1); }, 33 * 1024},
        {"call.m4a", [](const QString& p) { writeEncoded(p, "ipod", "aac", 48000 + 1001, 48000, 1); }, 16334},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = path(QString::fromLatin1(c.name));
        c.write(source);
        // Every case needs a destination of its own, because a name already taken is refused.
        const QString destination = path(QStringLiteral("meeting-%1.wav").arg(QLatin1String(c.name)));
        std::vector<double> reports;
        const auto decoded = decoder.decode(source, destination, [&](double f) { reports.push_back(f); });
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->url, destination);
        EXPECT_NEAR(double(decoded->samples), double(c.expected), double(AudioImportDecoder::tolerance));
        // The size is held to the reported count, not the expected one, so it must match to the
        // byte: 44 of header and two for each sample.
        EXPECT_EQ(QFileInfo(destination).size(), 2 * decoded->samples + 44);
        const auto samples = readAppWAVSamples(destination);
        ASSERT_TRUE(samples);
        // A sine with a peak of 0.4 has an RMS of 0.4 / √2, about 0.283. Silence, clipping or a
        // wrong gain in the mixdown would fall outside the margin, which a matching length would
        // not show.
        EXPECT_NEAR(rms(*samples), 0.4 / std::sqrt(2.0), 0.05);
        ASSERT_FALSE(reports.empty());
        EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
        EXPECT_EQ(reports.back(), 1.0);
    }
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(ImportDecoding, RefusesWhatIsNoUsableAudioBeforeWritingAnything)
{
    writeFile(path(QStringLiteral("notes.mp3")), "these are not the frames you are looking for\n");
    writeFile(path(QStringLiteral("captions.srt")), "1\n00:00:00,000 --> 00:00:01,000\nHello\n\n");
    // A valid header with no frames after it, unlike zero.wav below, which has no header either.
    writeWavFile(path(QStringLiteral("empty.wav")), {}, 44100, 2, WavSampleFormat::pcm16);
    // This source is sound, so the taken destination is the one thing left to refuse.
    writeWavFile(path(QStringLiteral("taken.wav")), toneFrames(1600, 16000, 1), 16000, 1);
    writeFile(path(QStringLiteral("existing.wav")), "someone else's");
    writeFile(path(QStringLiteral("zero.wav")), "");
    struct Case {
        const char* source;
        const char* destination;
        AudioImportError error;
    };
    for (const Case& c : {Case{"notes.mp3", "a.wav", AudioImportError::unsupported},
                          Case{"captions.srt", "b.wav", AudioImportError::noAudio},
                          Case{"missing.mp3", "c.wav", AudioImportError::unreadable},
                          Case{"empty.wav", "d.wav", AudioImportError::noAudio},
                          // Of a type the page offers, but with nothing in it.
                          Case{"zero.wav", "e.wav", AudioImportError::damaged},
                          Case{"taken.wav", "existing.wav", AudioImportError::destinationExists}}) {
        SCOPED_TRACE(c.source);
        const auto decoded = decoder.decode(path(QString::fromLatin1(c.source)),
                                            path(QString::fromLatin1(c.destination)), {});
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error(), AudioImportFailure(c.error));
    }
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("a.wav"))));
    EXPECT_EQ(readFile(path(QStringLiteral("existing.wav"))), QByteArray("someone else's"));
    EXPECT_TRUE(leftovers().isEmpty());
}

// A header can state any rate: one no recording has is refused before anything is written,
// whatever the container, rather than resampled into many times the file's size.
TEST_F(ImportDecoding, RefusesSampleRatesNoRecordingHas)
{
    struct Case {
        const char* name;
        std::function<void(const QString&)> write;
        bool refused;
    };
    // The 1 Hz WAV holds 400 frames of 8 channels, 6400 bytes of audio, but would last 400 s and
    // become 12.8 MB at 16 kHz. The last two cases pin the accepted side: 8000 Hz and 384 kHz must
    // still pass.
    const QList<Case> cases{
        {"1Hz.wav", [](const QString& p) { writeWavFile(p, toneFrames(400, 1, 8), 1, 8, WavSampleFormat::pcm16); }, true},
        {"4000Hz.wav", [](const QString& p) { writeWavFile(p, toneFrames(400, 4000, 1), 4000, 1, WavSampleFormat::pcm16); },
         true},
        {"768kHz.wav", [](const QString& p) { writeWavFile(p, toneFrames(7680, 768000, 1), 768000, 1); }, true},
        {"1Hz.aiff", [](const QString& p) { writeFile(p, aiffOfOneHertz(400)); }, true},
        {"8000Hz.wav", [](const QString& p) { writeWavFile(p, toneFrames(800, 8000, 1), 8000, 1, WavSampleFormat::pcm16); },
         false},
        {"384kHz.wav", [](const QString& p) { writeWavFile(p, toneFrames(38400, 384000, 1), 384000, 1); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = path(QString::fromLatin1(c.name));
        c.write(source);
        const QString destination = path(QStringLiteral("meeting-%1.wav").arg(QLatin1String(c.name)));
        // Made anew for each case, so the count of 1 below belongs to this decode alone.
        LogCapture log;
        const auto decoded = decoder.decode(source, destination, {});
        if (!c.refused) {
            EXPECT_TRUE(decoded);
            continue;
        }
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error(), AudioImportFailure(AudioImportError::sampleRateRefused));
        EXPECT_EQ(log.count(QStringLiteral("The imported file states a sample rate no recording has: ")), 1);
        EXPECT_FALSE(QFile::exists(destination));
    }
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(ImportDecoding, ChecksTheFreeSpaceAndTheLargestWAVFirst)
{
    // 441,000 frames at 44.1 kHz: 160,000 samples, 320,044 bytes.
    const QString source = path(QStringLiteral("cd.wav"));
    writeWavFile(source, toneFrames(441000, 44100, 2), 44100, 2, WavSampleFormat::pcm16);
    // 160,000 samples * 2 + 44 = 320,044 bytes: one byte less is refused, an exact fit is
    // accepted.
    for (const std::int64_t free : {std::int64_t(320043), std::int64_t(320044)}) {
        LogCapture log;
        // The value is captured by copy because the hook outlives the loop. It still reports
        // 320,044 bytes free in the decodes after it.
        decoder.availableBytes = [free](const QString&) { return std::optional(free); };
        const QString destination = path(QStringLiteral("free-%1.wav").arg(free));
        const auto decoded = decoder.decode(source, destination, {});
        if (free < 320044) {
            EXPECT_EQ(decoded.error(), AudioImportFailure(AudioImportError::diskFull));
            EXPECT_EQ(log.count(QStringLiteral("Not enough space to import: 320044 bytes needed, 320043 free")), 1);
            EXPECT_FALSE(QFile::exists(destination));
        } else {
            EXPECT_TRUE(decoded);
        }
    }

    // Just above the largest WAV: 2,147,483,626 samples at 16 kHz.
    FakeCoding fake({16000, 1, 2147483626, 0}, {});
    // 2,147,483,626 * 2 + 44 is 4,294,967,296 bytes, one more than 32 bits can count. The free
    // space hook still says 320,044, so getting tooLong and not diskFull also shows that the
    // length is judged first. The decoder holds a bare pointer, so the fake must live until the
    // decode returns.
    decoder.coding = &fake;
    const auto huge = decoder.decode(path(QStringLiteral("huge.wav")), path(QStringLiteral("huge-out.wav")), {});
    EXPECT_EQ(huge.error(), AudioImportFailure(AudioImportError::tooLong));

    // A file that reads to its end but converts to nothing.
    FakeCoding silent({8000, 1, 3, 0}, {std::vector<float>{}});
    // Three frames at 8 kHz would make 6 samples, which fit the space still reported, so the
    // refusal comes from the empty result and not from a limit.
    decoder.coding = &silent;
    const auto nothing = decoder.decode(path(QStringLiteral("tiny.wav")), path(QStringLiteral("tiny-out.wav")), {});
    EXPECT_EQ(nothing.error(), AudioImportFailure(AudioImportError::noAudio));
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(ImportDecoding, ACancelOrAClaimedNameLeavesNoFileBehind)
{
    const QString source = path(QStringLiteral("long.wav"));
    writeWavFile(source, toneFrames(44100 * 5, 44100, 1), 44100, 1, WavSampleFormat::pcm16);

    int asked = 0;
    // Says no twice and yes from the third question on, so the cancel comes after the decoder has
    // begun asking, not at its first question.
    decoder.isCancelled = [&asked] { return ++asked > 2; };
    const auto cancelled = decoder.decode(source, path(QStringLiteral("cancelled.wav")), {});
    EXPECT_EQ(cancelled.error(), AudioImportFailure(CancellationError{}));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("cancelled.wav"))));
    EXPECT_TRUE(leftovers().isEmpty());

    // The counter is already past 2, so the old hook would cancel the next decode at once.
    decoder.isCancelled = [] { return false; };
    const QString destination = path(QStringLiteral("claimed.wav"));
    // The name is free when the decode starts and is taken at the first progress report. A check
    // at the start cannot see this, so the final move itself must refuse to replace the file.
    const auto claimed = decoder.decode(source, destination, [&](double) {
        if (!QFile::exists(destination))
            writeFile(destination, "mine");
    });
    EXPECT_EQ(claimed.error(), AudioImportFailure(AudioImportError::destinationExists));
    EXPECT_EQ(readFile(destination), QByteArray("mine"));
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(ImportDecoding, AFullDiskIsReportedAsSuchAndLeavesNothing)
{
    SmallDisk disk(path(QStringLiteral("small")));
    if (!disk.mounted())
        GTEST_SKIP() << "needs a small file system of its own";
    // The source lies outside the small disk, so the output alone has to fit there.
    const QString source = path(QStringLiteral("cd.wav"));
    writeWavFile(source, toneFrames(441000, 44100, 2), 44100, 2, WavSampleFormat::pcm16); // 320 kB as a WAV
    LogCapture log;
    // The fixture's free space is unknown here, so the decoder starts writing and meets the full
    // disk on the way.
    const auto decoded = decoder.decode(source, disk.path() + QStringLiteral("/meeting.wav"), {});
    EXPECT_EQ(decoded.error(), AudioImportFailure(AudioImportError::diskFull));
    EXPECT_EQ(log.count(QStringLiteral("Cannot write the imported WAV: ")), 1);
    // leftovers() looks in the home folder, so the disk is listed directly, with hidden files
    // included.
    EXPECT_TRUE(QDir(disk.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());

    // With the real free space asked, the same file is refused before a byte is written.
    decoder.availableBytes = AudioImportDecoder::volumeAvailableBytes;
    EXPECT_EQ(decoder.decode(source, disk.path() + QStringLiteral("/meeting.wav"), {}).error(),
              AudioImportFailure(AudioImportError::diskFull));
}

TEST(ImportDecoderHelpers, MovesExclusivelyAndNamesHiddenFiles)
{
    TemporaryHome home;
    const QString a = home.path() + QStringLiteral("/a");
    const QString b = home.path() + QStringLiteral("/b");
    writeFile(a, "a");
    writeFile(b, "b");
    EXPECT_EQ(AudioImportDecoder::moveIntoPlace(a, b), std::unexpected(AudioImportError::destinationExists));
    EXPECT_EQ(readFile(b), QByteArray("b"));
    EXPECT_TRUE(AudioImportDecoder::moveIntoPlace(a, home.path() + QStringLiteral("/c")));
    // By now a has become c, and b is a plain file that cannot hold an x. This failure must not be
    // reported as a taken name.
    EXPECT_EQ(AudioImportDecoder::moveIntoPlace(a, b + QStringLiteral("/x")), std::unexpected(AudioImportError::notWritable));

    const QString hidden = QFileInfo(AudioImportDecoder::hiddenTemporaryPath(home.path())).fileName();
    // One dot, 36 characters in the middle, the length of a UUID with its hyphens, and 14 for the
    // ending.
    EXPECT_EQ(hidden.size(), 51);
    EXPECT_TRUE(hidden.startsWith(QLatin1Char('.')) && hidden.endsWith(QStringLiteral(".vesmar-import")));
    // Raising everything to upper case and then restoring the ending changes nothing, so the
    // middle part holds no lower-case letters.
    EXPECT_EQ(hidden, hidden.toUpper().replace(QStringLiteral(".VESMAR-IMPORT"), QStringLiteral(".vesmar-import")));

    LogCapture log;
    // A temporary file that is already gone is no failure and must not be logged.
    AudioImportDecoder::removeTemporary(home.path() + QStringLiteral("/gone"));
    EXPECT_TRUE(log.texts().isEmpty());

    EXPECT_TRUE(AudioImportDecoder::isDiskFull(AudioFileError(PosixError{ENOSPC})));
    EXPECT_FALSE(AudioImportDecoder::isDiskFull(AudioFileError(PosixError{EACCES})));
    // FFmpeg passes on system errors as negative numbers, so a full disk must be recognised in
    // that form too.
    EXPECT_TRUE(AudioImportDecoder::isDiskFull(AudioDecodingError{QStringLiteral("FFmpeg"), -ENOSPC, {}}));

    const QStringList types = AudioImportFormat::contentTypes();
    // A set drops duplicates, so equal sizes mean that no type is listed twice.
    EXPECT_EQ(types.size(), QSet<QString>(types.begin(), types.end()).size());
    EXPECT_TRUE(types.contains(QStringLiteral("audio/mpeg")));
}

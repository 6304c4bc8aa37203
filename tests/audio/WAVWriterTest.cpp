#include "audio/WAVReader.h"
#include "audio/WAVWriter.h"
#include "AudioTestFiles.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

#include <sys/resource.h>
#include <unistd.h>

using namespace vesmar;

namespace {

std::uint32_t field32(const QByteArray& bytes, int offset)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | std::uint8_t(bytes[offset + i]);
    return v;
}

std::int16_t sampleAt(const QByteArray& bytes, std::size_t index)
{
    const auto o = qsizetype(44 + 2 * index);
    return std::int16_t(std::uint16_t(std::uint8_t(bytes[o])) | std::uint16_t(std::uint8_t(bytes[o + 1]) << 8));
}

} // namespace

TEST(WAVWriter, HeaderIsTheExactCanonicalBytes)
{
    const auto h = WAVWriter::header(32000);
    const QByteArray expected = QByteArray::fromHex("52494646" "247d0000" "57415645" "666d7420" "10000000" "0100" "0100"
                                                    "803e0000" "007d0000" "0200" "1000" "64617461" "007d0000");
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(h.data()), 44), expected);
    // The RIFF size wraps modulo 2^32 for the largest data sizes.
    const auto top = WAVWriter::header(0xFFFFFFF0u);
    const QByteArray topBytes(reinterpret_cast<const char*>(top.data()), 44);
    EXPECT_EQ(field32(topBytes, 4), 0x14u);
    EXPECT_EQ(field32(topBytes, 40), 0xFFFFFFF0u);
}

TEST(WAVWriter, SampleConversionTruncatesAndClamps)
{
    const struct {
        float in;
        std::int16_t out;
    } cases[] = {{1.0f, 32767}, {5.0f, 32767}, {-1.0f, -32767}, {-5.0f, -32767}, {0.5f, 16383},
                 {-0.5f, -16383}, {0.00001f, 0}, {std::nanf(""), 0}, {INFINITY, 32767}, {-INFINITY, -32767}};
    for (const auto& c : cases)
        EXPECT_EQ(WAVWriter::pcmValue(c.in), c.out) << c.in;
}

TEST(WAVWriter, FinishRightAfterCreateLeavesAnEmptyWAV)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.wav");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(1000, 'x'));
    }
    auto writer = WAVWriter::create(path);
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->finish());
    const QByteArray bytes = test::readFile(path);
    ASSERT_EQ(bytes.size(), 44);
    EXPECT_EQ(field32(bytes, 4), 36u);
    EXPECT_EQ(field32(bytes, 40), 0u);
    EXPECT_TRUE(writer->finish()); // a second finish does nothing
    EXPECT_EQ(test::readFile(path).size(), 44);
    EXPECT_FALSE(writer->append(std::vector<float>{}));
    EXPECT_EQ(std::get<FileError>(writer->append(std::vector<float>{0.1f}).error()).code,
              FileError::Code::fileWriteUnknown);
}

TEST(WAVWriter, HeaderIsRewrittenAfterEverySecondOfSamples)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.wav");
    auto writer = WAVWriter::create(path);
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->append(std::vector<float>(15999, 0.25f)));
    EXPECT_EQ(field32(test::readFile(path), 40), 0u);
    ASSERT_TRUE(writer->append(std::vector<float>{}));
    EXPECT_EQ(field32(test::readFile(path), 40), 0u);
    ASSERT_TRUE(writer->append(std::vector<float>{0.5f}));
    EXPECT_EQ(field32(test::readFile(path), 40), 32000u);
    EXPECT_EQ(field32(test::readFile(path), 4), 32036u);
    // 16000 in one append rewrite right after it.
    ASSERT_TRUE(writer->append(std::vector<float>(16000, -0.5f)));
    EXPECT_EQ(field32(test::readFile(path), 40), 64000u);
    ASSERT_TRUE(writer->append(std::vector<float>(10, 1.0f)));
    // Released without finish: the header lags by the last ten samples only.
    writer = WAVWriter::create(dir.filePath("other.wav"));
    const QByteArray bytes = test::readFile(path);
    EXPECT_EQ(bytes.size(), 44 + 2 * 32010);
    EXPECT_EQ(field32(bytes, 40), 64000u);
    EXPECT_EQ(sampleAt(bytes, 0), 8191);
    EXPECT_EQ(sampleAt(bytes, 15999), 16383);
    EXPECT_EQ(sampleAt(bytes, 32009), 32767);
}

TEST(WAVWriter, CreateInAMissingFolderFailsWithThePath)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("missing/a.wav");
    const auto writer = WAVWriter::create(path);
    ASSERT_FALSE(writer);
    EXPECT_EQ(writer.error(), AudioFileError(FileError{FileError::Code::fileWriteUnknown, path}));
    EXPECT_EQ(errorLogText(writer.error()), "FileError VesmarCore.FileError 512");
}

TEST(WAVWriter, AppendPastTheSampleLimitWritesNothing)
{
    // The same rule guards the 2^31 boundary of the header's sizes; a small limit stands in.
    EXPECT_EQ(WAVWriter::maxSamples * 2 + 36, 4294967294);
    QTemporaryDir dir;
    const QString path = dir.filePath("a.wav");
    auto writer = WAVWriter::create(path, 100);
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->append(std::vector<float>(60, 0.1f)));
    const auto refused = writer->append(std::vector<float>(41, 0.1f));
    ASSERT_FALSE(refused);
    EXPECT_TRUE(std::holds_alternative<WAVFullError>(refused.error()));
    EXPECT_EQ(writer->samplesWritten(), 60);
    ASSERT_TRUE(writer->append(std::vector<float>(40, 0.1f)));
    ASSERT_TRUE(writer->finish());
    EXPECT_EQ(field32(test::readFile(path), 40), 200u);
}

TEST(AppWAV, HeaderRecognitionIgnoresOnlyTheSizes)
{
    QByteArray header(reinterpret_cast<const char*>(WAVWriter::header(1234).data()), 44);
    EXPECT_TRUE(isAppWAVHeader(header));
    EXPECT_FALSE(isAppWAVHeader(header.left(43)));
    for (const int position : {0, 20, 22, 24, 34, 36}) {
        QByteArray changed = header;
        changed[position] = char(changed[position] ^ 1);
        EXPECT_FALSE(isAppWAVHeader(changed)) << position;
    }
    header[5] = 'x';
    header[42] = 'y';
    EXPECT_TRUE(isAppWAVHeader(header));
}

TEST(AppWAV, ReadCountsSamplesFromTheSizeOnDisk)
{
    QTemporaryDir dir;
    const QByteArray header(reinterpret_cast<const char*>(WAVWriter::header(0).data()), 44);
    const struct {
        QByteArray bytes;
        AppWAVInfo::Kind kind;
        std::int64_t count;
    } cases[] = {{header, AppWAVInfo::Kind::samples, 0},
                 {header + "a", AppWAVInfo::Kind::samples, 0},
                 {header + "ab", AppWAVInfo::Kind::samples, 1},
                 {header.left(30), AppWAVInfo::Kind::notFound, 0},
                 {QByteArray(60, 'R'), AppWAVInfo::Kind::notFound, 0}};
    int n = 0;
    for (const auto& c : cases) {
        const QString path = dir.filePath(QString::number(n++) + ".wav");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        const AppWAVInfo info = readAppWAV(path);
        EXPECT_EQ(info.kind, c.kind) << n;
        EXPECT_EQ(info.sampleCount, c.count) << n;
    }
    EXPECT_EQ(readAppWAV(dir.filePath("none.wav")).kind, AppWAVInfo::Kind::notFound);
    EXPECT_EQ(readAppWAV(dir.path()).kind, AppWAVInfo::Kind::unreadable); // a folder does not read
}

TEST(AppWAV, ReaderGivesChunksAndFailsOnAShortFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.wav");
    auto writer = WAVWriter::create(path);
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->append(std::vector<float>{0.5f, -1.0f, 0.0f}));
    ASSERT_TRUE(writer->finish());

    auto reader = AppWAVReader::open(path, 3);
    ASSERT_TRUE(reader);
    auto first = reader->read(2);
    ASSERT_TRUE(first && *first);
    EXPECT_EQ(**first, (std::vector<float>{16383.0f / 32767.0f, -1.0f}));
    auto second = reader->read(2);
    ASSERT_TRUE(second && *second);
    EXPECT_EQ((*second)->size(), 1u);
    auto end = reader->read(2);
    ASSERT_TRUE(end);
    EXPECT_FALSE(*end);

    auto longer = AppWAVReader::open(path, 4);
    ASSERT_TRUE(longer);
    const auto failed = longer->read(10);
    ASSERT_FALSE(failed);
    EXPECT_EQ(std::get<FileError>(failed.error()).code, FileError::Code::fileReadCorruptFile);

    const auto all = readAppWAVSamples(path);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->size(), 3u);
    EXPECT_FALSE(readAppWAVSamples(dir.filePath("none.wav")));
}

TEST(WAVReaderTest, HugeSparseFileFailsToReadInsteadOfThrowing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("sparse.wav");
    {
        auto writer = WAVWriter::create(path);
        ASSERT_TRUE(writer);
        ASSERT_TRUE(writer->finish());
    }
    // 2^31 samples on disk that take no room.
    ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), off_t(44) + (off_t(1) << 32)), 0);
    // In a child with its memory limited, so running out of memory is quick and certain.
    const auto readWithLittleMemory = [&path] {
        long vmKiB = 0;
        QFile status(QStringLiteral("/proc/self/status"));
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : status.readAll().split('\n')) {
                if (line.startsWith("VmSize:"))
                    vmKiB = line.mid(7).trimmed().split(' ').value(0).toLong();
            }
        }
        const rlim_t limit = rlim_t(vmKiB) * 1024 + (rlim_t(1) << 28);
        const rlimit r{limit, limit};
        setrlimit(RLIMIT_AS, &r);
        const auto read = readAppWAVSamples(path);
        std::_Exit(!read && std::holds_alternative<PosixError>(read.error()) ? 0 : 1);
    };
    EXPECT_EXIT(readWithLittleMemory(), testing::ExitedWithCode(0), "");
}

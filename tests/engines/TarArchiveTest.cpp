#include "common/TarArchive.h"

#include "support/TarBytes.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <random>

namespace vesmar::engines {
namespace {

using test::gzipped;
using test::tarHeader;

const auto everyMember = [](const std::string&) { return true; };
constexpr std::uint64_t noLimit = ~std::uint64_t{0};

void writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A member that claims far more than the archive holds fails before anything that large is
// set aside; a member that is whole reads.
TEST(TarArchive, DeclaredSizesAreCheckedAgainstTheFile)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("model.nemo").toStdString();
    struct Case {
        const char* name;
        std::uint64_t declared;
        std::string data;
        bool reads;
    };
    const Case cases[] = {
        {"two GiB", std::uint64_t{2} << 30, std::string(512, 'x'), false},
        {"a TiB", std::uint64_t{1} << 40, std::string(512, 'x'), false},
        {"whole", 5, "hello" + std::string(507, '\0'), true},
    };
    for (const auto& c : cases) {
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            << tarHeader("model_config.yaml", c.declared) << c.data << std::string(1024, '\0');
        auto tar = TarArchive::open(path, everyMember, noLimit);
        ASSERT_EQ(tar.has_value(), c.reads) << c.name << ": " << (tar ? "" : tar.error());
        if (c.reads) {
            ASSERT_EQ(tar->members().size(), 1u);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(tar->members()[0].data.data()), 5), "hello");
        } else {
            EXPECT_TRUE(tar.error().starts_with("truncated tar member model_config.yaml")) << tar.error();
        }
    }
}

// A damaged compressed archive for which libarchive has no error text still ends in a
// failure that says what is wrong.
TEST(TarArchive, ADamagedArchiveWithoutAnErrorTextFailsClearly)
{
    const auto path = test::fixturePath(QStringLiteral("reader-faults/nemo-gzip-no-error-text.nemo")).toStdString();
    const auto tar = TarArchive::open(path, everyMember, noLimit);
    ASSERT_FALSE(tar.has_value());
    EXPECT_TRUE(tar.error().starts_with("not a tar archive: ")) << tar.error();
    EXPECT_FALSE(tar.error().ends_with(": ")) << tar.error();
}

// Sets PATH for one scope: a folder of fake decompressors first, each of which leaves a mark
// when it is started.
class FakeProgramsFirstOnPath {
public:
    explicit FakeProgramsFirstOnPath(const QString& folder) : old_(qgetenv("PATH"))
    {
        QDir().mkpath(folder + "/bin");
        marks_ = folder + "/started";
        QDir().mkpath(marks_);
        for (const char* name : {"lrzip", "lzop", "grzip", "lz4", "zstd", "bzip2", "xz", "lzma", "lzip", "gzip",
                                 "compress", "uncompress", "uudecode", "rpm2cpio", "lrunzip", "unxz", "bunzip2"}) {
            QFile script(folder + "/bin/" + name);
            EXPECT_TRUE(script.open(QIODevice::WriteOnly));
            script.write(QStringLiteral("#!/bin/sh\n: > '%1/'\"${0##*/}\"\nexit 1\n").arg(marks_).toUtf8());
            script.close();
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        qputenv("PATH", (folder + "/bin:").toUtf8() + old_);
    }
    ~FakeProgramsFirstOnPath() { qputenv("PATH", old_); }
    QStringList started() const { return QDir(marks_).entryList(QDir::Files); }

private:
    QByteArray old_;
    QString marks_;
};

// A downloaded model file never makes the application start a program: a file compressed
// other than with gzip is refused with a message that names its compression, and no
// decompressor on PATH runs, whatever the file starts with.
TEST(TarArchive, OnlyPlainAndGzipArchivesReadAndNoProgramStarts)
{
    QTemporaryDir dir;
    const FakeProgramsFirstOnPath fakes(dir.path());
    struct Case {
        std::string start;
        const char* compression;
    };
    const Case cases[] = {
        {std::string("LRZI\0\6", 6), "lrzip"},
        {std::string("\x89LZO\0\r\n\x1a\n", 9), "lzop"},
        {std::string("GRZipII\0\2\4:)", 12), "grzip"},
        {"BZh9", "bzip2"},
        {std::string("\xfd" "7zXZ\0", 6), "xz"},
        {"\x28\xb5\x2f\xfd", "zstd"},
        {"\x04\x22\x4d\x18", "lz4"},
        {"LZIP\1", "lzip"},
        {"\x1f\x9d\x90", "compress"},
        {std::string("\x5d\0\0\x80\0", 5), "lzma"},
        {"begin 644 model.nemo\n", "uuencode"},
    };
    std::mt19937 random(67);
    const std::string path = dir.filePath("model.nemo").toStdString();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.compression);
        std::string bytes = c.start;
        for (int i = 0; i < 2000; ++i)
            bytes.push_back(static_cast<char>(random()));
        writeBytes(path, bytes);
        const auto tar = TarArchive::open(path, everyMember, noLimit);
        ASSERT_FALSE(tar.has_value());
        EXPECT_NE(tar.error().find(std::string("compressed with ") + c.compression), std::string::npos) << tar.error();
        EXPECT_EQ(fakes.started(), QStringList());
    }

    writeBytes(path, gzipped(tarHeader("model_config.yaml", 5) + "hello" + std::string(507 + 1024, '\0')));
    const auto tar = TarArchive::open(path, everyMember, noLimit);
    ASSERT_TRUE(tar.has_value()) << tar.error();
    ASSERT_EQ(tar->members().size(), 1u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(tar->members()[0].data.data()), 5), "hello");
    EXPECT_EQ(fakes.started(), QStringList());
}

// A compressed archive unpacks no further than its limit: a member that would reach past it,
// kept or skipped, is refused at its header, before its bytes are unpacked. A plain archive
// is read in place, so the limit does not apply to it.
TEST(TarArchive, ACompressedArchiveUnpacksNoFurtherThanItsLimit)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("model.nemo").toStdString();
    constexpr std::uint64_t limit = 1 << 20;
    const auto member = [](const char* name, std::size_t bytes) {
        return tarHeader(name, bytes) + std::string((bytes + 511) / 512 * 512, '\0');
    };
    const std::string end(1024, '\0');
    struct Case {
        const char* what;
        std::string tar;
        bool compressed;
        const char* refusedMember; // none: reads
    };
    const Case cases[] = {
        {"holds eight times the limit", member("model_weights.ckpt", 8 * limit) + end, true, "model_weights.ckpt"},
        {"claims a TiB", tarHeader("model_weights.ckpt", std::uint64_t{1} << 40) + end, true, "model_weights.ckpt"},
        {"skipped yet past the limit", member("other.bin", 2 * limit) + member("model_config.yaml", 5) + end, true,
         "other.bin"},
        {"past the limit together", member("model_config.yaml", 600'000) + member("tokenizer.model", 600'000) + end,
         true, "tokenizer.model"},
        {"within the limit", member("model_config.yaml", 600'000) + member("tokenizer.model", 400'000) + end, true,
         nullptr},
        {"plain, twice the limit", member("model_weights.ckpt", 2 * limit) + end, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(path, c.compressed ? gzipped(c.tar) : c.tar);
        const auto tar = TarArchive::open(path, [](const std::string& name) { return name != "other.bin"; }, limit);
        if (!c.refusedMember) {
            EXPECT_TRUE(tar.has_value()) << tar.error();
            continue;
        }
        ASSERT_FALSE(tar.has_value());
        EXPECT_EQ(tar.error(), "compressed tar archive too large: member " + std::string(c.refusedMember) +
                                   " would unpack past 1048576 bytes");
    }
}

} // namespace
} // namespace vesmar::engines

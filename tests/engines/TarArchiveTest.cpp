#include "common/TarArchive.h"

#include "support/TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>

namespace vesmar::engines {
namespace {

// A ustar header for a regular file; sizes beyond eleven octal digits in base 256.
std::string tarHeader(const std::string& name, std::uint64_t size)
{
    std::string h(512, '\0');
    std::memcpy(h.data(), name.data(), name.size());
    std::memcpy(h.data() + 100, "0000644", 7);
    std::memcpy(h.data() + 108, "0000000", 7);
    std::memcpy(h.data() + 116, "0000000", 7);
    if (size < (std::uint64_t{1} << 33)) {
        std::snprintf(h.data() + 124, 12, "%011llo", static_cast<unsigned long long>(size));
    } else {
        h[124] = static_cast<char>(0x80);
        for (int i = 0; i < 8; ++i)
            h[135 - i] = static_cast<char>((size >> (8 * i)) & 0xff);
    }
    std::memcpy(h.data() + 136, "00000000000", 11);
    h[156] = '0';
    std::memcpy(h.data() + 257, "ustar\0" "00", 8);
    std::memset(h.data() + 148, ' ', 8);
    unsigned sum = 0;
    for (unsigned char c : h)
        sum += c;
    std::snprintf(h.data() + 148, 8, "%06o", sum);
    return h;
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
        auto tar = TarArchive::open(path, [](const std::string&) { return true; });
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
    const auto tar = TarArchive::open(path, [](const std::string&) { return true; });
    ASSERT_FALSE(tar.has_value());
    EXPECT_TRUE(tar.error().starts_with("not a tar archive: ")) << tar.error();
    EXPECT_FALSE(tar.error().ends_with(": ")) << tar.error();
}

} // namespace
} // namespace vesmar::engines

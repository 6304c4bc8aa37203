#include "common/CpuLevel.h"

#include <gtest/gtest.h>

namespace vesmar::engines {
namespace {

TEST(CpuLevel, TheEnvironmentLowersTheProbedLevelButNeverRaisesIt)
{
    struct Case {
        CpuLevel probed;
        const char* cap;
        CpuLevel expected;
    };
    const Case cases[] = {
        {CpuLevel::avx512, nullptr, CpuLevel::avx512}, {CpuLevel::avx512, "", CpuLevel::avx512},
        {CpuLevel::avx512, "avx2", CpuLevel::avx2},    {CpuLevel::avx512, "generic", CpuLevel::generic},
        {CpuLevel::avx2, "avx512", CpuLevel::avx2},    {CpuLevel::generic, "avx2", CpuLevel::generic},
        {CpuLevel::avx512, "AVX2", CpuLevel::avx512},  {CpuLevel::avx512, "sse", CpuLevel::avx512},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cappedCpuLevel(c.probed, c.cap), c.expected)
            << cpuLevelName(c.probed) << " capped by " << (c.cap ? c.cap : "nothing");
}

} // namespace
} // namespace vesmar::engines

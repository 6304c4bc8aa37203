/*
 * Finds the highest kernel level the CPU supports, then lets an environment variable lower it.
 * Capping and cpuRuns compare levels by enum order, so the enumerators must stay lowest first.
 */
#include "cpu/CpuLevel.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <iterator>
#include <string_view>

namespace vesmar::cpu {

namespace {

// The one look at the CPU's features; the compiler's test also checks that the system saves
// the wide registers.
CpuLevel probedCpuLevel()
{
    __builtin_cpu_init();
    const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") && __builtin_cpu_supports("f16c");
    // Each level requires the one before, so a CPU with AVX-512 but no F16C counts as generic.
    const bool avx512 = avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                        __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq");
    const bool vnni = avx512 && __builtin_cpu_supports("avx512vnni");
    return vnni ? CpuLevel::avx512vnni : avx512 ? CpuLevel::avx512 : avx2 ? CpuLevel::avx2 : CpuLevel::generic;
}

} // namespace

CpuLevel cappedCpuLevel(CpuLevel probed, const char* cap)
{
    if (!cap)
        return probed;
    for (const CpuLevel level : cpuLevels)
        if (std::string_view(cap) == cpuLevelName(level))
            return std::min(probed, level);
    return probed;
}

CpuLevel probedBestCpuLevel()
{
    return cappedCpuLevel(probedCpuLevel(), std::getenv("VESMAR_CPU_LEVEL"));
}

bool cpuRuns(CpuLevel level)
{
    return level <= bestCpuLevel();
}

const char* cpuLevelName(CpuLevel level)
{
    // Indexed by enum value; the assertion below checks the count, not the order.
    static constexpr const char* names[] = {"generic", "avx2", "avx512", "avx512vnni"};
    static_assert(std::size(names) == std::size(cpuLevels));
    const auto i = static_cast<std::size_t>(level);
    return i < std::size(names) ? names[i] : "?";
}

} // namespace vesmar::cpu

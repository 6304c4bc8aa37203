#pragma once

#include <iterator>
#include <span>

namespace vesmar::cpu {

// The instruction-set levels there are kernels for, each including the ones below:
//   avx2:       AVX2 with FMA and F16C
//   avx512:     AVX-512 F, BW, VL and DQ
//   avx512vnni: AVX-512 with VNNI
enum class CpuLevel { generic, avx2, avx512, avx512vnni };

// Every level, lowest first, for the tests and benchmarks that run each one, and those with
// SIMD kernels (all but generic).
inline constexpr CpuLevel cpuLevels[] = {CpuLevel::generic, CpuLevel::avx2, CpuLevel::avx512, CpuLevel::avx512vnni};
inline constexpr std::span<const CpuLevel> simdCpuLevels{cpuLevels + 1, std::size(cpuLevels) - 1};

// The best level this process runs: the CPU's, probed once, lowered by VESMAR_CPU_LEVEL (a
// level's name) to run a smaller machine's kernels on this one. Inline, as the kernel tables
// ask it on every call.
CpuLevel probedBestCpuLevel();
inline CpuLevel bestCpuLevel()
{
    static const CpuLevel level = probedBestCpuLevel();
    return level;
}
// Whether the level's kernels run here.
bool cpuRuns(CpuLevel level);
const char* cpuLevelName(CpuLevel level);

// The probed level lowered to the one a VESMAR_CPU_LEVEL value names; a level above the
// probed one, an unknown name or none leaves it as it is.
CpuLevel cappedCpuLevel(CpuLevel probed, const char* cap);

} // namespace vesmar::cpu

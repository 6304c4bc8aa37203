#pragma once

#include "cpu/CpuLevel.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>

namespace vesmar::engines {

// Every kernel family dispatches on the process's one CPU level and runs its best kernel at or
// below it: the float products at avx512vnni run their avx512 kernels, the integer ones at
// avx512 their avx2 kernels. At `generic` a family runs plain C++, or leaves the work to its
// caller's plain path (the float products to BLAS).
using cpu::bestCpuLevel;
using cpu::cappedCpuLevel;
using cpu::CpuLevel;
using cpu::cpuLevelName;
using cpu::cpuLevels;
using cpu::cpuRuns;
using cpu::simdCpuLevels;

// How a kernel family chooses: one table with its entry for each level, written lowest first
// (a level without kernels of its own repeats the entry below it). A caller that names a level
// (the tests name each one) gets that level's entry, a level this CPU lacks falling back to the
// best one it runs; the others take `active()`, resolved once from bestCpuLevel().
template <typename Entry>
class LevelTable {
public:
    constexpr LevelTable(Entry generic, Entry avx2, Entry avx512, Entry avx512vnni)
        : entries_{generic, avx2, avx512, avx512vnni}
    {
    }

    const Entry& operator[](CpuLevel level) const
    {
        return entries_[static_cast<std::size_t>(std::min(level, bestCpuLevel()))];
    }
    const Entry& active() const { return (*this)[bestCpuLevel()]; }

private:
    std::array<Entry, std::size(cpuLevels)> entries_;
};

// Whether a level runs any SIMD kernel here, for callers that keep a plain path of their own
// beside the kernels (BLAS, float rows) and take it at `generic`.
inline bool hasSimdKernels(CpuLevel level = bestCpuLevel())
{
    return std::min(level, bestCpuLevel()) != CpuLevel::generic;
}

} // namespace vesmar::engines

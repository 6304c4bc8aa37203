#pragma once

#include "cpu/CpuLevel.h"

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

} // namespace vesmar::engines

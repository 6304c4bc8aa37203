#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace vesmar {

// Sizes and lengths read from files and hand-edited JSON never overflow a sum.
inline std::int64_t saturatingAdd(std::int64_t a, std::int64_t b)
{
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return sum;
}

// A length in seconds as a number to add up: NaN and infinities count as 0.
inline double finiteOrZero(double value)
{
    return std::isfinite(value) ? value : 0.0;
}

} // namespace vesmar

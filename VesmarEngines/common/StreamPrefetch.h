#pragma once

// The row products of a generated or decoded token stream their weights from memory once.
// The hardware prefetcher stops at every 4 KiB page and one core keeps too few reads in
// flight on its own, so the kernels ask for the lines two pages ahead of the block they
// multiply (measured: 15 to 30 % more tokens per second at one to six threads; 4 KiB and
// 16 KiB did as well, 1 KiB and 2 KiB less).
#include <cstddef>

namespace vesmar::engines {

constexpr std::size_t streamAhead = 8192;

// The cache lines of the `bytes` from p, streamAhead further on.
[[gnu::always_inline]] inline void prefetchStream(const void* p, std::size_t bytes)
{
    const char* at = static_cast<const char*>(p) + streamAhead;
    for (std::size_t line = 0; line < bytes; line += 64)
        __builtin_prefetch(at + line, 0, 3);
}

// The same for a block size fixed by the kernel.
template <std::size_t bytes>
[[gnu::always_inline]] inline void prefetchStream(const void* p)
{
    prefetchStream(p, bytes);
}

} // namespace vesmar::engines

#pragma once

// Block layout facts and small readers shared by the K-quant kernels.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vesmar::engines::kquant {

constexpr std::int64_t superBlock = 256;
constexpr std::size_t q2KBytes = 84;
constexpr std::size_t q3KBytes = 110;
constexpr std::size_t q4KBytes = 144;
constexpr std::size_t q5KBytes = 176;
constexpr std::size_t q6KBytes = 210;
constexpr std::size_t q8_0Bytes = 34;

inline std::uint16_t readU16(const void* p)
{
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// The 6-bit scale and minimum of sub-block j (0..7) of a q4_K/q5_K block.
inline void scaleMin(int j, const std::uint8_t* q, int& scale, int& min)
{
    if (j < 4) {
        scale = q[j] & 63;
        min = q[j + 4] & 63;
    } else {
        scale = (q[j + 4] & 0x0f) | ((q[j - 4] >> 6) << 4);
        min = (q[j + 4] >> 4) | ((q[j] >> 6) << 4);
    }
}

// The eight 6-bit scales and minimums of a q4_K/q5_K block, one byte each, from the 12
// packed bytes: sub-blocks 0-3 keep their low six bits in bytes 0-3 (scales) and 4-7
// (minimums); sub-blocks 4-7 have their low four bits in bytes 8-11 and their top two in the
// top bits of bytes 0-7.
[[gnu::always_inline]] inline void unpackScalesMins(const std::uint8_t* packed, std::uint64_t& scales,
                                                    std::uint64_t& mins)
{
    std::uint32_t u[3];
    std::memcpy(u, packed, 12);
    const std::uint32_t s03 = u[0] & 0x3f3f3f3f, m03 = u[1] & 0x3f3f3f3f;
    const std::uint32_t s47 = (u[2] & 0x0f0f0f0f) | (((u[0] >> 6) & 0x03030303) << 4);
    const std::uint32_t m47 = ((u[2] >> 4) & 0x0f0f0f0f) | (((u[1] >> 6) & 0x03030303) << 4);
    scales = s03 | (std::uint64_t{s47} << 32);
    mins = m03 | (std::uint64_t{m47} << 32);
}

// The sixteen 6-bit scales of a q3_K block (still offset by 32) from its 12 packed bytes:
// scale i keeps its low four bits in byte i % 8 (low nibble for i < 8, high for the rest) and
// its top two in byte 8 + i % 4, at bit 2 * (i / 4).
inline int q3KScale(int i, const std::uint8_t* packed)
{
    const int low = i < 8 ? packed[i] & 0x0f : packed[i - 8] >> 4;
    const int high = (packed[8 + i % 4] >> (2 * (i / 4))) & 3;
    return low | (high << 4);
}

// All sixteen at once, with the offset of 32 taken off: four 32-bit words hold scales 0-3,
// 4-7, 8-11 and 12-15.
inline void q3KScales(const std::uint8_t* packed, std::int8_t* scales)
{
    std::uint32_t w[3], out[4];
    std::memcpy(w, packed, 12);
    out[0] = (w[0] & 0x0f0f0f0f) | ((w[2] & 0x03030303) << 4);
    out[1] = (w[1] & 0x0f0f0f0f) | (((w[2] >> 2) & 0x03030303) << 4);
    out[2] = ((w[0] >> 4) & 0x0f0f0f0f) | (((w[2] >> 4) & 0x03030303) << 4);
    out[3] = ((w[1] >> 4) & 0x0f0f0f0f) | (((w[2] >> 6) & 0x03030303) << 4);
    std::uint8_t bytes[16];
    std::memcpy(bytes, out, 16);
    for (int i = 0; i < 16; ++i)
        scales[i] = static_cast<std::int8_t>(bytes[i] - 32);
}

} // namespace vesmar::engines::kquant

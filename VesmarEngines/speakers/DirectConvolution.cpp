/*
 * Computes 2D convolutions with bias, optional residual and optional ReLU, using AVX-512 or AVX2
 * tiles or a scalar loop. channelBlock picks how many output channels a tile handles,
 * packConvolution arranges the weights for that block, and convolve walks the output rows and
 * calls a tile for each run of pixels. The block in the job must be the one the weights were
 * packed with, because it selects both the tile and the way the weights are read.
 */
#include "speakers/DirectConvolution.h"

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <span>
#include <utility>

namespace vesmar::speakers {

namespace {

// These enable the instruction set for single functions, so the rest of the file compiles without
// it. A tile may only run on a CPU that has the instructions, which rests on the block chosen by
// channelBlock.
#define VESMAR_SPEAKERS_AVX512 __attribute__((target("avx512f")))
#define VESMAR_SPEAKERS_AVX2 __attribute__((target("avx2,fma")))

// Row lengths are in floats and include the border pixel at both ends.
struct Geometry {
    std::int64_t outWidth, inRow, outRow, pixel; // pixel: input channels between neighbours
};

// One row's run of R output pixels from x0 times one block of 32 channels.
template <int R>
VESMAR_SPEAKERS_AVX512 void tile32(const ConvolutionJob& j, const Geometry& g, std::int64_t y, std::int64_t x0, int b)
{
    // At R = 12 this is 24 accumulators; with two weight registers and one broadcast input, 27 of
    // the 32 AVX-512 registers are in use, so none needs to spill.
    __m512 acc[R][2];
#pragma GCC unroll 12
    for (int r = 0; r < R; ++r)
        acc[r][0] = acc[r][1] = _mm512_setzero_ps();
    const std::int64_t ci = j.in.channels, step = j.stride * ci;
    const int pad = j.kernel / 2;
    // Start of block b in the packed weights. From here w only moves forward, so the loops must
    // nest as kernel row, kernel column, input channel, the order in which packConvolution lays
    // out depth.
    const float* w = j.weights + static_cast<std::int64_t>(b) * j.kernel * j.kernel * ci * 32;
    for (int dy = 0; dy < j.kernel; ++dy)
        for (int dx = 0; dx < j.kernel; ++dx) {
            // The + 1 steps over the border. With kernel 3, y = 0 and dy = 0 this is row 0 of the
            // padded plane, the zero border; with kernel 1, pad is 0 and the border is not read.
            const float* src = j.in.data + (y * j.stride + dy - pad + 1) * g.inRow + (x0 * j.stride + dx - pad + 1) * ci;
            for (std::int64_t c = 0; c < ci; ++c, w += 32) {
                const __m512 w0 = _mm512_loadu_ps(w), w1 = _mm512_loadu_ps(w + 16);
#pragma GCC unroll 12
                for (int r = 0; r < R; ++r) {
                    // One input value is multiplied into all 32 output channels of its pixel;
                    // neighbouring output pixels read inputs step floats apart.
                    const __m512 a = _mm512_set1_ps(src[r * step + c]);
                    acc[r][0] = _mm512_fmadd_ps(a, w0, acc[r][0]);
                    acc[r][1] = _mm512_fmadd_ps(a, w1, acc[r][1]);
                }
            }
        }
    const __m512 b0 = _mm512_loadu_ps(j.bias + b * 32), b1 = _mm512_loadu_ps(j.bias + b * 32 + 16);
    const __m512 zero = _mm512_setzero_ps();
#pragma GCC unroll 12
    for (int r = 0; r < R; ++r) {
        // The same offset serves residual and output, so both planes must have the same shape and
        // border.
        const std::int64_t at = (y + 1) * g.outRow + (x0 + r + 1) * j.outputs + b * 32;
        __m512 v0 = _mm512_add_ps(acc[r][0], b0), v1 = _mm512_add_ps(acc[r][1], b1);
        if (j.residual) {
            v0 = _mm512_add_ps(v0, _mm512_loadu_ps(j.residual + at));
            v1 = _mm512_add_ps(v1, _mm512_loadu_ps(j.residual + at + 16));
        }
        // Zero has to stay the second operand: the max instruction returns the second one when
        // either is NaN, which turns NaN into 0.
        if (j.relu) {
            // The masked form: GCC 12 warns about the unmasked one's undefined pass-through.
            v0 = _mm512_maskz_max_ps(0xffff, v0, zero);
            v1 = _mm512_maskz_max_ps(0xffff, v1, zero);
        }
        _mm512_storeu_ps(j.out + at, v0);
        _mm512_storeu_ps(j.out + at + 16, v1);
    }
}

// The same with 16 channels in two AVX2 registers; twelve accumulators fill the sixteen.
template <int R>
VESMAR_SPEAKERS_AVX2 void tile16(const ConvolutionJob& j, const Geometry& g, std::int64_t y, std::int64_t x0, int b)
{
    __m256 acc[R][2];
#pragma GCC unroll 6
    for (int r = 0; r < R; ++r)
        acc[r][0] = acc[r][1] = _mm256_setzero_ps();
    const std::int64_t ci = j.in.channels, step = j.stride * ci;
    const int pad = j.kernel / 2;
    // Same layout as in tile32, with 16 weights for each depth step.
    const float* w = j.weights + static_cast<std::int64_t>(b) * j.kernel * j.kernel * ci * 16;
    for (int dy = 0; dy < j.kernel; ++dy)
        for (int dx = 0; dx < j.kernel; ++dx) {
            const float* src = j.in.data + (y * j.stride + dy - pad + 1) * g.inRow + (x0 * j.stride + dx - pad + 1) * ci;
            for (std::int64_t c = 0; c < ci; ++c, w += 16) {
                const __m256 w0 = _mm256_loadu_ps(w), w1 = _mm256_loadu_ps(w + 8);
#pragma GCC unroll 6
                for (int r = 0; r < R; ++r) {
                    const __m256 a = _mm256_broadcast_ss(src + r * step + c);
                    acc[r][0] = _mm256_fmadd_ps(a, w0, acc[r][0]);
                    acc[r][1] = _mm256_fmadd_ps(a, w1, acc[r][1]);
                }
            }
        }
    const __m256 b0 = _mm256_loadu_ps(j.bias + b * 16), b1 = _mm256_loadu_ps(j.bias + b * 16 + 8);
    const __m256 zero = _mm256_setzero_ps();
#pragma GCC unroll 6
    for (int r = 0; r < R; ++r) {
        const std::int64_t at = (y + 1) * g.outRow + (x0 + r + 1) * j.outputs + b * 16;
        __m256 v0 = _mm256_add_ps(acc[r][0], b0), v1 = _mm256_add_ps(acc[r][1], b1);
        if (j.residual) {
            v0 = _mm256_add_ps(v0, _mm256_loadu_ps(j.residual + at));
            v1 = _mm256_add_ps(v1, _mm256_loadu_ps(j.residual + at + 8));
        }
        if (j.relu) {
            // As above, zero comes second so that NaN becomes 0.
            v0 = _mm256_max_ps(v0, zero);
            v1 = _mm256_max_ps(v1, zero);
        }
        _mm256_storeu_ps(j.out + at, v0);
        _mm256_storeu_ps(j.out + at + 8, v1);
    }
}

using Tile = void (*)(const ConvolutionJob&, const Geometry&, std::int64_t, std::int64_t, int);

// Builds the table whose entry r - 1 handles a run of r pixels. The Maker structs exist because a
// function template cannot itself be a template argument.
template <template <int> class Maker, std::size_t... R>
constexpr auto tileTable(std::index_sequence<R...>)
{
    return std::array<Tile, sizeof...(R)>{Maker<static_cast<int>(R) + 1>::tile...};
}
template <int R>
struct Tile32 {
    static constexpr Tile tile = tile32<R>;
};
template <int R>
struct Tile16 {
    static constexpr Tile tile = tile16<R>;
};

void plain(const ConvolutionJob& j, const Geometry& g, std::int64_t outHeight)
{
    const std::int64_t ci = j.in.channels, depth = static_cast<std::int64_t>(j.kernel) * j.kernel * ci;
    const int pad = j.kernel / 2;
    for (std::int64_t y = 0; y < outHeight; ++y)
        for (std::int64_t x = 0; x < g.outWidth; ++x)
            for (int o = 0; o < j.outputs; ++o) {
                // Unpacked weights: each output channel has its own row of depth values.
                const float* w = j.weights + o * depth;
                float s = 0;
                for (int dy = 0; dy < j.kernel; ++dy)
                    for (int dx = 0; dx < j.kernel; ++dx) {
                        const float* src = j.in.data + (y * j.stride + dy - pad + 1) * g.inRow + (x * j.stride + dx - pad + 1) * ci;
                        const float* wk = w + (dy * j.kernel + dx) * ci;
                        for (std::int64_t c = 0; c < ci; ++c)
                            s += wk[c] * src[c];
                    }
                const std::int64_t at = (y + 1) * g.outRow + (x + 1) * j.outputs + o;
                s += j.bias[o];
                if (j.residual)
                    s += j.residual[at];
                // NaN to 0, as the vector kernels' max with zero does.
                j.out[at] = j.relu ? (s > 0.0f ? s : 0.0f) : s;
            }
}

} // namespace

int channelBlock(engines::CpuLevel level, int outputs)
{
    // The blocks a level's kernels take, widest first; 0 ends the list.
    static constexpr engines::LevelTable<std::array<int, 2>> blocks{{0, 0}, {16, 0}, {32, 16}, {32, 16}};
    // The block must divide the channel count, as tiles have no partial form. With {32, 16}, 64
    // channels give 32, 48 give 16, and 40 give 0, the plain loops.
    for (const int block : blocks[level])
        if (block != 0 && outputs % block == 0)
            return block;
    return 0;
}

std::vector<float> packConvolution(const std::vector<float>& weights, int outputs, std::int64_t depth, int block)
{
    if (block == 0)
        return weights;
    std::vector<float> packed(weights.size());
    // Transposes each group of block rows, so the weights that one input value meets lie side by
    // side. With block 16 and depth 9, output 17 at k = 2 moves from 17 * 9 + 2 = 155 to (9 + 2) *
    // 16 + 1 = 177.
    for (int b = 0; b < outputs / block; ++b)
        for (std::int64_t k = 0; k < depth; ++k)
            for (int i = 0; i < block; ++i)
                packed[static_cast<std::size_t>((b * depth + k) * block + i)] =
                    weights[static_cast<std::size_t>((b * block + i) * depth + k)];
    return packed;
}

// The level is not needed here, since job.block already reflects it.
void convolve(engines::CpuLevel, const ConvolutionJob& j)
{
    // Rounds up for stride 2: 80 rows give 40, and 5 give 3.
    const std::int64_t outHeight = (j.in.height - 1) / j.stride + 1;
    Geometry g{};
    g.outWidth = (j.in.width - 1) / j.stride + 1;
    g.inRow = j.in.rowStride();
    g.outRow = (g.outWidth + 2) * j.outputs;
    if (j.block == 0) {
        plain(j, g, outHeight);
        return;
    }
    static constexpr auto tiles32 = tileTable<Tile32>(std::make_index_sequence<12>());
    static constexpr auto tiles16 = tileTable<Tile16>(std::make_index_sequence<6>());
    // Any block other than 0 and 32 is run by the 16-channel tiles.
    const auto& tiles = j.block == 32 ? std::span<const Tile>(tiles32) : std::span<const Tile>(tiles16);
    const std::int64_t run = static_cast<std::int64_t>(tiles.size());
    const int blocks = j.outputs / j.block;
    for (std::int64_t y = 0; y < outHeight; ++y)
        for (int b = 0; b < blocks; ++b)
            for (std::int64_t x0 = 0; x0 < g.outWidth; x0 += run) {
                // The last run of a row may be shorter and gets its own tile: a width of 30 with
                // runs of 12 is covered by tiles for 12, 12 and 6 pixels.
                const std::int64_t r = std::min(run, g.outWidth - x0);
                tiles[static_cast<std::size_t>(r - 1)](j, g, y, x0, b);
            }
}

} // namespace vesmar::speakers

/*
 * Checks the numeric kernels against reference values that the tests compute in plain loops,
 * mostly in double precision. Inputs come from randomValues with fixed seeds, so a failure repeats
 * from run to run. Row tests walk a list of CPU levels, take the KernelSet of each and call its
 * function pointers; the two product tests ask cpuRuns first and skip levels this machine lacks.
 * Where results must agree exactly, such as quantized activations or half conversions, the tests
 * compare for equality; elsewhere the tolerance follows from the quantization step or the length
 * of the sum.
 */
#include "common/Gemm.h"
#include "common/GemmInt8.h"
#include "common/Kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <string>
#include <limits>
#include <random>
#include <vector>

namespace vesmar::engines {
namespace {

TEST(EngineKernels, HalfConversionsRoundTripAndSaturate)
{
    struct Case {
        float in;
        float out;
    };
    // Each row hits a different path of the conversion. 65504 is the largest finite half, so 70000
    // becomes infinity. 1e-9 is less than half of the smallest subnormal, 2^-24, and rounds to
    // zero. 0.1 rounds to 1638 / 16384. 3.0e-5 lies below the normal range, where the step is
    // 2^-24: 503.3 steps round to 503, which is 2.998e-5.
    const Case cases[] = {
        {0.0f, 0.0f},        {1.0f, 1.0f},           {-2.5f, -2.5f},       {65504.0f, 65504.0f},
        {70000.0f, INFINITY}, {1.0f / 16777216, 1.0f / 16777216}, // smallest subnormal
        {1e-9f, 0.0f},       {0.1f, 0.0999755859375f}, {3.0e-5f, 2.9981136322021484e-05f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(halfToFloat(floatToHalf(c.in)), c.out) << c.in;
    // NaN compares unequal to itself, so it can't sit in the table above.
    EXPECT_TRUE(std::isnan(halfToFloat(floatToHalf(std::numeric_limits<float>::quiet_NaN()))));
    // 0x7c00 is the pattern of infinity, so the loop ends at 0x7bff, which is 65504. Patterns with
    // the sign bit set are not walked; -2.5 above stands for them.
    for (std::uint32_t h = 0; h < 0x7c00; ++h) // every finite positive half survives the round trip
        ASSERT_EQ(floatToHalf(halfToFloat(static_cast<std::uint16_t>(h))), h);
}

struct TypeTolerance {
    TensorType type;
    double elementError; // largest error per element, as a share of the block's largest magnitude
    double dotError;     // error of the dot product, as a share of |w| * |x|
};

// The element errors follow from the step of each format. q8_0 spreads the largest magnitude over
// 127 steps, so rounding to the nearest is off by at most half a step, 1 / 254 of it. The extra
// 1e-3 leaves room for a scale that is itself rounded.
const TypeTolerance tolerances[] = {
    {TensorType::f32, 0.0, 1e-6},
    {TensorType::f16, 1e-3, 1e-3},
    {TensorType::q8_0, 1.0 / 254 + 1e-3, 1e-2},
    {TensorType::q5_0, 1.0 / 16 + 1e-3, 5e-2}, // the positive end has one step less
    {TensorType::q5_1, 1.0 / 31 + 1e-3, 5e-2}, // share of the block's range
};

// A fresh generator per call makes the result depend on n and seed alone. Callers pass different
// seeds for the two factors of a product; equal seeds would give equal vectors and hide a kernel
// that mixes up its arguments.
std::vector<float> randomValues(std::size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    std::vector<float> v(n);
    for (float& x : v)
        x = normal(random);
    return v;
}

// n must be a multiple of 32: the block loops below read 32 elements from each block start without
// checking against n.
void quantizedRowsStayWithinTolerance(std::int64_t n)
{
    SCOPED_TRACE(n);
    const auto w = randomValues(static_cast<std::size_t>(n), 1);
    const auto x = randomValues(static_cast<std::size_t>(n), 2);
    double exact = 0, wNorm = 0, xNorm = 0;
    for (std::int64_t i = 0; i < n; ++i) {
        exact += double(w[i]) * x[i];
        wNorm += double(w[i]) * w[i];
        xNorm += double(x[i]) * x[i];
    }
    // |w| * |x| bounds the size of the dot product. The errors are measured against it and not
    // against the exact result, because two independent random vectors can have a product close to
    // zero, where a relative tolerance would be meaningless.
    const double scale = std::sqrt(wNorm * xNorm);

    for (const auto& t : tolerances) {
        SCOPED_TRACE(tensorTypeName(t.type));
        // Quantized once, outside the loop over levels, so every level decodes the same bytes and
        // differences come from its kernels alone.
        std::vector<std::byte> row(rowBytes(t.type, n));
        quantizeRow(t.type, w.data(), row.data(), n);
        for (CpuLevel level : cpuLevels) {
            const KernelSet& kernels = kernelSet(level);
            const int index = kernelIndex(t.type);
            std::vector<float> back(n);
            kernels.dequantize[index](row.data(), back.data(), n);
            // f32 and f16 have blocks of one element; they are checked in groups of 32 so that the
            // same inner loops serve every type.
            for (std::int64_t b = 0; b < n; b += blockLength(t.type) == 1 ? 32 : blockLength(t.type)) {
                float lo = w[b], hi = w[b], amax = 0;
                for (int j = 0; j < 32; ++j) {
                    lo = std::min(lo, w[b + j]);
                    hi = std::max(hi, w[b + j]);
                    amax = std::max(amax, std::fabs(w[b + j]));
                }
                // q5_1 is judged by the block's range, the others by its largest magnitude. For a
                // block from -1 to 3 the q5_1 reference is 4, which allows an error of 4 * (1 / 31
                // + 0.001), about 0.133.
                const double reference = t.type == TensorType::q5_1 ? hi - lo : amax;
                for (int j = 0; j < 32; ++j)
                    ASSERT_LE(std::fabs(back[b + j] - w[b + j]), t.elementError * reference + 1e-7) << b + j;
            }
            // The product with the dequantized row contains the quantization error already.
            // Comparing the dot kernel with it isolates the kernel's own arithmetic, hence the
            // tight 1e-5; the comparison with the exact product has to allow for the lost
            // precision of the weights.
            double fromBack = 0;
            for (std::int64_t i = 0; i < n; ++i)
                fromBack += double(back[i]) * x[i];
            const float dot = kernels.dot[index](row.data(), x.data(), n);
            EXPECT_NEAR(dot, fromBack, 1e-5 * scale);
            EXPECT_NEAR(dot, exact, t.dotError * scale);
            // The entry may be null for a type without such a kernel, and the check is then
            // skipped.
            if (const QuantizedDotKernel byQ8 = kernels.dotByQ8[index]) {
                // Against activations in q8_0: exact integer sums within blocks.
                std::vector<std::byte> xq(rowBytes(TensorType::q8_0, n));
                quantizeRow(TensorType::q8_0, x.data(), xq.data(), n);
                std::vector<float> xBack(n);
                dequantizeRow(TensorType::q8_0, xq.data(), xBack.data(), n);
                double fromBoth = 0;
                for (std::int64_t i = 0; i < n; ++i)
                    fromBoth += double(back[i]) * xBack[i];
                const float quantizedDot = byQ8(row.data(), xq.data(), n);
                EXPECT_NEAR(quantizedDot, fromBoth, 1e-5 * scale);
                // Both factors are rounded here, so the q8_0 share of 1e-2 is added to that of the
                // weights: 0.06 in all for q5_0.
                EXPECT_NEAR(quantizedDot, exact, (t.dotError + 1e-2) * scale);
            }
        }
    }
}

TEST(EngineKernels, ActivationsQuantizeToTheSameBytesAtEveryLevel)
{
    // Block 0: largest 127, so the scale is 1 and the halves are exact ties (away from zero);
    // block 1 all zero; block 2 tiny values; blocks 3 on random.
    std::vector<float> x = randomValues(32 * 8, 5);
    // Rounding to even would turn 0.5 into 0 and -2.5 into -2. 0.49999997 is the largest float
    // below one half: adding 0.5 to it in float gives exactly 1, so a kernel that adds a half and
    // truncates would yield 1 in place of 0.
    const float ties[] = {127.0f, 0.5f, -0.5f, 1.5f, -2.5f, 126.5f, -126.5f, 0.49999997f, -0.0f, 3.0f};
    std::fill(x.begin(), x.begin() + 32, 0.25f);
    std::copy(std::begin(ties), std::end(ties), x.begin());
    std::fill(x.begin() + 32, x.begin() + 64, 0.0f);
    // Values from -1.6e-29 to 1.5e-29: the block is not zero, yet its scale of about 1.3e-31 is
    // far below the smallest half, while the reciprocal still fits a float.
    for (int j = 64; j < 96; ++j)
        x[j] = 1e-30f * float(j - 80);
    const std::int64_t n = std::int64_t(x.size());
    std::vector<std::byte> expected(rowBytes(TensorType::q8_0, n));
    kernelSet(CpuLevel::generic).quantizeQ8(x.data(), expected.data(), n);
    // Reads value j of block 0, so j must stay below 32. The first two bytes of the block come
    // before its values.
    const auto value = [&](int j) { return std::to_integer<std::int8_t>(expected[2 + j]); };
    EXPECT_EQ(value(1), 1);
    EXPECT_EQ(value(2), -1);
    EXPECT_EQ(value(4), -3);
    EXPECT_EQ(value(7), 0);
    // Byte equality covers scales as well as values, so a rounding difference in either one shows
    // up.
    for (CpuLevel level : simdCpuLevels) {
        std::vector<std::byte> row(expected.size());
        kernelSet(level).quantizeQ8(x.data(), row.data(), n);
        for (std::size_t i = 0; i < row.size(); ++i)
            ASSERT_EQ(row[i], expected[i]) << "level " << int(level) << " byte " << i;
    }
}

TEST(EngineKernels, QuantizedRowsStayWithinTolerance)
{
    // 35 blocks: the wide kernels' steps of several blocks and their tails.
    for (std::int64_t n : {1024, 1120})
        quantizedRowsStayWithinTolerance(n);
}

TEST(EngineKernels, FloatRowsOfOddLengthUseTheirTail)
{
    // Lengths below, at and past the wide kernels' steps of 16 and 64, with tails of each size.
    for (std::int64_t n : {1, 7, 15, 17, 45, 64, 79, 127, 1500}) {
        const auto w = randomValues(static_cast<std::size_t>(n), 3);
        const auto x = randomValues(static_cast<std::size_t>(n), 4);
        std::vector<std::uint16_t> half(static_cast<std::size_t>(n));
        quantizeRow(TensorType::f16, w.data(), half.data(), n);
        // exactHalf uses the weights as they are after conversion to half, so the f16 kernels are
        // not charged with the error of that conversion.
        double exact = 0, exactHalf = 0;
        for (std::int64_t i = 0; i < n; ++i) {
            exact += double(w[i]) * x[i];
            exactHalf += double(halfToFloat(half[i])) * x[i];
        }
        // Rounding errors of a sum grow roughly with the square root of its length: about 1.1e-5
        // for n = 1 and 3.9e-4 for n = 1500.
        const double tolerance = 1e-5 * std::sqrt(double(n)) + 1e-6;
        EXPECT_NEAR(dotRow(TensorType::f32, w.data(), x.data(), n), exact, tolerance) << n;
        EXPECT_NEAR(dotRow(TensorType::f16, half.data(), x.data(), n), exactHalf, tolerance) << n;
        for (CpuLevel level : cpuLevels) {
            const KernelSet& kernels = kernelSet(level);
            EXPECT_NEAR(kernels.dot[kernelIndex(TensorType::f32)](w.data(), x.data(), n), exact, tolerance) << n;
            EXPECT_NEAR(kernels.dot[kernelIndex(TensorType::f16)](half.data(), x.data(), n), exactHalf, tolerance)
                << n;
            // The level's own conversion must give the same bits as quantizeRow did, tails
            // included.
            std::vector<std::uint16_t> converted(static_cast<std::size_t>(n));
            kernels.toHalf(w.data(), converted.data(), n);
            EXPECT_EQ(converted, half) << n;
            // scaledAddHalf adds into its first argument, so it works on a copy and x stays
            // available for the expected sum. The comparison allows a few units in the last place,
            // enough for a fused multiply-add that rounds once where the plain expression rounds
            // twice.
            std::vector<float> y = x;
            kernels.scaledAddHalf(y.data(), half.data(), 0.5f, n);
            for (std::int64_t i = 0; i < n; ++i)
                ASSERT_FLOAT_EQ(y[i], x[i] + 0.5f * halfToFloat(half[i])) << n << " " << i;
        }
    }
}

TEST(EngineKernels, SoftmaxScaledAddAndSwishMatchADoubleReference)
{
    for (CpuLevel level : cpuLevels) {
        const KernelSet& kernels = kernelSet(level);
        for (std::int64_t n : {1, 9, 100, 1500}) {
            auto x = randomValues(static_cast<std::size_t>(n), 6);
            for (std::int64_t i = 0; i < n; i += 7)
                x[static_cast<std::size_t>(i)] *= 40.0f; // far below the maximum, down to exp underflow
            // Index 3 is no multiple of 7, so it was not scaled above. With n = 1 nothing is
            // masked, which keeps the maximum finite; subtracting a maximum of -INFINITY would
            // give NaN.
            if (n > 3)
                x[3] = -INFINITY; // a masked entry
            std::vector<double> expected(x.begin(), x.end());
            // Subtracting the maximum makes the largest term exp(0) = 1, so nothing overflows and
            // the sum is at least 1. Expected values are taken before the kernel runs because
            // softmax overwrites x.
            const double top = *std::max_element(expected.begin(), expected.end());
            double sum = 0;
            for (double& v : expected)
                sum += (v = std::exp(v - top));
            auto y = randomValues(static_cast<std::size_t>(n), 7);
            const auto z = randomValues(static_cast<std::size_t>(n), 8);
            const auto before = y;
            kernels.scaledAdd(y.data(), z.data(), 0.5f, n);
            for (std::int64_t i = 0; i < n; ++i)
                ASSERT_NEAR(y[i], before[i] + 0.5f * z[i], 1e-6);
            kernels.softmax(x.data(), n);
            for (std::int64_t i = 0; i < n; ++i)
                ASSERT_NEAR(x[i], expected[i] / sum, 1e-6 + 1e-5 * expected[i] / sum) << n << " " << i;

            // Swish over both signs, far out on each side, and zero.
            auto s = randomValues(static_cast<std::size_t>(n), 9);
            for (std::int64_t i = 0; i < n; i += 5)
                s[static_cast<std::size_t>(i)] *= 120.0f;
            s[0] = 0.0f;
            const auto input = s;
            kernels.swish(s.data(), n);
            for (std::int64_t i = 0; i < n; ++i) {
                const double v = input[static_cast<std::size_t>(i)];
                // In double, exp(-v) stays finite for the inputs drawn here, while in float it
                // overflows once v is below about -88. The kernel has to return a value near zero
                // there, not NaN.
                const double want = v / (1.0 + std::exp(-v));
                ASSERT_NEAR(s[i], want, 1e-6 + 1e-6 * std::fabs(want)) << n << " " << v;
            }
        }
    }
}

TEST(EngineKernels, ProductKernelsMatchADoubleReference)
{
    struct Shape {
        std::int64_t m, n, k;
    };
    for (const CpuLevel level : simdCpuLevels) {
        // Running a kernel whose instructions the CPU lacks would end the whole test process, so
        // the level is skipped with a note.
        if (!cpuRuns(level)) {
            std::cout << "skipped: no " << cpuLevelName(level) << " on this CPU\n";
            continue;
        }
        // Whole and partial tiles, several depth and column blocks; row counts that split into
        // bands of unequal height (75 = 10 x 6 + 3 x 5 on AVX2, 7 x 11 - 2 on AVX-512).
        for (const Shape s : {Shape{12, 32, 256}, Shape{13, 45, 300}, Shape{1, 1, 1}, Shape{30, 600, 530},
                              Shape{7, 1100, 40}, Shape{75, 50, 257}, Shape{25, 17, 3}}) {
            SCOPED_TRACE(std::string(cpuLevelName(level)) + " " + std::to_string(s.m) + "x" + std::to_string(s.n) +
                         "x" + std::to_string(s.k));
            // The rows of a are k + 3 apart and the gap holds random values too, so a kernel that
            // ignores the stride gets wrong sums. b holds the k weights of each output column next
            // to each other.
            const auto a = randomValues(static_cast<std::size_t>(s.m * (s.k + 3)), 9);
            const auto b = randomValues(static_cast<std::size_t>(s.n * s.k), 10);
            // Prefilled with 7 for two reasons: a kernel that adds to c instead of overwriting it
            // gives wrong sums, and the five spare columns reveal writes past the row's end.
            std::vector<float> c(static_cast<std::size_t>(s.m * (s.n + 5)), 7.0f);
            gemm(level, s.m, s.n, s.k, a.data(), s.k + 3, b.data(), s.k, c.data(), s.n + 5);
            // The packed form, packed in two halves as two threads would, and multiplied in
            // column blocks as the threads of a large product do.
            std::vector<float> packed(static_cast<std::size_t>(packedWeightsSize(level, s.n, s.k)), -1.0f);
            // With a single panel, panels / 2 is 0: the first call gets an empty range and the
            // second does all the work.
            const std::int64_t panels = weightPanels(level, s.n);
            packWeights(level, s.n, s.k, b.data(), s.k, packed.data(), 0, panels / 2);
            packWeights(level, s.n, s.k, b.data(), s.k, packed.data(), panels / 2, panels);
            std::vector<float> fromPacked(c.size(), 7.0f);
            // The end of the last block may lie past n and is passed unclipped, so gemmPacked must
            // stop at column n itself. Each block starts at a multiple of gemmColumnBlock.
            for (std::int64_t n0 = 0; n0 < s.n; n0 += gemmColumnBlock)
                gemmPacked(level, s.m, s.n, s.k, a.data(), s.k + 3, packed.data(), fromPacked.data(), s.n + 5, n0,
                           n0 + gemmColumnBlock);
            // Exact equality, spare columns included: packing ahead and splitting by columns must
            // not change a single bit of the result.
            EXPECT_EQ(fromPacked, c);
            for (std::int64_t i = 0; i < s.m; ++i) {
                for (std::int64_t j = 0; j < s.n; ++j) {
                    double expected = 0;
                    for (std::int64_t t = 0; t < s.k; ++t)
                        expected += double(a[i * (s.k + 3) + t]) * b[j * s.k + t];
                    ASSERT_NEAR(c[i * (s.n + 5) + j], expected, 1e-4 * std::sqrt(double(s.k))) << i << " " << j;
                }
                EXPECT_EQ(c[i * (s.n + 5) + s.n], 7.0f); // outside the product: untouched
            }
        }
    }
}

// The integer kernels against the same quantized values multiplied plainly (exact up to the
// final float scaling), and against the float product within the quantization's error.
TEST(EngineKernels, Int8ProductsMatchThePlainProductOfTheQuantizedValues)
{
    struct Shape {
        std::int64_t m, n, k;
    };
    for (const CpuLevel level : simdCpuLevels) {
        if (!cpuRuns(level)) {
            std::cout << "skipped: no " << cpuLevelName(level) << " on this CPU\n";
            continue;
        }
        // Whole and partial row tiles and panels, depths that are not a multiple of four.
        for (const Shape s : {Shape{12, 32, 256}, Shape{13, 45, 301}, Shape{1, 1, 1}, Shape{30, 600, 530},
                              Shape{7, 70, 4096}, Shape{25, 33, 3}}) {
            SCOPED_TRACE(std::string(cpuLevelName(level)) + " " + std::to_string(s.m) + "x" + std::to_string(s.n) +
                         "x" + std::to_string(s.k));
            const std::int64_t lda = s.k + 3, ldc = s.n + 5;
            auto a = randomValues(static_cast<std::size_t>(s.m * lda), 11);
            a[0] = 0.0f; // a zero row must not divide by zero
            // Clearing a[0] makes a whole row zero only when k is 1. Taller shapes get an all-zero
            // second row here, with the gap behind it left as it was.
            if (s.m > 1)
                std::fill(a.begin() + lda, a.begin() + lda + s.k, 0.0f);
            const auto b = randomValues(static_cast<std::size_t>(s.n * s.k), 12);
            const Int8Weights w = packInt8Weights(level, s.n, s.k, b.data(), s.k);
            Int8Rows rows;
            // The order matters: the weights are packed first, rows is prepared for them and for m
            // rows, and only then can separate ranges of rows be quantized into it. For m = 13 the
            // ranges are 0 to 6 and 6 to 13; for m = 1 the first is empty.
            prepareInt8Rows(w, s.m, rows);
            quantizeInt8Rows(w, a.data(), lda, rows, 0, s.m / 2);
            quantizeInt8Rows(w, a.data(), lda, rows, s.m / 2, s.m);
            std::vector<float> c(static_cast<std::size_t>(s.m * ldc), 7.0f);
            const std::int64_t width = int8PanelWidth(level), panels = int8Panels(level, s.n);
            // Each call starts on a panel boundary, and the end is clipped to n. With panels 16
            // wide and n = 45, the calls cover columns 0 to 32 and 32 to 45.
            for (std::int64_t p = 0; p < panels; p += 2) // two panels at a time, as threads take them
                gemmInt8(w, rows, c.data(), ldc, p * width, std::min(s.n, (p + 2) * width));

            std::vector<std::int8_t> qa(static_cast<std::size_t>(s.k)), qb(static_cast<std::size_t>(s.k));
            for (std::int64_t i = 0; i < s.m; ++i) {
                // quantizeRowInt8 returns the scale that turns the integers back into values, so
                // scale times integer approximates the input.
                const float sa = quantizeRowInt8(a.data() + i * lda, s.k, qa.data());
                double rowNorm = 0;
                for (std::int64_t t = 0; t < s.k; ++t)
                    rowNorm += double(a[i * lda + t]) * a[i * lda + t];
                for (std::int64_t j = 0; j < s.n; ++j) {
                    const float sb = quantizeRowInt8(b.data() + j * s.k, s.k, qb.data());
                    std::int64_t integer = 0;
                    double exact = 0, columnNorm = 0;
                    for (std::int64_t t = 0; t < s.k; ++t) {
                        // The products are summed as integers, without rounding; the two scales
                        // enter once at the end.
                        integer += qa[static_cast<std::size_t>(t)] * qb[static_cast<std::size_t>(t)];
                        exact += double(a[i * lda + t]) * b[j * s.k + t];
                        columnNorm += double(b[j * s.k + t]) * b[j * s.k + t];
                    }
                    const double expected = double(sa) * sb * static_cast<double>(integer);
                    const float got = c[static_cast<std::size_t>(i * ldc + j)];
                    ASSERT_NEAR(got, expected, 1e-5 * (std::fabs(expected) + 1)) << i << " " << j;
                    // Rounding errors uniform within half a step in each factor, summed at random:
                    // six standard deviations.
                    const double spread = std::sqrt(double(s.k) / 12.0) *
                                          (sa * std::sqrt(columnNorm / double(s.k)) + sb * std::sqrt(rowNorm / double(s.k)));
                    // An error uniform over one step has a variance of step² / 12. Rounding the
                    // weights thus contributes sb * sqrt(rowNorm / 12), rounding the row sa *
                    // sqrt(columnNorm / 12). Adding the two directly gives more than their
                    // combined deviation, which leaves some margin; 1e-5 covers float rounding
                    // where the spread is tiny.
                    ASSERT_NEAR(got, exact, 6 * spread + 1e-5) << i << " " << j;
                }
                EXPECT_EQ(c[static_cast<std::size_t>(i * ldc + s.n)], 7.0f); // outside the product: untouched
            }
        }
    }
}

} // namespace
} // namespace vesmar::engines

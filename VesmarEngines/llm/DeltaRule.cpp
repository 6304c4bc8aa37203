#include "llm/DeltaRule.h"

#include <immintrin.h>

namespace vesmar::llm {

namespace {

#define VESMAR_AVX512 __attribute__((target("avx512f")))
#define VESMAR_AVX2 __attribute__((target("avx2,fma")))

struct Scan {
    float* state;
    std::int64_t size, count;
    const float *q, *k, *v;
    std::int64_t stride;
    const float *beta, *decay;
    float qScale;
    float* out;
    std::int64_t outStride;
};

// Value columns [i0, i0 + width) in plain code.
void columnsGeneric(const Scan& s, std::int64_t i0, std::int64_t width)
{
    float kv[64], err[64], o[64];
    for (std::int64_t t = 0; t < s.count; ++t) {
        const float* q = s.q + t * s.stride;
        const float* k = s.k + t * s.stride;
        const float* v = s.v + t * s.stride;
        const float decay = s.decay[t];
        for (std::int64_t c = 0; c < width; ++c)
            kv[c] = o[c] = 0;
        for (std::int64_t j = 0; j < s.size; ++j)
            for (std::int64_t c = 0; c < width; ++c)
                kv[c] += k[j] * s.state[j * s.size + i0 + c];
        for (std::int64_t c = 0; c < width; ++c)
            err[c] = (v[i0 + c] - decay * kv[c]) * s.beta[t];
        for (std::int64_t j = 0; j < s.size; ++j) {
            float* row = s.state + j * s.size + i0;
            for (std::int64_t c = 0; c < width; ++c) {
                row[c] = row[c] * decay + k[j] * err[c];
                o[c] += q[j] * row[c];
            }
        }
        for (std::int64_t c = 0; c < width; ++c)
            s.out[t * s.outStride + i0 + c] = o[c] * s.qScale;
    }
}

// V vectors of 16 value columns at a time.
template <int V>
VESMAR_AVX512 void columnsAvx512(const Scan& s, std::int64_t i0)
{
    for (std::int64_t t = 0; t < s.count; ++t) {
        const float* q = s.q + t * s.stride;
        const float* k = s.k + t * s.stride;
        const float* v = s.v + t * s.stride;
        __m512 kv[V], o[V], err[V];
        for (int c = 0; c < V; ++c)
            kv[c] = o[c] = _mm512_setzero_ps();
        for (std::int64_t j = 0; j < s.size; ++j) {
            const __m512 kj = _mm512_set1_ps(k[j]);
            const float* row = s.state + j * s.size + i0;
            for (int c = 0; c < V; ++c)
                kv[c] = _mm512_fmadd_ps(kj, _mm512_loadu_ps(row + 16 * c), kv[c]);
        }
        const __m512 decay = _mm512_set1_ps(s.decay[t]), beta = _mm512_set1_ps(s.beta[t]);
        for (int c = 0; c < V; ++c)
            err[c] = _mm512_mul_ps(_mm512_fnmadd_ps(decay, kv[c], _mm512_loadu_ps(v + i0 + 16 * c)), beta);
        for (std::int64_t j = 0; j < s.size; ++j) {
            const __m512 kj = _mm512_set1_ps(k[j]), qj = _mm512_set1_ps(q[j]);
            float* row = s.state + j * s.size + i0;
            for (int c = 0; c < V; ++c) {
                const __m512 updated = _mm512_fmadd_ps(_mm512_loadu_ps(row + 16 * c), decay, _mm512_mul_ps(kj, err[c]));
                _mm512_storeu_ps(row + 16 * c, updated);
                o[c] = _mm512_fmadd_ps(qj, updated, o[c]);
            }
        }
        const __m512 scale = _mm512_set1_ps(s.qScale);
        for (int c = 0; c < V; ++c)
            _mm512_storeu_ps(s.out + t * s.outStride + i0 + 16 * c, _mm512_mul_ps(o[c], scale));
    }
}

template <int V>
VESMAR_AVX2 void columnsAvx2(const Scan& s, std::int64_t i0)
{
    for (std::int64_t t = 0; t < s.count; ++t) {
        const float* q = s.q + t * s.stride;
        const float* k = s.k + t * s.stride;
        const float* v = s.v + t * s.stride;
        __m256 kv[V], o[V], err[V];
        for (int c = 0; c < V; ++c)
            kv[c] = o[c] = _mm256_setzero_ps();
        for (std::int64_t j = 0; j < s.size; ++j) {
            const __m256 kj = _mm256_set1_ps(k[j]);
            const float* row = s.state + j * s.size + i0;
            for (int c = 0; c < V; ++c)
                kv[c] = _mm256_fmadd_ps(kj, _mm256_loadu_ps(row + 8 * c), kv[c]);
        }
        const __m256 decay = _mm256_set1_ps(s.decay[t]), beta = _mm256_set1_ps(s.beta[t]);
        for (int c = 0; c < V; ++c)
            err[c] = _mm256_mul_ps(_mm256_fnmadd_ps(decay, kv[c], _mm256_loadu_ps(v + i0 + 8 * c)), beta);
        for (std::int64_t j = 0; j < s.size; ++j) {
            const __m256 kj = _mm256_set1_ps(k[j]), qj = _mm256_set1_ps(q[j]);
            float* row = s.state + j * s.size + i0;
            for (int c = 0; c < V; ++c) {
                const __m256 updated = _mm256_fmadd_ps(_mm256_loadu_ps(row + 8 * c), decay, _mm256_mul_ps(kj, err[c]));
                _mm256_storeu_ps(row + 8 * c, updated);
                o[c] = _mm256_fmadd_ps(qj, updated, o[c]);
            }
        }
        const __m256 scale = _mm256_set1_ps(s.qScale);
        for (int c = 0; c < V; ++c)
            _mm256_storeu_ps(s.out + t * s.outStride + i0 + 8 * c, _mm256_mul_ps(o[c], scale));
    }
}

// A level's kernels over 4 vectors of columns and over one, `lanes` columns a vector; plain
// code takes what is left.
struct ColumnKernels {
    void (*four)(const Scan& s, std::int64_t i0);
    void (*one)(const Scan& s, std::int64_t i0);
    std::int64_t lanes;
};

constexpr engines::LevelTable<ColumnKernels> columnKernels{{nullptr, nullptr, 0},
                                                           {columnsAvx2<4>, columnsAvx2<1>, 8},
                                                           {columnsAvx512<4>, columnsAvx512<1>, 16},
                                                           {columnsAvx512<4>, columnsAvx512<1>, 16}};

} // namespace

void deltaRuleScan(float* state, std::int64_t size, std::int64_t count, const float* q, const float* k,
                   const float* v, std::int64_t stride, const float* beta, const float* decay, float qScale,
                   float* out, std::int64_t outStride, engines::CpuLevel level)
{
    const Scan s{state, size, count, q, k, v, stride, beta, decay, qScale, out, outStride};
    std::int64_t i = 0;
    if (const ColumnKernels& kernels = columnKernels[level]; kernels.lanes > 0) {
        for (; i + 4 * kernels.lanes <= size; i += 4 * kernels.lanes)
            kernels.four(s, i);
        for (; i + kernels.lanes <= size; i += kernels.lanes)
            kernels.one(s, i);
    }
    for (; i < size; i += 64)
        columnsGeneric(s, i, size - i < 64 ? size - i : 64);
}

} // namespace vesmar::llm

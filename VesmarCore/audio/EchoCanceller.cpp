#include "audio/EchoCanceller.h"

#include "base/Log.h"
#include "cpu/CpuLevel.h"

#include <fftw3.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <mutex>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace vesmar {

namespace {

// ---- Kernels: the filter's hot loops, with an AVX2/FMA form chosen at run time so the
// program still runs on any x86-64. The regressors of neighbouring samples are the same
// call samples shifted by one, so x + 1 is the next sample's regressor.

struct Dots {
    float d0 = 0; // w·x
    float d1 = 0; // w·(x + 1)
};

// The plain forms, for machines other than x86-64 (whose least is SSE2).
#if !defined(__x86_64__)
float dotPlain(const float* a, const float* b, int n)
{
    float s[8] = {};
    int i = 0;
    for (; i + 8 <= n; i += 8)
        for (int j = 0; j < 8; ++j)
            s[j] += a[i + j] * b[i + j];
    float sum = ((s[0] + s[4]) + (s[1] + s[5])) + ((s[2] + s[6]) + (s[3] + s[7]));
    for (; i < n; ++i)
        sum += a[i] * b[i];
    return sum;
}

// Four dot products of w with x, x + 1, x + 2 and x + 3.
void dot4Plain(const float* w, const float* x, int n, float* out)
{
    for (int k = 0; k < 4; ++k)
        out[k] = dotPlain(w, x + k, n);
}

Dots dot2Plain(const float* w, const float* x, int n)
{
    return {dotPlain(w, x, n), dotPlain(w, x + 1, n)};
}

// w += ca·xa + cb·(xa + 1), then the dots of the new w with xa + 2 and xa + 3.
Dots pairStepPlain(float* w, const float* xa, float ca, float cb, int n)
{
    for (int i = 0; i < n; ++i)
        w[i] += ca * xa[i] + cb * xa[i + 1];
    return dot2Plain(w, xa + 2, n);
}

void axpy2Plain(float* w, const float* xa, float ca, float cb, int n)
{
    for (int i = 0; i < n; ++i)
        w[i] += ca * xa[i] + cb * xa[i + 1];
}

float sumAbsPlain(const float* x, int n)
{
    float s = 0;
    for (int i = 0; i < n; ++i)
        s += std::fabs(x[i]);
    return s;
}

float maxAbsPlain(const float* x, int n)
{
    float m = 0;
    for (int i = 0; i < n; ++i)
        m = std::max(m, std::fabs(x[i]));
    return m;
}
#endif

#if defined(__x86_64__)
__attribute__((target("avx2,fma"))) float horizontal(__m256 v)
{
    const __m128 lo = _mm256_castps256_ps128(v);
    const __m128 hi = _mm256_extractf128_ps(v, 1);
    __m128 s = _mm_add_ps(lo, hi);
    s = _mm_add_ps(s, _mm_movehl_ps(s, s));
    s = _mm_add_ss(s, _mm_shuffle_ps(s, s, 0x55));
    return _mm_cvtss_f32(s);
}

__attribute__((target("avx2,fma"))) float dotAvx2(const float* a, const float* b, int n)
{
    __m256 s0 = _mm256_setzero_ps(), s1 = _mm256_setzero_ps(), s2 = _mm256_setzero_ps(),
           s3 = _mm256_setzero_ps();
    int i = 0;
    for (; i + 32 <= n; i += 32) {
        s0 = _mm256_fmadd_ps(_mm256_loadu_ps(a + i), _mm256_loadu_ps(b + i), s0);
        s1 = _mm256_fmadd_ps(_mm256_loadu_ps(a + i + 8), _mm256_loadu_ps(b + i + 8), s1);
        s2 = _mm256_fmadd_ps(_mm256_loadu_ps(a + i + 16), _mm256_loadu_ps(b + i + 16), s2);
        s3 = _mm256_fmadd_ps(_mm256_loadu_ps(a + i + 24), _mm256_loadu_ps(b + i + 24), s3);
    }
    float sum = horizontal(_mm256_add_ps(_mm256_add_ps(s0, s1), _mm256_add_ps(s2, s3)));
    for (; i < n; ++i)
        sum += a[i] * b[i];
    return sum;
}

// Each sum runs in two accumulators, so a loop iteration is not held up by the latency
// of the previous one's multiply-add.
__attribute__((target("avx2,fma"))) void dot4Avx2(const float* w, const float* x, int n, float* out)
{
    __m256 a0 = _mm256_setzero_ps(), a1 = _mm256_setzero_ps(), a2 = _mm256_setzero_ps(), a3 = _mm256_setzero_ps();
    __m256 b0 = _mm256_setzero_ps(), b1 = _mm256_setzero_ps(), b2 = _mm256_setzero_ps(), b3 = _mm256_setzero_ps();
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m256 wa = _mm256_loadu_ps(w + i);
        const __m256 wb = _mm256_loadu_ps(w + i + 8);
        a0 = _mm256_fmadd_ps(wa, _mm256_loadu_ps(x + i), a0);
        a1 = _mm256_fmadd_ps(wa, _mm256_loadu_ps(x + i + 1), a1);
        a2 = _mm256_fmadd_ps(wa, _mm256_loadu_ps(x + i + 2), a2);
        a3 = _mm256_fmadd_ps(wa, _mm256_loadu_ps(x + i + 3), a3);
        b0 = _mm256_fmadd_ps(wb, _mm256_loadu_ps(x + i + 8), b0);
        b1 = _mm256_fmadd_ps(wb, _mm256_loadu_ps(x + i + 9), b1);
        b2 = _mm256_fmadd_ps(wb, _mm256_loadu_ps(x + i + 10), b2);
        b3 = _mm256_fmadd_ps(wb, _mm256_loadu_ps(x + i + 11), b3);
    }
    out[0] = horizontal(_mm256_add_ps(a0, b0));
    out[1] = horizontal(_mm256_add_ps(a1, b1));
    out[2] = horizontal(_mm256_add_ps(a2, b2));
    out[3] = horizontal(_mm256_add_ps(a3, b3));
    for (; i < n; ++i)
        for (int k = 0; k < 4; ++k)
            out[k] += w[i] * x[i + k];
}

__attribute__((target("avx2,fma"))) Dots dot2Avx2(const float* w, const float* x, int n)
{
    __m256 s0 = _mm256_setzero_ps(), s1 = _mm256_setzero_ps();
    __m256 t0 = _mm256_setzero_ps(), t1 = _mm256_setzero_ps();
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m256 wa = _mm256_loadu_ps(w + i);
        const __m256 wb = _mm256_loadu_ps(w + i + 8);
        s0 = _mm256_fmadd_ps(wa, _mm256_loadu_ps(x + i), s0);
        s1 = _mm256_fmadd_ps(wa, _mm256_loadu_ps(x + i + 1), s1);
        t0 = _mm256_fmadd_ps(wb, _mm256_loadu_ps(x + i + 8), t0);
        t1 = _mm256_fmadd_ps(wb, _mm256_loadu_ps(x + i + 9), t1);
    }
    Dots d{horizontal(_mm256_add_ps(s0, t0)), horizontal(_mm256_add_ps(s1, t1))};
    for (; i < n; ++i) {
        d.d0 += w[i] * x[i];
        d.d1 += w[i] * x[i + 1];
    }
    return d;
}

__attribute__((target("avx2,fma"))) Dots pairStepAvx2(float* w, const float* xa, float ca, float cb, int n)
{
    const __m256 a = _mm256_set1_ps(ca), b = _mm256_set1_ps(cb);
    __m256 s0 = _mm256_setzero_ps(), s1 = _mm256_setzero_ps();
    __m256 t0 = _mm256_setzero_ps(), t1 = _mm256_setzero_ps();
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        __m256 wa = _mm256_fmadd_ps(a, _mm256_loadu_ps(xa + i), _mm256_loadu_ps(w + i));
        __m256 wb = _mm256_fmadd_ps(a, _mm256_loadu_ps(xa + i + 8), _mm256_loadu_ps(w + i + 8));
        wa = _mm256_fmadd_ps(b, _mm256_loadu_ps(xa + i + 1), wa);
        wb = _mm256_fmadd_ps(b, _mm256_loadu_ps(xa + i + 9), wb);
        _mm256_storeu_ps(w + i, wa);
        _mm256_storeu_ps(w + i + 8, wb);
        s0 = _mm256_fmadd_ps(wa, _mm256_loadu_ps(xa + i + 2), s0);
        s1 = _mm256_fmadd_ps(wa, _mm256_loadu_ps(xa + i + 3), s1);
        t0 = _mm256_fmadd_ps(wb, _mm256_loadu_ps(xa + i + 10), t0);
        t1 = _mm256_fmadd_ps(wb, _mm256_loadu_ps(xa + i + 11), t1);
    }
    Dots d{horizontal(_mm256_add_ps(s0, t0)), horizontal(_mm256_add_ps(s1, t1))};
    for (; i < n; ++i) {
        w[i] += ca * xa[i] + cb * xa[i + 1];
        d.d0 += w[i] * xa[i + 2];
        d.d1 += w[i] * xa[i + 3];
    }
    return d;
}

__attribute__((target("avx2,fma"))) float sumAbsAvx2(const float* x, int n)
{
    const __m256 mask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    __m256 s0 = _mm256_setzero_ps(), s1 = _mm256_setzero_ps();
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        s0 = _mm256_add_ps(s0, _mm256_and_ps(mask, _mm256_loadu_ps(x + i)));
        s1 = _mm256_add_ps(s1, _mm256_and_ps(mask, _mm256_loadu_ps(x + i + 8)));
    }
    float sum = horizontal(_mm256_add_ps(s0, s1));
    for (; i < n; ++i)
        sum += std::fabs(x[i]);
    return sum;
}

__attribute__((target("avx2,fma"))) float maxAbsAvx2(const float* x, int n)
{
    const __m256 mask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    __m256 m = _mm256_setzero_ps();
    int i = 0;
    for (; i + 8 <= n; i += 8)
        m = _mm256_max_ps(m, _mm256_and_ps(mask, _mm256_loadu_ps(x + i)));
    const __m128 h = _mm_max_ps(_mm256_castps256_ps128(m), _mm256_extractf128_ps(m, 1));
    const __m128 h2 = _mm_max_ps(h, _mm_movehl_ps(h, h));
    float result = _mm_cvtss_f32(_mm_max_ss(h2, _mm_shuffle_ps(h2, h2, 0x55)));
    for (; i < n; ++i)
        result = std::max(result, std::fabs(x[i]));
    return result;
}

__attribute__((target("avx2,fma"))) void axpy2Avx2(float* w, const float* xa, float ca, float cb, int n)
{
    const __m256 a = _mm256_set1_ps(ca), b = _mm256_set1_ps(cb);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256 wv = _mm256_fmadd_ps(a, _mm256_loadu_ps(xa + i), _mm256_loadu_ps(w + i));
        _mm256_storeu_ps(w + i, _mm256_fmadd_ps(b, _mm256_loadu_ps(xa + i + 1), wv));
    }
    for (; i < n; ++i)
        w[i] += ca * xa[i] + cb * xa[i + 1];
}

// The portable x86-64 form: SSE2 is part of every x86-64, so it needs no run-time check.
float horizontalSse(__m128 s)
{
    s = _mm_add_ps(s, _mm_movehl_ps(s, s));
    s = _mm_add_ss(s, _mm_shuffle_ps(s, s, 0x55));
    return _mm_cvtss_f32(s);
}

inline __m128 mulAdd(__m128 a, __m128 b, __m128 c)
{
    return _mm_add_ps(_mm_mul_ps(a, b), c);
}

float dotSse2(const float* a, const float* b, int n)
{
    __m128 s0 = _mm_setzero_ps(), s1 = _mm_setzero_ps(), s2 = _mm_setzero_ps(), s3 = _mm_setzero_ps();
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        s0 = mulAdd(_mm_loadu_ps(a + i), _mm_loadu_ps(b + i), s0);
        s1 = mulAdd(_mm_loadu_ps(a + i + 4), _mm_loadu_ps(b + i + 4), s1);
        s2 = mulAdd(_mm_loadu_ps(a + i + 8), _mm_loadu_ps(b + i + 8), s2);
        s3 = mulAdd(_mm_loadu_ps(a + i + 12), _mm_loadu_ps(b + i + 12), s3);
    }
    float sum = horizontalSse(_mm_add_ps(_mm_add_ps(s0, s1), _mm_add_ps(s2, s3)));
    for (; i < n; ++i)
        sum += a[i] * b[i];
    return sum;
}

void dot4Sse2(const float* w, const float* x, int n, float* out)
{
    __m128 a0 = _mm_setzero_ps(), a1 = _mm_setzero_ps(), a2 = _mm_setzero_ps(), a3 = _mm_setzero_ps();
    __m128 b0 = _mm_setzero_ps(), b1 = _mm_setzero_ps(), b2 = _mm_setzero_ps(), b3 = _mm_setzero_ps();
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m128 wa = _mm_loadu_ps(w + i);
        const __m128 wb = _mm_loadu_ps(w + i + 4);
        a0 = mulAdd(wa, _mm_loadu_ps(x + i), a0);
        a1 = mulAdd(wa, _mm_loadu_ps(x + i + 1), a1);
        a2 = mulAdd(wa, _mm_loadu_ps(x + i + 2), a2);
        a3 = mulAdd(wa, _mm_loadu_ps(x + i + 3), a3);
        b0 = mulAdd(wb, _mm_loadu_ps(x + i + 4), b0);
        b1 = mulAdd(wb, _mm_loadu_ps(x + i + 5), b1);
        b2 = mulAdd(wb, _mm_loadu_ps(x + i + 6), b2);
        b3 = mulAdd(wb, _mm_loadu_ps(x + i + 7), b3);
    }
    out[0] = horizontalSse(_mm_add_ps(a0, b0));
    out[1] = horizontalSse(_mm_add_ps(a1, b1));
    out[2] = horizontalSse(_mm_add_ps(a2, b2));
    out[3] = horizontalSse(_mm_add_ps(a3, b3));
    for (; i < n; ++i)
        for (int k = 0; k < 4; ++k)
            out[k] += w[i] * x[i + k];
}

Dots dot2Sse2(const float* w, const float* x, int n)
{
    __m128 s0 = _mm_setzero_ps(), s1 = _mm_setzero_ps(), t0 = _mm_setzero_ps(), t1 = _mm_setzero_ps();
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m128 wa = _mm_loadu_ps(w + i);
        const __m128 wb = _mm_loadu_ps(w + i + 4);
        s0 = mulAdd(wa, _mm_loadu_ps(x + i), s0);
        s1 = mulAdd(wa, _mm_loadu_ps(x + i + 1), s1);
        t0 = mulAdd(wb, _mm_loadu_ps(x + i + 4), t0);
        t1 = mulAdd(wb, _mm_loadu_ps(x + i + 5), t1);
    }
    Dots d{horizontalSse(_mm_add_ps(s0, t0)), horizontalSse(_mm_add_ps(s1, t1))};
    for (; i < n; ++i) {
        d.d0 += w[i] * x[i];
        d.d1 += w[i] * x[i + 1];
    }
    return d;
}

Dots pairStepSse2(float* w, const float* xa, float ca, float cb, int n)
{
    const __m128 a = _mm_set1_ps(ca), b = _mm_set1_ps(cb);
    __m128 s0 = _mm_setzero_ps(), s1 = _mm_setzero_ps(), t0 = _mm_setzero_ps(), t1 = _mm_setzero_ps();
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        // Each sample of the next regressor pair is loaded once and used for both updates.
        const __m128 x0 = _mm_loadu_ps(xa + i), x1 = _mm_loadu_ps(xa + i + 1);
        const __m128 x2 = _mm_loadu_ps(xa + i + 2), x3 = _mm_loadu_ps(xa + i + 3);
        const __m128 x4 = _mm_loadu_ps(xa + i + 4), x5 = _mm_loadu_ps(xa + i + 5);
        const __m128 x6 = _mm_loadu_ps(xa + i + 6), x7 = _mm_loadu_ps(xa + i + 7);
        __m128 wa = mulAdd(a, x0, _mm_loadu_ps(w + i));
        __m128 wb = mulAdd(a, x4, _mm_loadu_ps(w + i + 4));
        wa = mulAdd(b, x1, wa);
        wb = mulAdd(b, x5, wb);
        _mm_storeu_ps(w + i, wa);
        _mm_storeu_ps(w + i + 4, wb);
        s0 = mulAdd(wa, x2, s0);
        s1 = mulAdd(wa, x3, s1);
        t0 = mulAdd(wb, x6, t0);
        t1 = mulAdd(wb, x7, t1);
    }
    Dots d{horizontalSse(_mm_add_ps(s0, t0)), horizontalSse(_mm_add_ps(s1, t1))};
    for (; i < n; ++i) {
        w[i] += ca * xa[i] + cb * xa[i + 1];
        d.d0 += w[i] * xa[i + 2];
        d.d1 += w[i] * xa[i + 3];
    }
    return d;
}

float sumAbsSse2(const float* x, int n)
{
    const __m128 mask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    __m128 s0 = _mm_setzero_ps(), s1 = _mm_setzero_ps();
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        s0 = _mm_add_ps(s0, _mm_and_ps(mask, _mm_loadu_ps(x + i)));
        s1 = _mm_add_ps(s1, _mm_and_ps(mask, _mm_loadu_ps(x + i + 4)));
    }
    float sum = horizontalSse(_mm_add_ps(s0, s1));
    for (; i < n; ++i)
        sum += std::fabs(x[i]);
    return sum;
}

float maxAbsSse2(const float* x, int n)
{
    const __m128 mask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    __m128 m = _mm_setzero_ps();
    int i = 0;
    for (; i + 4 <= n; i += 4)
        m = _mm_max_ps(m, _mm_and_ps(mask, _mm_loadu_ps(x + i)));
    const __m128 h = _mm_max_ps(m, _mm_movehl_ps(m, m));
    float result = _mm_cvtss_f32(_mm_max_ss(h, _mm_shuffle_ps(h, h, 0x55)));
    for (; i < n; ++i)
        result = std::max(result, std::fabs(x[i]));
    return result;
}

void axpy2Sse2(float* w, const float* xa, float ca, float cb, int n)
{
    const __m128 a = _mm_set1_ps(ca), b = _mm_set1_ps(cb);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128 wv = mulAdd(a, _mm_loadu_ps(xa + i), _mm_loadu_ps(w + i));
        _mm_storeu_ps(w + i, mulAdd(b, _mm_loadu_ps(xa + i + 1), wv));
    }
    for (; i < n; ++i)
        w[i] += ca * xa[i] + cb * xa[i + 1];
}
#endif

struct Kernels {
    float (*dot)(const float*, const float*, int);
    void (*dot4)(const float*, const float*, int, float*);
    Dots (*dot2)(const float*, const float*, int);
    Dots (*pairStep)(float*, const float*, float, float, int);
    void (*axpy2)(float*, const float*, float, float, int);
    float (*sumAbs)(const float*, int);
    float (*maxAbs)(const float*, int);
};

std::atomic<bool> portableKernelsOnly{false};

const Kernels& portableKernels()
{
#if defined(__x86_64__)
    static const Kernels portable{dotSse2, dot4Sse2, dot2Sse2, pairStepSse2, axpy2Sse2, sumAbsSse2, maxAbsSse2};
#else
    static const Kernels portable{dotPlain, dot4Plain, dot2Plain, pairStepPlain, axpy2Plain, sumAbsPlain, maxAbsPlain};
#endif
    return portable;
}

const Kernels& kernels()
{
    static const Kernels chosen = [] {
#if defined(__x86_64__)
        if (cpu::cpuRuns(cpu::CpuLevel::avx2))
            return Kernels{dotAvx2, dot4Avx2, dot2Avx2, pairStepAvx2, axpy2Avx2, sumAbsAvx2, maxAbsAvx2};
#endif
        return portableKernels();
    }();
    return portableKernelsOnly.load(std::memory_order_relaxed) ? portableKernels() : chosen;
}

float maxMagnitude(const float* x, std::int64_t n)
{
    float m = 0;
    for (std::int64_t i = 0; i < n; ++i)
        m = std::max(m, std::fabs(x[i]));
    return m;
}

float sumOfSquares(const float* x, std::int64_t n)
{
    float s = 0;
    for (std::int64_t i = 0; i < n; ++i)
        s += x[i] * x[i];
    return s;
}

double rootMeanSquare(const float* x, std::int64_t n)
{
    double s = 0;
    for (std::int64_t i = 0; i < n; ++i)
        s += double(x[i]) * x[i];
    return n > 0 ? std::sqrt(s / double(n)) : 0.0;
}

// ---- The FFT setup of the delay search. FFTW's planner is not thread-safe; executing a
// plan is, so only creation and destruction take the lock.

std::mutex& fftwPlannerMutex()
{
    static std::mutex mutex;
    return mutex;
}

class CorrelationSetup {
public:
    explicit CorrelationSetup(int n) : n_(n)
    {
        a_ = fftwf_alloc_real(std::size_t(n));
        b_ = fftwf_alloc_real(std::size_t(n));
        fa_ = fftwf_alloc_complex(std::size_t(n / 2 + 1));
        fb_ = fftwf_alloc_complex(std::size_t(n / 2 + 1));
        if (!a_ || !b_ || !fa_ || !fb_)
            return;
        std::lock_guard lock(fftwPlannerMutex());
        forward_ = fftwf_plan_dft_r2c_1d(n, a_, fa_, FFTW_ESTIMATE);
        inverse_ = fftwf_plan_dft_c2r_1d(n, fa_, a_, FFTW_ESTIMATE);
    }
    ~CorrelationSetup()
    {
        {
            std::lock_guard lock(fftwPlannerMutex());
            if (forward_)
                fftwf_destroy_plan(forward_);
            if (inverse_)
                fftwf_destroy_plan(inverse_);
        }
        fftwf_free(a_);
        fftwf_free(b_);
        fftwf_free(fa_);
        fftwf_free(fb_);
    }
    CorrelationSetup(const CorrelationSetup&) = delete;
    CorrelationSetup& operator=(const CorrelationSetup&) = delete;

    bool valid() const { return forward_ && inverse_; }

    // Whitened correlation of a and b (each at most n long) into out (lagCount values).
    void correlate(std::span<const float> a, std::span<const float> b, std::span<float> out)
    {
        std::fill_n(a_, n_, 0.0f);
        std::fill_n(b_, n_, 0.0f);
        std::copy(a.begin(), a.end(), a_);
        std::copy(b.begin(), b.end(), b_);
        fftwf_execute_dft_r2c(forward_, a_, fa_);
        fftwf_execute_dft_r2c(forward_, b_, fb_);
        const int half = n_ / 2;
        for (int k = 0; k <= half; ++k) {
            const std::complex<float> x(fa_[k][0], fa_[k][1]);
            const std::complex<float> y(fb_[k][0], fb_[k][1]);
            std::complex<float> s;
            if (k == 0 || k == half) {
                // The real DC and Nyquist terms keep only the sign of their product.
                const float p = x.real() * y.real();
                s = p > 0 ? 1.0f : p < 0 ? -1.0f : 0.0f;
            } else {
                s = x * std::conj(y);
                const float power = std::norm(s);
                s = power > 0 ? s / std::sqrt(power) : 0.0f;
            }
            fa_[k][0] = s.real();
            fa_[k][1] = s.imag();
        }
        fftwf_execute_dft_c2r(inverse_, fa_, a_);
        std::copy_n(a_, out.size(), out.begin());
    }

private:
    int n_;
    float* a_ = nullptr;
    float* b_ = nullptr;
    fftwf_complex* fa_ = nullptr;
    fftwf_complex* fb_ = nullptr;
    fftwf_plan forward_ = nullptr;
    fftwf_plan inverse_ = nullptr;
};

bool isPowerOfTwo(int n)
{
    return n > 1 && (n & (n - 1)) == 0;
}

// ---- The filter pass.


constexpr float kEnergyFloor = 0.0002048f;
constexpr float kRegularisation = 0.002048f;
constexpr float kMargin = 32.0f / 32767.0f;
constexpr int kHold = 3;
constexpr int kSuspicionLimit = 100;

struct Pass {
    std::span<const float> mic;
    std::span<const float> call;
    const std::vector<int>& delays; // carried, one per window
    float doubleTalk;               // max(2 · echo gain, 0.5)
    float step;
    bool output;
    std::vector<float>* out; // the output pass writes here
};

void runPass(const Pass& pass, std::vector<float>& w)
{
    const Kernels& k = kernels();
    const auto n = std::int64_t(pass.mic.size());
    const auto callLength = std::int64_t(pass.call.size());
    const float* call = pass.call.data();
    const float* mic = pass.mic.data();
    float* weights = w.data();
    constexpr int span = EchoCanceller::controlBlock + EchoCanceller::taps - 1;
    std::vector<float> scratch(span);
    std::vector<float> predicted(EchoCanceller::controlBlock);
    int hold = 0;
    int suspicious = 0;

    for (std::int64_t t = 0; t < n; t += EchoCanceller::controlBlock) {
        const std::int64_t e = std::min(n, t + EchoCanceller::controlBlock);
        const int count = int(e - t);
        const int u = pass.delays[std::size_t(t / EchoCanceller::window)];
        // The call samples of every regressor of the block, oldest first; zeros outside.
        const std::int64_t first = t - u - EchoCanceller::tapsBehind;
        const int length = count + EchoCanceller::taps - 1;
        const float* x;
        if (first >= 0 && first + length <= callLength) {
            x = call + first;
        } else {
            std::fill(scratch.begin(), scratch.end(), 0.0f);
            const std::int64_t from = std::max<std::int64_t>(first, 0);
            const std::int64_t to = std::min<std::int64_t>(first + length, callLength);
            if (from < to)
                std::copy(call + from, call + to, scratch.begin() + (from - first));
            x = scratch.data();
        }

        const float micPeak = k.maxAbs(mic + t, count);
        const float callPeak = k.maxAbs(x, length);
        const float blockEnergy = k.dot(x, x, EchoCanceller::taps);
        auto isDoubleTalk = [&] {
            if (micPeak <= callPeak * pass.doubleTalk)
                return false;
            const float absSum = k.sumAbs(weights, EchoCanceller::taps);
            return micPeak > callPeak * std::max(pass.doubleTalk, 1.5f * absSum);
        };
        auto adaptUnlessHeld = [&] {
            const bool adapt = hold == 0;
            hold = std::max(hold - 1, 0);
            return adapt;
        };

        bool adapt = false;
        bool usePredictions = false;
        int usePredictionsUpTo = 0;
        if (!pass.output) {
            if (isDoubleTalk())
                hold = kHold;
            else
                adapt = adaptUnlessHeld();
            // The training pass's output is thrown away: a block that does not adapt has
            // nothing to compute.
            if (!adapt)
                continue;
        } else {
            // Predictions with the weights at the block's start. Their peak only has to
            // reach the microphone's margin for the block to pass, so they are made in
            // groups until it does; the rest only when the block does not adapt.
            int made = 0;
            auto predict = [&](int upTo) {
                for (; made + 4 <= upTo; made += 4)
                    k.dot4(weights, x + made, EchoCanceller::taps, predicted.data() + made);
                for (; made < upTo; ++made)
                    predicted[std::size_t(made)] = k.dot(weights, x + made, EchoCanceller::taps);
            };
            bool withinMargin = false;
            while (made < count && !withinMargin) {
                const int from = made;
                predict(std::min(count, made + 8));
                for (int i = from; i < made; ++i)
                    withinMargin = withinMargin || micPeak <= 2.0f * std::fabs(predicted[std::size_t(i)]) + kMargin;
            }
            if (!withinMargin)
                withinMargin = micPeak <= kMargin; // the peak of no predictions is 0
            usePredictions = true;
            if (withinMargin) {
                adapt = adaptUnlessHeld();
                suspicious = 0;
            } else if (blockEnergy <= kEnergyFloor) {
                hold = kHold;
            } else if (++suspicious <= kSuspicionLimit) {
                hold = kHold;
            } else if (isDoubleTalk()) {
                hold = kHold;
            } else {
                adapt = adaptUnlessHeld();
            }
            if (!adapt) {
                // The weights stay for the whole block: the outputs are the predictions.
                predict(count);
                float energy = blockEnergy;
                for (int i = 0; i < count; ++i) {
                    const float* xi = x + i;
                    if (i > 0)
                        energy = std::max(0.0f, energy + xi[EchoCanceller::taps - 1] * xi[EchoCanceller::taps - 1] -
                                                    xi[-1] * xi[-1]);
                    const std::int64_t f = t + i;
                    (*pass.out)[std::size_t(f)] = energy <= kEnergyFloor ? mic[f] : mic[f] - predicted[std::size_t(i)];
                }
                continue;
            }
            // Predictions exist for the first pair at least; later ones are not needed.
            predict(std::min(count, std::max(made, 2)));
            usePredictionsUpTo = made;
        }

        // Adapting: samples go in pairs. The update of a pair is held back and applied in
        // the same sweep over the weights that computes the next pair's dot products; the
        // second sample of a pair takes the first one's update as c·(x_j·x_{j+1}).
        float energy = blockEnergy;
        auto nextEnergy = [&](int i) {
            if (i > 0) {
                const float* xi = x + i;
                energy = std::max(0.0f, energy + xi[EchoCanceller::taps - 1] * xi[EchoCanceller::taps - 1] -
                                            xi[-1] * xi[-1]);
            }
            return energy;
        };
        auto step = [&](int i, float y, float e) {
            const std::int64_t f = t + i;
            if (e <= kEnergyFloor) {
                if (pass.output)
                    (*pass.out)[std::size_t(f)] = mic[f];
                return 0.0f;
            }
            const float err = mic[f] - y;
            if (pass.output)
                (*pass.out)[std::size_t(f)] = err;
            return pass.step * err / (e + kRegularisation);
        };
        // x_j·x_{j+1} of the pair at j, slid along the block instead of recomputed.
        double lagOne = count >= 2 ? double(k.dot(x, x + 1, EchoCanceller::taps)) : 0.0;
        auto slideLagOne = [&](int from) {
            const float* a = x + from;
            constexpr int n = EchoCanceller::taps;
            lagOne += double(a[n]) * a[n + 1] + double(a[n + 1]) * a[n + 2] - double(a[0]) * a[1] -
                      double(a[1]) * a[2];
        };
        bool pending = false;
        float ca = 0, cb = 0;
        int j = 0;
        for (; j + 2 <= count; j += 2) {
            if (j > 0)
                slideLagOne(j - 2);
            const float e0 = nextEnergy(j);
            const float e1 = nextEnergy(j + 1);
            Dots d;
            if (pending) {
                d = k.pairStep(weights, x + j - 2, ca, cb, EchoCanceller::taps);
            } else if (usePredictions && j + 2 <= usePredictionsUpTo) {
                d.d0 = predicted[std::size_t(j)];
                d.d1 = predicted[std::size_t(j + 1)];
            } else {
                d = k.dot2(weights, x + j, EchoCanceller::taps);
            }
            ca = step(j, d.d0, e0);
            cb = step(j + 1, d.d1 + ca * float(lagOne), e1);
            pending = ca != 0.0f || cb != 0.0f;
            if (pending)
                usePredictions = false;
        }
        if (pending)
            k.axpy2(weights, x + j - 2, ca, cb, EchoCanceller::taps);
        if (j < count) {
            // The odd last sample of the track.
            const float e = nextEnergy(j);
            const float c = step(j, k.dot(weights, x + j, EchoCanceller::taps), e);
            for (int i = 0; c != 0.0f && i < EchoCanceller::taps; ++i)
                weights[i] += c * x[j + i];
        }
    }
}

} // namespace

void EchoCanceller::usePortableKernels(bool portable)
{
    portableKernelsOnly.store(portable, std::memory_order_relaxed);
}

std::vector<float> EchoCanceller::phaseCorrelation(std::span<const float> a, std::span<const float> b, int n,
                                                   int lagCount)
{
    if (!isPowerOfTwo(n) || std::int64_t(a.size()) > n || std::int64_t(b.size()) > n || lagCount < 0 ||
        lagCount > n)
        return {};
    CorrelationSetup setup(n);
    if (!setup.valid())
        return {};
    std::vector<float> r(static_cast<std::size_t>(lagCount));
    setup.correlate(a, b, r);
    return r;
}

std::vector<std::optional<int>> EchoCanceller::delays(std::span<const float> mic, std::span<const float> call)
{
    const auto n = std::int64_t(std::min(mic.size(), call.size()));
    if (n == 0)
        return {};
    CorrelationSetup setup(fftLength);
    if (!setup.valid()) {
        qCWarning(coreLog, "Echo removal: the FFT setup failed; the echo stays");
        return {};
    }
    const std::int64_t windows = (n + window - 1) / window;
    std::vector<std::optional<int>> result(static_cast<std::size_t>(windows));
    std::vector<float> reference;
    std::vector<float> r(lags);
    for (std::int64_t i = 0; i < windows; ++i) {
        const std::int64_t c = i * window;
        const std::int64_t e = std::min(n, c + window);
        if (e - c < shortestWindow)
            continue;
        if (rootMeanSquare(mic.data() + c, e - c) <= 0.0001 || rootMeanSquare(call.data() + c, e - c) <= 0.001)
            continue;
        reference.assign(std::size_t(e - c + 2 * maxDelay), 0.0f);
        const std::int64_t from = std::max<std::int64_t>(0, c - maxDelay);
        const std::int64_t to = std::min<std::int64_t>(n, e + maxDelay);
        std::copy(call.begin() + from, call.begin() + to, reference.begin() + (from - c + maxDelay));
        setup.correlate(reference, mic.subspan(std::size_t(c), std::size_t(e - c)), r);
        std::size_t peakIndex = 0;
        float peak = -1;
        double squares = 0;
        for (std::size_t j = 0; j < r.size(); ++j) {
            const float m = std::fabs(r[j]);
            if (m > peak) {
                peak = m;
                peakIndex = j;
            }
            squares += double(r[j]) * r[j];
        }
        const double rms = std::sqrt(squares / double(r.size()));
        if (rms > 0 && double(peak) / rms >= 8.0)
            result[std::size_t(i)] = maxDelay - int(peakIndex);
    }
    return result;
}

float EchoCanceller::echoGain(std::span<const float> mic, std::span<const float> call,
                              const std::vector<std::optional<int>>& delays)
{
    std::vector<float> gains;
    const auto micLength = std::int64_t(mic.size());
    const auto callLength = std::int64_t(call.size());
    for (std::size_t i = 0; i < delays.size(); ++i) {
        if (!delays[i])
            continue;
        const std::int64_t d = *delays[i];
        const std::int64_t from = std::max<std::int64_t>(std::int64_t(i) * window, d);
        const std::int64_t to = std::min({std::int64_t(i + 1) * window, micLength, callLength + d});
        if (from >= to)
            continue;
        double energy = 0, cross = 0;
        for (std::int64_t t = from; t < to; ++t) {
            const double c = call[std::size_t(t - d)];
            energy += c * c;
            cross += double(mic[std::size_t(t)]) * c;
        }
        if (energy > 0)
            gains.push_back(float(std::fabs(cross / energy)));
    }
    if (gains.empty())
        return 0;
    std::sort(gains.begin(), gains.end());
    return gains[gains.size() / 2];
}

void EchoCanceller::zeroRuns(std::span<float> output, std::span<const float> mic)
{
    const std::size_t n = std::min(output.size(), mic.size());
    std::size_t i = 0;
    while (i < n) {
        if (mic[i] != 0.0f) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < n && mic[end] == 0.0f)
            ++end;
        if (end - i >= std::size_t(controlBlock))
            std::fill(output.begin() + std::ptrdiff_t(i), output.begin() + std::ptrdiff_t(end), 0.0f);
        i = end;
    }
}

std::int64_t EchoCanceller::restoreLouderBlocks(std::span<float> output, std::span<const float> mic)
{
    const auto n = std::int64_t(std::min(output.size(), mic.size()));
    std::int64_t restored = 0;
    for (std::int64_t b = 0; b < n; b += energyBlock) {
        const std::int64_t count = std::min(energyBlock, n - b);
        if (sumOfSquares(output.data() + b, count) > sumOfSquares(mic.data() + b, count)) {
            std::copy_n(mic.begin() + b, count, output.begin() + b);
            ++restored;
        }
    }
    return restored;
}

std::vector<float> EchoCanceller::filter(std::span<const float> mic, std::span<const float> call,
                                         const std::vector<int>& windowDelays, float gain)
{
    const std::size_t windows = (mic.size() + window - 1) / window;
    if (mic.size() != call.size() || windowDelays.empty())
        return {mic.begin(), mic.end()};
    // Windows without a delay of their own take the last one given.
    std::vector<int> delays(windowDelays);
    delays.resize(std::max(windows, delays.size()), delays.back());
    for (int& d : delays)
        d = std::clamp(d, -maxDelay, maxDelay);
    const float doubleTalk = std::max(2.0f * gain, 0.5f);
    std::vector<float> weights(taps, 0.0f);
    runPass({mic, call, delays, doubleTalk, 0.3f, false, nullptr}, weights);
    std::vector<float> output(mic.begin(), mic.end());
    runPass({mic, call, delays, doubleTalk, 0.15f, true, &output}, weights);
    return output;
}

std::expected<std::optional<std::vector<float>>, EchoCanceller::LengthsDiffer>
EchoCanceller::remove(std::span<const float> mic, std::span<const float> call)
{
    if (mic.size() != call.size())
        return std::unexpected(LengthsDiffer{std::int64_t(mic.size()), std::int64_t(call.size())});
    if (mic.empty())
        return std::nullopt;
    if (maxMagnitude(call.data(), std::int64_t(call.size())) <= callSilence)
        return std::nullopt;
    const auto found = delays(mic, call);
    const auto firstFound = std::find_if(found.begin(), found.end(), [](const auto& d) { return d.has_value(); });
    if (firstFound == found.end()) {
        qCInfo(coreLog, "Echo removal: no echo of the call found in the microphone");
        return std::nullopt;
    }
    std::vector<int> carried(found.size());
    int last = **firstFound;
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (found[i])
            last = *found[i];
        carried[i] = last;
    }
    std::vector<float> output = filter(mic, call, carried, echoGain(mic, call, found));
    zeroRuns(output, mic);
    if (const std::int64_t restored = restoreLouderBlocks(output, mic); restored > 0)
        qCInfo(coreLog, "Echo removal: the microphone kept as it is in %lld blocks of 0.25 s",
               static_cast<long long>(restored));
    return std::optional<std::vector<float>>(std::move(output));
}

std::vector<float> EchoCanceller::cleaned(std::span<const float> mic, std::span<const float> call)
{
    const std::size_t n = std::min(mic.size(), call.size());
    mic = mic.first(n);
    call = call.first(n);
    auto removed = remove(mic, call);
    if (removed && *removed)
        return std::move(**removed);
    return {mic.begin(), mic.end()};
}

} // namespace vesmar

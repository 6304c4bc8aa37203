#pragma once

#include "common/Kernels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

// Element-wise pieces of the forward pass, shared by the batch and single-token paths.
namespace vesmar::llm::math {

inline float silu(float x)
{
    return x / (1.0f + std::exp(-x));
}

inline float sigmoid(float x)
{
    return 1.0f / (1.0f + std::exp(-x));
}

inline float softplus(float x)
{
    return x > 20.0f ? x : std::log1p(std::exp(x));
}

inline void rmsNorm(const float* x, const float* w, float* y, std::int64_t n, double eps)
{
    double sum = 0;
    for (std::int64_t i = 0; i < n; ++i)
        sum += double(x[i]) * x[i];
    const float scale = static_cast<float>(1.0 / std::sqrt(sum / double(n) + eps));
    for (std::int64_t i = 0; i < n; ++i)
        y[i] = x[i] * scale * w[i];
}

// Rotates the leading `dims` values of a head, pairs (i, i + dims/2).
inline void rope(float* x, std::int64_t dims, std::int64_t position, double base)
{
    const std::int64_t half = dims / 2;
    for (std::int64_t i = 0; i < half; ++i) {
        const double theta = double(position) * std::pow(base, -2.0 * double(i) / double(dims));
        const float c = static_cast<float>(std::cos(theta)), s = static_cast<float>(std::sin(theta));
        const float a = x[i], b = x[i + half];
        x[i] = a * c - b * s;
        x[i + half] = a * s + b * c;
    }
}

inline float dot(const float* a, const float* b, std::int64_t n)
{
    return engines::dotRow(engines::TensorType::f32, a, b, n);
}

// One token through a causal depthwise convolution channel (kept: the last kernel-1 inputs,
// oldest first), then silu.
inline void convolve(float& value, float* kept, const float* w, std::int64_t kernel)
{
    float sum = value * w[kernel - 1];
    for (std::int64_t j = 0; j < kernel - 1; ++j)
        sum += kept[j] * w[j];
    for (std::int64_t j = 0; j + 1 < kernel - 1; ++j)
        kept[j] = kept[j + 1];
    if (kernel > 1)
        kept[kernel - 2] = value;
    value = silu(sum);
}

inline void l2Normalize(float* x, std::int64_t n, double eps)
{
    double sum = 0;
    for (std::int64_t j = 0; j < n; ++j)
        sum += double(x[j]) * x[j];
    const float s = static_cast<float>(1.0 / std::max(std::sqrt(sum), eps));
    for (std::int64_t j = 0; j < n; ++j)
        x[j] *= s;
}

} // namespace vesmar::llm::math

#pragma once

#include "common/CpuLevel.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace vesmar::engines {

// Element types of model tensors, numbered as the model file stores them.
enum class TensorType : std::int32_t { f32 = 0, f16 = 1, q5_0 = 6, q5_1 = 7, q8_0 = 8 };

std::optional<TensorType> tensorTypeFromCode(std::int32_t code);
const char* tensorTypeName(TensorType type);

// Elements per block (1 for the float types, 32 for the quantized ones) and bytes per block.
std::int64_t blockLength(TensorType type);
std::size_t blockBytes(TensorType type);
// Bytes of a row of n elements; n must be a whole number of blocks.
std::size_t rowBytes(TensorType type, std::int64_t n);

float halfToFloat(std::uint16_t h);
std::uint16_t floatToHalf(float f);

// Reference quantizer (round to nearest), for writing models and for the tests.
void quantizeRow(TensorType type, const float* x, void* row, std::int64_t n);

using DotKernel = float (*)(const void* row, const float* x, std::int64_t n);
using DequantizeKernel = void (*)(const void* row, float* y, std::int64_t n);
// A stored row against n activations quantized with quantizeRow to q8_0.
using QuantizedDotKernel = float (*)(const void* row, const void* activations, std::int64_t n);

// Position of a type's kernels in a KernelSet.
int kernelIndex(TensorType type);

using ScaledAddKernel = void (*)(float* y, const float* x, float a, std::int64_t n);
using ScaledAddHalfKernel = void (*)(float* y, const std::uint16_t* x, float a, std::int64_t n);
using ToHalfKernel = void (*)(const float* x, std::uint16_t* y, std::int64_t n);
using SoftmaxKernel = void (*)(float* x, std::int64_t n);
using SwishKernel = void (*)(float* x, std::int64_t n);
using QuantizeKernel = void (*)(const float* x, void* row, std::int64_t n);

struct KernelSet {
    CpuLevel level;
    DotKernel dot[5];
    DequantizeKernel dequantize[5];
    ScaledAddKernel scaledAdd;         // y += a * x
    SoftmaxKernel softmax;             // in place
    ScaledAddHalfKernel scaledAddHalf; // y += a * x, x in f16
    ToHalfKernel toHalf;               // rounded to nearest even
    // Per type, integer products against q8_0 activations (as the quantized dot products of
    // single-token steps run); null for the types without one.
    QuantizedDotKernel dotByQ8[5];
    SwishKernel swish; // x * sigmoid(x), in place
    QuantizeKernel quantizeQ8; // to q8_0, the same bytes at every level
};

// The kernels of a level (a level the CPU lacks falls back to the best one it runs) and the
// active set, the best level's.
const KernelSet& kernelSet(CpuLevel level);
const KernelSet& activeKernels();

// Dot product of one stored row with n floats, and a row expanded to floats.
float dotRow(TensorType type, const void* row, const float* x, std::int64_t n);
void dequantizeRow(TensorType type, const void* row, float* y, std::int64_t n);
void scaledAdd(float* y, const float* x, float a, std::int64_t n);
void softmax(float* x, std::int64_t n);
void swish(float* x, std::int64_t n);
void scaledAddHalf(float* y, const std::uint16_t* x, float a, std::int64_t n);
void toHalf(const float* x, std::uint16_t* y, std::int64_t n);

} // namespace vesmar::engines

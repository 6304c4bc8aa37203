#pragma once

#include "common/ZipArchive.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace vesmar::engines {

enum class StorageType { f32, f16, bf16, i64 };

std::size_t storageElementBytes(StorageType type);

// One tensor of a state dict as the pickle describes it: a view of a storage.
struct TensorRecord {
    StorageType type = StorageType::f32;
    std::vector<std::int64_t> shape;
    std::vector<std::int64_t> stride;
    std::int64_t storageOffset = 0; // in elements
    std::string storageKey;
    std::int64_t storageElements = 0;

    std::int64_t elementCount() const;
    bool contiguous() const;
};

// Reads the pickle of a PyTorch state dict without running anything: an (ordered) dict of
// names to tensors rebuilt by torch._utils._rebuild_tensor_v2 over float, half, bfloat16 and
// long storages, either at the top or under "state_dict" of a training checkpoint. Other
// classes and functions are never called: what the pickle builds from them stays an opaque
// value, and a state dict entry made that way is refused.
std::expected<std::map<std::string, TensorRecord>, std::string> readStateDictPickle(std::span<const std::byte> pickle);

// A PyTorch checkpoint in its zip form ("<prefix>/data.pkl" and "<prefix>/data/<key>").
class TorchCheckpoint {
public:
    static std::expected<TorchCheckpoint, std::string> open(std::span<const std::byte> zipBytes);

    const std::map<std::string, TensorRecord>& tensors() const { return tensors_; }
    const TensorRecord* find(const std::string& name) const;
    // The tensor's elements as floats, in row-major order.
    std::expected<std::vector<float>, std::string> readFloats(const std::string& name) const;

private:
    TorchCheckpoint(ZipArchive zip, std::string prefix, std::map<std::string, TensorRecord> tensors)
        : zip_(std::move(zip)), prefix_(std::move(prefix)), tensors_(std::move(tensors))
    {
    }
    ZipArchive zip_;
    std::string prefix_;
    std::map<std::string, TensorRecord> tensors_;
};

} // namespace vesmar::engines

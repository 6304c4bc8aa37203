#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Writes fixtures in PyTorch's checkpoint layout: a pickle of the state dict beside the
// tensors' storages, in an uncompressed zip.
namespace vesmar::test {

struct FixtureTensor {
    std::vector<std::int64_t> shape;
    std::vector<float> values;
};

// Pickle opcodes (protocol 2), as torch.save writes them.
class PickleWriter {
public:
    // How integers are written: BININT, as torch.save does, or LONG1 / LONG4 (two's
    // complement, little-endian, in as few bytes as hold the value), as other picklers may.
    enum class Integers { binInt, long1, long4 };
    Integers integers = Integers::binInt;

    void op(char c) { out_.push_back(c); }
    void global(const std::string& module, const std::string& name);
    void text(const std::string& s);
    void integer(std::int64_t v);
    void real(double v);
    void put(std::uint8_t index);
    void get(std::uint8_t index);
    void tuple(const std::vector<std::int64_t>& values);
    void emptyOrderedDict();
    std::string& bytes() { return out_; }

private:
    std::string out_;
};

// Storage bytes by storage key, in the order written.
using TorchStorages = std::vector<std::pair<std::string, std::string>>;

struct StateDictOptions {
    // The rebuild function is written once into memo slot 1 and fetched from it after.
    bool memoRebuild = false;
    // The tensor at this position is made by os.system: a pickle a reader must refuse.
    int foreignGlobalAt = -1;
};

// Writes an OrderedDict of the tensors (float32; the batch norm counters int64, as PyTorch
// keeps them) and returns their storages.
TorchStorages writeStateDict(PickleWriter& pickle, const std::map<std::string, FixtureTensor>& tensors,
                             const StateDictOptions& options = {});

// The zip torch.save writes under `folder`: data.pkl, the optional byteorder entry, the
// storages and the version.
std::string torchArchive(const std::string& folder, const std::string& pickle, const TorchStorages& storages,
                         bool byteOrderEntry);

} // namespace vesmar::test

#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <string>

namespace vesmar::engines {

// A file mapped read-only into memory; large weight files are read in place this way.
class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // Fails with a message naming the system error.
    static std::expected<MappedFile, std::string> open(const std::string& path);

    std::span<const std::byte> bytes() const { return {static_cast<const std::byte*>(data_), size_}; }

private:
    void* data_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace vesmar::engines

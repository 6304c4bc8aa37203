#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <string>

namespace vesmar::engines {

// A descriptor (O_CLOEXEC) of a regular file opened for reading. Whatever else stands at the
// path is refused before anything is read, and never waited on: opened plainly, a FIFO would
// block until a writer came. Every reader of weight files opens its file through this.
std::expected<int, std::string> openRegularFile(const std::string& path);

// A file mapped read-only into memory; large weight files are read in place this way.
class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // Fails with a message naming the system error, or that the path is no regular file.
    static std::expected<MappedFile, std::string> open(const std::string& path);

    std::span<const std::byte> bytes() const { return {static_cast<const std::byte*>(data_), size_}; }

private:
    void* data_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace vesmar::engines

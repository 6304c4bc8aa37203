#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct zip;

namespace vesmar::engines {

// A zip archive held in memory (for example a member of a tar), read through libzip.
// The bytes must outlive the archive.
class ZipArchive {
public:
    ZipArchive(ZipArchive&&) noexcept;
    ZipArchive& operator=(ZipArchive&&) noexcept;
    ~ZipArchive();

    static std::expected<ZipArchive, std::string> open(std::span<const std::byte> bytes);

    std::vector<std::string> names() const;
    std::optional<std::uint64_t> size(const std::string& name) const;
    // Reads the whole entry into `out`, whose size must be the entry's.
    std::expected<void, std::string> read(const std::string& name, std::span<std::byte> out) const;
    std::expected<std::vector<std::byte>, std::string> read(const std::string& name) const;

private:
    explicit ZipArchive(zip* archive) : archive_(archive) {}
    zip* archive_ = nullptr;
};

} // namespace vesmar::engines

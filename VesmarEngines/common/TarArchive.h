#pragma once

#include "common/MappedFile.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace vesmar::engines {

// The regular files of a tar archive, plain or gzip-compressed. Members of a plain tar are
// read in place from the mapped file; compressed ones are unpacked into memory, and only the
// members the caller asks for. No other compression is read: libarchive would hand most of
// them to outside programs found on PATH, and a downloaded file must never start one.
class TarArchive {
public:
    struct Member {
        std::string name; // without a leading "./"
        std::span<const std::byte> data;
    };

    // A compressed archive is unpacked no further than unpackLimit bytes of tar stream
    // (members kept or skipped): a member that would reach beyond it is refused before any
    // of it is read.
    static std::expected<TarArchive, std::string> open(const std::string& path,
                                                        const std::function<bool(const std::string&)>& wanted,
                                                        std::uint64_t unpackLimit);

    const std::vector<Member>& members() const { return members_; }
    // The first member whose name ends with the suffix (after a '/' or at the start).
    const Member* findEnding(const std::string& suffix) const;

private:
    MappedFile file_;
    std::vector<std::unique_ptr<std::vector<std::byte>>> unpacked_;
    std::vector<Member> members_;
};

} // namespace vesmar::engines

#pragma once

#include "common/MappedFile.h"

#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace vesmar::engines {

// The regular files of a tar archive (plain or compressed, as libarchive detects). Members
// of a plain tar are read in place from the mapped file; compressed ones are unpacked into
// memory, and only the members the caller asks for.
class TarArchive {
public:
    struct Member {
        std::string name; // without a leading "./"
        std::span<const std::byte> data;
    };

    static std::expected<TarArchive, std::string> open(const std::string& path,
                                                        const std::function<bool(const std::string&)>& wanted);

    const std::vector<Member>& members() const { return members_; }
    // The first member whose name ends with the suffix (after a '/' or at the start).
    const Member* findEnding(const std::string& suffix) const;

private:
    MappedFile file_;
    std::vector<std::unique_ptr<std::vector<std::byte>>> unpacked_;
    std::vector<Member> members_;
};

} // namespace vesmar::engines

#include "common/TarArchive.h"

#include "common/LibraryText.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

namespace vesmar::engines {

namespace {

struct ArchiveCloser {
    void operator()(archive* a) const { archive_read_free(a); }
};

std::string strippedName(const char* raw)
{
    std::string name = raw ? raw : "";
    while (name.starts_with("./"))
        name.erase(0, 2);
    return name;
}

// Starts of compressed streams libarchive knows, to name what a file that is neither a plain
// nor a gzip-compressed tar is compressed with.
std::string_view compressionOf(std::span<const std::byte> bytes)
{
    using namespace std::string_view_literals;
    static constexpr std::pair<std::string_view, std::string_view> starts[] = {
        {"LRZI"sv, "lrzip"sv},
        {"\x89LZO\0\r\n\x1a\n"sv, "lzop"sv},
        {"GRZipII\0\x02\x04:)"sv, "grzip"sv},
        {"BZh"sv, "bzip2"sv},
        {"\xfd" "7zXZ\0"sv, "xz"sv},
        {"\x28\xb5\x2f\xfd"sv, "zstd"sv},
        {"\x04\x22\x4d\x18"sv, "lz4"sv},
        {"\x02\x21\x4c\x18"sv, "lz4"sv},
        {"LZIP"sv, "lzip"sv},
        {"\x1f\x9d"sv, "compress"sv},
        {"\x5d\0\0"sv, "lzma"sv},
        {"\xed\xab\xee\xdb"sv, "rpm"sv},
        {"begin "sv, "uuencode"sv},
    };
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    for (const auto& [start, name] : starts)
        if (text.starts_with(start))
            return name;
    return {};
}

} // namespace

std::expected<TarArchive, std::string> TarArchive::open(const std::string& path,
                                                        const std::function<bool(const std::string&)>& wanted,
                                                        std::uint64_t unpackLimit)
{
    auto mapped = MappedFile::open(path);
    if (!mapped)
        return std::unexpected(mapped.error());
    TarArchive result;
    result.file_ = std::move(*mapped);
    const auto whole = result.file_.bytes();
    if (whole.empty())
        return std::unexpected(std::string("empty file"));

    std::unique_ptr<archive, ArchiveCloser> a(archive_read_new());
    // Built without zlib, libarchive's gzip filter would run the gzip program instead: it
    // says so by not answering ARCHIVE_OK.
    if (archive_read_support_filter_gzip(a.get()) != ARCHIVE_OK)
        return std::unexpected(std::string("gzip-compressed tar archives cannot be read here: ") +
                               libraryText(archive_error_string(a.get()), "no built-in gzip"));
    archive_read_support_format_tar(a.get());
    archive_read_support_format_gnutar(a.get());
    const auto otherCompression = [](const std::string& name) {
        return std::unexpected("not a tar archive that can be read: it is compressed with " + name +
                               "; only plain and gzip-compressed archives are read");
    };
    if (archive_read_open_memory(a.get(), whole.data(), whole.size()) != ARCHIVE_OK) {
        if (const auto other = compressionOf(whole); !other.empty())
            return otherCompression(std::string(other));
        return std::unexpected("not a tar archive: " +
                               libraryText(archive_error_string(a.get()), "its start does not read"));
    }
    for (int i = 0; i < archive_filter_count(a.get()); ++i) {
        const int code = archive_filter_code(a.get(), i);
        if (code != ARCHIVE_FILTER_NONE && code != ARCHIVE_FILTER_GZIP)
            return otherCompression(libraryText(archive_filter_name(a.get(), i), "an unknown filter"));
    }

    const bool plain = archive_filter_count(a.get()) <= 1 && archive_filter_code(a.get(), 0) == ARCHIVE_FILTER_NONE;
    const auto* begin = whole.data();
    const auto* end = whole.data() + whole.size();
    for (;;) {
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header(a.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status < ARCHIVE_WARN)
            return std::unexpected("damaged tar archive: " +
                                   libraryText(archive_error_string(a.get()), "unreadable header"));
        std::string name = strippedName(archive_entry_pathname(entry));
        const la_int64_t size = archive_entry_size(entry);
        // Unpacking a member costs time even when it is skipped, and memory when it is kept:
        // a compressed archive goes no further than its limit, whatever its size on disk.
        if (!plain) {
            const la_int64_t at = archive_read_header_position(a.get());
            const auto member = static_cast<std::uint64_t>(std::max<la_int64_t>(size, 0));
            const auto reach = static_cast<std::uint64_t>(std::max<la_int64_t>(at, 0)) + 512; // past the header
            if (at < 0 || member > unpackLimit || reach > unpackLimit - member)
                return std::unexpected("compressed tar archive too large: member " + name + " would unpack past " +
                                       std::to_string(unpackLimit) + " bytes");
        }
        if (archive_entry_filetype(entry) != AE_IFREG)
            continue;
        if (!wanted(name))
            continue;
        if (size < 0)
            return std::unexpected("tar member without a size: " + name);

        // A plain tar hands the member over as one block inside the mapping: no copy then.
        const void* block = nullptr;
        std::size_t blockSize = 0;
        la_int64_t offset = 0;
        int r = archive_read_data_block(a.get(), &block, &blockSize, &offset);
        const auto* first = static_cast<const std::byte*>(block);
        if (r == ARCHIVE_OK && offset == 0 && static_cast<la_int64_t>(blockSize) == size && first >= begin &&
            first + blockSize <= end) {
            result.members_.push_back({std::move(name), {first, blockSize}});
            continue;
        }
        // The declared size is only a claim: a plain tar cannot hold more than the file, and
        // the buffer grows with what is read, never ahead of it.
        if (plain && static_cast<std::uint64_t>(size) > whole.size())
            return std::unexpected("truncated tar member " + name + ": it claims more bytes than the file holds");
        auto owned = std::make_unique<std::vector<std::byte>>();
        try {
            while (r == ARCHIVE_OK) {
                if (offset < 0 || offset > size || static_cast<la_int64_t>(blockSize) > size - offset)
                    return std::unexpected("damaged tar member: " + name);
                const auto end = static_cast<std::size_t>(offset) + blockSize;
                if (owned->size() < end)
                    owned->resize(end);
                std::memcpy(owned->data() + offset, block, blockSize);
                r = archive_read_data_block(a.get(), &block, &blockSize, &offset);
            }
        } catch (const std::bad_alloc&) {
            return std::unexpected("not enough memory for tar member: " + name);
        }
        if (r != ARCHIVE_EOF || static_cast<la_int64_t>(owned->size()) != size)
            return std::unexpected("truncated tar member " + name + ": " +
                                   libraryText(archive_error_string(a.get()), "read failed"));
        result.members_.push_back({std::move(name), {owned->data(), owned->size()}});
        result.unpacked_.push_back(std::move(owned));
    }
    return result;
}

const TarArchive::Member* TarArchive::findEnding(const std::string& suffix) const
{
    for (const Member& m : members_)
        if (m.name == suffix || (m.name.ends_with(suffix) && m.name[m.name.size() - suffix.size() - 1] == '/'))
            return &m;
    return nullptr;
}

} // namespace vesmar::engines

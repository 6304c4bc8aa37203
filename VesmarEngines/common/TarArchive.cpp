#include "common/TarArchive.h"

#include "common/LibraryText.h"

#include <archive.h>
#include <archive_entry.h>

#include <cstring>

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

} // namespace

std::expected<TarArchive, std::string> TarArchive::open(const std::string& path,
                                                        const std::function<bool(const std::string&)>& wanted)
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
    archive_read_support_filter_all(a.get());
    archive_read_support_format_tar(a.get());
    archive_read_support_format_gnutar(a.get());
    if (archive_read_open_memory(a.get(), whole.data(), whole.size()) != ARCHIVE_OK)
        return std::unexpected("not a tar archive: " +
                               libraryText(archive_error_string(a.get()), "its start does not read"));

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
        if (archive_entry_filetype(entry) != AE_IFREG)
            continue;
        std::string name = strippedName(archive_entry_pathname(entry));
        if (!wanted(name))
            continue;
        const la_int64_t size = archive_entry_size(entry);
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

#include "common/ZipArchive.h"

#include "common/LibraryText.h"

#include <zip.h>

#include <utility>

namespace vesmar::engines {

ZipArchive::ZipArchive(ZipArchive&& other) noexcept : archive_(std::exchange(other.archive_, nullptr)) {}

ZipArchive& ZipArchive::operator=(ZipArchive&& other) noexcept
{
    if (this != &other) {
        if (archive_)
            zip_discard(archive_);
        archive_ = std::exchange(other.archive_, nullptr);
    }
    return *this;
}

ZipArchive::~ZipArchive()
{
    if (archive_)
        zip_discard(archive_);
}

std::expected<ZipArchive, std::string> ZipArchive::open(std::span<const std::byte> bytes)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (!source) {
        std::string text = libraryText(zip_error_strerror(&error), "unknown error");
        zip_error_fini(&error);
        return std::unexpected("cannot read zip: " + text);
    }
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!archive) {
        zip_source_free(source);
        std::string text = libraryText(zip_error_strerror(&error), "unknown error");
        zip_error_fini(&error);
        return std::unexpected("not a readable zip archive: " + text);
    }
    zip_error_fini(&error);
    return ZipArchive(archive);
}

std::vector<std::string> ZipArchive::names() const
{
    std::vector<std::string> result;
    const zip_int64_t count = zip_get_num_entries(archive_, 0);
    for (zip_int64_t i = 0; i < count; ++i)
        if (const char* name = zip_get_name(archive_, static_cast<zip_uint64_t>(i), 0))
            result.emplace_back(name);
    return result;
}

std::optional<std::uint64_t> ZipArchive::size(const std::string& name) const
{
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat(archive_, name.c_str(), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
        return std::nullopt;
    return stat.size;
}

std::expected<void, std::string> ZipArchive::read(const std::string& name, std::span<std::byte> out) const
{
    const auto expected = size(name);
    if (!expected)
        return std::unexpected("missing zip entry " + name);
    if (*expected != out.size())
        return std::unexpected("zip entry " + name + " has an unexpected size");
    zip_file_t* file = zip_fopen(archive_, name.c_str(), 0);
    if (!file)
        return std::unexpected("cannot open zip entry " + name + ": " +
                               libraryText(zip_strerror(archive_), "unknown error"));
    std::size_t done = 0;
    while (done < out.size()) {
        const zip_int64_t n = zip_fread(file, out.data() + done, out.size() - done);
        if (n <= 0) {
            std::string text = n < 0 ? libraryText(zip_file_strerror(file), "read failed") : "entry ends early";
            zip_fclose(file);
            return std::unexpected("damaged zip entry " + name + ": " + text);
        }
        done += static_cast<std::size_t>(n);
    }
    // A stored entry's checksum is checked at its end; read that far.
    std::byte probe;
    const zip_int64_t tail = zip_fread(file, &probe, 1);
    const int closed = zip_fclose(file);
    if (tail < 0 || closed != 0)
        return std::unexpected("damaged zip entry " + name + " (checksum)");
    return {};
}

std::expected<std::vector<std::byte>, std::string> ZipArchive::read(const std::string& name) const
{
    const auto n = size(name);
    if (!n)
        return std::unexpected("missing zip entry " + name);
    std::vector<std::byte> bytes;
    try {
        bytes.resize(static_cast<std::size_t>(*n));
    } catch (const std::bad_alloc&) {
        return std::unexpected("not enough memory for zip entry " + name);
    }
    if (auto r = read(name, bytes); !r)
        return std::unexpected(r.error());
    return bytes;
}

} // namespace vesmar::engines

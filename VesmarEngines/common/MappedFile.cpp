#include "common/MappedFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace vesmar::engines {

MappedFile::~MappedFile()
{
    if (data_ && size_ > 0)
        munmap(data_, size_);
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0))
{
}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept
{
    if (this != &other) {
        if (data_ && size_ > 0)
            munmap(data_, size_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

std::expected<int, std::string> openRegularFile(const std::string& path)
{
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return std::unexpected(std::string("cannot open: ") + std::strerror(errno));
    // Checked on what was opened, so nothing put in the file's place meanwhile slips through.
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        return std::unexpected(std::string("cannot open: ") + std::strerror(error));
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::unexpected(std::string(S_ISDIR(info.st_mode) ? "a folder" : "not a regular file") +
                               " in place of the file");
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

std::expected<MappedFile, std::string> MappedFile::open(const std::string& path)
{
    const auto opened = openRegularFile(path);
    if (!opened)
        return std::unexpected(opened.error());
    const int fd = *opened;
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        return std::unexpected(std::string("cannot open: ") + std::strerror(error));
    }
    MappedFile file;
    file.size_ = static_cast<std::size_t>(info.st_size);
    if (file.size_ > 0) {
        void* data = mmap(nullptr, file.size_, PROT_READ, MAP_PRIVATE, fd, 0);
        if (data == MAP_FAILED) {
            const int error = errno;
            ::close(fd);
            file.size_ = 0;
            return std::unexpected(std::string("cannot map: ") + std::strerror(error));
        }
        file.data_ = data;
    }
    ::close(fd);
    return file;
}

} // namespace vesmar::engines

#include "audio/WAVReader.h"

#include "audio/WAVWriter.h"
#include "base/Files.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <new>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace vesmar {

namespace {

int openForReading(const QString& path)
{
    return files::openRegularForReading(path);
}

// Reads up to size bytes; fewer only at the end of the file. -1 on failure.
ssize_t readFully(int fd, char* data, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, data + done, size - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            break;
        done += std::size_t(n);
    }
    return ssize_t(done);
}

} // namespace

bool isAppWAVHeader(QByteArrayView bytes)
{
    if (bytes.size() != WAVWriter::headerSize)
        return false;
    const WAVWriter::Header expected = WAVWriter::header(0);
    for (int i = 0; i < WAVWriter::headerSize; ++i) {
        if ((i >= 4 && i < 8) || i >= 40)
            continue;
        if (std::uint8_t(bytes[i]) != expected[std::size_t(i)])
            return false;
    }
    return true;
}

AppWAVInfo readAppWAV(const QString& path)
{
    if (!QFileInfo::exists(path))
        return {};
    const int fd = openForReading(path);
    if (fd < 0)
        return {AppWAVInfo::Kind::unreadable, 0, errorLogText(PosixError{errno})};
    char head[WAVWriter::headerSize];
    const ssize_t got = readFully(fd, head, sizeof head);
    if (got < 0) {
        const int error = errno;
        ::close(fd);
        return {AppWAVInfo::Kind::unreadable, 0, errorLogText(PosixError{error})};
    }
    if (!isAppWAVHeader(QByteArrayView(head, got))) {
        ::close(fd);
        return {};
    }
    const off_t size = ::lseek(fd, 0, SEEK_END);
    const int error = errno;
    ::close(fd);
    if (size < 0)
        return {AppWAVInfo::Kind::unreadable, 0, errorLogText(PosixError{error})};
    return {AppWAVInfo::Kind::samples, (std::int64_t(size) - WAVWriter::headerSize) / 2, {}};
}

std::expected<AppWAVReader, AudioFileError> AppWAVReader::open(const QString& path, std::int64_t sampleCount)
{
    const int fd = openForReading(path);
    if (fd < 0)
        return std::unexpected(PosixError{errno});
    if (::lseek(fd, WAVWriter::headerSize, SEEK_SET) < 0) {
        const int error = errno;
        ::close(fd);
        return std::unexpected(PosixError{error});
    }
    return AppWAVReader(fd, std::max<std::int64_t>(sampleCount, 0), path);
}

AppWAVReader::AppWAVReader(int fd, std::int64_t remaining, QString path)
    : fd_(fd), remaining_(remaining), path_(std::move(path))
{
}

AppWAVReader::AppWAVReader(AppWAVReader&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), remaining_(std::exchange(other.remaining_, 0)), path_(std::move(other.path_))
{
}

AppWAVReader& AppWAVReader::operator=(AppWAVReader&& other) noexcept
{
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        remaining_ = std::exchange(other.remaining_, 0);
        path_ = std::move(other.path_);
    }
    return *this;
}

AppWAVReader::~AppWAVReader()
{
    close();
}

void AppWAVReader::close()
{
    if (fd_ >= 0)
        ::close(fd_); // a close error after reading changes nothing
    fd_ = -1;
}

std::expected<std::optional<std::vector<float>>, AudioFileError> AppWAVReader::read(std::int64_t n)
{
    if (remaining_ <= 0) {
        close();
        return std::optional<std::vector<float>>{};
    }
    if (n <= 0)
        return std::optional<std::vector<float>>(std::vector<float>{});
    if (fd_ < 0)
        return std::unexpected(FileError{FileError::Code::fileReadCorruptFile, path_});
    const std::int64_t k = std::min(remaining_, n);
    std::vector<char> bytes(std::size_t(k) * 2);
    const ssize_t got = readFully(fd_, bytes.data(), bytes.size());
    if (got < 0)
        return std::unexpected(PosixError{errno});
    if (std::size_t(got) < bytes.size())
        return std::unexpected(FileError{FileError::Code::fileReadCorruptFile, path_});
    std::vector<float> samples(static_cast<std::size_t>(k));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const auto v = std::int16_t(std::uint16_t(std::uint8_t(bytes[2 * i])) |
                                    std::uint16_t(std::uint16_t(std::uint8_t(bytes[2 * i + 1])) << 8));
        samples[i] = float(v) / 32767.0f;
    }
    remaining_ -= k;
    return std::optional<std::vector<float>>(std::move(samples));
}

std::expected<std::vector<float>, AudioFileError> readAppWAVSamples(const QString& path)
{
    const AppWAVInfo info = readAppWAV(path);
    if (info.kind != AppWAVInfo::Kind::samples)
        return std::unexpected(FileError{FileError::Code::fileReadCorruptFile, path});
    auto reader = AppWAVReader::open(path, info.sampleCount);
    if (!reader)
        return std::unexpected(reader.error());
    // The size on disk says nothing about what the file really holds (a sparse file is
    // cheap to make), so memory grows with what is read, and running out of it is a
    // failure of this read, not of the program.
    try {
        std::vector<float> all;
        for (;;) {
            auto chunk = reader->read(1 << 20);
            if (!chunk)
                return std::unexpected(chunk.error());
            if (!*chunk)
                break;
            all.insert(all.end(), (*chunk)->begin(), (*chunk)->end());
        }
        return all;
    } catch (const std::bad_alloc&) {
        return std::unexpected(PosixError{ENOMEM});
    }
}

} // namespace vesmar

#include "audio/WAVWriter.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace vesmar {

namespace {

void put16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}

void put32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = std::uint8_t(v >> (8 * i));
}

// Writes all bytes at an offset; positions are explicit so a failed write or header
// rewrite can never make a later append land over samples already written.
bool writeAllAt(int fd, const std::uint8_t* data, std::size_t size, off_t offset)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size, offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        data += n;
        size -= std::size_t(n);
        offset += n;
    }
    return true;
}

} // namespace

WAVWriter::Header WAVWriter::header(std::uint32_t dataSize)
{
    Header h{};
    std::uint8_t* p = h.data();
    std::memcpy(p, "RIFF", 4);
    put32(p + 4, dataSize + 36u); // modulo 2^32
    std::memcpy(p + 8, "WAVEfmt ", 8);
    put32(p + 16, 16);
    put16(p + 20, 1);
    put16(p + 22, 1);
    put32(p + 24, sampleRate);
    put32(p + 28, sampleRate * 2);
    put16(p + 32, 2);
    put16(p + 34, 16);
    std::memcpy(p + 36, "data", 4);
    put32(p + 40, dataSize);
    return h;
}

std::int16_t WAVWriter::pcmValue(float x)
{
    if (std::isnan(x))
        return 0;
    if (x >= 1.0f)
        return 32767;
    return static_cast<std::int16_t>(std::max(x, -1.0f) * 32767.0f);
}

std::expected<WAVWriter, AudioFileError> WAVWriter::create(const QString& path, std::int64_t sampleLimit)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return std::unexpected(FileError{FileError::Code::fileWriteUnknown, path});
    WAVWriter writer(fd, std::clamp<std::int64_t>(sampleLimit, 0, maxSamples));
    const Header h = header(0);
    if (!writeAllAt(fd, h.data(), h.size(), 0))
        return std::unexpected(PosixError{errno});
    return writer;
}

WAVWriter::WAVWriter(int fd, std::int64_t limit) : fd_(fd), limit_(limit) {}

WAVWriter::WAVWriter(WAVWriter&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      samplesWritten_(other.samplesWritten_),
      samplesAtLastHeader_(other.samplesAtLastHeader_),
      limit_(other.limit_),
      closed_(std::exchange(other.closed_, true))
{
}

WAVWriter& WAVWriter::operator=(WAVWriter&& other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0 && !closed_)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        samplesWritten_ = other.samplesWritten_;
        samplesAtLastHeader_ = other.samplesAtLastHeader_;
        limit_ = other.limit_;
        closed_ = std::exchange(other.closed_, true);
    }
    return *this;
}

WAVWriter::~WAVWriter()
{
    if (fd_ >= 0 && !closed_)
        ::close(fd_); // an error of this close is of no use to anyone
}

WAVWriter::Result WAVWriter::append(std::span<const float> samples)
{
    if (closed_ || fd_ < 0)
        return std::unexpected(FileError{FileError::Code::fileWriteUnknown, {}});
    if (samples.empty())
        return {};
    const auto count = static_cast<std::int64_t>(samples.size());
    if (count > limit_ - samplesWritten_)
        return std::unexpected(WAVFullError{});

    std::vector<std::uint8_t> bytes(samples.size() * 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        put16(bytes.data() + 2 * i, std::uint16_t(pcmValue(samples[i])));
    const off_t offset = headerSize + 2 * samplesWritten_;
    if (!writeAllAt(fd_, bytes.data(), bytes.size(), offset)) {
        const int error = errno;
        // Take back a partial write so the data stays whole samples that were counted.
        while (::ftruncate(fd_, offset) < 0 && errno == EINTR) {
        }
        return std::unexpected(PosixError{error});
    }
    samplesWritten_ += count;
    if (samplesWritten_ - samplesAtLastHeader_ >= sampleRate)
        return rewriteHeader();
    return {};
}

WAVWriter::Result WAVWriter::truncate(std::int64_t samples)
{
    if (closed_ || fd_ < 0)
        return std::unexpected(FileError{FileError::Code::fileWriteUnknown, {}});
    samples = std::clamp<std::int64_t>(samples, 0, samplesWritten_);
    if (samples == samplesWritten_)
        return {};
    int result;
    while ((result = ::ftruncate(fd_, headerSize + 2 * off_t(samples))) < 0 && errno == EINTR) {
    }
    if (result < 0)
        return std::unexpected(PosixError{errno});
    samplesWritten_ = samples;
    return rewriteHeader();
}

WAVWriter::Result WAVWriter::rewriteHeader()
{
    const Header h = header(static_cast<std::uint32_t>(2 * samplesWritten_));
    if (!writeAllAt(fd_, h.data(), h.size(), 0))
        return std::unexpected(PosixError{errno});
    samplesAtLastHeader_ = samplesWritten_;
    return {};
}

WAVWriter::Result WAVWriter::finish()
{
    if (closed_)
        return {};
    if (auto r = rewriteHeader(); !r)
        return r;
    if (::close(fd_) < 0 && errno != EINTR) {
        // Linux releases the descriptor even when close fails; the writer counts as closed
        // for appends but the caller learns of the failure.
        const int error = errno;
        fd_ = -1;
        return std::unexpected(PosixError{error});
    }
    fd_ = -1;
    closed_ = true;
    return {};
}

} // namespace vesmar

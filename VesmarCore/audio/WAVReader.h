#pragma once

#include "audio/AudioFileError.h"

#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

namespace vesmar {

// Whether bytes are the system's own WAV header: exactly 44 bytes equal to the writer's
// header, the two size fields aside.
bool isAppWAVHeader(QByteArrayView bytes);

// What a look at a file says about it as one of the system's WAV files, without decoding.
struct AppWAVInfo {
    enum class Kind { samples, unreadable, notFound };
    Kind kind = Kind::notFound;
    std::int64_t sampleCount = 0; // samples: (size on disk - 44) / 2; the header's sizes are not used
    QString logText;              // unreadable: errorLogText of the failure
};
AppWAVInfo readAppWAV(const QString& path);

// Reads one of the system's WAV files in chunks, as value / 32767, for a given count of
// samples after the 44-byte header.
class AppWAVReader {
public:
    static std::expected<AppWAVReader, AudioFileError> open(const QString& path, std::int64_t sampleCount);

    AppWAVReader(AppWAVReader&&) noexcept;
    AppWAVReader& operator=(AppWAVReader&&) noexcept;
    ~AppWAVReader();

    // At most n samples; nothing once the count is used up (the file is then closed).
    // A file shorter than its count fails with fileReadCorruptFile.
    std::expected<std::optional<std::vector<float>>, AudioFileError> read(std::int64_t n);
    std::int64_t remaining() const { return remaining_; }

private:
    AppWAVReader(int fd, std::int64_t remaining, QString path);
    void close();

    int fd_ = -1;
    std::int64_t remaining_ = 0;
    QString path_;
};

// All samples of one of the system's WAV files (the count from its size on disk).
// A file that is not one fails with fileReadCorruptFile.
std::expected<std::vector<float>, AudioFileError> readAppWAVSamples(const QString& path);

} // namespace vesmar

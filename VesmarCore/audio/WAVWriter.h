#pragma once

#include "audio/AudioFileError.h"

#include <QString>

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>

namespace vesmar {

// Writes the one recording format (16 kHz, one channel, 16-bit PCM, 44-byte header) while
// it grows. The header is rewritten at least once per second of samples, so the file on
// disk is always a valid WAV whose header lags its data by less than a second.
// One owner; not safe for concurrent use.
class WAVWriter {
public:
    static constexpr int sampleRate = 16000;
    static constexpr int headerSize = 44;
    // The most samples a header can describe: data size + 36 must fit in 32 bits.
    static constexpr std::int64_t maxSamples = 2147483629;

    using Header = std::array<std::uint8_t, headerSize>;
    using Result = std::expected<void, AudioFileError>;

    // The header for a data size in bytes.
    static Header header(std::uint32_t dataSize);

    // Creates or empties the file and writes the header for no data. sampleLimit lowers
    // maxSamples (for tests of the limit).
    static std::expected<WAVWriter, AudioFileError> create(const QString& path,
                                                           std::int64_t sampleLimit = maxSamples);

    WAVWriter(WAVWriter&&) noexcept;
    WAVWriter& operator=(WAVWriter&&) noexcept;
    ~WAVWriter(); // closes without a last header rewrite when not finished

    // Appends samples as 16-bit PCM (NaN as 0, clamped to ±32767). An append that would
    // pass the sample limit writes nothing and fails with WAVFullError.
    Result append(std::span<const float> samples);
    // Cuts the data back to its first samples (no more than were written) and brings the
    // header up to date.
    Result truncate(std::int64_t samples);
    // Brings the header up to date and closes the file; a second call does nothing.
    Result finish();

    std::int64_t samplesWritten() const { return samplesWritten_; }
    bool isClosed() const { return closed_; }

    static std::int16_t pcmValue(float sample);

private:
    WAVWriter(int fd, std::int64_t limit);
    Result rewriteHeader();

    int fd_ = -1;
    std::int64_t samplesWritten_ = 0;
    std::int64_t samplesAtLastHeader_ = 0;
    std::int64_t limit_ = maxSamples;
    bool closed_ = false;
};

} // namespace vesmar

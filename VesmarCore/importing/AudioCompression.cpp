/*
 * Encodes a 16 kHz mono recording to compressed audio and checks the result by decoding it again.
 * fileInfo opens the recording and lets only that rate and channel count through; encode drains
 * the reader into a writer, and verify reopens the encoded file and reads it to its end. encode
 * and verify report through Outcome, whose error holds either a Failure or a CancellationError, so
 * a caller can tell a stop from a fault. Moving the file to its final name is a separate step.
 */
#include "importing/AudioCompression.h"

#include "base/Files.h"
#include "base/Log.h"
#include "importing/AudioImportDecoder.h"

#include <QDir>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace vesmar::AudioCompression {

namespace {

using Kind = Failure::Kind;

std::unexpected<std::variant<Failure, CancellationError>> failed(Kind kind, QString text)
{
    return std::unexpected(std::variant<Failure, CancellationError>(Failure{kind, std::move(text)}));
}

// A failure to write the encoded file, telling a full disk apart.
std::unexpected<std::variant<Failure, CancellationError>> notWritten(const AudioDecodingError& error)
{
    return std::unexpected(std::variant<Failure, CancellationError>(
        Failure{Kind::encodingFailed, errorLogText(error), AudioImportDecoder::isDiskFull(error)}));
}

std::unexpected<std::variant<Failure, CancellationError>> cancelled()
{
    return std::unexpected(std::variant<Failure, CancellationError>(CancellationError{}));
}

} // namespace

std::int64_t estimatedBytes(double seconds)
{
    // For example, 10 s gives 10 × 32000 / 8 = 40000 bytes.
    const double bytes = seconds * double(bitRate) / 8.0;
    // NaN passes a plain "<= 0" test as false, so finiteness is tested too; the cast below is
    // undefined for such values.
    if (!std::isfinite(bytes) || bytes <= 0)
        return 0;
    // As a double the largest int64 rounds up to 2^63, which the cast cannot hold, hence >= and
    // not >.
    if (bytes >= double(std::numeric_limits<std::int64_t>::max()))
        return std::numeric_limits<std::int64_t>::max();
    return std::int64_t(bytes);
}

void Encoded::removeFolder() const
{
    // Qt's removeRecursively reports success for a missing folder, so existence is tested first to
    // get that case logged as well.
    if (QDir(directory).exists() && QDir(directory).removeRecursively())
        return;
    qCWarning(coreLog, "Cannot remove the folder of an encoded recording: %s",
              qUtf8Printable(errorLogText(PosixError{QDir(directory).exists() ? EACCES : ENOENT})));
}

std::expected<std::unique_ptr<ConvertedAudioReader>, Failure> fileInfo(const AudioCoding& coding, const QString& path)
{
    auto reader = coding.openConverted(path);
    if (!reader)
        return std::unexpected(Failure{Kind::notCompressible, errorLogText(reader.error().error)});
    const AudioStreamInfo& info = (*reader)->info();
    if (info.sampleRate != 16000 || info.channels != 1)
        return std::unexpected(Failure{Kind::notCompressible, rateAndChannelsText(info.sampleRate, info.channels)});
    return std::move(*reader);
}

Outcome encode(const AudioCoding& coding, ConvertedAudioReader& recording, const QString& target,
               const std::function<void(double)>& progress, std::int64_t weight, double start, double total,
               const CancellationToken& cancel)
{
    auto writer = coding.createCompressed(target);
    if (!writer)
        return notWritten(writer.error());
    const std::int64_t length = recording.info().frames;
    // A recording already at its end skips the loop, so the division by length below never sees
    // zero.
    while (recording.position() < length) {
        if (cancel.isCancelled())
            return cancelled();
        auto samples = recording.read(chunkFrames);
        if (!samples)
            return failed(Kind::encodingFailed, errorLogText(samples.error()));
        // No samples before the stated length means the recording ended early; going on would pass
        // off a cut file as whole.
        if (!*samples)
            return failed(Kind::encodingFailed, QStringLiteral("read stopped at %1 of %2 frames")
                                                    .arg(recording.position())
                                                    .arg(length));
        if (auto written = (*writer)->write(**samples); !written)
            return notWritten(written.error());
        // With start 120, weight 60 and total 240, half of this recording gives (120 + 30) / 240 =
        // 0.625.
        if (progress)
            progress((start + double(recording.position()) / double(length) * double(weight)) / total);
    }
    if (auto finished = (*writer)->finish(); !finished)
        return notWritten(finished.error());
    return {};
}

Outcome verify(const AudioCoding& coding, const QString& file, std::int64_t frames, const CancellationToken& cancel)
{
    auto reader = coding.openConverted(file);
    if (!reader)
        return failed(Kind::verificationFailed, errorLogText(reader.error().error));
    const AudioStreamInfo& info = (*reader)->info();
    if (info.formatCode != aacFormatCode)
        return failed(Kind::verificationFailed, QStringLiteral("format %1").arg(info.formatCode));
    if (info.sampleRate != 16000 || info.channels != 1)
        return failed(Kind::verificationFailed, rateAndChannelsText(info.sampleRate, info.channels));
    // 160 frames are 10 ms: for a recording of 160000 frames, 160160 passes and 160161 fails.
    if (std::llabs(info.frames - frames) > frameTolerance)
        return failed(Kind::verificationFailed,
                      QStringLiteral("%1 frames, the recording has %2").arg(info.frames).arg(frames));
    while ((*reader)->position() < info.frames) {
        if (cancel.isCancelled())
            return cancelled();
        auto samples = (*reader)->read(chunkFrames);
        if (!samples)
            return failed(Kind::verificationFailed, errorLogText(samples.error()));
        // An early end is not judged here; the position check after the loop reports it with both
        // counts.
        if (!*samples)
            break;
    }
    if ((*reader)->position() != info.frames)
        return failed(Kind::verificationFailed,
                      QStringLiteral("decoded %1 of %2 frames").arg((*reader)->position()).arg(info.frames));
    return {};
}

// The error is passed on unmapped, EEXIST included, so telling a taken name from other failures is
// up to the caller.
std::expected<void, PosixError> moveExclusively(const QString& from, const QString& to)
{
    return files::moveExclusive(from, to);
}

} // namespace vesmar::AudioCompression

/*
 * Turns a chosen audio file into a 16 kHz mono WAV at its destination, and prepares the request
 * that such an import starts from. decode refuses what it can before writing anything, then
 * converts into a hidden temporary file, checks that file against the counts it kept, and renames
 * it into place. Once conversion starts, every failure or cancellation takes one exit that removes
 * the temporary file. Low-level errors are logged where they occur and reduced to an
 * AudioImportError for the caller.
 */
#include "importing/AudioImportDecoder.h"

#include "audio/WAVReader.h"
#include "audio/WAVWriter.h"
#include "base/Files.h"
#include "base/Log.h"
#include "meetings/MeetingFiles.h"
#include "meetings/MeetingTitle.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QStorageInfo>
#include <QUuid>
#include <QtEndian>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vesmar {

namespace AudioImportFormat {

const QStringList& extensions()
{
    static const QStringList list{QStringLiteral("wav"), QStringLiteral("m4a"), QStringLiteral("mp3"),
                                  QStringLiteral("aac"), QStringLiteral("caf"), QStringLiteral("aif"),
                                  QStringLiteral("aiff")};
    return list;
}

QStringList contentTypes()
{
    QMimeDatabase db;
    QStringList types;
    for (const QString& extension : extensions()) {
        // Matching by extension alone lets a made-up name such as "x.wav" stand in for a real
        // file.
        const QMimeType type = db.mimeTypeForFile(QStringLiteral("x.") + extension, QMimeDatabase::MatchExtension);
        // The default type means the MIME database does not know the extension. Two extensions can
        // share one type, as "aif" and "aiff" may, so repeats are skipped.
        if (!type.isValid() || type.isDefault() || types.contains(type.name()))
            continue;
        types.append(type.name());
    }
    return types;
}

} // namespace AudioImportFormat

AudioImportRequest AudioImportRequest::proposed(const QString& source, TranscriptLanguage language,
                                                const QDateTime& now, const QTimeZone& zone,
                                                const FileDatesLookup& dates)
{
    // Only the last suffix is dropped: "a.b.wav" gives "a.b".
    const QString name = QFileInfo(source).completeBaseName();
    const auto stem = StemName::parse(name, zone);
    // A stem without a title gives an empty one and not the raw name, whose date is already used
    // for the meeting's date.
    const QString titleText = stem ? stem->title.value_or(QString()) : name;
    const QString title = MeetingTitle::clean(titleText).value_or(QString());
    const std::optional<QDateTime> nameDate = stem ? std::optional(stem->startedAt) : std::nullopt;
    return {source, title, ImportDate::choose(source, nameDate, now, dates), language};
}

namespace {

using Error = AudioImportError;

std::unexpected<AudioImportFailure> fail(Error e)
{
    return std::unexpected(AudioImportFailure(e));
}

// Looks at the file before the decoder's reason, because a missing, unreadable or empty file would
// otherwise be reported as an unsupported format.
Error openFailureCase(const QString& source, const AudioOpenFailure& failure)
{
    const QFileInfo info(source);
    if (!info.isFile() || !info.isReadable())
        return Error::unreadable;
    // An empty file has no type to speak of: whatever its name says, it is damaged.
    if (info.size() == 0)
        return Error::damaged;
    switch (failure.kind) {
    case AudioOpenFailure::Kind::noAudioStream:
        return Error::noAudio;
    case AudioOpenFailure::Kind::notMedia:
    case AudioOpenFailure::Kind::undecodable:
        break;
    }
    return Error::unsupported;
}

} // namespace

QString AudioImportDecoder::hiddenTemporaryPath(const QString& folder)
{
    // Placed in the destination's own folder so that the final move stays a rename within one file
    // system; the new UUID keeps simultaneous imports apart.
    return files::joined(folder, QLatin1Char('.') + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() +
                                     temporarySuffix());
}

std::optional<std::int64_t> AudioImportDecoder::volumeAvailableBytes(const QString& folder)
{
    const QStorageInfo storage(folder);
    if (!storage.isValid() || !storage.isReady())
        return std::nullopt;
    const qint64 free = storage.bytesAvailable();
    // A negative count means unknown, not full; returned as a number it would make decode refuse
    // the import.
    return free < 0 ? std::nullopt : std::optional<std::int64_t>(free);
}

void AudioImportDecoder::logWriteFailure(const QString& text)
{
    qCWarning(coreLog, "Cannot write the imported WAV: %s", qUtf8Printable(text));
}

bool AudioImportDecoder::isDiskFull(const AudioFileError& e)
{
    // Only a system error can state a full disk; the other alternatives of the variant answer
    // false.
    const auto* posix = std::get_if<PosixError>(&e);
    return posix && posix->code == ENOSPC;
}

bool AudioImportDecoder::isDiskFull(const AudioDecodingError& e)
{
    // FFmpeg reports system errors as negated errno values, hence the minus sign in its case.
    return (e.domain == QLatin1String("POSIX") && e.code == ENOSPC) ||
           (e.domain == QLatin1String("FFmpeg") && e.code == -ENOSPC);
}

std::expected<void, AudioImportError> AudioImportDecoder::moveIntoPlace(const QString& from, const QString& to)
{
    const auto moved = files::moveExclusive(from, to);
    if (moved)
        return {};
    // Can still happen after decode's own existence check, as a file may appear under that name
    // during the conversion.
    if (moved.error().code == EEXIST)
        return std::unexpected(Error::destinationExists);
    if (moved.error().code == ENOSPC)
        return std::unexpected(Error::diskFull);
    qCWarning(coreLog, "Cannot move the imported WAV into place: errno %d", moved.error().code);
    return std::unexpected(Error::notWritable);
}

void AudioImportDecoder::removeTemporary(const QString& path)
{
    // A missing file counts as removed, since decode also calls this when the temporary file could
    // not be created.
    if (::remove(QFile::encodeName(path).constData()) == 0 || errno == ENOENT)
        return;
    qCWarning(coreLog, "Cannot remove a file of an import: %s: %s", qUtf8Printable(logPrivate(path)),
              qUtf8Printable(errorLogText(PosixError{errno})));
}

std::expected<AudioImportDecoder::Decoded, AudioImportFailure>
AudioImportDecoder::decode(const QString& source, const QString& destination,
                           const std::function<void(double)>& progress) const
{
    // 1. Open.
    auto opened = coding->openConverted(source);
    if (!opened) {
        const Error e = openFailureCase(source, opened.error());
        qCWarning(coreLog, "Cannot open the imported file: %s, %s", qUtf8Printable(errorLogText(opened.error().error)),
                  qUtf8Printable(caseName(e)));
        return fail(e);
    }
    ConvertedAudioReader& reader = **opened;
    const AudioStreamInfo info = reader.info();
    // 2. Something to decode.
    if (!(info.frames >= 1 && info.channels != 0 && info.sampleRate > 0))
        return fail(Error::noAudio);
    // Written as a negated range so that a NaN rate, which fails every comparison, is refused too.
    if (!(info.sampleRate >= lowestSampleRate && info.sampleRate <= highestSampleRate)) {
        qCWarning(coreLog, "The imported file states a sample rate no recording has: %f Hz", info.sampleRate);
        return fail(Error::sampleRateRefused);
    }
    // 3. The estimate, checked against the largest WAV.
    const double exact = std::ceil(double(info.frames) * 16000.0 / info.sampleRate);
    // Each output sample takes 2 bytes after a 44-byte header. The limit is tested in double,
    // before the cast below, so an absurd frame count cannot overflow the integer.
    if (!std::isfinite(exact) || 2 * exact + 44 > double(largestWAVBytes))
        return fail(Error::tooLong);
    const auto estimate = std::int64_t(exact);
    // For example, 441000 frames at 44100 Hz give 160000 samples, so 320044 bytes are needed.
    const std::int64_t needed = 2 * estimate + 44;
    // 4. Free space.
    const QString folder = QFileInfo(destination).absolutePath();
    // An unset function is treated like an unknown amount: the check is skipped and a full disk
    // shows up as a write failure.
    const std::optional<std::int64_t> free = availableBytes ? availableBytes(folder) : std::nullopt;
    if (!free) {
        qCInfo(coreLog, "The free space of the meetings folder's disk is unknown; the import goes on without the check");
    } else if (*free < needed) {
        qCWarning(coreLog, "Not enough space to import: %lld bytes needed, %lld free", qlonglong(needed),
                  qlonglong(*free));
        return fail(Error::diskFull);
    }
    // 5. Never over a file.
    if (files::exists(destination))
        return fail(Error::destinationExists);

    // 6-9. Convert, verify and move, removing the temporary file on any failure.
    const QString temporary = hiddenTemporaryPath(folder);
    // The writer lives only inside this lambda, so it is finished and destroyed before verify
    // reopens the file.
    const auto run = [&]() -> std::expected<std::int64_t, AudioImportFailure> {
        auto writer = WAVWriter::create(temporary);
        if (!writer)
            return fail(writeFailure(writer.error()));
        // The chunk is as many frames as one second holds at the source's rate, which also sets
        // how often cancellation is looked at; the lower bound keeps a read from asking for
        // nothing.
        const std::int64_t chunk = std::max<std::int64_t>(1, std::llround(info.sampleRate));
        std::int64_t written = 0;
        const auto convertFailure = [](const AudioReadError& e) {
            if (const auto* conversion = std::get_if<AudioConversionError>(&e)) {
                qCWarning(coreLog, "Cannot convert the imported file: %s",
                          qUtf8Printable(errorLogText(*conversion) + QLatin1Char(' ') + logPrivate(conversion->text)));
            } else {
                qCWarning(coreLog, "Cannot read the imported file: %s", qUtf8Printable(errorLogText(e)));
            }
            return fail(Error::damaged);
        };
        // Position and info.frames count source frames, while written counts output samples; the
        // two differ whenever the rate is not 16000.
        while (reader.position() < info.frames) {
            if (isCancelled && isCancelled())
                return std::unexpected(AudioImportFailure(CancellationError{}));
            auto samples = reader.read(chunk);
            if (!samples)
                return convertFailure(samples.error());
            // Running dry before the stated length is treated as damage, so a truncated source
            // does not become a shorter meeting.
            if (!*samples) {
                qCWarning(coreLog, "The imported file read short at %lld of %lld frames", qlonglong(reader.position()),
                          qlonglong(info.frames));
                return fail(Error::damaged);
            }
            if (auto appended = writer->append(**samples); !appended)
                return fail(writeFailure(appended.error()));
            written += std::int64_t((*samples)->size());
            if (progress)
                progress(double(reader.position()) / double(info.frames));
        }
        // Resampling can hold back the last samples, so they are fetched once the source is used
        // up and before the file is finished; without this the recording would lose its tail.
        auto drained = reader.flush();
        if (!drained)
            return convertFailure(drained.error());
        if (auto appended = writer->append(*drained); !appended)
            return fail(writeFailure(appended.error()));
        written += std::int64_t(drained->size());
        if (auto finished = writer->finish(); !finished)
            return fail(writeFailure(finished.error()));
        // A header may promise frames and still yield no sample, which the check before conversion
        // cannot see.
        if (written < 1)
            return fail(Error::noAudio);
        return written;
    };
    // Judges the file as it lies on disk and not by what the writer reported. It needs the count
    // from run, so it can only follow a successful conversion.
    const auto verify = [&](std::int64_t written) -> std::expected<void, AudioImportFailure> {
        const QFileInfo file(temporary);
        // The -1 for a missing file can never equal an expected size.
        const std::int64_t size = file.exists() ? file.size() : -1;
        QFile wav(temporary);
        if (!wav.open(QIODevice::ReadOnly)) {
            qCWarning(coreLog, "The imported WAV does not open: %s", qUtf8Printable(errorLogText(PosixError{EIO})));
            return fail(Error::verificationFailed);
        }
        const QByteArray header = wav.read(WAVWriter::headerSize);
        const bool ours = isAppWAVHeader(header);
        std::uint32_t dataSize = 0;
        // The data length is a little-endian 32-bit number at byte 40. A short header leaves it 0,
        // so no bytes beyond the array are read.
        if (header.size() == WAVWriter::headerSize)
            std::memcpy(&dataSize, header.constData() + 40, 4);
        const std::int64_t frames = ours ? std::int64_t(qFromLittleEndian(dataSize)) / 2 : 0;
        // For 160000 written samples the header must state 320000 data bytes and the file must
        // hold 320044. The tolerance of 800 samples, 50 ms, applies only to the estimate, since
        // resampling need not hit it exactly.
        const bool passes = ours && frames == written && size == 2 * written + 44 &&
                            std::llabs(written - estimate) <= tolerance;
        if (!passes) {
            qCWarning(coreLog,
                      "The imported WAV does not match: %f Hz, %u ch, %lld frames, %ld bytes; wrote %ld, expected about %ld",
                      ours ? 16000.0 : 0.0, ours ? 1u : 0u, qlonglong(frames), long(size), long(written), long(estimate));
            return fail(Error::verificationFailed);
        }
        return {};
    };

    auto written = run();
    // A failed run skips verification and carries its own error on, so the first failure is the
    // one reported.
    std::expected<void, AudioImportFailure> done = written ? verify(*written) : std::unexpected(written.error());
    // The move comes last, so the destination name never shows a partial or unverified recording.
    if (done) {
        if (auto moved = moveIntoPlace(temporary, destination); !moved)
            done = fail(moved.error());
    }
    // After a successful move the temporary name is gone, so only failures have something to
    // remove.
    if (!done) {
        removeTemporary(temporary);
        return std::unexpected(done.error());
    }
    // Reported after the move, though the loop may already have reached 1.0 before flushing and
    // verifying; completion is told by the returned value, not by progress.
    if (progress)
        progress(1.0);
    return Decoded{destination, *written};
}

} // namespace vesmar

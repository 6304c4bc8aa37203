/*
 * Feeds a decoded WAV to a started live engine in one-second chunks while a separate thread
 * gathers the settled segments from its event stream. One atomic flag, shared by the feeding loop,
 * the collector and the finishing step, records any engine or read trouble and stops further
 * feeding. After feeding, the engine gets a limited time to finish, the collector is joined, and
 * the segments are returned with a mark when they may be incomplete.
 */
#include "importing/ImportLivePass.h"

#include "audio/WAVReader.h"
#include "base/Log.h"
#include "base/Tasks.h"

#include <QFile>
#include <QtEndian>

#include <atomic>
#include <mutex>
#include <thread>

namespace vesmar::ImportLivePass {

namespace {

// What a file's RIFF header says of its rate and channels, for the log; 0 when unknown.
std::pair<double, unsigned> headerFormat(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {0, 0};
    const QByteArray h = file.read(44);
    // The rate ends at byte 28, so a shorter header cannot be read. The fixed offsets fit a file
    // whose format chunk comes first; with another layout the numbers are off, which affects only
    // the log line.
    if (h.size() < 28 || !h.startsWith("RIFF"))
        return {0, 0};
    const auto channels = qFromLittleEndian<quint16>(h.constData() + 22);
    const auto rate = qFromLittleEndian<quint32>(h.constData() + 24);
    return {double(rate), unsigned(channels)};
}

// Filled by the collector thread and copied out by run(), both under the mutex.
struct Collected {
    std::mutex mutex;
    QList<Segment> segments;
};

} // namespace

std::expected<Result, AudioImportFailure> run(const QString& wav, TranscriptLanguage language,
                                              std::shared_ptr<Transcriber> transcriber,
                                              std::chrono::milliseconds limit,
                                              const std::function<void(double)>& progress,
                                              const CancellationToken& cancel)
{
    // 1-2. Only the recording format, before the engine is touched.
    const AppWAVInfo info = readAppWAV(wav);
    // Opened only to tell a missing or unreadable file from one in the wrong format in the log;
    // the caller gets verificationFailed for both.
    if (QFile file(wav); !file.open(QIODevice::ReadOnly)) {
        const int code = QFile::exists(wav) ? EACCES : ENOENT;
        qCWarning(coreLog, "Cannot open the imported WAV for the live pass: %s", qUtf8Printable(errorLogText(PosixError{code})));
        return std::unexpected(AudioImportFailure(AudioImportError::verificationFailed));
    }
    // Any kind other than samples becomes an empty error here, so one check below covers both a
    // wrong format and a reader that fails to open.
    auto reader = info.kind == AppWAVInfo::Kind::samples ? AppWAVReader::open(wav, info.sampleCount)
                                                         : std::unexpected(AudioFileError(FileError{}));
    if (!reader) {
        const auto [rate, channels] = headerFormat(wav);
        qCWarning(coreLog, "The imported WAV is not 16 kHz mono for the live pass: %f Hz, %u ch", rate, channels);
        return std::unexpected(AudioImportFailure(AudioImportError::verificationFailed));
    }

    // 3. Start.
    auto started = transcriber->start(language);
    started.waitForFinished();
    // An engine that does not start yields an empty result marked "failed", not an error, so the
    // caller can still keep the WAV.
    if (started.isCanceled() || !started.result()) {
        const QString text = started.isCanceled() ? errorLogText(CancellationError{}) : errorLogText(started.result().error());
        qCWarning(coreLog, "The live engine did not start for an import: %s", qUtf8Printable(text));
        return Result{{}, QStringLiteral("failed")};
    }
    const std::shared_ptr<TranscriptEventStream> events = *started.result();

    // 4. The collector, on a thread of its own.
    auto flag = std::make_shared<std::atomic_bool>(false);
    auto collected = std::make_shared<Collected>();
    // Reads until the stream ends. A failure event does not end the loop, so segments that settle
    // after it are still collected.
    std::thread collector([events, flag, collected] {
        while (auto event = events->next()) {
            if (const auto* settled = std::get_if<TranscriptEvent::Settled>(&event->value)) {
                std::lock_guard lock(collected->mutex);
                collected->segments.append(settled->segment);
            } else if (const auto* failed = std::get_if<TranscriptEvent::Failed>(&event->value)) {
                // Noted first: once the failure shows in the log, no further chunk is fed.
                flag->store(true);
                qCWarning(coreLog, "Live engine failed during an import: %s", qUtf8Printable(logPrivate(failed->text)));
            }
        }
    });

    // 5. Feed, one second after the other.
    bool wasCancelled = false;
    const std::int64_t length = info.sampleCount;
    std::int64_t position = 0;
    // An empty WAV skips the loop, which also keeps the progress division away from zero, and goes
    // straight to finishing.
    while (position < length && !flag->load()) {
        if (cancel.isCancelled()) {
            wasCancelled = true;
            break;
        }
        // 16000 samples are one second at 16 kHz. A WAV of 40000 samples is fed as 16000, 16000
        // and 8000, with progress 0.4, 0.8 and 1.0.
        auto chunk = reader->read(16000);
        if (!chunk) {
            qCWarning(coreLog, "Cannot read the imported WAV for the live pass: %s", qUtf8Printable(errorLogText(chunk.error())));
            flag->store(true);
            break;
        }
        // An empty read before the expected length would leave position unchanged and the loop
        // running forever, so it ends the feeding and marks the result.
        if (!*chunk || (*chunk)->empty()) {
            qCWarning(coreLog, "The imported WAV read short for the live pass at %lld of %lld frames", qlonglong(position),
                      qlonglong(length));
            flag->store(true);
            break;
        }
        position += std::int64_t((*chunk)->size());
        auto fed = transcriber->feed(std::move(**chunk));
        // Waiting for each chunk keeps at most one in flight and lets an engine error stop the
        // feeding at once.
        fed.waitForFinished();
        if (fed.isCanceled() || !fed.result()) {
            const QString text = fed.isCanceled() ? errorLogText(CancellationError{}) : errorLogText(fed.result().error());
            qCWarning(coreLog, "The live engine stopped taking audio during an import: %s", qUtf8Printable(text));
            flag->store(true);
            break;
        }
        if (progress)
            progress(double(position) / double(length));
    }

    // 6. Finish within the limit; the finishing keeps the engine alive.
    QFuture<void> finishing = continueWith(transcriber->finish(), [transcriber, flag](Transcriber::Result<void> r) {
        if (!r) {
            qCWarning(coreLog, "The live engine failed to finish an import: %s", qUtf8Printable(errorLogText(r.error())));
            flag->store(true);
        }
    });
    // Without an answer (the application going) the finishing counts as overrun.
    const bool finished = resultOr(completesWithin(limit, finishing), false);

    // 7. An overrun stops the collector; either way its list is awaited.
    if (!finished)
        events->finish();
    collector.join();

    // 9-10.
    if (wasCancelled || cancel.isCancelled())
        return std::unexpected(AudioImportFailure(CancellationError{}));
    Result result;
    {
        std::lock_guard lock(collected->mutex);
        result.segments = collected->segments;
    }
    // An overrun takes precedence over a failure in the mark. The closing 1.0 is reported only for
    // a whole result, though the last chunk may already have reported it.
    if (!finished) {
        result.incomplete = QStringLiteral("timeout");
    } else if (flag->load()) {
        result.incomplete = QStringLiteral("failed");
    } else if (progress) {
        progress(1.0);
    }
    return result;
}

} // namespace vesmar::ImportLivePass

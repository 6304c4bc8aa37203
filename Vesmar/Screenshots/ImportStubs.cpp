/*
 * Supplies the live engine, the source file and the file dates that make an import repeatable. The
 * engine answers with futures that are already complete, and its progress is controlled from
 * outside through a gate and a fail switch. Its event stream is created by start, shared under a
 * mutex and ended by finish.
 */
#include "Screenshots/ImportStubs.h"

#include "Screenshots/DemoMeetings.h"

#include "audio/WAVWriter.h"
#include "base/Tasks.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <numbers>

namespace vesmar::Screenshots {

QFuture<Transcriber::Result<void>> GatedTranscriber::download(bool, Progress)
{
    return readyFuture(Result<void>());
}

QFuture<Transcriber::Result<void>> GatedTranscriber::moveToTrash(files::Trash)
{
    return readyFuture(Result<void>());
}

// The switch is read at each call, so changing it affects the next load. A successful load reports
// its full progress once, if a callback was given.
QFuture<Transcriber::Result<void>> GatedTranscriber::prepare(Progress progress)
{
    if (fails_.value())
        return readyFuture(Result<void>(std::unexpected(SpeechEngineError{})));
    if (progress)
        progress(1.0);
    return readyFuture(Result<void>());
}

QFuture<Transcriber::Result<std::shared_ptr<TranscriptEventStream>>> GatedTranscriber::start(TranscriptLanguage)
{
    auto stream = TranscriptEventStream::make();
    {
        // A second start replaces the stream, and finish then ends only the newer one.
        std::lock_guard lock(mutex_);
        stream_ = stream;
    }
    return readyFuture(Result<std::shared_ptr<TranscriptEventStream>>(stream));
}

QFuture<Transcriber::Result<void>> GatedTranscriber::feed(std::vector<float>)
{
    // Called on the import's own thread, which the gate may hold.
    gate_.passBlocking();
    return readyFuture(Result<void>());
}

QFuture<Transcriber::Result<void>> GatedTranscriber::finish()
{
    std::lock_guard lock(mutex_);
    // A finish without a start has no stream to end and still succeeds.
    if (stream_)
        stream_->finish();
    return readyFuture(Result<void>());
}

StepResult writeImportSource(const QString& path)
{
    if (!QDir().mkpath(QFileInfo(path).path()))
        return std::unexpected(ScreenshotFailure::file(path, QStringLiteral("the folder cannot be created")));
    auto writer = WAVWriter::create(path);
    if (!writer)
        return std::unexpected(ScreenshotFailure::of(writer.error()));
    // 160000 samples at 16000 a second make the 10 seconds.
    std::vector<float> tone(160000);
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = float(0.3 * std::sin(2 * std::numbers::pi * 220.0 * double(i) / 16000.0));
    if (auto appended = writer->append(tone); !appended)
        return std::unexpected(ScreenshotFailure::of(appended.error()));
    if (auto done = writer->finish(); !done)
        return std::unexpected(ScreenshotFailure::of(done.error()));
    return {};
}

FileDatesLookup importFileDates(QString importSource)
{
    return [importSource = std::move(importSource)](const QString& file) {
        // Both paths are made absolute first, so a relative spelling of the import file still
        // matches.
        if (QFileInfo(file).absoluteFilePath() != QFileInfo(importSource).absoluteFilePath())
            return FileDates::of(file);
        const QDateTime created = localDate(2026, 12, 2, 10, 0);
        // 47 * 60 is 2820 seconds, so the change falls at 10:47 local time; both dates are handed
        // over in UTC.
        return FileDates{created.toUTC(), created.addSecs(47 * 60).toUTC()};
    };
}

} // namespace vesmar::Screenshots

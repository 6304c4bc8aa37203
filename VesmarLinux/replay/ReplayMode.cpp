/*
 * Connects Replay::run to a console process. runReplay silences the log first, then hands over a
 * Services object holding the file opener, the engines and a writer to standard output, and waits
 * in a local event loop for the returned future. openReplayFile turns a source, or whichever error
 * prevented it, into the form Replay expects.
 */
#include "ReplayMode.h"

#include "engines/WhisperEngineRuntime.h"
#include "ffmpeg/FileReplaySource.h"

#include <QEventLoop>

#include <cstdio>
#include <cstdlib>

namespace vesmar {

std::expected<Replay::Playback, QString> openReplayFile(const QString& file, double speed)
{
    auto made = FileReplaySource::create(file, speed);
    if (!made) {
        return std::unexpected(std::visit([](const auto& e) { return e.text; }, made.error()));
    }
    std::shared_ptr<FileReplaySource> source(std::move(*made));
    // The callback shares ownership, so the source outlives the Playback for as long as anyone
    // holds the callback.
    return Replay::Playback{source, source->duration(), [source] { return source->finished(); }};
}

void keepReplayLogOffStandardError()
{
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtFatalMsg) {
            std::fputs(text.toUtf8().constData(), stderr);
            std::abort();
        }
    });
}

int runReplay(const QStringList& arguments, std::shared_ptr<SpeechEngine> engine)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    keepReplayLogOffStandardError();
    Replay::Services services;
    services.open = openReplayFile;
    services.engine = std::move(engine);
    services.whisper = std::make_shared<WhisperEngineRuntime>();
    services.emit = [](const QString& line) {
        const QByteArray bytes = line.toUtf8() + '\n';
        std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
    };
    const auto errorLine = [](const QString& line) {
        // One write, so the line is never split.
        const QByteArray bytes = line.toUtf8() + '\n';
        // Report lines still buffered go out first, keeping them ahead of the error when both
        // streams share a terminal.
        std::fflush(stdout);
        std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stderr);
        std::fflush(stderr);
    };
    QFuture<int> code = Replay::run(arguments, services, errorLine);
    QEventLoop loop;
    // A watcher, so a replay that ends without a code ends the loop too; it counts as failed.
    whenDone(code, &loop, [&loop](const QFuture<int>&) { loop.quit(); });
    // A quit() before exec() is lost, so a replay that has already ended must not enter the loop.
    if (!code.isFinished())
        loop.exec();
    std::fflush(stdout);
    return resultOr(code, 1);
}

} // namespace vesmar

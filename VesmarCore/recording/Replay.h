#pragma once

#include "audio/AudioSource.h"
#include "finalpass/FinalModel.h"
#include "finalpass/WhisperFinalTranscriber.h"
#include "meetings/TranscriptTypes.h"
#include "recording/AudioSink.h"
#include "recording/RecordingSession.h"
#include "recording/SpeechEngine.h"

#include <QFuture>
#include <QString>
#include <QStringList>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The "--replay" mode: plays a 16 kHz mono file through a real recording session and the
// live transcriber, and prints how late each settled passage of live text was shown.
namespace vesmar::Replay {

struct Options {
    QString file; // absolute path
    TranscriptLanguage language = TranscriptLanguage::pl;
    std::optional<QString> out; // a new temporary folder when absent
    double speed = 1.0;
    std::optional<double> chunk; // 2.0 s when absent
    std::optional<double> left;
    std::optional<double> right;
    bool preview = true;
    std::optional<double> previewPeriod; // 0.5 s when absent
    std::optional<FinalModel> final;
    std::optional<QString> models;

    // Absent without preview passes.
    std::optional<double> activePreviewPeriod() const;
    friend bool operator==(const Options&, const Options&) = default;
};

struct ReplayError {
    enum class Kind { incomplete, usage };
    Kind kind = Kind::usage;
    QStringList problems;

    static ReplayError incomplete(QStringList problems) { return {Kind::incomplete, std::move(problems)}; }
    static ReplayError usage() { return {Kind::usage, {}}; }
    // "replay incomplete: " and the problems joined with "; ", or "usage: " and the usage.
    QString description() const;
    friend bool operator==(const ReplayError&, const ReplayError&) = default;
};

// The arguments after "--replay". Pure: looks at no file.
std::expected<Options, ReplayError> parse(const QStringList& arguments);
const QString& usage();

// One settled passage: its end and how much audio had been played when it was shown, beyond that end.
struct Lag {
    double segmentEnd = 0;
    double lag = 0;
    friend bool operator==(const Lag&, const Lag&) = default;
};

struct Summary {
    std::optional<double> median;
    std::optional<double> atMinute5; // the lag of the passage ending nearest to 300 s
    std::optional<double> final;

    static Summary of(const std::vector<Lag>& lags, double inputSeconds);
    friend bool operator==(const Summary&, const Summary&) = default;
};

// "n/a", or "%.2f s".
QString secondsText(std::optional<double> seconds);

QStringList problems(const std::optional<RecordingError>& recordingError, const std::optional<QString>& jsonWriteError,
                     const std::optional<TranscriptFailure>& transcriptFailure, double wavSeconds, double inputSeconds,
                     const QStringList& extra);

// A file opened for playback.
struct Playback {
    std::shared_ptr<AudioSource> source;
    double duration = 0;                // seconds of input
    std::function<QFuture<void>()> ended; // finishes when the whole file was delivered
};

// What the run needs besides its options; the Linux entry point passes the FFmpeg file
// source and the on-device engine.
struct Services {
    // The file at the speed, or the error's text when the file is refused.
    std::function<std::expected<Playback, QString>(const QString& file, double speed)> open;
    std::shared_ptr<SpeechEngine> engine;
    // Prints one line to standard output.
    std::function<void(const QString&)> emit;
    // The final pass's Whisper engine. A store or a transcriber given here is used in place
    // of the Whisper store over the models folder (whose path is still printed) and of a new
    // transcriber on it. With neither an engine nor a transcriber, "--final" cannot run.
    std::shared_ptr<WhisperRuntime> whisper;
    std::shared_ptr<FinalModelStore> finalModels;
    std::shared_ptr<FinalTranscriber> finalTranscriber;
};

// Runs the replay; fails with the text of the first error (a ReplayError's description,
// or another error's text form). Main thread; needs a running event loop.
QFuture<std::expected<void, QString>> perform(const Options& options, const Services& services);

// Parses and performs; writes "Vesmar: " and the failure to standard error. The exit code.
QFuture<int> run(const QStringList& arguments, const Services& services,
                 std::function<void(const QString&)> errorLine);

} // namespace vesmar::Replay

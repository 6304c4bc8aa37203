#pragma once

#include "base/Tasks.h"
#include "importing/AudioImport.h"
#include "meetings/TranscriptTypes.h"
#include "recording/Transcriber.h"

#include <QList>
#include <QString>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace vesmar {

// Runs a loaded live engine over an import's 16 kHz mono WAV, one second after the other
// without pacing, and collects its settled segments.
namespace ImportLivePass {

struct Result {
    QList<Segment> segments;
    std::optional<QString> incomplete; // "failed" or "timeout"; none when whole
    friend bool operator==(const Result&, const Result&) = default;
};

// Blocks the calling thread, which therefore is none of a pool the engine may queue its work on
// (the shared one); the time limit is timed on the main thread's event
// loop, which must run meanwhile. Fails only with verificationFailed (the file is not the
// recording format) or a cancellation; the engine's own failures end in "failed". The
// finishing holds the engine, so one that overruns the limit stays alive until it ends.
std::expected<Result, AudioImportFailure> run(const QString& wav, TranscriptLanguage language,
                                              std::shared_ptr<Transcriber> transcriber,
                                              std::chrono::milliseconds limit,
                                              const std::function<void(double)>& progress,
                                              const CancellationToken& cancel);

} // namespace ImportLivePass

} // namespace vesmar

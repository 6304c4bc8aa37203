#pragma once

#include "audio/AudioSpan.h"
#include "base/Tasks.h"
#include "finalpass/FinalModel.h"
#include "finalpass/FinalTranscriptError.h"
#include "meetings/TranscriptTypes.h"

#include <QFuture>
#include <QList>

#include <expected>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

namespace vesmar {

// What a transcription on this machine fails with: one of the final transcript's errors
// (modelMissing, modelBroken, engineFailed), or the cancellation of the pass.
using FinalTranscriberFailure = std::variant<FinalTranscriptError, CancellationError>;
inline ErrorIdentity errorIdentity(const FinalTranscriberFailure& f)
{
    return std::visit([](const auto& e) { return errorIdentity(e); }, f);
}

// The engine of the final pass on this machine. A serialised object: one call at a time;
// a call may wait while another runs. Implementations keep the loaded model between
// passes until unload() or a pass with the other model.
class FinalTranscriber {
public:
    // Called from any thread, with loadingModel, then transcribing fractions.
    using Progress = std::function<void(const FinalPassStage&)>;

    virtual ~FinalTranscriber() = default;

    // Timed segments of 16 kHz mono samples, in time order, their texts cleaned of special
    // tokens and trimmed (empty ones dropped). clips: the spans to transcribe, in seconds,
    // or none for the whole recording (progress then runs over the whole length). Checks
    // cancel while it works and fails with CancellationError once it is set, even when the
    // engine has finished meanwhile.
    virtual QFuture<std::expected<QList<Segment>, FinalTranscriberFailure>>
    transcribe(std::vector<float> samples, TranscriptLanguage language, FinalModel model,
               std::optional<QList<AudioSpan>> clips, Progress progress, CancellationToken cancel) = 0;

    // Frees the loaded model; never fails. A transcription that runs is stopped first.
    virtual QFuture<void> unload() = 0;
};

} // namespace vesmar

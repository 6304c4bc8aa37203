#pragma once

#include "Screenshots/ScreenshotRecords.h"

#include "audio/InputLimits.h"
#include "audio/AudioSpan.h"
#include "network/ModelTrash.h"
#include "recording/RecordingSession.h"

#include <QList>
#include <QString>
#include <optional>

namespace vesmar::Screenshots {

// The problems the recorder page would show about the current (or last) recording, as
// unexpected(...) with the first one found: no session, a recording error, an unwritten
// meeting JSON, a transcript failure, no audio, an input problem, a change of microphone,
// gaps, a disconnected device.
StepResult recordingFailure(const Stage& stage);
// After a stop: the recording finished, without problems, with its files saved.
StepResult checkStoppedRecording(const Stage& stage);

// Writes a recording a crash cut off: meeting files for 2026-12-03 11:40 in the stage's
// meetings folder, a WAV whose header declares one second but whose file holds 31 min 12 s
// of silence, and its entry (language pl) in the journal.
StepResult writeInterruptedRecording(Stage& stage);

// Moves a file into the run's own trash folder below the work folder, never the user's Trash.
files::Trash runTrash(const QString& work);

// Text forms for the check messages.
QString describe(const InputState& state);
QString describe(const std::optional<StartFailure>& failure);
QString describe(const QList<AudioGap>& gaps);

} // namespace vesmar::Screenshots

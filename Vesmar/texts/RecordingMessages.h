#pragma once

// Message builders of the recorder, the live transcript, interrupted recordings and audio
// import: each takes the core value and gives its interface text.
#include "audio/AudioSpan.h"
#include "audio/CallSides.h"
#include "importing/AudioImport.h"
#include "recording/AudioSink.h"
#include "recording/RecordingSession.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace vesmar {

// The live speech model while it is prepared: without progress, or loading at a fraction.
QString modelStateText(std::optional<double> progress);
QString startFailureText(const StartFailure& failure);
QString interruptedFinishedText(qint64 count);
QString sleepStopTitle(const QDateTime& stoppedAt, const QTimeZone& zone = QTimeZone::systemTimeZone());
// What happened to the live transcript; "ended" once the recorder is stopping or finished.
QString liveTranscriptProblemText(const TranscriptFailure& failure, bool recordingEnded);
// Where the live text was kept instead; none when it was not kept.
std::optional<QString> transcriptInJSONText(const TranscriptFailure& failure);
QString recordingFailureText(const RecordingError& error);
QString gapText(const AudioGap& gap);
QString interruptedTitle(qint64 count);
QString interruptedLineText(const QDateTime& startedAt, double durationSeconds,
                            const QTimeZone& zone = QTimeZone::systemTimeZone());
QString callSideName(CallSide side);

QString importRowStageText(const AudioImportStage& stage);
QString importStageName(const AudioImportStage& stage);
QString importFailureText(AudioImportError error);
QString importDateSourceText(ImportDate::Source source);

// Seconds left of a final pass, in whole minutes rounded half away from zero.
QString finalTimeLeftText(double seconds);
QString finalOfferText(qint64 count);

} // namespace vesmar

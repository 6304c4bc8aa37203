#pragma once

// Message builders of the recorder, the live transcript, interrupted recordings and audio
// import: each takes the core value and gives its interface text.
#include "audio/AudioSpan.h"
#include "audio/CallSides.h"
#include "extracts/ExtractRecords.h"
#include "finalpass/FinalPassJob.h"
#include "finalpass/FinalPassState.h"
#include "importing/AudioImport.h"
#include "recorder/RecorderTypes.h"
#include "recording/AudioSink.h"
#include "recording/RecordingSession.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace vesmar {

// The display name of an extract: the built-in kinds by their key, a custom one by its name.
QString extractName(const ExtractDefinition& definition);
// The names joined as a list in the interface language ("Summary, Decisions and Tasks").
QString extractNamesText(const QList<ExtractDefinition>& definitions);

// A meeting's name wherever it is shown: its title (even an empty one), else
// "row.untitledName" with its day and time.
QString meetingName(const std::optional<QString>& title, const QDateTime& startedAt,
                    const QTimeZone& zone = QTimeZone::systemTimeZone());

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
// The offer's lines on why it is shown and what finishing does, worded for one recording
// or for several (the count is not shown).
QString interruptedWhyText(qint64 count);
QString interruptedOfferText(qint64 count);
QString interruptedFinishText(qint64 count);
// With the title typed for the recording first, when it had one.
QString interruptedLineText(const QDateTime& startedAt, double durationSeconds,
                            const std::optional<QString>& title = std::nullopt,
                            const QTimeZone& zone = QTimeZone::systemTimeZone());
QString callSideName(CallSide side);

QString importRowStageText(const AudioImportStage& stage);
QString importStageName(const AudioImportStage& stage);
QString importFailureText(AudioImportError error);
QString importDateSourceText(ImportDate::Source source);
// Why an import cannot start now.
QString importBlockerText(ImportBlocker blocker);

// The title of a final pass with its model: the Whisper model, or the server's model and label.
QString finalPassTitle(const FinalPassJob& job);
QString finalFailureText(const FinalPassFailure& failure);
// Seconds left of a final pass, in whole minutes rounded half away from zero.
QString finalTimeLeftText(double seconds);
QString finalOfferText(qint64 count);

} // namespace vesmar

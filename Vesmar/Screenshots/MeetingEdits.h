#pragma once

#include "Screenshots/ScreenshotRecords.h"

#include "corrections/TranscriptCorrector.h"
#include "importing/RecordingSpace.h"
#include "meetings/MeetingLibrary.h"
#include "pages/shared/AudioActionSheet.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <expected>
#include <memory>
#include <optional>

namespace vesmar::Screenshots {

// The first meeting the library lists under the stem, or none.
std::optional<MeetingSummary> listedMeeting(const Stage& stage, const QString& stem);
// The first item of the measured recordings space under the stem; none without a space.
std::optional<RecordingSpace::Item> measuredItem(const Stage& stage, const QString& stem);

// The rows of a compress or remove sheet: per stem the listed meeting with its measured
// item, in the stems' order; unexpected("not listed: " + stem).
std::expected<QList<AudioTarget>, ScreenshotFailure> audioTargets(const Stage& stage, const QStringList& stems);

// A new corrector of the main demo meeting (2026-12-04_1002) as the files hold it now:
// plain voice and side labels, the stage's afternoon as its clock and the run's own trash;
// unexpected("the meeting has no final transcript").
std::expected<std::unique_ptr<TranscriptCorrector>, ScreenshotFailure> makeCorrector(Stage& stage);

// A correction journal as the meeting JSON stores it under "corrections": the final
// transcript's date (UTC, whole seconds), the number applied and the operations as given.
QJsonObject demoCorrections(const QDateTime& final, qsizetype applied, const QJsonArray& operations);
// Throws the meeting's correction journal away.
StepResult removeMeetingCorrections(const MeetingFiles& files);

} // namespace vesmar::Screenshots

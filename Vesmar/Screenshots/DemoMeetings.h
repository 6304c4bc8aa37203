#pragma once

#include "Screenshots/ScreenshotRecords.h"

#include "meetings/MeetingFiles.h"
#include "meetings/TranscriptTypes.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QStringList>

#include <functional>
#include <optional>

namespace vesmar::Screenshots {

// The twelve live lines of the main demo meeting, 2026-12-04_1002.
const QStringList& demoMeetingLines();
// The five segments a held final pass is answered with.
const QList<Segment>& demoFinalSegments();

// A local wall-clock time of the demo calendar; invalid when the zone skips it.
QDateTime localDate(int year, int month, int day, int hour, int minute);

// A silent recording: the recording format's header for the whole length, then zero bytes.
StepResult writeSilentRecording(const MeetingFiles& files, int minutes, int seconds);
// A header for `dataBytes` of samples, then the file extended with zeros to its full size.
StepResult writeSilentWAV(const QString& path, qint64 dataBytes);
// Writes a text file whole (UTF-8), replacing it.
StepResult writeText(const QString& path, const QString& text);

// Fills the stage's listed folder with the seven demo meetings (one of them interrupted,
// with its journal entry). A second run overwrites them.
StepResult seedDemoMeetings(Stage& stage);

// Changes a meeting JSON in place through the core's meeting JSON writer; fails with
// unexpected("not a JSON object") for another top level.
StepResult editMeetingJSON(const MeetingFiles& files, const std::function<void(QJsonObject&)>& change);

// The meeting of a stem in the stage's listed folder.
MeetingFiles listed(const Stage& stage, const QString& stem);
// The start a stem names in the system's zone; unexpected("not a stem: " + stem) otherwise.
std::expected<QDateTime, ScreenshotFailure> stemStart(const QString& stem);

} // namespace vesmar::Screenshots

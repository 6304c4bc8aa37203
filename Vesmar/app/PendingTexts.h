#pragma once

// Message builders the recorder page needs. They give way to the text layer's own builders
// of the same names as soon as those are in; until then they look up the same keys.

#include "app/Recorder.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace vesmar::pending {

QString localizedText(const char* key);
QString localizedFormat(const char* key, const QStringList& arguments);
QString percentText(double fraction);
QString gigabytesText(qint64 bytes);
QString secondsText(double seconds);
QString timeText(const QDateTime& at);
QString longDateTimeText(const QDateTime& at);

QString modelStateText(std::optional<double> progress);
QString startFailureText(const StartFailure& failure);
QString interruptedFinishedText(int count);
QString sleepStopTitle(const QDateTime& at);
QString liveTranscriptProblemText(const TranscriptFailure& failure, bool ended);
std::optional<QString> transcriptInJSONText(const TranscriptFailure& failure);
QString recordingFailureText(const RecordingError& error);
QString gapText(const AudioGap& gap);
QString interruptedTitle(int count);
QString interruptedLineText(const QDateTime& startedAt, double duration);
// The elapsed time of a recording: "m:ss" below an hour, "h:mm:ss" from then on.
QString elapsedTimeText(double seconds);

} // namespace vesmar::pending

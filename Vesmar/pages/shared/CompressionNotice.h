#pragma once

#include "meetings/MeetingFiles.h"

#include <QString>
#include <QVariantMap>

#include <functional>

namespace vesmar {

class RecordingsModel;

// The notice of a running compression batch, as the recordings page and the meeting page
// show it: the meeting being compressed with its progress, how many wait, and a stop button.
namespace CompressionNotice {

// The stop button's action.
inline const QString stopAction = QStringLiteral("stopCompression");

// A notice row; empty while nothing is compressed. name: what the meeting is called.
QVariantMap notice(const RecordingsModel& recordings, const std::function<QString(const MeetingFiles&)>& name);

// Carries out the notice's action; false for any other.
bool act(RecordingsModel& recordings, const QString& action);

} // namespace CompressionNotice
} // namespace vesmar

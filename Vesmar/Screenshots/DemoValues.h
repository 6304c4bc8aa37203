#pragma once

#include "meetings/MeetingsFolder.h"

#include <QDateTime>
#include <QString>

namespace vesmar::Screenshots {

// 2026-12-04 at the hour and minute, local wall-clock time of the machine; invalid when
// the zone skips that time.
QDateTime demoDate(int hour, int minute = 0);
// The demo user's home inside the work folder: the settings' home and the run's HOME. The
// views write it as "~", so no picture shows where the run works.
QString demoHome(const QString& work);
// The folders the settings of the stage see: the demo home, its documents folder and the
// demo user's disk mount roots.
MeetingsFolder::Environment demoFolders(const QString& work);
// A meetings folder on an external disk that is not attached.
QString externalFolder();
// A meetings folder synced by a cloud service under the demo home.
QString syncedFolder(const QString& work);

} // namespace vesmar::Screenshots

#pragma once

#include "meetings/MeetingsFolder.h"

#include <QDateTime>
#include <QString>

namespace vesmar::Screenshots {

// 2026-12-04 at the hour and minute, local wall-clock time of the machine; invalid when
// the zone skips that time.
QDateTime demoDate(int hour, int minute = 0);
// The demo user's home: the settings' home and the run's HOME. The views write it as "~";
// texts that give a folder's plain path show it whole, so a run that can puts it at one
// path (useDemoHome); otherwise it lies inside the work folder.
QString demoHome(const QString& work);
// Called once, before the tour builds its stage.
void useDemoHome(const QString& path);
// The folders the settings of the stage see: the demo home, its documents folder and the
// demo user's disk mount roots.
MeetingsFolder::Environment demoFolders(const QString& work);
// A meetings folder on an external disk that is not attached.
QString externalFolder();
// A meetings folder synced by a cloud service under the demo home.
QString syncedFolder(const QString& work);

} // namespace vesmar::Screenshots

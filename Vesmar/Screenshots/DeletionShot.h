#pragma once

#include "Screenshots/ScreenshotRecords.h"

#include "pages/shared/DeleteMeetingsSheet.h"

#include <QList>
#include <QStringList>

#include <expected>

namespace vesmar::Screenshots {

class Stage;

// The delete sheet a shot shows: what is asked, and whether the sheet shows the meetings'
// work being stopped (its working look, with nothing started).
struct DeletionShot {
    MeetingDeletionRequest request;
    bool stopping = false;
};

// One target per stem, in order, from the library's current listing: the meeting's title
// or its untitled name in the interface language, the file count and size of its deletion
// plan, and the given work whether or not it runs. Fails with unexpected("not listed: " +
// stem) for a stem the listing lacks and unexpected("no files listed: " + stem) when the
// plan cannot be made or holds no file.
std::expected<QList<DeletionTarget>, ScreenshotFailure> deletionTargets(const Stage& stage, const QStringList& stems,
                                                                       const QList<RecordingsModel::Work>& work);

} // namespace vesmar::Screenshots

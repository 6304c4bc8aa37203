/*
 * Sorts the meetings newest first, then cuts the sorted list into runs of the same day or month,
 * so a single pass over it is enough.
 */
#include "MeetingSection.h"

#include <algorithm>

namespace vesmar {

QList<MeetingSection> MeetingSection::group(QList<MeetingSummary> meetings, const QDateTime& now, const QTimeZone& zone)
{
    std::sort(meetings.begin(), meetings.end(), &MeetingSummary::newestFirst);
    // Two instants share a calendar day exactly when their dates in the zone are equal.
    const QDate today = now.toTimeZone(zone).date();
    const QDate yesterday = today.addDays(-1);

    QList<MeetingSection> sections;
    for (MeetingSummary& meeting : meetings) {
        const QDate day = meeting.startedAt.toTimeZone(zone).date();
        const Kind kind = day == today       ? Kind::today()
                          : day == yesterday ? Kind::yesterday()
                                             : Kind::monthOf(day.year(), day.month());
        // Only the last section is compared: on 15 May, meetings of 20 May, 15 May and 3 May give
        // May, today and May again.
        if (sections.isEmpty() || !(sections.last().kind == kind))
            sections.append(MeetingSection{kind, {}});
        sections.last().meetings.append(std::move(meeting));
    }
    return sections;
}

} // namespace vesmar

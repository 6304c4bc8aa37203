#pragma once

// Message builders of meeting notifications and in-window ready notices.
#include "notifications/MeetingNotification.h"

#include <QString>
#include <QTimeZone>

namespace vesmar {

// The meeting's name in a notice: its title when it has one (even an empty one), else
// "row.untitledName" with its day and time.
QString notifiedMeetingName(const NotifiedMeeting& meeting, const QTimeZone& zone = QTimeZone::systemTimeZone());
// The text of an in-window ready notice.
QString readyNoticeText(const MeetingNotification& notification, const QTimeZone& zone = QTimeZone::systemTimeZone());
// The body of a system notification.
QString notificationBody(const MeetingNotification::Kind& kind);

} // namespace vesmar

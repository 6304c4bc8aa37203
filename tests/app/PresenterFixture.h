#pragma once

#include "Staging.h"
#include "support/TestSupport.h"

#include "meetings/MeetingLibrary.h"
#include "settings/AppSettings.h"
#include "settings/UserDefaults.h"

#include <QDir>
#include <QVariantMap>

namespace vesmar::test {

// The settings and library a presenter needs, in memory and an empty temporary home.
struct PresenterServices {
    std::shared_ptr<MemoryDefaults> defaults = std::make_shared<MemoryDefaults>();
    AppSettings settings{defaults, QDir::homePath(), nullptr};
    MeetingLibrary library{[this] { return settings.currentMeetingsFolder(); }, std::nullopt, QTimeZone::utc()};
    FixedClock clock;
};

// The texts of a notice's text items, in order.
inline QStringList noticeTexts(const QVariant& notice)
{
    QStringList texts;
    for (const QVariant& item : notice.toMap().value("items").toList())
        if (item.toMap().value("kind") == "text")
            texts.append(item.toMap().value("text").toString());
    return texts;
}

// The actions of a notice's buttons, in order.
inline QStringList noticeActions(const QVariant& notice)
{
    QStringList actions;
    for (const QVariant& item : notice.toMap().value("items").toList())
        for (const QVariant& button : item.toMap().value("buttons").toList())
            actions.append(button.toMap().value("action").toString());
    return actions;
}

inline QStringList symbols(const QVariantList& notices)
{
    QStringList result;
    for (const QVariant& notice : notices)
        result.append(notice.toMap().value("symbol").toString());
    return result;
}

} // namespace vesmar::test

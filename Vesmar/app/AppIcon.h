#pragma once

#include <QIcon>
#include <QString>

// The application's icon for its windows and its notifications: the icon theme's, where the
// desktop entry's icon is installed, else the one built into the program.
namespace vesmar::AppIcon {

// The id the desktop entry, its icon, the windows and the notifications share.
inline const QString name = QStringLiteral("com.example.vesmar");

// The windows' icon.
QIcon window();

// The icon a notification names: the theme icon's name where it is installed, else the file
// URI of a copy of the built-in icon written under folder, since the notification server cannot
// read the program's resources. Empty where neither can be had.
QString forNotifications(const QString& folder);

} // namespace vesmar::AppIcon

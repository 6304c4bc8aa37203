#pragma once

#include <QStringList>

namespace vesmar {

class AppSettings;
class QSettingsDefaults;

// Decides the run's interface language once, before the first window or text exists: from
// the stored choice, the system's preferred languages and the launch arguments. Installs the
// arguments the choice implies on the defaults, the preferred languages on the settings,
// and the texts of the language. Needs the application object.
void setUpInterfaceLanguage(AppSettings& settings, QSettingsDefaults& defaults, const QStringList& preferred);

} // namespace vesmar

#pragma once

#include "settings/InterfaceLanguage.h"
#include "texts/Texts.h"

#include <QStringList>
#include <QVariantMap>

namespace vesmar {

class AppSettings;
class QSettingsDefaults;

// The run's interface and system languages: runInterfaceLanguage, runSystemLanguage and the
// switch live in the text layer (texts/Texts.h).
void setRunLanguages(InterfaceLanguage interface, InterfaceLanguage system);

// Decides the run's interface language from the stored choice, the system's preferred
// languages and the launch arguments; installs the arguments it implies on the defaults,
// the preferred languages on the settings, and the translations of the interface and of
// Qt's own stock texts. Needs the application object.
void setUpInterfaceLanguage(AppSettings& settings, QSettingsDefaults& defaults, const QStringList& preferred);

// Loads the translations of the language into the application; replaces earlier ones.
void installTranslations(InterfaceLanguage language);

} // namespace vesmar

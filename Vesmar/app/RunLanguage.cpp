#include "app/RunLanguage.h"

#include "settings/AppSettings.h"
#include "settings/UserDefaults.h"

namespace vesmar {

void setRunLanguages(InterfaceLanguage interface, InterfaceLanguage system)
{
    setRunSystemLanguage(system);
    switchInterfaceLanguage(interface);
}

void setUpInterfaceLanguage(AppSettings& settings, QSettingsDefaults& defaults, const QStringList& preferred)
{
    const InterfaceLanguageLaunch launch
        = InterfaceLanguageLaunch::make(settings.interfaceLanguage(), preferred, defaults.argumentDomain());
    settings.setSystemLanguages(preferred);
    if (launch.arguments)
        defaults.setArgumentDomain(*launch.arguments);
    setRunLanguages(launch.language, launch.systemLanguage);
}

void installTranslations(InterfaceLanguage language)
{
    switchInterfaceLanguage(language);
}

} // namespace vesmar

#include "app/RunLanguage.h"

#include "settings/AppSettings.h"
#include "settings/UserDefaults.h"
#include "texts/Texts.h"

namespace vesmar {

void setUpInterfaceLanguage(AppSettings& settings, QSettingsDefaults& defaults, const QStringList& preferred)
{
    const InterfaceLanguageLaunch launch
        = InterfaceLanguageLaunch::make(settings.interfaceLanguage(), preferred, defaults.argumentDomain());
    settings.setSystemLanguages(preferred);
    if (launch.arguments)
        defaults.setArgumentDomain(*launch.arguments);
    setRunSystemLanguage(launch.systemLanguage);
    switchInterfaceLanguage(launch.language);
}

} // namespace vesmar

#include "app/RunLanguage.h"

#include "settings/AppSettings.h"
#include "settings/UserDefaults.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <atomic>
#include <memory>

namespace vesmar {

namespace {
std::atomic<InterfaceLanguage> interfaceLanguage{InterfaceLanguage::en};
std::atomic<InterfaceLanguage> systemLanguage{InterfaceLanguage::en};

std::unique_ptr<QTranslator>& appTranslator()
{
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

std::unique_ptr<QTranslator>& qtTranslator()
{
    static std::unique_ptr<QTranslator> translator;
    return translator;
}
} // namespace

InterfaceLanguage runInterfaceLanguage()
{
    return interfaceLanguage.load(std::memory_order_relaxed);
}

InterfaceLanguage runSystemLanguage()
{
    return systemLanguage.load(std::memory_order_relaxed);
}

void setRunLanguages(InterfaceLanguage interface, InterfaceLanguage system)
{
    interfaceLanguage.store(interface, std::memory_order_relaxed);
    systemLanguage.store(system, std::memory_order_relaxed);
}

void setUpInterfaceLanguage(AppSettings& settings, QSettingsDefaults& defaults, const QStringList& preferred)
{
    const InterfaceLanguageLaunch launch
        = InterfaceLanguageLaunch::make(settings.interfaceLanguage(), preferred, defaults.argumentDomain());
    settings.setSystemLanguages(preferred);
    if (launch.arguments)
        defaults.setArgumentDomain(*launch.arguments);
    setRunLanguages(launch.language, launch.systemLanguage);
    installTranslations(launch.language);
}

void installTranslations(InterfaceLanguage language)
{
    const QString code = rawValue(language);
    auto replace = [](std::unique_ptr<QTranslator>& slot, std::unique_ptr<QTranslator> next) {
        if (slot)
            QCoreApplication::removeTranslator(slot.get());
        slot = std::move(next);
        if (slot)
            QCoreApplication::installTranslator(slot.get());
    };
    auto own = std::make_unique<QTranslator>();
    replace(appTranslator(), own->load(QStringLiteral(":/i18n/vesmar_") + code) ? std::move(own) : nullptr);
    // Stock dialogs (file and folder choosers, message boxes) follow the interface language.
    auto stock = std::make_unique<QTranslator>();
    const bool stockLoaded = language != InterfaceLanguage::en
        && stock->load(QStringLiteral("qt_") + code, QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    replace(qtTranslator(), stockLoaded ? std::move(stock) : nullptr);
}

} // namespace vesmar

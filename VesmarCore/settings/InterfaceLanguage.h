#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <array>
#include <optional>

namespace vesmar {

// The two languages the interface speaks.
enum class InterfaceLanguage { pl, en };

inline constexpr std::array<InterfaceLanguage, 2> kAllInterfaceLanguages{InterfaceLanguage::pl, InterfaceLanguage::en};
QString rawValue(InterfaceLanguage language);
std::optional<InterfaceLanguage> interfaceLanguageFromRaw(const QString& raw);
// The first of the preferred language identifiers ("pl-PL", "en-GB", ...) whose language
// is Polish or English; English when none is.
InterfaceLanguage interfaceLanguageFromPreferred(const QStringList& identifiers);

// The user's choice; it takes effect at the next start.
enum class InterfaceLanguageChoice { system, pl, en };

inline constexpr std::array<InterfaceLanguageChoice, 3> kAllInterfaceLanguageChoices{
    InterfaceLanguageChoice::system, InterfaceLanguageChoice::pl, InterfaceLanguageChoice::en};
QString rawValue(InterfaceLanguageChoice choice);
std::optional<InterfaceLanguageChoice> interfaceLanguageChoiceFromRaw(const QString& raw);
InterfaceLanguage languageOf(InterfaceLanguageChoice choice, const QStringList& preferred);

// The decision for one run, made before the application object exists.
struct InterfaceLanguageLaunch {
    static inline const QString argumentKey = QStringLiteral("AppleLanguages");

    InterfaceLanguage language = InterfaceLanguage::en;
    InterfaceLanguage systemLanguage = InterfaceLanguage::en;
    // When present: the whole new launch-argument domain to install for this run.
    std::optional<QVariantMap> arguments;

    // A language list given on the command line wins over the stored choice.
    static InterfaceLanguageLaunch make(InterfaceLanguageChoice choice, const QStringList& preferred,
                                       const QVariantMap& argumentDomain);

    friend bool operator==(const InterfaceLanguageLaunch&, const InterfaceLanguageLaunch&) = default;
};

// The launch-argument domain: "-KEY VALUE" pairs of the command line. A value written as
// "(a, b)" is a list of texts, any other value a text. Arguments that start with "--",
// and a last "-KEY" without a value, are not part of it.
QVariantMap parseLaunchArguments(const QStringList& arguments);

// The system's preferred languages, most preferred first (LANGUAGE, then LANG).
QStringList systemPreferredLanguages();

} // namespace vesmar

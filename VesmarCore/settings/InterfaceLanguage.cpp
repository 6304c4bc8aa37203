/*
 * Decides which of two languages the interface uses for one run, and reads the command-line pairs
 * that can override the stored choice. InterfaceLanguageLaunch::make takes that choice, the
 * preferred languages and a domain such as parseLaunchArguments builds. It tries a readable
 * command-line value first, then a fixed choice, then the system's languages. Lists of identifiers
 * are judged by interfaceLanguageFromPreferred, which gives English when it finds neither
 * language. The functions keep no state between calls.
 */
#include "InterfaceLanguage.h"

#include <QLocale>

#include <algorithm>

namespace vesmar {

QString rawValue(InterfaceLanguage language)
{
    return language == InterfaceLanguage::pl ? QStringLiteral("pl") : QStringLiteral("en");
}

std::optional<InterfaceLanguage> interfaceLanguageFromRaw(const QString& raw)
{
    for (const auto language : kAllInterfaceLanguages) {
        if (rawValue(language) == raw)
            return language;
    }
    return std::nullopt;
}

InterfaceLanguage interfaceLanguageFromPreferred(const QStringList& identifiers)
{
    // The order of the list decides: de-DE, pl-PL, en-GB gives Polish, as German is passed over
    // and English is not reached.
    for (const QString& identifier : identifiers) {
        // QLocale gives C for an identifier it does not know: no language, skipped.
        switch (QLocale(identifier).language()) {
        case QLocale::Polish:
            return InterfaceLanguage::pl;
        case QLocale::English:
            return InterfaceLanguage::en;
        default:
            break;
        }
    }
    return InterfaceLanguage::en;
}

QString rawValue(InterfaceLanguageChoice choice)
{
    switch (choice) {
    case InterfaceLanguageChoice::system:
        return QStringLiteral("system");
    case InterfaceLanguageChoice::pl:
        return QStringLiteral("pl");
    case InterfaceLanguageChoice::en:
        return QStringLiteral("en");
    }
    return {};
}

std::optional<InterfaceLanguageChoice> interfaceLanguageChoiceFromRaw(const QString& raw)
{
    for (const auto choice : kAllInterfaceLanguageChoices) {
        if (rawValue(choice) == raw)
            return choice;
    }
    return std::nullopt;
}

InterfaceLanguage languageOf(InterfaceLanguageChoice choice, const QStringList& preferred)
{
    switch (choice) {
    case InterfaceLanguageChoice::pl:
        return InterfaceLanguage::pl;
    case InterfaceLanguageChoice::en:
        return InterfaceLanguage::en;
    case InterfaceLanguageChoice::system:
        break;
    }
    return interfaceLanguageFromPreferred(preferred);
}

InterfaceLanguageLaunch InterfaceLanguageLaunch::make(InterfaceLanguageChoice choice, const QStringList& preferred,
                                                      const QVariantMap& argumentDomain)
{
    InterfaceLanguageLaunch launch;
    launch.systemLanguage = interfaceLanguageFromPreferred(preferred);

    // A usable command-line value returns with arguments left empty, since the domain already
    // holds it. A value of another type, or a list with an entry that is not a text, is passed
    // over and the stored choice decides. An empty list gives English.
    if (const auto it = argumentDomain.constFind(argumentKey); it != argumentDomain.constEnd()) {
        if (it->typeId() == QMetaType::QStringList) {
            launch.language = interfaceLanguageFromPreferred(it->toStringList());
            return launch;
        }
        if (it->typeId() == QMetaType::QString) {
            launch.language = interfaceLanguageFromPreferred({it->toString()});
            return launch;
        }
        if (it->typeId() == QMetaType::QVariantList) {
            const QVariantList list = it->toList();
            const bool allTexts = std::all_of(list.begin(), list.end(),
                                              [](const QVariant& v) { return v.typeId() == QMetaType::QString; });
            if (allTexts) {
                launch.language = interfaceLanguageFromPreferred(it->toStringList());
                return launch;
            }
        }
    }

    if (choice == InterfaceLanguageChoice::system) {
        launch.language = launch.systemLanguage;
        return launch;
    }
    launch.language = languageOf(choice, preferred);
    // The result replaces the whole domain, so the other entries are copied and only the language
    // key is set anew. Choosing Polish puts a list with the one text pl there.
    QVariantMap arguments = argumentDomain;
    arguments.insert(argumentKey, QStringList{rawValue(launch.language)});
    launch.arguments = std::move(arguments);
    return launch;
}

namespace {

QString unquoted(QString text)
{
    text = text.trimmed();
    // The length test keeps a lone quotation mark from counting as both the opening and the
    // closing one.
    if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
        return text.mid(1, text.size() - 2);
    return text;
}

QVariant launchValue(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.size() >= 2 && trimmed.startsWith(QLatin1Char('(')) && trimmed.endsWith(QLatin1Char(')'))) {
        QStringList items;
        const QString inner = trimmed.mid(1, trimmed.size() - 2);
        if (!inner.trimmed().isEmpty()) {
            for (const QString& part : inner.split(QLatin1Char(',')))
                items.append(unquoted(part));
        }
        return items;
    }
    return unquoted(text);
}

} // namespace

QVariantMap parseLaunchArguments(const QStringList& arguments)
{
    // For the arguments app, -AppleLanguages, (pl, en) the domain gets the key AppleLanguages with
    // a list of pl and en. A key given twice keeps its last value.
    QVariantMap domain;
    // The first argument is the program.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument.size() < 2 || !argument.startsWith(QLatin1Char('-')) || argument.startsWith(QLatin1String("--")))
            continue;
        if (i + 1 >= arguments.size())
            break;
        domain.insert(argument.mid(1), launchValue(arguments[i + 1]));
        // Steps over the value, so that one starting with a dash is not read as the next key.
        ++i;
    }
    return domain;
}

QStringList systemPreferredLanguages()
{
    return QLocale::system().uiLanguages();
}

} // namespace vesmar

#include "settings/InterfaceLanguage.h"

#include <gtest/gtest.h>

using namespace vesmar;

namespace {

using IL = InterfaceLanguage;
using Choice = InterfaceLanguageChoice;

TEST(InterfaceLanguage, PreferredListsResolveToTheFirstKnownLanguage)
{
    const struct {
        QStringList preferred;
        IL expected;
    } cases[] = {
        {{"de-DE", "pl-PL", "en-US"}, IL::pl},
        {{"en-GB", "pl-PL"}, IL::en},
        {{"fr-FR", "de-DE"}, IL::en},
        {{}, IL::en},
        {{"zz", "pl"}, IL::pl},
        {{"pl_PL"}, IL::pl},
    };
    for (const auto& c : cases)
        EXPECT_EQ(interfaceLanguageFromPreferred(c.preferred), c.expected) << c.preferred.join(",").toStdString();
}

TEST(InterfaceLanguage, LaunchDecisionTable)
{
    const QVariantMap empty;
    const QVariantMap other{{"Other", "x"}};
    const struct {
        const char* name;
        Choice choice;
        QStringList preferred;
        QVariantMap domain;
        IL language;
        IL systemLanguage;
        std::optional<QVariantMap> arguments;
    } cases[] = {
        {"system follows the system", Choice::system, {"de-DE", "pl-PL", "en-US"}, empty, IL::pl, IL::pl, std::nullopt},
        {"system without a known language", Choice::system, {"fr-FR", "de-DE"}, empty, IL::en, IL::en, std::nullopt},
        {"a chosen language rewrites the domain", Choice::pl, {"en-GB", "pl-PL"}, other, IL::pl, IL::en,
         QVariantMap{{"Other", "x"}, {"AppleLanguages", QStringList{"pl"}}}},
        {"a list on the command line wins", Choice::en, {"en-GB"}, QVariantMap{{"AppleLanguages", QStringList{"pl", "en"}}},
         IL::pl, IL::en, std::nullopt},
        {"a single text on the command line", Choice::pl, {"pl-PL"}, QVariantMap{{"AppleLanguages", "en-US"}}, IL::en,
         IL::pl, std::nullopt},
        {"a number on the command line is no language list", Choice::en, {"pl-PL"},
         QVariantMap{{"AppleLanguages", 42}}, IL::en, IL::pl, QVariantMap{{"AppleLanguages", QStringList{"en"}}}},
    };
    for (const auto& c : cases) {
        const auto launch = InterfaceLanguageLaunch::make(c.choice, c.preferred, c.domain);
        EXPECT_EQ(launch.language, c.language) << c.name;
        EXPECT_EQ(launch.systemLanguage, c.systemLanguage) << c.name;
        EXPECT_EQ(launch.arguments, c.arguments) << c.name;
    }
}

TEST(InterfaceLanguage, RawValuesReadOnlyTheirOwnTexts)
{
    EXPECT_EQ(interfaceLanguageChoiceFromRaw("system"), Choice::system);
    EXPECT_EQ(interfaceLanguageChoiceFromRaw("pl"), Choice::pl);
    EXPECT_EQ(interfaceLanguageChoiceFromRaw("en"), Choice::en);
    EXPECT_EQ(interfaceLanguageChoiceFromRaw("de"), std::nullopt);
    EXPECT_EQ(interfaceLanguageChoiceFromRaw("PL"), std::nullopt);
    EXPECT_EQ(interfaceLanguageFromRaw("system"), std::nullopt);
}

TEST(InterfaceLanguage, LaunchArgumentsAreKeyValuePairs)
{
    const QVariantMap domain = parseLaunchArguments(
        {"vesmar", "-AppleLanguages", "(pl, \"en\")", "--screenshots", "/tmp/x", "-offlineMode", "false", "-dangling"});
    EXPECT_EQ(domain.value("AppleLanguages"), QVariant(QStringList{"pl", "en"}));
    EXPECT_EQ(domain.value("offlineMode"), QVariant(QString("false")));
    EXPECT_FALSE(domain.contains("-screenshots"));
    EXPECT_FALSE(domain.contains("dangling"));
    EXPECT_EQ(parseLaunchArguments({"vesmar", "-AppleLanguages", "()"}).value("AppleLanguages"),
              QVariant(QStringList{}));
}

} // namespace

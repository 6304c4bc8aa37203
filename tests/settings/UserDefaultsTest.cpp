#include "settings/UserDefaults.h"

#include "support/TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vesmar;

TEST(UserDefaults, MemoryDefaultsKeepTextsApart)
{
    MemoryDefaults a;
    MemoryDefaults b;
    EXPECT_EQ(a.stringForKey("k"), std::nullopt);
    a.setString("k", "v");
    EXPECT_EQ(a.stringForKey("k"), "v");
    EXPECT_EQ(b.stringForKey("k"), std::nullopt);
    a.removeObject("k");
    EXPECT_EQ(a.stringForKey("k"), std::nullopt);
}

TEST(UserDefaults, SettingsFileKeepsTextsExactlyAndLaunchArgumentsWinForTheRun)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Vesmar.conf");
    const QString awkward = QString::fromUtf8(R"({"a":"x,y\/z","b":"@Variant","c":"zażółć;#=\n"})");
    {
        QSettingsDefaults defaults(path, {});
        defaults.setString("modelChoices", awkward);
        defaults.setString("recentMeetingLanguages", "pl,en");
        defaults.setString("offlineMode", "true");
        defaults.setString("modelChoices.unreadable-20250101T000000Z", "x");
        defaults.sync();
    }
    QSettingsDefaults defaults(path, QVariantMap{{"offlineMode", "false"}, {"AppleLanguages", QStringList{"pl"}}});
    EXPECT_EQ(defaults.stringForKey("modelChoices"), awkward);
    EXPECT_EQ(defaults.stringForKey("recentMeetingLanguages"), "pl,en");
    EXPECT_EQ(defaults.stringForKey("offlineMode"), "false");
    EXPECT_EQ(defaults.stringForKey("AppleLanguages"), std::nullopt);
    EXPECT_EQ(defaults.stringForKey("modelChoices.unreadable-20250101T000000Z"), "x");
    defaults.removeObject("modelChoices");
    EXPECT_EQ(defaults.stringForKey("modelChoices"), std::nullopt);
}

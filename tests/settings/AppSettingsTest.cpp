#include "settings/AppSettings.h"

#include "SettingsFakes.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace vesmar;
using namespace vesmar::test;

namespace {

const QDateTime kNow(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC);
const QString kStamp = "20260304T050607";

class Settings : public ::testing::Test {
protected:
    std::unique_ptr<AppSettings> make(std::shared_ptr<NetworkGate> gate = nullptr)
    {
        return std::make_unique<AppSettings>(defaults, "/home/ann", std::move(gate), clock);
    }
    std::optional<QString> stored(const QString& key) const { return defaults->stringForKey(key); }

    std::shared_ptr<MemoryDefaults> defaults = std::make_shared<MemoryDefaults>();
    FixedClock clock{kNow};
};

TEST_F(Settings, EmptyDefaultsGiveEveryDefaultAndWriteOnlyTheMeetingsFolder)
{
    auto gate = std::make_shared<NetworkGate>(true, NetworkGate::LibraryLocks{});
    gate->setOffline(false);
    const auto s = make(gate);
    EXPECT_EQ(s->interfaceLanguage(), InterfaceLanguageChoice::system);
    EXPECT_TRUE(s->offlineMode());
    EXPECT_TRUE(gate->isOffline());
    EXPECT_EQ(s->notificationSwitches(), (MeetingNotifierSwitches{true, true, true}));
    EXPECT_FALSE(s->compressAfterFinal());
    EXPECT_EQ(s->finalTranscriptModel(), FinalModel::largeV3);
    EXPECT_EQ(s->liveTextDirection(), LiveTextDirection::newestAtBottom);
    EXPECT_TRUE(s->extractTemplates().isEmpty());
    EXPECT_EQ(s->modelChoices(), ModelChoices{});
    EXPECT_EQ(s->knowledgeBase(), std::nullopt);
    EXPECT_EQ(s->thisIsMe(), std::nullopt);
    EXPECT_EQ(s->meetingsFolder(), MeetingsFolder::defaultURL());
    EXPECT_EQ(defaults->values().keys(), QStringList{"meetingsFolder"});
}

TEST_F(Settings, StoredTextsReadExactly)
{
    const struct {
        const char* key;
        const char* text;
        std::function<bool(const AppSettings&)> holds;
    } cases[] = {
        {"offlineMode", "false", [](const AppSettings& s) { return !s.offlineMode(); }},
        {"offlineMode", "TRUE", [](const AppSettings& s) { return s.offlineMode(); }},
        {"offlineMode", "False", [](const AppSettings& s) { return s.offlineMode(); }},
        {"notifyTranscriptReady", "0", [](const AppSettings& s) { return s.notifyTranscriptReady(); }},
        {"notifyExtractsReady", "false", [](const AppSettings& s) { return !s.notifyExtractsReady(); }},
        {"compressAfterFinal", "1", [](const AppSettings& s) { return !s.compressAfterFinal(); }},
        {"compressAfterFinal", "true", [](const AppSettings& s) { return s.compressAfterFinal(); }},
        {"interfaceLanguage", "de", [](const AppSettings& s) { return s.interfaceLanguage() == InterfaceLanguageChoice::system; }},
        {"interfaceLanguage", "pl", [](const AppSettings& s) { return s.interfaceLanguage() == InterfaceLanguageChoice::pl; }},
        {"finalTranscriptModel", "turbo", [](const AppSettings& s) { return s.finalTranscriptModel() == FinalModel::turbo; }},
        {"liveTextDirection", "newestAtTop", [](const AppSettings& s) { return s.liveTextDirection() == LiveTextDirection::newestAtTop; }},
        {"recentMeetingLanguages", "pl,,xx,en,pl,de,fr",
         [](const AppSettings& s) {
             return s.recentMeetingLanguages()
                 == QList<TranscriptLanguage>{TranscriptLanguage::pl, TranscriptLanguage::en, TranscriptLanguage::de};
         }},
        {"thisIsMe", R"({"name":" Ada  Lis "})", [](const AppSettings& s) { return s.thisIsMe()->name == "Ada Lis"; }},
        {"thisIsMe", "{", [](const AppSettings& s) { return !s.thisIsMe(); }},
        {"meetingsFolder", "", [](const AppSettings& s) { return s.meetingsFolder() == MeetingsFolder::defaultURL(); }},
        {"meetingsFolder", "/data/meetings/", [](const AppSettings& s) { return s.meetingsFolder() == "/data/meetings/"; }},
    };
    for (const auto& c : cases) {
        defaults = std::make_shared<MemoryDefaults>();
        defaults->setString(c.key, c.text);
        const auto s = make();
        EXPECT_TRUE(c.holds(*s)) << c.key << " = " << c.text;
        // Texts that do not read are left as they are.
        if (QString(c.key) != "meetingsFolder") {
            EXPECT_EQ(stored(c.key), QString(c.text)) << c.key;
        }
    }
}

TEST_F(Settings, UnreadableTemplatesAreSetAsideAndTheRestKept)
{
    const QString text = R"([{"name":"Weekly risks","instruction":"List risks"},{"name":5,"instruction":"x"}])";
    defaults->setString("extractTemplates", text);
    const auto s = make();
    EXPECT_EQ(s->extractTemplates(), (QList<ExtractTemplate>{{"Weekly risks", "List risks"}}));
    const QString aside = "extractTemplates.unreadable-" + kStamp;
    EXPECT_EQ(s->extractTemplatesSetAside(), aside);
    EXPECT_EQ(stored(aside), text);
    EXPECT_EQ(stored("extractTemplates"), R"([{"instruction":"List risks","name":"Weekly risks"}])");
    EXPECT_EQ(aside.count('-'), 1);

    defaults = std::make_shared<MemoryDefaults>();
    defaults->setString("extractTemplates", "not json");
    const auto notJSON = make();
    EXPECT_TRUE(notJSON->extractTemplates().isEmpty());
    EXPECT_EQ(stored("extractTemplates"), "[]");
    EXPECT_EQ(stored(aside), "not json");
}

TEST_F(Settings, TemplatesOfOneIdentityKeepTheFirstWithoutSettingAside)
{
    const auto read = AppSettings::readTemplates(
        R"([{"name":"Weekly Risks","instruction":"a"},{"name":"weekly - risks!","instruction":"b"},)"
        R"({"name":"  Summary ","instruction":"c"},{"name":"  ","instruction":"d"}])");
    EXPECT_EQ(read.templates, (QList<ExtractTemplate>{{"Weekly Risks", "a"}}));
    EXPECT_FALSE(read.allRead); // the built-in name and the blank one
    const auto repeats = AppSettings::readTemplates(R"([{"name":"A b","instruction":"a"},{"name":"a B","instruction":"b"}])");
    EXPECT_TRUE(repeats.allRead);
    EXPECT_EQ(repeats.templates.size(), 1);
}

TEST_F(Settings, UnreadableModelChoicesAreSetAsideWithANoticeThatOutlivesARestart)
{
    defaults->setString("modelChoices", "{nope");
    {
        const auto s = make();
        const QString aside = "modelChoices.unreadable-" + kStamp;
        EXPECT_EQ(s->modelChoices(), ModelChoices{});
        EXPECT_EQ(stored(aside), "{nope");
        EXPECT_EQ(stored("modelChoices"), ModelChoices{}.jsonText());
        EXPECT_EQ(stored("modelChoicesSetAside"), "none:" + aside);
        EXPECT_EQ(s->modelChoicesSetAside(), (ModelChoicesSetAside{aside, true}));
    }
    clock.advance(std::chrono::hours(1));
    const auto restarted = make();
    EXPECT_EQ(restarted->modelChoicesSetAside(), (ModelChoicesSetAside{"modelChoices.unreadable-" + kStamp, true}));
    EXPECT_EQ(defaults->values().size(), 4); // folder, choices, notice, copy

    QSignalSpy spy(restarted.get(), &AppSettings::modelChoicesSetAsideChanged);
    restarted->dismissModelChoicesSetAside();
    restarted->dismissModelChoicesSetAside();
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(stored("modelChoicesSetAside"), std::nullopt);
}

TEST_F(Settings, SkippedServersKeepTheRestAndSaySome)
{
    defaults->setString("modelChoices",
                        R"({"servers":[{"id":"a","address":"https://a.example","place":"cloud","label":"A"},)"
                        R"({"id":"b","address":"https://b.example","place":"cloud"}]})");
    const auto s = make();
    EXPECT_EQ(s->modelChoices().servers.size(), 1);
    EXPECT_EQ(stored("modelChoicesSetAside"), "some:modelChoices.unreadable-" + kStamp);
    EXPECT_EQ(ModelChoices::read(stored("modelChoices")).skipped, 0);
}

TEST_F(Settings, UnreadableKnowledgeBaseIsRemovedAndCopied)
{
    defaults->setString("knowledgeBase", R"({"address":"https://kb.example","place":"cloud","label":"","storeID":"v"})");
    const auto s = make();
    EXPECT_EQ(s->knowledgeBase(), std::nullopt);
    EXPECT_EQ(stored("knowledgeBase"), std::nullopt);
    EXPECT_TRUE(stored("knowledgeBase.unreadable-" + kStamp));
    EXPECT_EQ(s->knowledgeBaseSetAside(), "knowledgeBase.unreadable-" + kStamp);
}

TEST_F(Settings, SettersWriteTheirKeysAndNotifyOnlyOnChange)
{
    auto gate = std::make_shared<NetworkGate>(true, NetworkGate::LibraryLocks{});
    const auto s = make(gate);
    QSignalSpy offline(s.get(), &AppSettings::offlineModeChanged);
    s->setOfflineMode(true);
    EXPECT_EQ(offline.count(), 0);
    EXPECT_EQ(stored("offlineMode"), "true");
    s->setOfflineMode(false);
    EXPECT_EQ(offline.count(), 1);
    EXPECT_FALSE(gate->isOffline());

    s->setThisIsMe(ThisIsMe::make("Ada"));
    EXPECT_EQ(stored("thisIsMe"), R"({"name":"Ada"})");
    s->setThisIsMe(std::nullopt);
    EXPECT_EQ(stored("thisIsMe"), std::nullopt);
    s->setFinalTranscriptModel(FinalModel::turbo);
    EXPECT_EQ(stored("finalTranscriptModel"), "turbo");
    s->setNotifyRecordingEnded(false);
    EXPECT_EQ(stored("notifyRecordingEnded"), "false");
}

} // namespace

#include "meetings/MeetingLanguageMenu.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace vesmar;
using L = TranscriptLanguage;

namespace {

std::vector<L> langs(std::initializer_list<L> l) { return l; }

int position(const std::vector<L>& list, L language)
{
    return static_cast<int>(std::find(list.begin(), list.end(), language) - list.begin());
}

} // namespace

TEST(MeetingLanguageMenuTest, TopComesFromRecentThenSystemLanguages)
{
    struct Case {
        std::vector<L> recent;
        QStringList preferred;
        std::vector<L> top;
    };
    const Case cases[] = {
        {{L::de, L::pl}, {"pl-PL", "en-US"}, {L::de, L::pl, L::en}},
        {{L::fr, L::de, L::it}, {"pl-PL"}, {L::fr, L::de, L::it}},
        {{}, {"zh-Hans-CN", "ja-JP"}, {L::en}},
        {{}, {"en-GB", "en-US", "pt-BR"}, {L::en, L::pt}},
        {{}, {}, {L::en}},
    };
    for (const Case& c : cases) {
        const auto menu = MeetingLanguageMenu::make(c.recent, c.preferred, InterfaceLanguage::en);
        EXPECT_EQ(menu.top, c.top);
        EXPECT_EQ(menu.top.size() + menu.others.size(), 25u);
        for (L language : transcriptLanguage::allCases()) {
            const bool inTop = position(menu.top, language) < static_cast<int>(menu.top.size());
            const bool inOthers = position(menu.others, language) < static_cast<int>(menu.others.size());
            EXPECT_NE(inTop, inOthers) << transcriptLanguage::code(language).toStdString();
        }
    }
}

TEST(MeetingLanguageMenuTest, OthersAreSortedByNameInTheInterfaceLanguage)
{
    const auto english = MeetingLanguageMenu::make({L::en}, {}, InterfaceLanguage::en);
    for (std::size_t i = 1; i < english.others.size(); ++i) {
        EXPECT_LT(QString::compare(localizedName(english.others[i - 1], InterfaceLanguage::en),
                                   localizedName(english.others[i], InterfaceLanguage::en)),
                  0);
    }
    EXPECT_EQ(english.others.front(), L::bg); // Bulgarian

    // Polish: Łotewski (lv) and Litewski (lt) sort between names on L and on M, not after Z.
    const auto polish = MeetingLanguageMenu::make({L::en}, {}, InterfaceLanguage::pl);
    EXPECT_EQ(localizedName(L::lv, InterfaceLanguage::pl), QStringLiteral("Łotewski"));
    EXPECT_EQ(localizedName(L::de, InterfaceLanguage::pl), QStringLiteral("Niemiecki"));
    EXPECT_LT(position(polish.others, L::lt), position(polish.others, L::lv));
    EXPECT_LT(position(polish.others, L::lv), position(polish.others, L::mt)); // Maltański
    EXPECT_LT(position(polish.others, L::lv), position(polish.others, L::de));
}

TEST(MeetingLanguageMenuTest, EnglishNamesStayAsGiven)
{
    EXPECT_EQ(localizedName(L::de, InterfaceLanguage::en), QStringLiteral("German"));
    EXPECT_EQ(localizedName(L::pl, InterfaceLanguage::en), QStringLiteral("Polish"));
}

TEST(MeetingLanguageMenuTest, RecentListReadsAndWrites)
{
    EXPECT_EQ(MeetingLanguageMenu::parseRecent(QStringLiteral("pl,,en,xx,pl,de,fr")), langs({L::pl, L::en, L::de}));
    EXPECT_EQ(MeetingLanguageMenu::parseRecent(QStringLiteral("PL")), langs({}));
    EXPECT_EQ(MeetingLanguageMenu::parseRecent(QStringLiteral("en, pl")), langs({L::en}));
    EXPECT_EQ(MeetingLanguageMenu::parseRecent(std::nullopt), langs({}));

    EXPECT_EQ(MeetingLanguageMenu::putFirst(L::en, {L::pl, L::en, L::de}), langs({L::en, L::pl, L::de}));
    EXPECT_EQ(MeetingLanguageMenu::putFirst(L::fr, {L::pl, L::en, L::de}), langs({L::fr, L::pl, L::en}));
    EXPECT_EQ(MeetingLanguageMenu::putFirst(L::pl, {}), langs({L::pl}));

    EXPECT_EQ(MeetingLanguageMenu::joinRecent({L::en, L::pl}), QStringLiteral("en,pl"));
    EXPECT_EQ(MeetingLanguageMenu::joinRecent({}), QString());
}

TEST(MeetingLanguageMenuTest, LocaleIdentifiersAndInterfaceLanguages)
{
    EXPECT_EQ(transcriptLanguageForLocaleIdentifier("pl_PL"), L::pl);
    EXPECT_EQ(transcriptLanguageForLocaleIdentifier("pl-PL"), L::pl);
    EXPECT_EQ(transcriptLanguageForLocaleIdentifier("pt-BR"), L::pt);
    EXPECT_EQ(transcriptLanguageForLocaleIdentifier(""), std::nullopt);
    EXPECT_EQ(transcriptLanguageForLocaleIdentifier("ja-JP"), std::nullopt);
    EXPECT_EQ(transcriptLanguageForLocaleIdentifier("zh-Hans-CN"), std::nullopt);

    for (L language : transcriptLanguage::allCases())
        EXPECT_EQ(isInterfaceLanguage(language), language == L::pl || language == L::en);
}

/*
 * Pins how the 25 transcript languages split into a short top list and a rest sorted by name, and
 * how the stored list of recent languages is read, updated and written. MeetingLanguageMenu::make
 * gets the recent languages, the system's locale identifiers and the interface language, and its
 * two lists are compared with exact results or checked pair by pair. The language names and the
 * lookup of locale identifiers are tested on their own.
 */
#include "meetings/MeetingLanguageMenu.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace vesmar;
using L = TranscriptLanguage;

namespace {

// A braced list is not an expression, so EXPECT_EQ cannot take one as an operand. This call turns
// it into a QList, and its parentheses keep the commas from splitting the macro's arguments.
QList<L> langs(std::initializer_list<L> l) { return l; }

// indexOf gives -1 for a language that is not in the list, which compares as lying before every
// index, so callers ask about languages they know to be present.
int position(const QList<L>& list, L language)
{
    return static_cast<int>(list.indexOf(language));
}

QString nameOf(L language, InterfaceLanguage interface)
{
    return transcriptLanguage::localizedName(language, interface);
}

} // namespace

TEST(MeetingLanguageMenuTest, TopComesFromRecentThenSystemLanguages)
{
    struct Case {
        QList<L> recent;
        QStringList preferred;
        QList<L> top;
    };
    // Recent languages come first in their own order, then system languages fill the places left,
    // up to three. In the first row pl-PL repeats a recent language and only en is added; in the
    // second, three recent ones leave no place for pl. Identifiers without a supported language
    // are passed over, en-GB and en-US count once, and English stands in when nothing is found.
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
        EXPECT_EQ(menu.top.size() + menu.others.size(), 25);
        // The sum of sizes would let a duplicate hide a missing language, so each one is also
        // counted across both lists. With en and pt on top, 23 remain in others.
        for (L language : transcriptLanguage::allCases())
            EXPECT_EQ(menu.top.count(language) + menu.others.count(language), 1)
                << transcriptLanguage::code(language).toStdString();
    }
}

TEST(MeetingLanguageMenuTest, OthersAreSortedByNameInTheInterfaceLanguage)
{
    const auto english = MeetingLanguageMenu::make({L::en}, {}, InterfaceLanguage::en);
    for (qsizetype i = 1; i < english.others.size(); ++i) {
        // Comparing by code unit is enough for English names, which are ASCII with a capital
        // first. It would not do for Polish, where Ł is U+0141.
        EXPECT_LT(QString::compare(nameOf(english.others[i - 1], InterfaceLanguage::en),
                                   nameOf(english.others[i], InterfaceLanguage::en)),
                  0);
    }
    EXPECT_EQ(english.others.front(), L::bg); // Bulgarian

    // Polish: Łotewski (lv) and Litewski (lt) sort between names on L and on M, not after Z.
    const auto polish = MeetingLanguageMenu::make({L::en}, {}, InterfaceLanguage::pl);
    EXPECT_EQ(nameOf(L::lv, InterfaceLanguage::pl), QStringLiteral("Łotewski"));
    EXPECT_EQ(nameOf(L::de, InterfaceLanguage::pl), QStringLiteral("Niemiecki"));
    EXPECT_LT(position(polish.others, L::lt), position(polish.others, L::lv));
    EXPECT_LT(position(polish.others, L::lv), position(polish.others, L::mt)); // Maltański
    EXPECT_LT(position(polish.others, L::lv), position(polish.others, L::de));
}

TEST(MeetingLanguageMenuTest, NamesOfAllLanguagesInBothInterfaceLanguages)
{
    // English names stay as given; Polish ones get an upper-case first letter.
    const struct {
        L language;
        const char* english;
        const char* polish;
    } names[] = {
        {L::bg, "Bulgarian", "Bułgarski"},   {L::cs, "Czech", "Czeski"},          {L::da, "Danish", "Duński"},
        {L::de, "German", "Niemiecki"},      {L::el, "Greek", "Grecki"},          {L::en, "English", "Angielski"},
        {L::es, "Spanish", "Hiszpański"},    {L::et, "Estonian", "Estoński"},     {L::fi, "Finnish", "Fiński"},
        {L::fr, "French", "Francuski"},      {L::hr, "Croatian", "Chorwacki"},    {L::hu, "Hungarian", "Węgierski"},
        {L::it, "Italian", "Włoski"},        {L::lt, "Lithuanian", "Litewski"},   {L::lv, "Latvian", "Łotewski"},
        {L::mt, "Maltese", "Maltański"},     {L::nl, "Dutch", "Niderlandzki"},    {L::pl, "Polish", "Polski"},
        {L::pt, "Portuguese", "Portugalski"}, {L::ro, "Romanian", "Rumuński"},    {L::ru, "Russian", "Rosyjski"},
        {L::sk, "Slovak", "Słowacki"},       {L::sl, "Slovenian", "Słoweński"},   {L::sv, "Swedish", "Szwedzki"},
        {L::uk, "Ukrainian", "Ukraiński"},
    };
    // A language added to allCases() stops the test here until the table has a row for it.
    ASSERT_EQ(std::size(names), transcriptLanguage::allCases().size());
    for (const auto& n : names) {
        EXPECT_EQ(nameOf(n.language, InterfaceLanguage::en), QString::fromUtf8(n.english));
        EXPECT_EQ(nameOf(n.language, InterfaceLanguage::pl), QString::fromUtf8(n.polish));
    }
}

TEST(MeetingLanguageMenuTest, PolishOrderFollowsPolishCollation)
{
    const auto polish = MeetingLanguageMenu::make({L::en}, {}, InterfaceLanguage::pl);
    // en is absent because it is on top. The letter ł also sorts after l inside a word, so
    // Słowacki and Słoweński precede Szwedzki; by code unit, ł (U+0142) would put them behind it.
    EXPECT_EQ(polish.others, langs({L::bg, L::hr, L::cs, L::da, L::et, L::fi, L::fr, L::el, L::es, L::lt, L::lv,
                                    L::mt, L::nl, L::de, L::pl, L::pt, L::ru, L::ro, L::sk, L::sl, L::sv, L::uk,
                                    L::hu, L::it}));
}

TEST(MeetingLanguageMenuTest, RecentListReadsAndWrites)
{
    // The empty item, the unknown xx and the second pl are skipped without taking a place; pl, en
    // and de then fill the three places, so fr is dropped.
    EXPECT_EQ(MeetingLanguageMenu::parseRecent(QStringLiteral("pl,,en,xx,pl,de,fr")), langs({L::pl, L::en, L::de}));
    EXPECT_EQ(MeetingLanguageMenu::parseRecent(QStringLiteral("PL")), langs({}));
    // Items are not trimmed: " pl" with its space is no code. joinRecent therefore has to write
    // bare commas for its text to be read back.
    EXPECT_EQ(MeetingLanguageMenu::parseRecent(QStringLiteral("en, pl")), langs({L::en}));
    EXPECT_EQ(MeetingLanguageMenu::parseRecent(std::nullopt), langs({}));

    // A language already in the list moves to the front without a second copy. A new one pushes
    // the last out when three are there: fr before pl, en, de drops de.
    EXPECT_EQ(MeetingLanguageMenu::putFirst(L::en, {L::pl, L::en, L::de}), langs({L::en, L::pl, L::de}));
    EXPECT_EQ(MeetingLanguageMenu::putFirst(L::fr, {L::pl, L::en, L::de}), langs({L::fr, L::pl, L::en}));
    EXPECT_EQ(MeetingLanguageMenu::putFirst(L::pl, {}), langs({L::pl}));

    EXPECT_EQ(MeetingLanguageMenu::joinRecent({L::en, L::pl}), QStringLiteral("en,pl"));
    EXPECT_EQ(MeetingLanguageMenu::joinRecent({}), QString());
}

TEST(MeetingLanguageMenuTest, LocaleIdentifiersAndInterfaceLanguages)
{
    EXPECT_EQ(transcriptLanguage::forLocaleIdentifier("pl_PL"), L::pl);
    EXPECT_EQ(transcriptLanguage::forLocaleIdentifier("pl-PL"), L::pl);
    EXPECT_EQ(transcriptLanguage::forLocaleIdentifier("pt-BR"), L::pt);
    EXPECT_EQ(transcriptLanguage::forLocaleIdentifier(""), std::nullopt);
    EXPECT_EQ(transcriptLanguage::forLocaleIdentifier("ja-JP"), std::nullopt);
    EXPECT_EQ(transcriptLanguage::forLocaleIdentifier("zh-Hans-CN"), std::nullopt);

    for (L language : transcriptLanguage::allCases())
        EXPECT_EQ(transcriptLanguage::isInterfaceLanguage(language), language == L::pl || language == L::en);
}

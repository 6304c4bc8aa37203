/*
 * Checks the run-wide text functions by switching the interface language between English and
 * Polish and comparing whole sentences. The language is state shared by the run:
 * switchInterfaceLanguage sets it, and the lookup, format, count and list functions read it, as do
 * Qt's default locale and Qt's own translations. A test therefore has to switch before it expects
 * text in a given language. The Polish cases carry most of the weight, since Polish needs three
 * plural forms where English needs two.
 */
#include "texts/Texts.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace vesmar {
namespace {

// Every test leaves the run in English, as it starts.
class Texts : public ::testing::Test {
protected:
    // GoogleTest runs this even after a fatal assertion has ended the test body, so a failure
    // halfway through a Polish section can't make the next test fail too.
    void TearDown() override { switchInterfaceLanguage(InterfaceLanguage::en); }
};

TEST_F(Texts, LookUpInTheRunLanguage)
{
    switchInterfaceLanguage(InterfaceLanguage::en);
    EXPECT_EQ(runInterfaceLanguage(), InterfaceLanguage::en);
    EXPECT_EQ(localizedText("record.start"), QStringLiteral("Start Recording"));
    EXPECT_EQ(QString::fromUtf8(interfaceLocaleName()), QStringLiteral("en"));

    switchInterfaceLanguage(InterfaceLanguage::pl);
    EXPECT_EQ(runInterfaceLanguage(), InterfaceLanguage::pl);
    EXPECT_EQ(localizedText("record.start"), QStringLiteral("Rozpocznij nagrywanie"));
    EXPECT_EQ(interfaceLocale().language(), QLocale::Polish);
    EXPECT_EQ(QLocale().language(), QLocale::Polish) << "the default locale follows the interface";

    // Going back shows that a switch replaces the earlier language, both for the texts and for the
    // default locale, instead of stacking on top of it.
    switchInterfaceLanguage(InterfaceLanguage::en);
    EXPECT_EQ(localizedText("record.start"), QStringLiteral("Start Recording"));
    EXPECT_EQ(QLocale().language(), QLocale::English);
}

// Qt's own dialogs (the file chooser's buttons) speak the interface language.
TEST_F(Texts, QtsOwnTextsFollowTheInterfaceLanguage)
{
    struct Case {
        const char* context;
        const char* text;
        const char* polish;
    };
    const Case cases[] = {{"QPlatformTheme", "Cancel", "Anuluj"}, {"QPlatformTheme", "Open", "Otw\u00f3rz"},
                          {"QPlatformTheme", "Save", "Zachowaj"}};
    switchInterfaceLanguage(InterfaceLanguage::pl);
    for (const Case& c : cases)
        EXPECT_EQ(QCoreApplication::translate(c.context, c.text), QString::fromUtf8(c.polish)) << c.text;
    // QCoreApplication::translate returns its source text when no installed translator knows it.
    // Expecting c.text here fails if the Polish Qt translations are still active after the switch.
    switchInterfaceLanguage(InterfaceLanguage::en);
    for (const Case& c : cases)
        EXPECT_EQ(QCoreApplication::translate(c.context, c.text), QString::fromUtf8(c.text)) << c.text;
}

TEST_F(Texts, MissingKeyShowsTheKeyWithoutArguments)
{
    EXPECT_EQ(localizedText("no.such.key"), QStringLiteral("no.such.key"));
    EXPECT_EQ(localizedFormat("no.such.key", QStringLiteral("a"), QStringLiteral("b")), QStringLiteral("no.such.key"));
    // The count 5 selects the second key before the lookup fails, so that key is what comes back,
    // without its argument.
    EXPECT_EQ(localizedCount("no.such.keyOne", "no.such.keyMany", 5, {QStringLiteral("5")}),
              QStringLiteral("no.such.keyMany"));
}

// Placeholders have to be filled in a single pass. With chained QString::arg calls, the arguments
// "%2" and "%1" below would give "The microphone %1 went away; recording continues from %1.",
// because the second call would also replace the %2 that the first one brought in.
TEST_F(Texts, FormatFillsPlaceholdersOnce)
{
    switchInterfaceLanguage(InterfaceLanguage::en);
    EXPECT_EQ(localizedFormat("recording.inputChanged", QStringLiteral("USB Mic"), QStringLiteral("Built-in")),
              QStringLiteral("The microphone USB Mic went away; recording continues from Built-in."));
    // An argument that itself looks like a placeholder is not filled again.
    EXPECT_EQ(localizedFormat("recording.inputChanged", QStringLiteral("%2"), QStringLiteral("%1")),
              QStringLiteral("The microphone %2 went away; recording continues from %1."));
    EXPECT_EQ(localizedFormat("final.downloading", QStringLiteral("42")), QStringLiteral("Downloading… 42%"));
    // Too few arguments leave the placeholder visible rather than failing.
    EXPECT_EQ(localizedFormat("files.savedIn", QStringList{}), QStringLiteral("Saved in %1"));
}

TEST_F(Texts, CountsReadRightInBothLanguages)
{
    struct Case {
        qint64 count;
        const char* en;
        const char* pl;
    };
    // Polish takes the "spotkania" form for numbers ending in 2 to 4, except 12 to 14, so 22 has
    // it and 12 doesn't. 101 and 1000001 end in 1 but still read as many. 5000000003 guards
    // against 32-bit counts: cut to 32 bits it is 705032707, which ends in 7 and would pick
    // "spotkań".
    const Case cases[] = {
        {0, "Delete 0 meetings?", "Usunąć 0 spotkań?"},
        {1, "Delete “Standup”?", "Usunąć „Standup”?"},
        {2, "Delete 2 meetings?", "Usunąć 2 spotkania?"},
        {4, "Delete 4 meetings?", "Usunąć 4 spotkania?"},
        {5, "Delete 5 meetings?", "Usunąć 5 spotkań?"},
        {12, "Delete 12 meetings?", "Usunąć 12 spotkań?"},
        {22, "Delete 22 meetings?", "Usunąć 22 spotkania?"},
        {101, "Delete 101 meetings?", "Usunąć 101 spotkań?"},
        {1000001, "Delete 1000001 meetings?", "Usunąć 1000001 spotkań?"},
        {5000000003, "Delete 5000000003 meetings?", "Usunąć 5000000003 spotkania?"},
    };
    for (const auto language : {InterfaceLanguage::en, InterfaceLanguage::pl}) {
        switchInterfaceLanguage(language);
        for (const Case& c : cases) {
            // The text for one names the meeting while the text for many states the number, so the
            // argument changes with the count.
            const QString argument = c.count == 1 ? QStringLiteral("Standup") : plainNumber(c.count);
            EXPECT_EQ(localizedCount("delete.titleOne", "delete.titleMany", c.count, {argument}),
                      QString::fromUtf8(language == InterfaceLanguage::en ? c.en : c.pl))
                << c.count;
        }
    }
}

// Where the number of named things decides the wording, one and two read differently.
TEST_F(Texts, ListsOfOneAndOfManyReadDifferently)
{
    struct Case {
        const char* key;
        const char* one;
        const char* two;
        const char* onePl;
        const char* twoPl;
    };
    const Case cases[] = {
        {"compress.noFinal", "This meeting has no final transcript yet: X.", "These meetings have no final transcript yet: X.",
         "To spotkanie nie ma jeszcze końcowej transkrypcji: X.", "Te spotkania nie mają jeszcze końcowej transkrypcji: X."},
        {"extracts.templatesSkipped", "Template not found: X.", "Templates not found: X.", "Nie znaleziono szablonu: X.",
         "Nie znaleziono szablonów: X."},
        {"notify.extractsReady.body", "The extract is ready: X.", "Extracts are ready: X.", "Wyciąg jest gotowy: X.",
         "Wyciągi są gotowe: X."},
    };
    for (const auto language : {InterfaceLanguage::en, InterfaceLanguage::pl}) {
        switchInterfaceLanguage(language);
        const bool en = language == InterfaceLanguage::en;
        for (const Case& c : cases) {
            // The same key is passed for one and for many, and "X" holds no number, so the wording
            // can differ only through the count.
            EXPECT_EQ(localizedCount(c.key, c.key, 1, {QStringLiteral("X")}), QString::fromUtf8(en ? c.one : c.onePl)) << c.key;
            EXPECT_EQ(localizedCount(c.key, c.key, 2, {QStringLiteral("X")}), QString::fromUtf8(en ? c.two : c.twoPl)) << c.key;
        }
    }
}

TEST_F(Texts, AWholeNumberFirstArgumentPicksThePluralForm)
{
    switchInterfaceLanguage(InterfaceLanguage::pl);
    const QString size = QStringLiteral("12 MB");
    // No count is passed here; it is read from the first argument. 1, 3 and 25 reach the three
    // Polish forms in turn.
    EXPECT_EQ(localizedFormat("delete.files", QStringLiteral("1"), size), QStringLiteral("1 plik (12 MB) zostanie przeniesiony do kosza."));
    EXPECT_EQ(localizedFormat("delete.files", QStringLiteral("3"), size), QStringLiteral("3 pliki (12 MB) zostaną przeniesione do kosza."));
    EXPECT_EQ(localizedFormat("delete.files", QStringLiteral("25"), size), QStringLiteral("25 plików (12 MB) zostanie przeniesionych do kosza."));
    // A number that is not a count leaves a text without plural forms as it is.
    EXPECT_EQ(localizedFormat("final.failed.status", QStringLiteral("404")), QStringLiteral("Serwer odpowiedział błędem 404."));
}

TEST_F(Texts, ListsJoinInTheInterfaceLanguage)
{
    const QStringList three{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    switchInterfaceLanguage(InterfaceLanguage::en);
    EXPECT_EQ(listText(three), QStringLiteral("A, B, and C"));
    EXPECT_EQ(listText({QStringLiteral("A")}), QStringLiteral("A"));
    switchInterfaceLanguage(InterfaceLanguage::pl);
    // Polish sets no comma before the final "i", so the separators have to follow the language and
    // not just the last word.
    EXPECT_EQ(listText(three), QStringLiteral("A, B i C"));
    EXPECT_EQ(listText({}), QString());
}

} // namespace
} // namespace vesmar

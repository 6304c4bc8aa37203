#pragma once

#include "settings/InterfaceLanguage.h"

#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>

#include <concepts>

namespace vesmar {

// The interface language of this run, English until set. Set on the main thread before
// the first text is looked up (and by the screenshot tour between its steps); read freely.
InterfaceLanguage runInterfaceLanguage();
// The language of the system's own preferences, named by the settings window.
InterfaceLanguage runSystemLanguage();
void setRunSystemLanguage(InterfaceLanguage language);

// Makes the language the run's interface language: installs its compiled texts (and Qt's
// own texts for stock dialogs, where present) and makes its locale the formatting locale.
// Needs the application object. Views that show texts already re-read them on retranslate.
void switchInterfaceLanguage(InterfaceLanguage language);
// Takes the installed texts away again: every key shows as itself, formats are English.
// The state before any switch; tests that switched languages go back to it.
void removeInterfaceTexts();

// Says when the run's texts were switched (either call above): texts built in C++, such as
// the notices, are built again then, as the views re-read their own. On the main thread.
class InterfaceTexts final : public QObject {
    Q_OBJECT

public:
    static InterfaceTexts& instance();

Q_SIGNALS:
    void switched();

private:
    InterfaceTexts() = default;
};

// The locale "en" or "pl" of the interface language, with no region.
QLocale interfaceLocale();
// Its ICU identifier, "en" or "pl".
const char* interfaceLocaleName();

// The key's text; a key the texts lack gives the key itself.
QString localizedText(const QString& key);

// The key's text with %1, %2, ... replaced by the arguments in one pass (an argument is
// never searched for placeholders). A key the texts lack gives the bare key, no arguments.
// A text that shows a count takes it as %1: a whole-number first argument picks the
// language's plural form (Polish "1 plik", "2 pliki", "5 plików").
QString localizedFormat(const QString& key, const QStringList& arguments);

template <typename... Args>
    requires(std::convertible_to<Args, QString> && ...)
QString localizedFormat(const QString& key, Args&&... arguments)
{
    return localizedFormat(key, QStringList{QString(std::forward<Args>(arguments))...});
}

// The "One" key for a count of exactly 1, the "Many" key for every other count (both may be
// one key). The count also picks the language's plural form of a text that shows it, so
// Polish reads right for 2, 5 or 22 alike. The arguments are the key's own, the count's
// digits among them where the text shows it.
QString localizedCount(const QString& oneKey, const QString& manyKey, qint64 count, const QStringList& arguments);

// A whole number as plain decimal digits: no grouping, no locale digits.
inline QString plainNumber(qint64 value) { return QString::number(value); }

// Items joined for a sentence in the interface locale ("a, b and c", "a, b i c").
QString listText(const QStringList& items);

} // namespace vesmar

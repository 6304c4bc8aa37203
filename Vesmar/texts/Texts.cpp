#include "texts/Texts.h"

#include "base/Icu.h"

#include <QCoreApplication>
#include <QHash>
#include <QLibraryInfo>
#include <QTranslator>

#include <unicode/listformatter.h>

#include <atomic>
#include <memory>
#include <vector>

namespace vesmar {

namespace {

std::atomic<InterfaceLanguage> interfaceLanguage{InterfaceLanguage::en};
std::atomic<InterfaceLanguage> systemLanguage{InterfaceLanguage::en};
// The installed translators of the current language; replaced on every switch.
std::vector<std::unique_ptr<QTranslator>> installedTranslators;

// Replaces %1 ... %99 by the arguments in one pass. A placeholder beyond the arguments stays.
QString fill(const QString& format, const QStringList& arguments)
{
    QString result;
    result.reserve(format.size() + 16 * arguments.size());
    const qsizetype n = format.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = format.at(i);
        if (c != u'%' || i + 1 >= n || !format.at(i + 1).isDigit() || format.at(i + 1) == u'0') {
            result.append(c);
            continue;
        }
        int index = format.at(i + 1).digitValue();
        qsizetype length = 2;
        if (i + 2 < n && format.at(i + 2).isDigit()) {
            const int twoDigits = index * 10 + format.at(i + 2).digitValue();
            if (twoDigits <= arguments.size()) {
                index = twoDigits;
                length = 3;
            }
        }
        if (index > arguments.size()) {
            result.append(c);
            continue;
        }
        result.append(arguments.at(index - 1));
        i += length - 1;
    }
    return result;
}

// Plural rules read the last digits only, so a large count is folded into int range keeping
// them (and never onto exactly 1).
int pluralCount(qint64 count)
{
    const qint64 magnitude = count < 0 ? -(count % 1000000) : count;
    return int(magnitude < 1000000 ? magnitude : 1000000 + magnitude % 1000000);
}

QString lookUp(const QString& key, int count = -1)
{
    const QByteArray id = key.toUtf8();
    QString text = qtTrId(id.constData(), count);
    // A text without plural forms is found only without a count.
    if (count >= 0 && text == key)
        text = qtTrId(id.constData());
    return text;
}

// Qt's own QML file dialog asks for texts that Qt's translations do not hold; this one gives
// them the application's. Its texts are read when it is made, after the application's own
// texts are installed: looking them up while Qt looks a text up would take Qt's lock again.
class QtDialogTexts final : public QTranslator {
public:
    QtDialogTexts()
        : texts_{{QStringLiteral("File name"), lookUp(QStringLiteral("dialogs.fileName"))},
                 {QStringLiteral("Filter"), lookUp(QStringLiteral("dialogs.filter"))}}
    {
    }
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char*, int) const override
    {
        // The context of a QML file's texts is the file's name.
        if (qstrcmp(context, "FileDialog") != 0)
            return {};
        return texts_.value(QString::fromUtf8(sourceText));
    }

private:
    QHash<QString, QString> texts_;
};

} // namespace

InterfaceLanguage runInterfaceLanguage()
{
    return interfaceLanguage.load(std::memory_order_relaxed);
}

InterfaceLanguage runSystemLanguage()
{
    return systemLanguage.load(std::memory_order_relaxed);
}

void setRunSystemLanguage(InterfaceLanguage language)
{
    systemLanguage.store(language, std::memory_order_relaxed);
}

namespace {

void takeTextsAway()
{
    for (const auto& translator : installedTranslators)
        QCoreApplication::removeTranslator(translator.get());
    installedTranslators.clear();
    interfaceLanguage.store(InterfaceLanguage::en, std::memory_order_relaxed);
    QLocale::setDefault(interfaceLocale());
}

} // namespace

InterfaceTexts& InterfaceTexts::instance()
{
    static InterfaceTexts texts;
    return texts;
}

void removeInterfaceTexts()
{
    takeTextsAway();
    Q_EMIT InterfaceTexts::instance().switched();
}

void switchInterfaceLanguage(InterfaceLanguage language)
{
    takeTextsAway();

    const QString code = rawValue(language);
    const auto install = [](std::unique_ptr<QTranslator> translator) {
        QCoreApplication::installTranslator(translator.get());
        installedTranslators.push_back(std::move(translator));
    };
    auto texts = std::make_unique<QTranslator>();
    if (texts->load(QStringLiteral(":/i18n/vesmar_") + code))
        install(std::move(texts));
    // Qt's own texts of stock dialogs and controls; English needs none. The last installed is
    // asked first: Qt's own, then ours where Qt has none.
    if (language != InterfaceLanguage::en) {
        install(std::make_unique<QtDialogTexts>());
        auto qtTexts = std::make_unique<QTranslator>();
        if (qtTexts->load(QStringLiteral("qt_") + code, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            install(std::move(qtTexts));
    }

    interfaceLanguage.store(language, std::memory_order_relaxed);
    QLocale::setDefault(interfaceLocale());
    Q_EMIT InterfaceTexts::instance().switched();
}

QLocale interfaceLocale()
{
    return runInterfaceLanguage() == InterfaceLanguage::en ? QLocale(QLocale::English) : QLocale(QLocale::Polish);
}

const char* interfaceLocaleName()
{
    return runInterfaceLanguage() == InterfaceLanguage::en ? "en" : "pl";
}

QString localizedText(const QString& key)
{
    return lookUp(key);
}

QString localizedFormat(const QString& key, const QStringList& arguments)
{
    // A text that shows a count takes it as its first argument; it picks the plural form.
    bool isCount = false;
    const qint64 count = arguments.isEmpty() ? -1 : arguments.first().toLongLong(&isCount);
    const QString format = lookUp(key, isCount ? pluralCount(count) : -1);
    if (format == key)
        return key;
    return fill(format, arguments);
}

QString localizedCount(const QString& oneKey, const QString& manyKey, qint64 count, const QStringList& arguments)
{
    const QString& key = count == 1 ? oneKey : manyKey;
    const QString format = lookUp(key, pluralCount(count));
    if (format == key)
        return key;
    return fill(format, arguments);
}

QString listText(const QStringList& items)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::ListFormatter> formatter(
        icu::ListFormatter::createInstance(icu::Locale(interfaceLocaleName()), status));
    if (U_FAILURE(status) || !formatter)
        return items.join(QStringLiteral(", "));
    std::vector<icu::UnicodeString> parts;
    parts.reserve(items.size());
    for (const QString& item : items)
        parts.push_back(text::toIcu(item));
    icu::UnicodeString joined;
    formatter->format(parts.data(), int32_t(parts.size()), joined, status);
    if (U_FAILURE(status))
        return items.join(QStringLiteral(", "));
    return text::fromIcu(joined);
}

} // namespace vesmar

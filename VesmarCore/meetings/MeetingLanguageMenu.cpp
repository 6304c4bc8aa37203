#include "MeetingLanguageMenu.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
#include <set>

namespace vesmar {

namespace {

const char* localeId(InterfaceLanguage interface)
{
    return interface == InterfaceLanguage::pl ? "pl" : "en";
}

QString fromIcu(const icu::UnicodeString& s)
{
    return QString(reinterpret_cast<const QChar*>(s.getBuffer()), s.length());
}

icu::UnicodeString toIcu(const QString& s)
{
    return icu::UnicodeString(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<int32_t>(s.size()));
}

bool contains(const std::vector<TranscriptLanguage>& list, TranscriptLanguage language)
{
    return std::find(list.begin(), list.end(), language) != list.end();
}

} // namespace

QString localizedName(TranscriptLanguage language, InterfaceLanguage interface)
{
    const icu::Locale display(localeId(interface));
    const QByteArray code = transcriptLanguage::code(language).toLatin1();
    icu::UnicodeString name;
    icu::Locale(code.constData()).getDisplayLanguage(display, name);
    if (name.isEmpty())
        name = icu::UnicodeString::fromUTF8(code.constData());
    const int32_t firstLength = U16_LENGTH(name.char32At(0));
    icu::UnicodeString first = name.tempSubString(0, firstLength);
    first.toUpper(display);
    return fromIcu(first + name.tempSubString(firstLength));
}

bool isInterfaceLanguage(TranscriptLanguage language)
{
    static const std::set<TranscriptLanguage> interfaceLanguages{TranscriptLanguage::pl, TranscriptLanguage::en};
    return interfaceLanguages.contains(language);
}

std::optional<TranscriptLanguage> transcriptLanguageForLocaleIdentifier(const QString& identifier)
{
    if (identifier.isEmpty())
        return std::nullopt;
    QString canonical = identifier;
    canonical.replace(QLatin1Char('-'), QLatin1Char('_'));
    const icu::Locale locale = icu::Locale::createCanonical(canonical.toLatin1().constData());
    if (locale.isBogus())
        return std::nullopt;
    return transcriptLanguage::fromCode(QString::fromLatin1(locale.getLanguage()));
}

MeetingLanguageMenu MeetingLanguageMenu::make(const std::vector<TranscriptLanguage>& recent, const QStringList& preferred,
                                              InterfaceLanguage interface)
{
    std::vector<TranscriptLanguage> candidates = recent;
    for (const QString& identifier : preferred) {
        if (const auto language = transcriptLanguageForLocaleIdentifier(identifier))
            candidates.push_back(*language);
    }
    MeetingLanguageMenu menu;
    for (TranscriptLanguage language : candidates) {
        if (static_cast<int>(menu.top.size()) == limit)
            break;
        if (!contains(menu.top, language))
            menu.top.push_back(language);
    }
    if (menu.top.empty())
        menu.top.push_back(TranscriptLanguage::en);

    std::vector<std::pair<TranscriptLanguage, icu::UnicodeString>> named;
    for (TranscriptLanguage language : transcriptLanguage::allCases()) {
        if (!contains(menu.top, language))
            named.emplace_back(language, toIcu(localizedName(language, interface)));
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icu::Locale(localeId(interface)), status));
    if (U_SUCCESS(status) && collator) {
        std::stable_sort(named.begin(), named.end(), [&](const auto& a, const auto& b) {
            UErrorCode compareStatus = U_ZERO_ERROR;
            return collator->compare(a.second, b.second, compareStatus) == UCOL_LESS;
        });
    } else {
        std::stable_sort(named.begin(), named.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    }
    for (const auto& entry : named)
        menu.others.push_back(entry.first);
    return menu;
}

std::vector<TranscriptLanguage> MeetingLanguageMenu::parseRecent(const std::optional<QString>& stored)
{
    std::vector<TranscriptLanguage> recent;
    if (!stored)
        return recent;
    for (const QString& piece : stored->split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const auto language = transcriptLanguage::fromCode(piece);
        if (language && !contains(recent, *language))
            recent.push_back(*language);
    }
    if (static_cast<int>(recent.size()) > limit)
        recent.resize(limit);
    return recent;
}

std::vector<TranscriptLanguage> MeetingLanguageMenu::putFirst(TranscriptLanguage picked,
                                                              const std::vector<TranscriptLanguage>& recent)
{
    std::vector<TranscriptLanguage> result{picked};
    for (TranscriptLanguage language : recent) {
        if (language != picked)
            result.push_back(language);
    }
    if (static_cast<int>(result.size()) > limit)
        result.resize(limit);
    return result;
}

QString MeetingLanguageMenu::joinRecent(const std::vector<TranscriptLanguage>& recent)
{
    QStringList codes;
    for (TranscriptLanguage language : recent)
        codes.append(transcriptLanguage::code(language));
    return codes.join(QLatin1Char(','));
}

} // namespace vesmar

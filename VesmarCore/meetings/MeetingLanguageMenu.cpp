#include "MeetingLanguageMenu.h"

#include "base/Icu.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

namespace vesmar {

namespace {

const char* localeId(InterfaceLanguage interface)
{
    return interface == InterfaceLanguage::pl ? "pl" : "en";
}

using text::fromIcu;
using text::toIcu;

} // namespace

namespace transcriptLanguage {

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

std::optional<TranscriptLanguage> forLocaleIdentifier(const QString& identifier)
{
    if (identifier.isEmpty())
        return std::nullopt;
    QString canonical = identifier;
    canonical.replace(QLatin1Char('-'), QLatin1Char('_'));
    const icu::Locale locale = icu::Locale::createCanonical(canonical.toLatin1().constData());
    if (locale.isBogus())
        return std::nullopt;
    return fromCode(QString::fromLatin1(locale.getLanguage()));
}

} // namespace transcriptLanguage

MeetingLanguageMenu MeetingLanguageMenu::make(const QList<TranscriptLanguage>& recent, const QStringList& preferred,
                                              InterfaceLanguage interface)
{
    QList<TranscriptLanguage> candidates = recent;
    for (const QString& identifier : preferred) {
        if (const auto language = transcriptLanguage::forLocaleIdentifier(identifier))
            candidates.append(*language);
    }
    MeetingLanguageMenu menu;
    for (TranscriptLanguage language : candidates) {
        if (menu.top.size() == limit)
            break;
        if (!menu.top.contains(language))
            menu.top.append(language);
    }
    if (menu.top.empty())
        menu.top.append(TranscriptLanguage::en);

    std::vector<std::pair<TranscriptLanguage, icu::UnicodeString>> named;
    for (TranscriptLanguage language : transcriptLanguage::allCases()) {
        if (!menu.top.contains(language))
            named.emplace_back(language, toIcu(transcriptLanguage::localizedName(language, interface)));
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
        menu.others.append(entry.first);
    return menu;
}

QList<TranscriptLanguage> MeetingLanguageMenu::parseRecent(const std::optional<QString>& stored)
{
    QList<TranscriptLanguage> recent;
    if (!stored)
        return recent;
    for (const QString& piece : stored->split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const auto language = transcriptLanguage::fromCode(piece);
        if (language && !recent.contains(*language))
            recent.append(*language);
    }
    if (recent.size() > limit)
        recent.resize(limit);
    return recent;
}

QList<TranscriptLanguage> MeetingLanguageMenu::putFirst(TranscriptLanguage picked,
                                                              const QList<TranscriptLanguage>& recent)
{
    QList<TranscriptLanguage> result{picked};
    for (TranscriptLanguage language : recent) {
        if (language != picked)
            result.append(language);
    }
    if (result.size() > limit)
        result.resize(limit);
    return result;
}

QString MeetingLanguageMenu::joinRecent(const QList<TranscriptLanguage>& recent)
{
    QStringList codes;
    for (TranscriptLanguage language : recent)
        codes.append(transcriptLanguage::code(language));
    return codes.join(QLatin1Char(','));
}

} // namespace vesmar

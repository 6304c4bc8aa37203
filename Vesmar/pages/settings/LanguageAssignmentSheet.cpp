/*
 * Reads a role's language entries from the settings on each call and writes changes straight back,
 * so the sheet itself holds just two unfinished picks, a language and a model. A pick is filtered
 * as it is set: a code that names no language, or a model the role does not offer, clears it. Both
 * picks must be set before assign() stores them as an entry, and storing empties them for the next
 * one. When the settings report changed model choices, changed is passed on and the lists are read
 * again.
 */
#include "pages/settings/LanguageAssignmentSheet.h"

#include "pages/settings/ModelChoiceTexts.h"
#include "settings/AppSettings.h"
#include "texts/ModelMessages.h"
#include "texts/Texts.h"

#include <algorithm>

namespace vesmar {

LanguageAssignmentSheet::LanguageAssignmentSheet(AppSettings& settings, ModelRole role, QObject* parent)
    : QObject(parent)
    , settings_(settings)
    , role_(role)
{
    connect(&settings_, &AppSettings::modelChoicesChanged, this, &LanguageAssignmentSheet::changed);
}

QString LanguageAssignmentSheet::title() const
{
    return localizedFormat(QStringLiteral("models.languagesTitle"), modelRoleName(role_));
}

bool LanguageAssignmentSheet::noLanguages() const
{
    return settings_.modelChoices().assignment(role_).languages.isEmpty();
}

QVariantList LanguageAssignmentSheet::rows() const
{
    const ModelChoices choices = settings_.modelChoices();
    const RoleAssignment assignment = choices.assignment(role_);
    QVariantList rows;
    // An entry whose code names no known language gets no row here, yet noLanguages() counts it:
    // the rows can be empty while noLanguages() is false.
    for (TranscriptLanguage language : ModelChoiceTexts::assignedLanguages(role_, choices)) {
        const QString code = transcriptLanguage::code(language);
        rows.append(QVariantMap{{"code", code},
                                {"name", ModelChoiceTexts::languageName(language)},
                                {"model", ModelChoiceTexts::displayName(assignment.languages.value(code), choices)}});
    }
    return rows;
}

QList<TranscriptLanguage> LanguageAssignmentSheet::unassignedLanguages() const
{
    const RoleAssignment assignment = settings_.modelChoices().assignment(role_);
    struct Named {
        TranscriptLanguage language;
        QList<uint> name; // code points of the canonically composed name
    };
    QList<Named> named;
    for (TranscriptLanguage language : transcriptLanguage::allCases())
        if (!assignment.languages.contains(transcriptLanguage::code(language)))
            named.append({language, ModelChoiceTexts::languageName(language).normalized(QString::NormalizationForm_C).toUcs4()});
    // Names compare code point by code point, not by a locale's rules: one starting with Z (90)
    // comes before one starting with É (201). Composing the names first keeps an accented letter
    // from sorting as its base letter plus a mark. The sort is stable, so equal names stay in
    // declared order.
    std::stable_sort(named.begin(), named.end(), [](const Named& a, const Named& b) { return a.name < b.name; });
    QList<TranscriptLanguage> languages;
    for (const Named& entry : named)
        languages.append(entry.language);
    return languages;
}

QVariantList LanguageAssignmentSheet::languageEntries() const
{
    QVariantList entries{QVariantMap{{"text", localizedText(QStringLiteral("models.chooseLanguage"))}, {"value", QString()}}};
    for (TranscriptLanguage language : unassignedLanguages())
        entries.append(QVariantMap{{"text", ModelChoiceTexts::languageName(language)},
                                   {"value", transcriptLanguage::code(language)}});
    return entries;
}

QVariantList LanguageAssignmentSheet::modelEntries() const
{
    const ModelChoices choices = settings_.modelChoices();
    QVariantList entries{QVariantMap{{"text", localizedText(QStringLiteral("models.chooseModel"))}, {"value", QString()}}};
    for (const QString& id : ModelChoiceTexts::roleModelIDs(role_, choices))
        entries.append(QVariantMap{{"text", ModelChoiceTexts::displayName(id, choices)}, {"value", id}});
    return entries;
}

QString LanguageAssignmentSheet::language() const
{
    return language_ ? transcriptLanguage::code(*language_) : QString();
}

void LanguageAssignmentSheet::setLanguage(const QString& code)
{
    const auto next = transcriptLanguage::fromCode(code);
    // Setting the same value again emits nothing, so a picker that writes back what it has just
    // read does not start another round of changed.
    if (next == language_)
        return;
    language_ = next;
    Q_EMIT changed();
}

void LanguageAssignmentSheet::setModel(const QString& id)
{
    // Only the role's own models are offered.
    const bool offered = ModelChoiceTexts::roleModelIDs(role_, settings_.modelChoices()).contains(id);
    // An id that is not offered empties the pick instead of keeping the earlier model, and
    // canAssign() turns false with it.
    const std::optional<QString> next = offered ? std::optional(id) : std::nullopt;
    if (next == model_)
        return;
    model_ = next;
    Q_EMIT changed();
}

// Passing no model takes the entry away. Nothing is emitted here: the rows follow when the
// settings report the change.
void LanguageAssignmentSheet::remove(const QString& code)
{
    if (const auto language = transcriptLanguage::fromCode(code))
        settings_.setLanguageModel(role_, *language, std::nullopt);
}

void LanguageAssignmentSheet::assign()
{
    if (!language_ || !model_)
        return;
    settings_.setLanguageModel(role_, *language_, *model_);
    // The picks are not part of the settings, so they are cleared here, after the store has used
    // them, and need a changed of their own. A language left set would no longer be among the
    // languages on offer.
    language_.reset();
    model_.reset();
    Q_EMIT changed();
}

} // namespace vesmar

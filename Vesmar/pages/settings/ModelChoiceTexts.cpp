/*
 * Turns model ids and languages into the names and lists that the Models pane and its sheets show.
 * The functions keep nothing between calls: the caller passes the ModelChoices to read, and one
 * copy used for a whole list keeps its ids and names in step.
 */
#include "pages/settings/ModelChoiceTexts.h"

#include "base/Icu.h"
#include "texts/ModelMessages.h"
#include "texts/Texts.h"

#include <unicode/locid.h>

namespace vesmar::ModelChoiceTexts {

namespace {

QString builtInName(BuiltInModel model)
{
    // There is no default case, so a compiler that warns about unhandled enumerators points here
    // when a model is added. The empty return covers a value that no case names.
    switch (model) {
    case BuiltInModel::parakeetV3: return QStringLiteral("Parakeet v3");
    case BuiltInModel::whisperLargeV3: return QStringLiteral("Whisper large-v3");
    case BuiltInModel::whisperTurbo: return QStringLiteral("Whisper large-v3-turbo");
    case BuiltInModel::extractsDefault: return localizedText(QStringLiteral("models.extractsDefault"));
    }
    return {};
}

QString joined(const QString& name, const QString& place)
{
    return name + QStringLiteral(" · ") + place;
}

} // namespace

QString displayName(const QString& id, const ModelChoices& choices)
{
    const QString thisComputer = localizedText(QStringLiteral("models.place.thisMac"));
    if (const auto model = builtInModel::fromID(id))
        return joined(builtInName(*model), thisComputer);
    const auto target = choices.serverTarget(id);
    if (!target)
        return id;
    // Used for the shown text and for the distinction, so both word a place alike. A model "m" on
    // a server labelled "Studio" reads "m · Studio", with a third part after another dot if a
    // distinction is needed.
    const auto place = [&](const ModelServer& server) { return server.isOnThisMac() ? thisComputer : server.label; };
    const QString shown = joined(target->model.name, place(target->server));
    const auto distinction = serverModelDistinction(*target, choices, place);
    return distinction ? joined(shown, *distinction) : shown;
}

QStringList roleModelIDs(ModelRole role, const ModelChoices& choices)
{
    QStringList ids;
    for (BuiltInModel model : kAllBuiltInModels)
        if (builtInModel::role(model) == role)
            ids.append(builtInModel::id(model));
    // Every role but extracts takes speech models.
    const ModelKind kind = role == ModelRole::extracts ? ModelKind::language : ModelKind::speech;
    for (const ServerModel& model : choices.models)
        if (model.kind == kind)
            ids.append(model.id());
    return ids;
}

QList<TranscriptLanguage> assignedLanguages(ModelRole role, const ModelChoices& choices)
{
    const RoleAssignment assignment = choices.assignment(role);
    QList<TranscriptLanguage> languages;
    for (TranscriptLanguage language : transcriptLanguage::allCases())
        if (assignment.languages.contains(transcriptLanguage::code(language)))
            languages.append(language);
    return languages;
}

QString languageName(TranscriptLanguage language)
{
    const QByteArray code = transcriptLanguage::code(language).toLatin1();
    icu::UnicodeString name;
    icu::Locale(code.constData()).getDisplayLanguage(icu::Locale(interfaceLocaleName()), name);
    // ICU hands back the code itself when it has no name for a language, so that result is treated
    // like an empty one.
    if (name.isEmpty() || name == icu::UnicodeString::fromUTF8(code.constData()))
        return QString::fromLatin1(code);
    return text::fromIcu(name);
}

bool unavailableOffline(const ModelServer& server, bool offlineMode)
{
    return offlineMode && !server.isOnThisMac();
}

} // namespace vesmar::ModelChoiceTexts

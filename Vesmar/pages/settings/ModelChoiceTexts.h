#pragma once

#include "meetings/TranscriptTypes.h"
#include "settings/ModelChoices.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace vesmar {

// The texts of model choices that the Models pane and its sheets share.
namespace ModelChoiceTexts {

// A built-in model's name, or a saved server model's name, each with where it runs (and,
// where another saved server's model would read the same, what tells them apart); an
// identifier that names neither (a server removed since) is shown as it is.
QString displayName(const QString& id, const ModelChoices& choices);
// The identifiers a role offers: its built-in models, then the saved models of its kind.
QStringList roleModelIDs(ModelRole role, const ModelChoices& choices);
// The languages with a model of their own for the role, in declared order.
QList<TranscriptLanguage> assignedLanguages(ModelRole role, const ModelChoices& choices);
// The language's name in the interface language; its code when there is none.
QString languageName(TranscriptLanguage language);
// Offline mode blocks a server that is not on this computer.
bool unavailableOffline(const ModelServer& server, bool offlineMode);

} // namespace ModelChoiceTexts

} // namespace vesmar

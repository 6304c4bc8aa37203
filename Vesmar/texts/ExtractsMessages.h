#pragma once

// Message builders of extracts passes and the built-in extracts model: each takes the core
// value and gives its interface text.
#include "extracts/BuiltInExtractsModelFiles.h"
#include "extracts/ExtractsJob.h"
#include "extracts/ExtractsPassState.h"

#include <QString>

namespace vesmar {

// Why an extracts pass or one extract failed; some server failures share the final pass's keys.
QString extractsFailureText(const ExtractsFailure& failure);
// Why a hand edit or version choice was not stored.
QString extractsSaveFailureText(const RefusedChange& change);
QString extractsDownloadFailureText(const ModelDownloadFailure& failure);
// A built-in model's own name (the extracts model's in the interface language), or a server
// model's name, " · " and its server's label, joined as stored.
QString chosenModelName(const ChosenModel& model);
// The same name where it stands inside a sentence: the built-in extracts model's name is a
// label ("Built-in model") and reads as a phrase there ("the built-in model").
QString chosenModelNameInSentence(const ChosenModel& model);
// "Extracts · " and the job's model: a server's model and label, or the built-in model's name.
QString extractsPassTitle(const ExtractsJob& job);
// The extract, its place among the job's and the writer's step while it works in parts.
QString extractsProgressText(const ExtractsProgress& progress);

} // namespace vesmar

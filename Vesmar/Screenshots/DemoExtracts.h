#pragma once

#include "Screenshots/ScreenshotRecords.h"

#include "extracts/ExtractsJob.h"
#include "extracts/ExtractsStore.h"

#include <QString>

namespace vesmar::Screenshots {

// The extracts store as the application configures it (the user's corrections and "This is
// me" name), for the stage's queue, its views and the demo extracts.
ExtractsStore extractsStore(const Stage& stage);

// The goal of the main demo meeting's extracts.
QString demoGoal();
// The own template of the demo ("Ryzyka").
QString demoTemplateName();
QString demoTemplateInstruction();
// A job for the main demo meeting on the built-in model, in Polish, with the demo goal.
ExtractsJob demoExtractsJob(const Stage& stage, QList<ExtractDefinition> definitions);

// Adds a version of the summary and one of the decisions to the main demo meeting, made by
// the built-in model at the stage clock's time; unexpected("the meeting's transcript is too
// short") below five segments.
StepResult writeDemoExtracts(Stage& stage);
// Adds a version of the decisions made an hour later by the office server's model;
// unexpected("no office model") without that saved model.
StepResult writeDemoServerVersion(Stage& stage);
// Runs the own extract "Ryzyka" through the stage's queue on the stub model and checks that
// its standing version holds two lines whose quotes were found.
MainTask<StepResult> waitForExtracts(Stage& stage);

// Cancels the main demo meeting's pass, if any, and releases the stub model.
void stopDemoExtractsPass(Stage& stage);

} // namespace vesmar::Screenshots

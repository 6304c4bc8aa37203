#pragma once

#include "Screenshots/ScreenshotRecords.h"

#include <QString>

#include <vector>

namespace vesmar::Screenshots {

class StillAnimations;

// The "--screenshots <DIR>" mode, from the arguments that follow "--screenshots" to the
// exit code: checks them, prepares the work folder and the output folder, sets up an
// isolated, headless application (off-screen platform, software drawing, fixed fonts, XDG
// folders inside the work folder), plays every step and removes the work folder again.
// Must run before any application object exists.
int run(int argc, char* argv[]);

// Builds the stage inside the work folder and plays the steps in order, one image per step
// into the output folder, each image's path printed on a line of its own. The first failure
// ends the run: an advance's as stateNotReached(step, reason), the others unchanged.
// With the tour's animation time, each picture is taken after one more tick of it.
MainTask<StepResult> runAll(QString output, QString work, const std::vector<Step>& steps,
                            StillAnimations* animations = nullptr);

// The run's isolation, as run prepares it before the application object: the demo home,
// the XDG and runtime folders inside the work folder, the output folder reachable at its
// path, the headless platform and the fixed fonts. Changes this process for good.
bool isolate(const QString& work, const QString& output);

// The step names of the list, one a line.
int printStepList();

} // namespace vesmar::Screenshots

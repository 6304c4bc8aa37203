#pragma once

#include "Screenshots/ScreenshotRecords.h"

#include "finalpass/FinalPassJob.h"

#include <expected>
#include <vector>

namespace vesmar::Screenshots {

// The office pass: the meeting "2026-12-04_1500" of the listed folder in Polish, large-v3
// on the saved "office/whisper-large-v3", not kept here. A meeting without its recording
// gets a silent one of 52 minutes and a bare meeting JSON first; an existing meeting is
// left as it is. Fails with unexpected("not a stem") or ("no office model").
std::expected<FinalPassJob, ScreenshotFailure> officePassJob(Stage& stage);
// Queues the office pass again: a pass still in progress is cancelled first, an ended one
// is left to the queue. When the stub server has a failure set, waits until the pass no
// longer waits its turn (timeout "the pass to wait for consent or fail") and gives the
// consent it asks for.
MainTask<StepResult> requeueOfficePass(Stage& stage);

// "182-meeting-final-needs-consent" to "195-final-offer-lost-en": a final pass on the office
// server waiting for consent, failing on an unreachable server and a missing key, the models
// pane with saved models set aside, the pass asking anyway and kept here while the list of
// pending passes cannot be read (a folder stands at its path from then on), and the offer
// of an earlier run's passes lost. Leaves offline mode on, both final models present, no
// server failure set and the pass waiting for its model.
std::vector<Step> modelServerChapter();

} // namespace vesmar::Screenshots

#pragma once

#include "Screenshots/ScreenshotRecords.h"

#include "corrections/TranscriptCorrector.h"
#include "meetings/MeetingFiles.h"

#include <QJsonArray>
#include <QStringList>

#include <memory>

namespace vesmar {
class RememberedVoices;
}

namespace vesmar::Screenshots {

// The meeting the speakers chapter works on.
QString demoSpeakersStem();
// The demo first name of the remembered voice, typed into the naming form too.
QString demoVoiceName();
// The ten first names of the long list of remembered voices.
const QStringList& demoRememberedNames();

// The labels and the trash a step's corrector gets: "Voice n", "Me" and "Them" with the
// files removed outright, or the interface's texts with the files moved to the run's trash.
enum class CorrectorHooks { plainWithRemoval, interfaceWithTrash };
// A corrector over the document, dated by the stage's afternoon clock.
std::unique_ptr<TranscriptCorrector> makeCorrector(Stage& stage, CorrectionDocument document, CorrectorHooks hooks);

// Remembers the demo voice, writes the meeting's speakers (voice 2 named, voice 3
// suggesting the remembered voice) and checks that the corrector finds the hand-edited
// ".md" and replaces it with the corrected text.
MainTask<StepResult> writeDemoCorrections(Stage& stage);
// Ten more remembered voices, the i-th with the print 0, i, 0; the first failure stops.
StepResult demoRememberedVoices(RememberedVoices& voices);
// Forgets every remembered voice named like one of the ten.
StepResult forgetDemoRememberedVoices(RememberedVoices& voices);
// The call sides of the meeting's final transcript: "me" for the first two lines, none for
// the fourth, "them" for the others; the echo removed.
StepResult writeDemoSides(const MeetingFiles& files);
// The sides for a final transcript with that many segments.
QJsonArray demoSides(qsizetype segments);

} // namespace vesmar::Screenshots

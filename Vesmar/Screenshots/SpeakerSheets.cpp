/*
 * Builds the presenter of each speaker window on the demo speakers meeting, brings it into the
 * state to be pictured and hands it to the caller. Opening a sheet or picker is requested first
 * and then read back, so one that stays shut becomes a failure. The presenters are given pointers
 * and references into the stage, so the stage must outlive them.
 */
#include "Screenshots/SpeakerSheets.h"

#include "Screenshots/DemoMeetings.h"
#include "Screenshots/DemoSpeakers.h"
#include "Screenshots/ScreenshotStage.h"
#include "Screenshots/StageHelpers.h"

#include "corrections/CorrectionDocument.h"
#include "pages/meeting/CorrectableTranscript.h"
#include "pages/meeting/NameVoiceForm.h"
#include "pages/meeting/SpeakersControls.h"
#include "speakers/SpeakersModel.h"

namespace vesmar::Screenshots {

std::expected<std::unique_ptr<QObject>, ScreenshotFailure> makeSpeakerSheet(Stage& stage, Window window)
{
    const MeetingFiles files = listed(stage, demoSpeakersStem());
    switch (window) {
    case Window::speakersSheet: {
        auto controls = std::make_unique<SpeakersControls>(stage.speakers.get(), files);
        controls->setState(true, false, false);
        controls->setShowing(true);
        if (!controls->showing())
            return unexpected(QStringLiteral("the speakers sheet does not open"));
        controls->setPeopleValue(3);
        return controls;
    }
    case Window::nameVoice: {
        auto form = std::make_unique<NameVoiceForm>(*stage.speakers, files, 1, stage.afternoon, std::nullopt,
                                                    std::nullopt, demoVoiceName());
        form->setRemember(true);
        return form;
    }
    case Window::segmentPerson: {
        auto document = CorrectionDocument::load(files, std::nullopt);
        if (!document)
            return unexpected(QStringLiteral("the meeting has no final transcript"));
        // The document is moved in, so it must not be used after this.
        auto transcript = std::make_unique<CorrectableTranscript>(
            CorrectableTranscript::Services{.clock = &stage.afternoonClock, .trash = runTrash(stage.work)},
            std::move(*document), true, std::nullopt);
        transcript->openChooser(1, false);
        if (transcript->choosingPerson() != 1)
            return unexpected(QStringLiteral("the person picker does not open"));
        return transcript;
    }
    // Null is a success here: it tells the caller that the window is not a speaker sheet, unlike
    // the failures above.
    default:
        return nullptr;
    }
}

} // namespace vesmar::Screenshots

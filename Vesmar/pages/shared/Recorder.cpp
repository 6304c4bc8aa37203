#include "pages/shared/Recorder.h"

namespace vesmar {

SessionFacts SessionFacts::of(const RecordingSession& session)
{
    SessionFacts facts;
    facts.files = session.files();
    facts.title = session.title();
    facts.segments = session.segments();
    facts.gaps = session.gaps();
    facts.volatileText = session.volatileText();
    facts.inputLevel = session.inputLevel();
    facts.callLevel = session.callLevel();
    facts.recordsCall = session.recordsCall();
    facts.inputState = session.inputState();
    facts.callSilent = session.callSilent();
    facts.callSilentSeconds = session.callSilentSeconds();
    facts.inputChange = session.inputChange();
    facts.callFailed = session.callFailed();
    facts.deviceDisconnected = session.deviceDisconnected();
    facts.recordingError = session.recordingError();
    facts.jsonWriteError = session.jsonWriteError();
    facts.transcriptFailure = session.transcriptFailure();
    facts.stopReason = session.stopReason();
    facts.startedAt = session.startedAt();
    facts.inputDevice = session.inputDevice();
    facts.outcome = session.outcome();
    return facts;
}

} // namespace vesmar

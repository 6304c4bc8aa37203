/*
 * Supplies the call-recording steps, whose order matters: each action builds on the settings or
 * the recording that earlier ones left, and a step without an action pictures the same state
 * again. The actions drive the recorder model, push tones into the stage's microphone and call
 * feeds, and wait until the session reports the expected state. A state that does not fit ends the
 * action with a failure text. Two recordings are made, the first of the whole computer's call and
 * the second of one application's.
 */
#include "Screenshots/CallChapter.h"

#include "Screenshots/ScreenshotStage.h"
#include "Screenshots/StageHelpers.h"
#include "Screenshots/TestSignals.h"

#include "recorder/RecorderModel.h"

#include <QCoreApplication>

namespace vesmar::Screenshots {
namespace {

using Phase = RecorderModel::Phase;

bool recordingRuns(const Stage& s)
{
    // Starting and stopping count as well, so the setup steps refuse to go on until a recording
    // has fully ended.
    const Phase phase = s.model->phase();
    return phase == Phase::starting || phase == Phase::recording || phase == Phase::stopping;
}

MainTask<StepResult> start(Stage& s)
{
    // The end of this future does not tell whether recording began, so the phase decides, and
    // startFailure gives the reason.
    co_await finished(s.model->start(), qApp);
    if (s.model->phase() != Phase::recording)
        co_return unexpected(QStringLiteral("the recording did not start: ") + describe(s.model->startFailure()));
    co_return StepResult{};
}

// The test tone three times as loud, for a call that clearly speaks.
AudioChunk loudCallTone()
{
    // The tripled samples are not clamped: a tone peaking above a third would leave the range -1
    // to 1.
    std::vector<float> samples = toneSamples(4.05);
    for (float& sample : samples)
        sample *= 3;
    return samples;
}

// Each long tone goes in as one chunk: the session counts the call's silence by samples, so
// a minute of microphone audio takes no minute of the run.
MainTask<StepResult> callSilenceNotice(Stage& s, double toneSeconds, std::function<bool(const RecordingSession&)> shown)
{
    // Only the microphone gets audio here. The call feed gets none, which is what makes the call's
    // silence grow.
    s.microphone->deliver(toneSamples(toneSeconds));
    // By reference: GCC 12 may destroy a co_await temporary's captured copies twice.
    co_return co_await s.waitUntil(QStringLiteral("the call-silence notice"), [&s, &shown] {
        // Fetched anew at each check, because there may be no session; the wait then simply goes
        // on.
        const RecordingSession* session = s.session();
        return session && shown(*session);
    });
}

MainTask<StepResult> callSwitch(Stage& s)
{
    // No later step of this chapter sets the folder or the language, so both recordings use what
    // is set here.
    s.recordingFolder.value = s.meetings;
    s.model->setLanguage(TranscriptLanguage::pl);
    if (recordingRuns(s))
        co_return unexpected(QStringLiteral("a recording runs"));
    s.model->setRecordsCall(true);
    co_return StepResult{};
}

MainTask<StepResult> recordingCall(Stage& s)
{
    if (auto started = co_await start(s); !started)
        co_return started;
    // A recording can run without the call. Checked here, that gives a clear failure instead of a
    // wait for a call level that cannot come.
    if (!s.session() || !s.session()->recordsCall())
        co_return unexpected(QStringLiteral("the call is not recorded"));
    s.call->deliver(loudCallTone());
    s.microphone->deliver(toneSamples(4.05));
    co_return co_await s.waitUntil(QStringLiteral("the call's level"), [&s] {
        const RecordingSession* session = s.session();
        return session && session->callLevel() > 0.05f && !session->callSilent();
    });
}

MainTask<StepResult> recordingCallSilent(Stage& s)
{
    // The wait asks for exactly 61 whole seconds, and the tone of 61.05 s reaches that with 0.05 s
    // to spare. Whoever changes the tone's length must change the number too.
    if (auto shown = co_await callSilenceNotice(
            s, 61.05, [](const RecordingSession& session) { return session.callSilentSeconds() == 61; });
        !shown)
        co_return shown;
    // The count and the notice are separate values, so the notice is checked on its own. The wait
    // has just seen a session, hence no null test.
    if (!s.session()->callSilent())
        co_return unexpected(QStringLiteral("no call-silence notice"));
    co_return StepResult{};
}

MainTask<StepResult> recordingCallFailed(Stage& s)
{
    s.call->sendEvent(AudioSourceEvent::failed(QStringLiteral("made up")));
    // Waiting for the flag comes before the phase check: straight after the event the phase could
    // still read recording merely because the failure had not been handled yet.
    if (auto flagged = co_await s.waitUntil(QStringLiteral("the call failure"), [&s] {
            const RecordingSession* session = s.session();
            return session && session->callFailed();
        });
        !flagged)
        co_return flagged;
    if (s.model->phase() != Phase::recording)
        co_return unexpected(QStringLiteral("the recording ended"));
    co_return StepResult{};
}

MainTask<StepResult> stop(Stage& s)
{
    co_await finished(s.model->stop(), qApp);
    co_return StepResult{};
}

MainTask<StepResult> callApp(Stage& s)
{
    if (recordingRuns(s))
        co_return unexpected(QStringLiteral("a recording runs"));
    s.model->setRecordsCall(true);
    const std::vector<CallApp>& demo = Stage::demoCallApps();
    // The whole list must match, in order, before the third application is picked from it by
    // index.
    if (s.model->callApps() != demo)
        co_return unexpected(QStringLiteral("the apps are not listed"));
    s.model->setCallScope(CallScope::app(demo[2]));
    co_return StepResult{};
}

MainTask<StepResult> recordingCallAppSilent(Stage& s)
{
    if (auto started = co_await start(s); !started)
        co_return started;
    // This recording gets no call audio at all. Unlike the whole-computer step, it waits for the
    // notice itself and not for a number of seconds.
    co_return co_await callSilenceNotice(s, 62.05, [](const RecordingSession& session) { return session.callSilent(); });
}

MainTask<StepResult> stopAndRecordTheWholeComputer(Stage& s)
{
    // The scope changes only after the stop has finished, so the running recording keeps the
    // application it was started for.
    co_await finished(s.model->stop(), qApp);
    s.model->setCallScope(CallScope::wholeComputer());
    co_return StepResult{};
}

} // namespace

std::vector<Step> callChapter()
{
    using W = Window;
    // The stop after step 405 has to come before 406, as callApp fails while a recording runs.
    return {
        step(QStringLiteral("400-call-switch"), W::main, &callSwitch),
        step(QStringLiteral("401-call-switch-en"), W::main),
        step(QStringLiteral("402-recording-call"), W::main, &recordingCall),
        step(QStringLiteral("403-recording-call-silent"), W::main, &recordingCallSilent),
        step(QStringLiteral("404-recording-call-silent-en"), W::main),
        withAfter(step(QStringLiteral("405-recording-call-failed"), W::main, &recordingCallFailed), &stop),
        step(QStringLiteral("406-call-app"), W::main, &callApp),
        step(QStringLiteral("407-call-app-en"), W::main),
        step(QStringLiteral("408-recording-call-app-silent"), W::main, &recordingCallAppSilent),
        withAfter(step(QStringLiteral("409-recording-call-app-silent-en"), W::main), &stopAndRecordTheWholeComputer),
    };
}

} // namespace vesmar::Screenshots

/*
 * Builds fixed recorder states in layers: the idle state supplies the devices, call apps, language
 * and consent, and the recording and stopped states start from it, change the phase and add a
 * session. Both sessions use the same segments, so the two views show one meeting before and after
 * its end. Times are constants in UTC, which keeps what is shown independent of the clock. Each
 * call returns a new value that a test may change freely.
 */
#pragma once

// Recorder states the view tests and renders stage with the stub recorder.

#include "support/app/StubRecorder.h"

namespace vesmar::test {

inline AudioInputDevice builtInMicrophone()
{
    return {QStringLiteral("alsa_input.pci-0000_00_1f.3.analog-stereo"), QStringLiteral("Built-in Audio Analog Stereo"), true};
}

inline AudioInputDevice headset()
{
    return {QStringLiteral("bluez_input.headset"), QStringLiteral("Jabra Evolve2 65"), false};
}

inline StubRecorder::State idleState()
{
    StubRecorder::State state;
    state.devices = {builtInMicrophone(), headset()};
    state.selectedDeviceID = builtInMicrophone().id;
    state.callApps = {{QStringLiteral("firefox"), QStringLiteral("Firefox")}, {QStringLiteral("zoom"), QStringLiteral("Zoom")}};
    state.language = TranscriptLanguage::en;
    state.consentConfirmedAt = QDateTime(QDate(2026, 1, 2), QTime(9, 0), Qt::UTC);
    state.liveModelInfo = MeetingRecord::Model(QStringLiteral("Parakeet TDT 0.6B v3"), QStringLiteral("CC-BY-4.0"),
                                               QStringLiteral("NVIDIA"));
    return state;
}

// Leaves the outcome unset, as for a session still running; stoppedState() adds it. The volatile
// text is empty unless given.
inline SessionFacts sessionWith(QList<Segment> segments, QString volatileText = {})
{
    SessionFacts facts;
    facts.segments = std::move(segments);
    facts.volatileText = std::move(volatileText);
    facts.startedAt = QDateTime(QDate(2026, 1, 15), QTime(9, 30), Qt::UTC);
    facts.inputDevice = builtInMicrophone();
    return facts;
}

// The last segment starts 51.4 seconds after the second ends and closes at 71.0, just inside the
// 1:12 that recordingState() shows.
inline QList<Segment> someSegments()
{
    return {{1.2, 6.8, QStringLiteral("Good morning, everyone. Let's start with the release plan.")},
            {7.0, 14.5, QStringLiteral("The build for Friday is ready; two bugs are still open.")},
            {65.9, 71.0, QStringLiteral("Anna takes the first one, I'll look at the second.")}};
}

inline StubRecorder::State recordingState()
{
    StubRecorder::State state = idleState();
    state.phase = RecorderPhase::recording;
    state.title = QStringLiteral("Release planning");
    state.recordsCall = true;
    // Takes the second call app of idleState(), so that list needs at least two entries, and a new
    // order there changes the app shown here.
    state.callScope = CallScope::app(state.callApps[1]);
    state.isListening = true;
    state.elapsedText = QStringLiteral("1:12");
    SessionFacts session = sessionWith(someSegments(), QStringLiteral("and then we ship on"));
    session.recordsCall = true;
    session.inputLevel = 0.2f;
    session.callLevel = 0.05f;
    state.session = session;
    return state;
}

inline StubRecorder::State stoppedState()
{
    StubRecorder::State state = idleState();
    state.phase = RecorderPhase::finished;
    SessionFacts session = sessionWith(someSegments());
    // 72.0 seconds is the 1:12 of the recording state, and the outcome repeats the session's own
    // segments.
    session.outcome = RecordingOutcome{
        MeetingFiles(QStringLiteral("/home/anna/Documents/Vesmar"), QStringLiteral("2026-01-15 09.30 Release planning")),
        72.0, someSegments()};
    state.session = session;
    return state;
}

} // namespace vesmar::test

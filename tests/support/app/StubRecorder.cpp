/*
 * Keeps the recorder's behaviour down to three things: setters write into the public state and
 * announce it, queries compute from that state, and operations append their name to calls. The
 * four start and stop operations share run(), which logs and then returns the hook's future or a
 * finished one. State written directly by a test is not announced until update() is called,
 * whereas setState() replaces everything and works out which narrower signals to send.
 */
#include "support/app/StubRecorder.h"
#include "base/Tasks.h"

#include <QFuture>

#include <algorithm>

namespace vesmar {

void StubRecorder::update()
{
    Q_EMIT changed();
}

void StubRecorder::setState(State next)
{
    // Both comparisons come before the move, because the old values are gone after it. If the
    // phase stays idle and meetingFilesChanged goes from 0 to 1, phaseChanged is not sent but the
    // other two signals are.
    const bool phaseMoved = next.phase != state.phase;
    const bool filesMoved = next.meetingFilesChanged != state.meetingFilesChanged;
    state = std::move(next);
    if (phaseMoved)
        Q_EMIT phaseChanged();
    if (filesMoved)
        Q_EMIT meetingFilesChangedChanged();
    // Sent even when nothing differs. By now the new state is in place, so a listener of any of
    // these signals reads the new values.
    Q_EMIT changed();
}

void StubRecorder::setSelectedDeviceID(const std::optional<QString>& id)
{
    state.selectedDeviceID = id;
    update();
}

void StubRecorder::setRecordsCall(bool on)
{
    // Read before the field is overwritten: only the step from off to on refreshes, so two calls
    // with true in a row log refreshCallApps once.
    const bool turnedOn = on && !state.recordsCall;
    state.recordsCall = on;
    if (turnedOn)
        refreshCallApps();
    update();
}

void StubRecorder::setCallScope(const CallScope& scope)
{
    state.callScope = scope;
    update();
}

void StubRecorder::setLanguage(TranscriptLanguage language)
{
    state.language = language;
    update();
}

void StubRecorder::setTitle(const QString& title)
{
    state.title = title;
    update();
}

void StubRecorder::setGoal(const QString& goal)
{
    state.goal = goal;
    update();
}

void StubRecorder::setChosenExtracts(const std::optional<QStringList>& ids)
{
    state.chosenExtracts = ids;
    update();
}

bool StubRecorder::canStart() const
{
    // Model state, consent and an earlier startFailure play no part in this answer.
    return !isBusy(state.phase) && state.selectedDeviceID.has_value();
}

std::optional<RecordingOutcome> StubRecorder::outcome() const
{
    // Gives nullopt both without a session and for a session that has no outcome yet.
    return state.session ? state.session->outcome : std::nullopt;
}

std::optional<ImportBlocker> StubRecorder::importBlocker() const
{
    // A staged blocker wins, so a test can show one without arranging a matching phase and model
    // state.
    if (state.importBlocker)
        return state.importBlocker;
    return importBlockerFor(isBusy(state.phase), state.modelState);
}

bool StubRecorder::isRecording(const MeetingFiles& files) const
{
    // The phase is checked too, since a session may keep its outcome after the recording ends.
    return isBusy(state.phase) && state.session && state.session->outcome && state.session->outcome->files == files;
}

QFuture<void> StubRecorder::run(const char* name, const std::function<QFuture<void>()>& hook)
{
    // Logged before the hook runs, so a hook that looks at calls finds its own operation last.
    calls << QString::fromLatin1(name);
    return hook ? hook() : readyFuture();
}

QFuture<void> StubRecorder::start()
{
    return run("start", onStart);
}

QFuture<void> StubRecorder::stop()
{
    return run("stop", onStop);
}

QFuture<void> StubRecorder::stopForSleep()
{
    return run("stopForSleep", onStopForSleep);
}

QFuture<void> StubRecorder::stopForQuit()
{
    return run("stopForQuit", onStopForQuit);
}

void StubRecorder::confirmConsent()
{
    calls << QStringLiteral("confirmConsent");
    state.consentConfirmedAt = QDateTime::currentDateTimeUtc();
    update();
}

std::vector<AudioInputDevice> StubRecorder::listDevices() const
{
    // To stage a lister that finds nothing, state.devices must be empty as well.
    return listedDevices.empty() ? state.devices : listedDevices;
}

void StubRecorder::dismissInputChange()
{
    calls << QStringLiteral("dismissInputChange");
    if (state.session)
        state.session->inputChange.reset();
    update();
}

void StubRecorder::dismissInterrupted()
{
    calls << QStringLiteral("dismissInterrupted");
    state.interrupted.clear();
    update();
}

void StubRecorder::finishInterrupted()
{
    calls << QStringLiteral("finishInterrupted");
    // Copies the names out before the list is cleared; later calls append to the same list.
    for (const InterruptedRecording& recording : state.interrupted)
        state.finishedInterrupted.append(MeetingFiles(recording.entry.folder, recording.entry.stem));
    state.interrupted.clear();
    update();
}

void StubRecorder::clearFolderFailure()
{
    calls << QStringLiteral("clearFolderFailure");
    // Other start failures stay and send no signal, though the call is logged either way.
    if (state.startFailure && state.startFailure->isFolderProblem()) {
        state.startFailure.reset();
        update();
    }
}

QFuture<std::optional<ModelRemovalFailure>> StubRecorder::moveSpeechModelToTrash(files::Trash)
{
    calls << QStringLiteral("moveSpeechModelToTrash");
    if (onTrash)
        return onTrash();
    return readyFuture(trashAnswer);
}

void StubRecorder::downloadSpeechModel(bool again)
{
    calls << (again ? QStringLiteral("downloadSpeechModel again") : QStringLiteral("downloadSpeechModel"));
}

} // namespace vesmar

namespace vesmar {

std::optional<FinishProblem> StubRecorder::finishProblem(const MeetingFiles& files) const
{
    const auto found = state.finishProblems.constFind(finishProblemKey(files));
    return found == state.finishProblems.cend() ? std::nullopt : std::optional(*found);
}

void StubRecorder::clearFinishProblem(const MeetingFiles& files)
{
    calls << QStringLiteral("clearFinishProblem ") + files.stem();
    // remove() reports whether the key was there, so an unknown meeting causes no changed().
    if (state.finishProblems.remove(finishProblemKey(files)))
        update();
}

void StubRecorder::finishInterruptedMeeting(const MeetingFiles& files)
{
    calls << QStringLiteral("finishInterruptedMeeting ") + files.stem();
    update();
}

} // namespace vesmar

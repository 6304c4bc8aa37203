#pragma once

#include "recording/Replay.h"

#include <QStringList>

#include <memory>

namespace vesmar {

// The "--replay" mode: the arguments that follow "--replay" on the command line and the
// on-device live engine. Plays the file through the FFmpeg file source, runs the final pass
// on the on-device Whisper engine when asked, prints the report to standard output
// (line-buffered) and failures to standard error as "Vesmar: …".
// Needs a QCoreApplication; runs its event loop until the replay ends. The exit code.
int runReplay(const QStringList& arguments, std::shared_ptr<SpeechEngine> engine);

// Standard error carries only the mode's own failure line: log lines are not printed. Set
// before anything logs (the entry point calls it before it locks the speech libraries).
void keepReplayLogOffStandardError();

// The file source opener the mode uses.
std::expected<Replay::Playback, QString> openReplayFile(const QString& file, double speed);

} // namespace vesmar

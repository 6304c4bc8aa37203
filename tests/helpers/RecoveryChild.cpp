// The recovery of a start in a process of its own, for the tests that kill it: finds the
// recordings an earlier run left unfinished (from the journal, or from the meetings folder when
// the journal is damaged or missing) and finishes them all, killing itself with SIGKILL at the
// moment given. Exits 0 when every recording offered was finished.
//
//   vesmar_recovery_child JOURNAL MEETINGS_FOLDER KILL
//
// KILL is "-" (no kill), "write:N" (before the N-th atomic write puts its file in place) or
// "name:TEXT" (before a file is moved or linked to a name that holds TEXT).
#include "base/Files.h"
#include "recorder/RecorderModel.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <csignal>
#include <cstdio>

using namespace vesmar;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fputs("usage: vesmar_recovery_child JOURNAL MEETINGS_FOLDER KILL\n", stderr);
        return 2;
    }
    const QString kill = args[3];
    if (kill.startsWith(QLatin1String("name:"))) {
        files::setBeforeMoveHookForTesting([text = kill.mid(5)](const QString& target) {
            if (QFileInfo(target).fileName().contains(text))
                std::raise(SIGKILL);
        });
    } else if (kill.startsWith(QLatin1String("write:"))) {
        files::setBeforeRenameHookForTesting([n = kill.mid(6).toInt(), writes = 0]() mutable {
            if (++writes == n)
                std::raise(SIGKILL);
        });
    }

    RecorderModel::Services services;
    services.listDevices = [] { return std::vector<AudioInputDevice>{}; };
    services.makeSource = [](const QString&) { return nullptr; };
    services.meetingsFolder = [folder = args[2]] { return MeetingsFolder{folder, true}; };
    services.defaults = std::make_shared<MemoryDefaults>();
    services.journal = RecordingJournal{args[1]};
    RecorderModel model(std::move(services));
    model.findInterrupted();
    model.finishAllInterrupted();
    return model.interruptedFinishFailed() ? 1 : 0;
}

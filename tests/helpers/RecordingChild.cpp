// A recording in a process of its own, for the tests that kill it: records a replayed file
// through the recorder model, the real session and the journal, and reports on standard
// output what it has written ("recording", "samples N", "stopping", "stopped").
//
//   vesmar_recording_child JOURNAL MEETINGS_FOLDER SOURCE_WAV STOP_AFTER_MS [TITLE GOAL]
//
// With a title and a goal, both are typed before the start, and the goal is typed again,
// with " (edited)" after it, once the recording runs.
#include "base/Tasks.h"
#include "ffmpeg/FileReplaySource.h"
#include "recorder/RecorderModel.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

using namespace vesmar;

namespace {

void say(const QByteArray& line)
{
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    PostedCallsGoFirst postedCallsGoFirst;
    const QStringList args = app.arguments();
    if (args.size() != 5 && args.size() != 7) {
        std::fputs("usage: vesmar_recording_child JOURNAL MEETINGS_FOLDER SOURCE_WAV STOP_AFTER_MS [TITLE GOAL]\n", stderr);
        return 2;
    }
    const QString source = args[3];
    const int stopAfter = args[4].toInt();

    RecorderModel::Services services;
    services.listDevices = [] { return std::vector<AudioInputDevice>{{QStringLiteral("replay"), QStringLiteral("Replay"), true}}; };
    services.makeSource = [source](const QString&) -> std::shared_ptr<AudioSource> {
        auto made = FileReplaySource::create(source, 1.0);
        if (!made)
            return nullptr;
        return std::shared_ptr<AudioSource>(std::move(*made));
    };
    services.meetingsFolder = [folder = args[2]] { return MeetingsFolder{folder, true}; };
    services.defaults = std::make_shared<MemoryDefaults>();
    services.journal = RecordingJournal{args[1]};
    RecorderModel model(std::move(services));
    const bool typed = args.size() == 7;
    if (typed) {
        model.setTitle(args[5]);
        model.setGoal(args[6]);
        model.setChosenExtracts(QStringList{QStringLiteral("summary"), QStringLiteral("tasks")});
    }

    QObject::connect(&model, &RecorderModel::phaseChanged, &model, [&] {
        if (model.phase() != RecorderModel::Phase::recording)
            return;
        if (typed)
            model.setGoal(args[6] + QStringLiteral(" (edited)"));
        say("recording");
        QObject::connect(model.session(), &RecordingSession::elapsedChanged, &model, [&] {
            if (model.session())
                say("samples " + QByteArray::number(qint64(model.session()->elapsed() * 16000 + 0.5)));
        });
        QTimer::singleShot(stopAfter, &model, [&] {
            say("stopping");
            thenOn(model.stop(), &model, [&] {
                say("stopped");
                app.quit();
            });
        });
    });
    thenOn(model.start(), &model, [&] {
        if (model.startFailure()) {
            say("start failed");
            app.exit(1);
        }
    });
    return app.exec();
}

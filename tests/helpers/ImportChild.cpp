// An import in a process of its own, for the tests that kill it: imports an audio file into
// a meetings folder with a scripted live engine, and kills itself with SIGKILL just before
// placing the file whose name ends with the given suffix ("-": no kill). Exits 0 when the
// import is saved.
//
//   vesmar_import_child MEETINGS_FOLDER SOURCE KILL_BEFORE_SUFFIX
#include "base/Tasks.h"
#include "ffmpeg/FFmpegAudioCoding.h"
#include "importing/AudioImporter.h"
#include "importing/ScriptedTranscriber.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>

using namespace vesmar;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    PostedCallsGoFirst postedCallsGoFirst;
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fputs("usage: vesmar_import_child MEETINGS_FOLDER SOURCE KILL_BEFORE_SUFFIX\n", stderr);
        return 2;
    }
    const QString folder = args[1];
    const QString killBefore = args[3];
    const QTimeZone zone(QByteArrayLiteral("Europe/Warsaw"));
    const QDateTime now(QDate(2026, 5, 4), QTime(12, 0), Qt::UTC);
    const test::ScriptedTranscriber::Script script{.afterChunk = {{0, {test::settled(0.5, "Hello there")}}},
                                                   .onFinish = {test::settled(1.5, "Late words")}};

    FFmpegAudioCoding coding;
    AudioImporter::Services services;
    services.meetingsFolder = [folder] { return MeetingsFolder{folder, true}; };
    services.makeTranscriber = [script] { return std::make_shared<test::ScriptedTranscriber>(script); };
    services.decoder.coding = &coding;
    services.now = [now] { return now; };
    services.zone = zone;
    AudioImporter importer(std::move(services));
    importer.beforePlacing = [killBefore](const QString& path) {
        if (killBefore != QLatin1String("-") && path.endsWith(killBefore))
            std::raise(SIGKILL);
    };
    QObject::connect(&importer, &AudioImporter::stateChanged, &app, [&] {
        if (!importer.isRunning())
            app.exit(std::holds_alternative<AudioImportState::Done>(importer.state().value) ? 0 : 1);
    });
    importer.start(AudioImportRequest::proposed(args[2], TranscriptLanguage::pl, now, zone));
    return app.exec();
}

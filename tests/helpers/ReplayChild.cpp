// The replay mode as a process of its own, on the scripted live engine: what the program
// runs after "--replay", for tests of its output streams and exit codes.
//
//   vesmar_replay_child [--no-model] ARGUMENTS-AFTER-REPLAY...
#include "base/Tasks.h"
#include "recording/FakeSpeechEngine.h"
#include "replay/ReplayMode.h"

#include <QCoreApplication>

using namespace vesmar;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    PostedCallsGoFirst postedCallsGoFirst;
    QStringList args = app.arguments().mid(1);
    auto engine = std::make_shared<test::FakeSpeechEngine>();
    if (!args.isEmpty() && args.front() == QLatin1String("--no-model")) {
        engine->present = false;
        args.removeFirst();
    }
    engine->script.onAppend = [](test::FakeRecognizer& r, std::int64_t total) {
        if (total == 16000)
            r.push({0, {test::tok("\u2581Hello", 0.3, 0.6), test::tok("\u2581there.", 0.6, 0.9)}, 2, false});
    };
    engine->script.finalUpdate = {2, {test::tok("\u2581Bye.", 1.2, 1.5)}, 3, true};
    return runReplay(args, engine);
}

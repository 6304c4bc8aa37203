#include "app/EntryPoint.h"

#include "Screenshots/ScreenshotRun.h"
#include "app/WindowedApp.h"
#include "base/Tasks.h"
#include "network/CurlTransport.h"
#include "network/NetworkGate.h"
#include "replay/ReplayMode.h"
#include "engines/ParakeetSpeechEngine.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <string_view>

int runEntryPoint(int argc, char* argv[])
{
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode == "--replay")
        vesmar::keepReplayLogOffStandardError();
    vesmar::NetworkGate::shared()->lockLibraries();
    if (mode == "--replay") {
        std::setvbuf(stdout, nullptr, _IOLBF, 0);
        QCoreApplication app(argc, argv);
        vesmar::PostedCallsGoFirst postedCallsGoFirst;
        vesmar::ParakeetSpeechEngine::Options engine;
        engine.transport = vesmar::CurlTransport::shared();
        return vesmar::runReplay(app.arguments().mid(2),
                                 std::make_shared<vesmar::ParakeetSpeechEngine>(std::move(engine)));
    }
    if (mode == "--screenshots")
        return vesmar::Screenshots::run(argc, argv);
    // The tour's step names, one a line, for the check that a run wrote one image each.
    if (mode == "--screenshots-list")
        return vesmar::Screenshots::printStepList();
    return runWindowedApp(argc, argv);
}

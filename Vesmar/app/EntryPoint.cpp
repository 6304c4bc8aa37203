#include "app/EntryPoint.h"

#include "app/WindowedApp.h"
#include "network/NetworkGate.h"
#include "network/QtNetworkTransport.h"
#include "replay/ReplayMode.h"
#if __has_include("engines/ParakeetSpeechEngine.h")
#include "engines/ParakeetSpeechEngine.h"
#define VESMAR_HAS_LIVE_ENGINE 1
#endif

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <string_view>

int runEntryPoint(int argc, char* argv[])
{
    vesmar::NetworkGate::shared()->lockLibraries();
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode == "--replay") {
        std::setvbuf(stdout, nullptr, _IOLBF, 0);
        QCoreApplication app(argc, argv);
#ifdef VESMAR_HAS_LIVE_ENGINE
        vesmar::ParakeetSpeechEngine::Options engine;
        engine.transport = vesmar::QtNetworkTransport::shared();
        return vesmar::runReplay(app.arguments().mid(2),
                                 std::make_shared<vesmar::ParakeetSpeechEngine>(std::move(engine)));
#else
        std::fputs("Vesmar: the live speech engine is not part of this build, so --replay cannot run\n", stderr);
        return 1;
#endif
    }
    if (mode == "--screenshots") {
        std::setvbuf(stdout, nullptr, _IOLBF, 0);
        std::fputs("Vesmar: the --screenshots tour is not part of this build\n", stderr);
        return 2;
    }
    return runWindowedApp(argc, argv);
}

#include "app/EntryPoint.h"

#include "app/WindowedApp.h"
#include "network/NetworkGate.h"

#include <cstdio>

int runEntryPoint(int argc, char* argv[])
{
    vesmar::NetworkGate::shared()->lockLibraries();
    const char* mode = argc > 1 ? argv[1] : "";
    if (std::string_view(mode) == "--replay") {
        std::setvbuf(stdout, nullptr, _IOLBF, 0);
        std::fputs("vesmar: the --replay mode is not part of this build\n", stderr);
        return 1;
    }
    if (std::string_view(mode) == "--screenshots") {
        std::setvbuf(stdout, nullptr, _IOLBF, 0);
        std::fputs("vesmar: the --screenshots tour is not part of this build\n", stderr);
        return 2;
    }
    return runWindowedApp(argc, argv);
}

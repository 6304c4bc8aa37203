#include "app/WindowedApp.h"

int main(int argc, char* argv[])
{
    return runWindowedApp(argc, argv);
}

// Every test program runs its tests inside a QCoreApplication, with HOME and the XDG
// folders pointed at a temporary folder so no test touches the real user's files.
#include "TestSupport.h"
#include "base/Tasks.h"

#include <QCoreApplication>

#include <gmock/gmock.h>

int main(int argc, char** argv)
{
    vesmar::test::TemporaryHome home;
    ::testing::InitGoogleMock(&argc, argv);
    QCoreApplication app(argc, argv);
    vesmar::PostedCallsGoFirst postedCallsGoFirst;
    return RUN_ALL_TESTS();
}

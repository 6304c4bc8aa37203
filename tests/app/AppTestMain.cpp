// The application's tests run inside a QGuiApplication, so views can be rendered offscreen.
#include "support/TestSupport.h"
#include "base/Tasks.h"

#include <QGuiApplication>

#include <gmock/gmock.h>

int main(int argc, char** argv)
{
    vesmar::test::TemporaryHome home;
    ::testing::InitGoogleMock(&argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Views are drawn as on a display with two pixels per point.
    if (qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR"))
        qputenv("QT_SCALE_FACTOR", "2");
    QGuiApplication app(argc, argv);
    vesmar::PostedCallsGoFirst postedCallsGoFirst;
    return RUN_ALL_TESTS();
}

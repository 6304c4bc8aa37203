// The application's tests run inside a QGuiApplication, so views can be rendered offscreen.
#include "support/TestSupport.h"
#include "base/Tasks.h"
#include "pages/shared/FixedHeightWindow.h"

#include <QGuiApplication>

#include <gmock/gmock.h>

namespace {

QtMessageHandler shownOnConsole = nullptr;

// A binding or layout loop fails the test whose views logged it: what the view then shows
// depends on the order Qt happened to evaluate its bindings in, or where the layout gave up.
void failOnLoops(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (text.contains(QLatin1String("Binding loop detected")) || text.contains(QLatin1String("Polish loop detected")))
        ADD_FAILURE() << text.toStdString();
    if (shownOnConsole)
        shownOnConsole(type, context, text);
}

} // namespace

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
    vesmar::registerWindowTypes();
    shownOnConsole = qInstallMessageHandler(&failOnLoops);
    return RUN_ALL_TESTS();
}

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

// The application starts and keeps its window: a QML file it cannot load ends it at once.
TEST(App, StartsAndStaysUp)
{
    QProcess app;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    app.setProcessEnvironment(environment);
    app.start(QStringLiteral(VESMAR_APP));
    ASSERT_TRUE(app.waitForStarted());
    EXPECT_FALSE(app.waitForFinished(3000)) << app.readAllStandardError().toStdString();
    app.kill();
    app.waitForFinished();
}

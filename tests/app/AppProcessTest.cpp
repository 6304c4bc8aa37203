// The application as a process: which program the first argument selects, the exit codes
// and texts of the command-line modes, the windowed start and a second start.
#include "meetings/MeetingTestFiles.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace vesmar {
namespace {

class AppProcess {
public:
    explicit AppProcess(const QString& dataHome)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("XDG_DATA_HOME", dataHome);
        environment.insert("XDG_CONFIG_HOME", dataHome + "/config");
        // No system bus: the app must run without logind. Nor the desktop's session bus, where
        // it would post to the desktop's notifications and open the desktop's keyring.
        environment.insert("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/system_bus");
        environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/session_bus");
        process.setProcessEnvironment(environment);
    }
    ~AppProcess()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
    void start(const QStringList& arguments)
    {
        process.start(QStringLiteral(VESMAR_APP), arguments);
        process.waitForStarted();
    }
    bool staysUp(int ms = 2500) { return !process.waitForFinished(ms); }
    // Whether the program has set a handler of its own for the signal.
    bool catches(int signal)
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(process.processId()));
        if (!status.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("SigCgt:"))
                return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1;
        return false;
    }
    QString errors() { return QString::fromUtf8(process.readAllStandardError()); }

    QProcess process;
};

TEST(AppProcess, TheFirstArgumentAloneSelectsTheMode)
{
    struct Case {
        QStringList arguments;
        std::optional<int> exitCode; // none: the windowed application, which stays up
        const char* stderrHas;
    };
    const Case cases[] = {
        {{"--screenshots"}, 2, "usage: Vesmar --screenshots <DIR>"},
        {{"--screenshots", "a", "b"}, 2, "usage: Vesmar --screenshots <DIR>"},
        {{"--screenshots", "--shots"}, 2, "usage: Vesmar --screenshots <DIR>"},
        {{}, std::nullopt, ""},
        {{"--REPLAY"}, std::nullopt, ""},
        {{"--replay=file.wav"}, std::nullopt, ""},
        {{"meeting.wav", "--replay"}, std::nullopt, ""},
        {{"--Screenshots"}, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        QTemporaryDir home;
        AppProcess app(home.path());
        app.start(c.arguments);
        const QString shown = c.arguments.join(' ');
        if (!c.exitCode) {
            EXPECT_TRUE(app.staysUp()) << shown.toStdString() << ": " << app.errors().toStdString();
            continue;
        }
        ASSERT_TRUE(app.process.waitForFinished(10000)) << shown.toStdString();
        EXPECT_EQ(app.process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app.process.exitCode(), *c.exitCode) << shown.toStdString();
        EXPECT_TRUE(app.errors().contains(c.stderrHas)) << shown.toStdString();
    }
}

TEST(AppProcess, TheTourRefusesFoldersItMustNotTouch)
{
    QTemporaryDir dir;
    const QString unmarked = dir.filePath("projects");
    QDir().mkpath(unmarked);
    test::writeFile(unmarked + "/notes.txt", "mine");
    const QString tourWork = dir.filePath("tour-work");
    struct Case {
        QString work;
        QString output;
        QString stderrHas;
    };
    const Case cases[] = {
        // A folder the tour did not make is never used, nor removed.
        {unmarked, dir.filePath("shots"), unmarked + " is not a tour work folder"},
        // The images must not land in the folder the run removes.
        {tourWork, tourWork + "/shots", "screenshots failed: DIR must not be inside " + tourWork},
    };
    for (const Case& c : cases) {
        AppProcess app(dir.path());
        QProcessEnvironment environment = app.process.processEnvironment();
        environment.insert("VESMAR_SCREENSHOTS_WORK", c.work);
        app.process.setProcessEnvironment(environment);
        app.start({"--screenshots", c.output});
        ASSERT_TRUE(app.process.waitForFinished(10000));
        EXPECT_EQ(app.process.exitCode(), 2);
        EXPECT_TRUE(app.errors().contains(c.stderrHas)) << app.errors().toStdString();
    }
    EXPECT_TRUE(QFile::exists(unmarked + "/notes.txt"));
    EXPECT_TRUE(QDir(tourWork).exists());
}

TEST(AppProcess, ReplayWithoutAFileFailsWithAMessage)
{
    QTemporaryDir home;
    AppProcess app(home.path());
    app.start({"--replay"});
    ASSERT_TRUE(app.process.waitForFinished(10000));
    EXPECT_EQ(app.process.exitCode(), 1);
    EXPECT_FALSE(app.errors().trimmed().isEmpty());
}

TEST(AppProcess, EveryLaunchArgumentPairCountsTheFirstToo)
{
    // The meetings folder given on the command line is the one whose half-written files the
    // start sweeps away, so a leftover there going shows the pair was read.
    struct Case {
        const char* name;
        QStringList before; // pairs standing before the folder's
    };
    const Case cases[] = {
        {"first pair", {}},
        {"after another pair", {"-SomeOtherKey", "1"}},
    };
    for (const Case& c : cases) {
        QTemporaryDir home;
        const QString folder = home.filePath("Elsewhere");
        QDir().mkpath(folder);
        const QString leftover = folder + "/.2026-05-04_0930.json.tmp-abc123";
        test::writeFile(leftover, "half");
        QFile file(leftover);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600), QFileDevice::FileModificationTime));
        file.close();
        AppProcess app(home.path());
        app.start(c.before + QStringList{"-meetingsFolder", folder});
        EXPECT_TRUE(test::waitUntil([&] { return !QFile::exists(leftover); })) << c.name;
        EXPECT_TRUE(app.staysUp(500)) << c.name << ": " << app.errors().toStdString();
    }
}

// A run killed in a move to the Trash, after the info file and before the file, leaves an
// entry the Trash lists with nothing behind it; killed while the info file was written, its
// temporary name. The next start removes such entries of its own for its folders, and its
// temporary names; another program's entry stays.
TEST(AppProcess, TheStartRemovesTrashEntriesOfMovesAKilledRunLeft)
{
    QTemporaryDir home;
    const QString folder = home.filePath("Meetings");
    QDir().mkpath(folder);
    test::writeFile(folder + "/a.wav", "RIFF");
    for (const char* sub : {"/Trash/files", "/Trash/info"})
        QDir().mkpath(home.path() + sub);
    const QByteArray info = "[Trash Info]\nPath=" + QFile::encodeName(folder).toPercentEncoding("/")
        + "/a.wav\nDeletionDate=2026-05-04T09:30:00\n";
    const QString ours = home.filePath("Trash/info/a.wav.trashinfo");
    const QString others = home.filePath("Trash/info/a 2.wav.trashinfo");
    test::writeFile(ours, info + "X-Vesmar-Trashed=true\n");
    test::writeFile(others, info);
    const QString temporary = home.filePath("Trash/info/.vesmar-info-4k2j9x.tmp");
    test::writeFile(temporary, "[Trash Info]\nPa");
    QFile written(temporary);
    ASSERT_TRUE(written.open(QIODevice::ReadWrite));
    ASSERT_TRUE(written.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600), QFileDevice::FileModificationTime));
    written.close();
    AppProcess app(home.path());
    app.start({"-meetingsFolder", folder});
    EXPECT_TRUE(test::waitUntil([&] { return !QFile::exists(ours) && !QFile::exists(temporary); }));
    EXPECT_TRUE(app.staysUp(500)) << app.errors().toStdString();
    EXPECT_TRUE(QFile::exists(others));
    EXPECT_EQ(test::readFile(folder + "/a.wav"), "RIFF");
}

// A second start hands over to the first, which stays; it did what was asked, so it ends
// with success and says so in the language the run would have shown.
TEST(AppProcess, ASecondStartHandsOverToTheFirstAndSucceeds)
{
    QTemporaryDir home;
    AppProcess first(home.path());
    first.start({});
    ASSERT_TRUE(first.staysUp());

    const std::pair<QString, QString> languages[] = {
        {QStringLiteral("en"), QStringLiteral("Vesmar is already running; its window was brought to the front.")},
        {QStringLiteral("pl"), QStringLiteral("Vesmar już działa; jego okno przeniesiono na wierzch.")},
    };
    for (const auto& [language, said] : languages) {
        AppProcess second(home.path());
        QProcessEnvironment environment = second.process.processEnvironment();
        environment.insert("LANGUAGE", language);
        environment.insert("LC_ALL", language == "pl" ? "pl_PL.UTF-8" : "en_US.UTF-8");
        second.process.setProcessEnvironment(environment);
        second.start({});
        ASSERT_TRUE(second.process.waitForFinished(10000)) << language.toStdString();
        EXPECT_EQ(second.process.exitStatus(), QProcess::NormalExit) << language.toStdString();
        EXPECT_EQ(second.process.exitCode(), 0) << language.toStdString();
        const QString errors = second.errors();
        EXPECT_TRUE(errors.contains(said)) << errors.toStdString();
        EXPECT_TRUE(first.staysUp(500)) << language.toStdString();
    }
}

TEST(AppProcess, TerminationSignalsQuitAnIdleApplication)
{
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        QTemporaryDir home;
        AppProcess app(home.path());
        app.start({});
        // A signal sent before the program set its handlers would end it as the system does;
        // a loaded machine can take longer than any fixed pause to get there.
        ASSERT_TRUE(test::waitUntil([&] { return app.catches(signal); }, std::chrono::seconds(60))) << signal;
        ASSERT_EQ(app.process.state(), QProcess::Running) << signal;
        ::kill(pid_t(app.process.processId()), signal);
        ASSERT_TRUE(app.process.waitForFinished(10000)) << signal;
        EXPECT_EQ(app.process.exitStatus(), QProcess::NormalExit) << signal;
        EXPECT_EQ(app.process.exitCode(), 0) << signal;
    }
}

} // namespace
} // namespace vesmar

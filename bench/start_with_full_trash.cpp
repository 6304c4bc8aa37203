// How long a start keeps its window waiting when the Trash holds many entries of other
// programs: the application's own services and composition, its start-up work and its main
// window loaded offscreen up to the first frame, over a home of its own whose Trash holds
// `entries` of other programs (a file and its info file each) and one info file that a killed
// move of ours left. Time is until the first frame; CPU is the main thread's, process_cpu_ms
// that of all the process's threads until the first frame (on one core the frame waits for all
// of it, and it moves less than the time when other programs share the core). swept_ms is how
// long after that frame the sweep, which waits for it and runs off the main thread at idle
// priority, took to remove the leftover. sweepAFullTrash is the sweep alone, which the start
// once ran on the main thread before the window: with it there, 20,000 entries cost the window
// its length; begun beside the window, it still took the one core from the first frame.
#include "app/AppComposition.h"
#include "app/AppServices.h"
#include "app/WindowedApp.h"
#include "base/Files.h"
#include "pages/shared/FixedHeightWindow.h"
#include "settings/AppSettings.h"
#include "settings/UserDefaults.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>

namespace {

using namespace vesmar;

void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

// A home of its own, no system or session bus and no PipeWire daemon, as a start in a fresh
// session without them; made once, before the application.
QString home()
{
    static const QString path = [] {
        auto* dir = new QTemporaryDir; // lives as long as the process
        const QByteArray root = QFile::encodeName(dir->path());
        qputenv("HOME", root);
        qputenv("XDG_CONFIG_HOME", root + "/.config");
        qputenv("XDG_DATA_HOME", root + "/.local/share");
        qputenv("XDG_CACHE_HOME", root + "/.cache");
        qputenv("XDG_STATE_HOME", root + "/.local/state");
        qputenv("XDG_DOCUMENTS_DIR", root + "/Documents");
        qputenv("XDG_RUNTIME_DIR", root + "/run");
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/system_bus");
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/session_bus");
        qputenv("QT_QPA_PLATFORM", "offscreen");
        for (const char* sub : {"/.config", "/.local/share/Trash/files", "/.local/share/Trash/info", "/.cache",
                                "/.local/state", "/Documents/Vesmar", "/run"})
            QDir().mkpath(QString::fromUtf8(root + sub));
        QFile::setPermissions(QString::fromUtf8(root + "/run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                                    | QFileDevice::ExeOwner);
        static int argc = 1;
        static char name[] = "bench_start_with_full_trash";
        static char* argv[] = {name, nullptr};
        new QGuiApplication(argc, argv); // lives as long as the process
        registerWindowTypes();
        qInstallMessageHandler(quiet);
        return dir->path();
    }();
    return path;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    file.write(bytes);
}

QByteArray info(const QString& path, bool ours)
{
    return "[Trash Info]\nPath=" + QFile::encodeName(path).toPercentEncoding("/")
        + "\nDeletionDate=2026-05-04T09:30:00\n" + (ours ? "X-Vesmar-Trashed=true\n" : "");
}

// The Trash with `entries` of other programs' and nothing else.
QString fillTrash(int entries)
{
    const QString trash = home() + QStringLiteral("/.local/share/Trash");
    for (const char* sub : {"/files", "/info"}) {
        QDir(trash + QLatin1String(sub)).removeRecursively();
        QDir().mkpath(trash + QLatin1String(sub));
    }
    for (int i = 0; i < entries; ++i) {
        const QString name = QStringLiteral("notes %1.txt").arg(i);
        writeFile(trash + QStringLiteral("/files/") + name, "notes");
        writeFile(trash + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo"),
                  info(home() + QStringLiteral("/Documents/") + name, false));
    }
    return trash;
}

struct Start {
    double firstFrameSeconds = 0;
    double processCpuMs = 0; // of every thread, to the first frame
    double sweptMs = 0;
};

double processCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// One start up to its first frame, then (not measured) until the sweep removed the leftover
// and this run's work ended.
Start startOnce(const QString& leftover)
{
    const QString meetings = home() + QStringLiteral("/Documents/Vesmar");
    const QString support =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Vesmar");
    writeFile(leftover, info(meetings + QStringLiteral("/a.wav"), true));
    QFile file(leftover);
    if (!file.open(QIODevice::ReadWrite)
        || !file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600), QFileDevice::FileModificationTime))
        qFatal("cannot age the leftover");
    file.close();

    Start start;
    QElapsedTimer timer;
    timer.start();
    const double cpuAtStart = processCpuMs();
    const QDateTime runStart = QDateTime::currentDateTimeUtc();
    auto services = std::make_unique<AppServices>(std::make_shared<MemoryDefaults>());
    auto composition = std::make_unique<AppComposition>(
        *services, AppComposition::Options{.exit = [] {}, .runStart = runStart, .supportFolder = support});
    composition->start();
    auto engine = std::make_unique<QQmlApplicationEngine>();
    if (!loadMainWindow(*engine, composition->environment()))
        qFatal("the main window did not load");
    auto* window = qobject_cast<QQuickWindow*>(engine->rootObjects().first());
    QCoreApplication::processEvents();
    (void)window->grabWindow();
    start.firstFrameSeconds = double(timer.nsecsElapsed()) / 1e9;
    start.processCpuMs = processCpuMs() - cpuAtStart;

    // Sleeping between looks, as an idle event loop does: a loop that spun would keep the one
    // core from the sweep, which runs only when nothing else wants it.
    while (QFile::exists(leftover) && timer.elapsed() < 60000) {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    if (QFile::exists(leftover))
        qFatal("the leftover was never swept");
    start.sweptMs = double(timer.nsecsElapsed()) / 1e6 - start.firstFrameSeconds * 1e3;
    QThreadPool::globalInstance()->waitForDone(60000);
    composition->backgroundWork().waitForDone(60000);
    QCoreApplication::processEvents();
    engine.reset();
    composition.reset();
    services.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return start;
}

void startWithAFullTrash(benchmark::State& state)
{
    const int entries = int(state.range(0));
    const QString leftover = fillTrash(entries) + QStringLiteral("/info/a.wav.trashinfo");
    // Not measured: a process's first start compiles and loads what every later one finds
    // ready, which would weigh on whichever case runs first.
    (void)startOnce(leftover);
    double sweptMs = 0, cpuMs = 0;
    for (auto _ : state) {
        const Start start = startOnce(leftover);
        state.SetIterationTime(start.firstFrameSeconds);
        sweptMs += start.sweptMs;
        cpuMs += start.processCpuMs;
    }
    state.counters["entries"] = entries;
    state.counters["swept_ms"] = sweptMs / double(state.iterations());
    state.counters["process_cpu_ms"] = cpuMs / double(state.iterations());
}

// The sweep alone, as the start ran it on the main thread before the window.
void sweepAFullTrash(benchmark::State& state)
{
    fillTrash(int(state.range(0)));
    const QStringList folders{home() + QStringLiteral("/.local/share/Vesmar"), home() + QStringLiteral("/Documents/Vesmar")};
    for (auto _ : state)
        benchmark::DoNotOptimize(files::sweepTrashLeftovers(folders, QDateTime::currentDateTimeUtc()));
    state.counters["entries"] = double(state.range(0));
}

} // namespace

BENCHMARK(sweepAFullTrash)->Arg(0)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(startWithAFullTrash)->Arg(0)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Figures on one core (taskset -c 0) of a 15-core AVX2 machine that other work kept busy (load
// average 32, so the times move by tens of ms), three rounds of 0 and 20,000 entries, first
// frame in ms (process CPU to it):
//   sweep begun with the window:  202/247 (171/227), 184/285 (157/218), 224/260 (188/224), the
//                                 leftover gone before the frame
//   sweep after the first frame:  186/204 (156/174), 252/194 (207/164), 275/220 (168/168), the
//                                 leftover gone 39 to 55 ms after it

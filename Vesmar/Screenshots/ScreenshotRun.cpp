#include "Screenshots/ScreenshotRun.h"

#include "Screenshots/DemoValues.h"
#include "Screenshots/ScreenshotImage.h"
#include "Screenshots/ScreenshotStage.h"
#include "Screenshots/ScreenshotWindows.h"
#include "Screenshots/StepList.h"
#include "Screenshots/StillAnimations.h"
#include "Screenshots/WorkFolder.h"
#include "base/Tasks.h"

#include "corrections/TranscriptPlayer.h"
#include "meetings/MeetingLibrary.h"
#include "recorder/RecorderModel.h"
#include "texts/Texts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQuickStyle>
#include <QQuickWindow>

#include <cstdio>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesmar::Screenshots {
namespace {

using namespace std::chrono_literals;

void fail(const QString& message)
{
    std::fputs(qPrintable(QStringLiteral("screenshots failed: ") + message + QLatin1Char('\n')), stderr);
}

void setUnlessSet(const char* name, const QByteArray& value)
{
    if (!qEnvironmentVariableIsSet(name))
        qputenv(name, value);
}

// Only the fonts the setup installs, rendered the same on every machine; the system's
// font cache is read, a missing one is made inside the work folder.
QByteArray fontsConf(const QString& work)
{
    const QString text = QStringLiteral(R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>/usr/share/fonts/truetype/dejavu</dir>
  <dir>/usr/share/fonts/truetype/noto</dir>
  <cachedir>/var/cache/fontconfig</cachedir>
  <cachedir>%1/fontconfig</cachedir>
  <match target="pattern">
    <test qual="all" name="family" compare="not_eq"><string>sans-serif</string></test>
    <test qual="all" name="family" compare="not_eq"><string>serif</string></test>
    <test qual="all" name="family" compare="not_eq"><string>monospace</string></test>
    <edit name="family" mode="append_last"><string>sans-serif</string></edit>
  </match>
  <alias binding="same"><family>Sans Serif</family><prefer><family>DejaVu Sans</family></prefer></alias>
  <alias binding="same"><family>sans-serif</family><prefer><family>DejaVu Sans</family><family>Noto Sans</family></prefer></alias>
  <alias binding="same"><family>serif</family><prefer><family>DejaVu Serif</family><family>Noto Serif</family></prefer></alias>
  <alias binding="same"><family>monospace</family><prefer><family>DejaVu Sans Mono</family></prefer></alias>
  <match target="font">
    <edit name="antialias" mode="assign"><bool>true</bool></edit>
    <edit name="hinting" mode="assign"><bool>true</bool></edit>
    <edit name="hintstyle" mode="assign"><const>hintslight</const></edit>
    <edit name="rgba" mode="assign"><const>none</const></edit>
  </match>
</fontconfig>
)");
    return text.arg(work.toHtmlEscaped()).toUtf8();
}

bool isUnderHome(const QString& path)
{
    return path == QLatin1String("/home") || path.startsWith(QLatin1String("/home/"));
}

// The demo home at one path in every run, so that the pictures of texts that give a folder's
// plain path agree between runs: in a mount namespace of the run's own, a small tmpfs over
// /home holds /home/anna, bound to the home inside the work folder. An output folder under
// /home is bound back to its own path inside it, or the pictures would go to the tmpfs.
// Without the right to make one, or with the work folder under /home (the tmpfs would hide
// it), the home stays where it is.
QString homeAtOnePath(const QString& work, const QString& home, const QString& output)
{
    static constexpr char fixed[] = "/home/anna";
    // The paths as the run writes them count, and where they lead.
    const QString real = QFileInfo(work).canonicalFilePath();
    if (real.isEmpty() || isUnderHome(real) || isUnderHome(work))
        return home;
    const bool bindShots = isUnderHome(output);
    if (bindShots && (output == QLatin1String("/home") || output == QLatin1String(fixed)
                      || output.startsWith(QLatin1String(fixed) + QLatin1Char('/'))))
        return home;
    // Private first: nothing mounted here may reach the machine's own namespace.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return home;
    // Held open across the tmpfs that hides its path.
    const int shotsFolder = bindShots ? open(QFile::encodeName(output).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC) : -1;
    if (bindShots && shotsFolder < 0)
        return home;
    bool placed = mount("vesmar-tour", "/home", "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0755") == 0;
    placed = placed && mkdir(fixed, 0755) == 0
             && mount(QFile::encodeName(home).constData(), fixed, nullptr, MS_BIND, nullptr) == 0;
    if (placed && bindShots) {
        const QByteArray held = "/proc/self/fd/" + QByteArray::number(shotsFolder);
        placed = QDir().mkpath(output)
                 && mount(held.constData(), QFile::encodeName(output).constData(), nullptr, MS_BIND, nullptr) == 0;
    }
    if (shotsFolder >= 0)
        close(shotsFolder);
    if (placed)
        return QString::fromLatin1(fixed);
    umount2("/home", MNT_DETACH);
    return home;
}

// The scene once it stops changing: grabbed after each pause until three grabs in a row are
// the same, at most for 2 s. Animations stand still in the tour, so a change is content
// arriving (a load, a queued state); most views are still at once, so a step no longer waits
// a fixed settle.
MainTask<QImage> settledScene(QQuickWindow& window, StillAnimations* animations)
{
    const auto grab = [&] {
        // What started since the last tick ends before the picture.
        if (animations)
            animations->advance();
        return window.grabWindow();
    };
    const auto limit = std::chrono::steady_clock::now() + 2s;
    co_await pause(20ms, qApp);
    QImage last = grab();
    int same = 0;
    while (std::chrono::steady_clock::now() < limit) {
        co_await pause(100ms, qApp);
        QImage next = grab();
        same = !next.isNull() && next == last ? same + 1 : 0;
        if (same == 2)
            co_return next;
        last = std::move(next);
    }
    co_return last;
}

} // namespace

// Nothing of the run outside the work folder: the home folder with the XDG folders in it
// (one mount, so files move to the trash by renaming), the runtime folder and the font cache
// point into it; a headless platform drawing in software, no desktop theme.
bool isolate(const QString& work, const QString& output)
{
    // The demo user's home, which the views write as "~".
    if (!QDir().mkpath(demoHome(work)) || !QDir().mkpath(work + QStringLiteral("/cache")))
        return false;
    const QString home = homeAtOnePath(work, demoHome(work), output);
    useDemoHome(home);
    const QString data = home + QStringLiteral("/.local/share"), config = home + QStringLiteral("/.config"),
                  cache = home + QStringLiteral("/.cache");
    for (const QString& folder : {data, config, cache})
        if (!QDir().mkpath(folder))
            return false;
    // Without one given, Qt would make one under the system's temporary folder and leave it.
    const QString runtime = work + QStringLiteral("/runtime");
    if (!QDir().mkpath(runtime) || chmod(QFile::encodeName(runtime).constData(), 0700) != 0)
        return false;
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_DATA_HOME", QFile::encodeName(data));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    setUnlessSet("QT_QPA_PLATFORM", "offscreen");
    setUnlessSet("QT_SCALE_FACTOR", "2");
    setUnlessSet("QT_QUICK_BACKEND", "software");
    setUnlessSet("QT_QPA_PLATFORMTHEME", "");
    if (!qEnvironmentVariableIsSet("FONTCONFIG_FILE")) {
        QFile conf(work + QStringLiteral("/fonts.conf"));
        if (!conf.open(QIODevice::WriteOnly) || conf.write(fontsConf(work + QStringLiteral("/cache"))) <= 0)
            return false;
        qputenv("FONTCONFIG_FILE", QFile::encodeName(conf.fileName()));
    }
    return true;
}

int printStepList()
{
    for (const Step& step : steps())
        std::fputs(qPrintable(step.name + QLatin1Char('\n')), stdout);
    return 0;
}

MainTask<StepResult> runAll(QString output, QString work, const std::vector<Step>& steps, StillAnimations* animations)
{
    auto built = co_await Stage::build(work);
    if (!built)
        co_return std::unexpected(built.error());
    Stage& stage = **built;
    for (const Step& step : steps) {
        switchInterfaceLanguage(step.language);
        // The microphones' names follow the language, as the system's would.
        stage.model->refreshDevices();
        TranscriptPlayer::setChosenRate(1.0f);
        if (step.advance) {
            StepResult reached = co_await step.advance(stage);
            if (!reached) {
                stage.windows->closeAll();
                co_return std::unexpected(
                    ScreenshotFailure(ScreenshotError::stateNotReached(step.name, reached.error().textForm())));
            }
        }
        co_await finished(stage.library->reload(), qApp);
        auto window = stage.windows->show(step);
        if (!window) {
            stage.windows->closeAll();
            co_return std::unexpected(window.error());
        }
        const QImage scene = co_await settledScene(**window, animations);
        const QString path = output + QLatin1Char('/') + step.name + QStringLiteral(".png");
        if (scene.isNull()) {
            stage.windows->closeAll();
            co_return std::unexpected(ScreenshotFailure(ScreenshotError::noBitmap(step.name)));
        }
        if (auto written = writePNG(scene, path, step.name); !written) {
            stage.windows->closeAll();
            co_return written;
        }
        std::fputs(qPrintable(path + QLatin1Char('\n')), stdout);
        if (step.after) {
            if (StepResult undone = co_await step.after(stage); !undone) {
                stage.windows->closeAll();
                co_return undone;
            }
        }
    }
    stage.windows->closeAll();
    co_return StepResult{};
}

int run(int argc, char* argv[])
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc != 3 || QByteArray(argv[2]).startsWith("--")) {
        std::fputs("usage: Vesmar --screenshots <DIR>\n", stderr);
        return 2;
    }
    const QString output = QDir::cleanPath(QDir::current().absoluteFilePath(QFile::decodeName(argv[2])));
    const QString named = qEnvironmentVariable("VESMAR_SCREENSHOTS_WORK");
    const QString work = QDir::cleanPath(QDir::current().absoluteFilePath(named.isEmpty() ? workFolder::defaultPath() : named));

    switch (workFolder::claim(work)) {
    case workFolder::Claim::claimed:
        break;
    case workFolder::Claim::notATourFolder:
        fail(work + QStringLiteral(" is not a tour work folder"));
        return 2;
    case workFolder::Claim::cannotCreate:
        fail(work + QStringLiteral(": the folder cannot be created"));
        return 1;
    }
    if (!QDir().mkpath(output)) {
        fail(output + QStringLiteral(": the folder cannot be created"));
        return 1;
    }
    const auto inside = isInside(output, work);
    if (!inside) {
        fail(inside.error().textForm());
        return 1;
    }
    if (*inside) {
        fail(QStringLiteral("DIR must not be inside ") + work);
        return 2;
    }
    if (!workFolder::renew(work) || !isolate(work, output)) {
        fail(work + QStringLiteral(": the folder cannot be prepared"));
        return 1;
    }

    int code = 0;
    {
        QGuiApplication app(argc, argv);
        PostedCallsGoFirst postedCallsGoFirst;
        QCoreApplication::setOrganizationName(QStringLiteral("Vesmar"));
        QCoreApplication::setApplicationName(QStringLiteral("Vesmar"));
        QGuiApplication::setQuitOnLastWindowClosed(false);
        QQuickStyle::setStyle(QStringLiteral("Fusion"));
        setRunSystemLanguage(InterfaceLanguage::pl);

        StillAnimations animations;
        animations.install();
        MainTask<StepResult> tour = runAll(output, work, steps(), &animations);
        tour.start([] { QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection); });
        app.exec();
        if (!tour.done()) {
            code = 1;
            fail(QStringLiteral("the tour ended before its last step"));
        } else if (const StepResult& result = tour.result(); !result) {
            code = 1;
            fail(result.error().textForm());
        }
    }
    workFolder::remove(work);
    return code;
}

} // namespace vesmar::Screenshots

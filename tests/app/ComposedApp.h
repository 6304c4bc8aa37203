#pragma once

// The application's own composition over services replaced at their interfaces: settings in
// memory, the folders under the temporary home, no network, a scripted live engine, no
// system bus. The real main window loads on it offscreen.
#include "RenderSupport.h"
#include "base/Tasks.h"
#include "importing/ScriptedTranscriber.h"
#include "recording/SessionDoubles.h"
#include "support/TestSupport.h"

#include "app/AppComposition.h"
#include "app/AppServices.h"
#include "app/WindowedApp.h"
#include "finalpass/WhisperModels.h"
#include "meetings/MeetingTestFiles.h"
#include "network/NetworkGate.h"
#include "network/NetworkTransport.h"
#include "network/OllamaConnection.h"
#include "recorder/RecorderModel.h"
#include "recording/SleepHold.h"
#include "settings/ServerKeyStore.h"
#include "settings/UserDefaults.h"

#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QStandardPaths>

#include <atomic>
#include <functional>
#include <memory>

namespace vesmar::test {

// Every request fails as if no host answered, and is counted.
class NoNetwork final : public NetworkTransport {
public:
    std::atomic<int> asked = 0;
    QFuture<TransportResult<NetworkAnswer>> data(const NetworkRequest&, RedirectDecision, CancellationToken) override
    {
        ++asked;
        return readyFuture(TransportResult<NetworkAnswer>(std::unexpected(failure())));
    }
    QFuture<TransportResult<void>> download(const NetworkRequest&, const QString&, RedirectDecision, DownloadProgress,
                                            CancellationToken) override
    {
        ++asked;
        return readyFuture(TransportResult<void>(std::unexpected(failure())));
    }
    QFuture<TransportResult<int>> lines(const NetworkRequest&, RedirectDecision, LineHandler, CancellationToken) override
    {
        ++asked;
        return readyFuture(TransportResult<int>(std::unexpected(failure())));
    }

private:
    static TransportFailure failure() { return URLError{URLError::cannotConnectToHost}; }
};

class NoOllama final : public OllamaService {
public:
    QFuture<OllamaDetection> detect() const override
    {
        return readyFuture(OllamaDetection{OllamaDetection::NotFound{}});
    }
    QFuture<std::expected<void, OllamaPullFailure>> pull(const QString&, OllamaProgressCallback,
                                                         CancellationToken) const override
    {
        return readyFuture(std::expected<void, OllamaPullFailure>());
    }
};

// A system sleep that counts what it is asked; holding it fails when told to.
class CountedSleep final : public SystemSleep {
public:
    struct Lock final : SleepLock {
        void release() override {}
    };
    int asked = 0;
    bool refuses = false;
    std::expected<std::unique_ptr<SleepLock>, SleepHoldFailure> delaySleep(const QString&) override
    {
        ++asked;
        if (refuses)
            return std::unexpected(SleepHoldFailure{SleepHoldFailure::Kind::noSystemBus, {}});
        return std::make_unique<Lock>();
    }
};

// The files that make the final model present in the standard store, as a download leaves them.
inline void placeFinalModel(FinalModel model)
{
    const WhisperModels store = WhisperModels::standard();
    QStringList present = store.requiredFiles(model);
    if (store.requiresMarker())
        present.append(store.markerFile(model));
    for (const QString& path : present) {
        QDir().mkpath(QFileInfo(path).path());
        writeFile(path, "model");
    }
}

struct ComposedApp {
    // Every folder of the run (meetings, models, journals, voices) lies in a home of its own.
    TemporaryHome home;
    std::shared_ptr<MemoryDefaults> defaults = std::make_shared<MemoryDefaults>();
    std::shared_ptr<NoNetwork> network = std::make_shared<NoNetwork>();
    std::shared_ptr<CountedSleep> sleep = std::make_shared<CountedSleep>();
    FixedClock clock;
    // The live engine each import gets; its script says what it hears.
    ScriptedTranscriber::Script heard{.afterChunk = {{0, {settled(0.5, "Hello there")}}}};
    QStringList revealed;
    bool revealFails = false; // nothing shows the files: the failure is reported
    // The microphones the recorder opened.
    std::vector<std::shared_ptr<StubSource>> sources;
    std::unique_ptr<AppServices> services;
    std::unique_ptr<AppComposition> composition;
    int exits = 0;
    std::function<void(AppPlatform&)> adjust_;

    // adjust: replaces more of the platform before the services are made.
    explicit ComposedApp(const std::function<void(AppPlatform&)>& adjust = {})
        : adjust_(adjust)
    {
        compose();
    }
    ~ComposedApp()
    {
        composition.reset();
        services.reset();
    }

    // The application quits and starts again in the same home.
    void restart()
    {
        composition.reset();
        services.reset();
        sources.clear();
        compose();
    }

    void compose()
    {
        const auto& adjust = adjust_;
        AppPlatform platform;
        platform.gate = std::make_shared<NetworkGate>(true, NetworkGate::LibraryLocks{});
        platform.transport = network;
        platform.liveTranscriber = [this](bool) { return std::make_shared<ScriptedTranscriber>(heard); };
        platform.keyStore = std::make_shared<MemoryKeyStore>();
        platform.notificationCenter = std::make_shared<NoAlerts>();
        platform.sleep = sleep;
        platform.ollama = std::make_shared<NoOllama>();
        platform.listDevices = [] {
            return std::vector<AudioInputDevice>{{QStringLiteral("desk"), QStringLiteral("Desk mic"), true}};
        };
        platform.makeSource = [this](const QString&) {
            sources.push_back(std::make_shared<StubSource>());
            return sources.back();
        };
        platform.makeCallSource = [](const CallScope&) { return std::shared_ptr<AudioSource>(); };
        platform.listCallApps = [] { return std::vector<CallApp>{}; };
        platform.revealFiles = [this](const QStringList& paths, std::function<void()> failed) {
            revealed += paths;
            if (revealFails)
                failed();
        };
        platform.openSoundSettings = [] { return false; };
        platform.watchesSession = false;
        if (adjust)
            adjust(platform);
        services = std::make_unique<AppServices>(defaults, std::move(platform));
        // The support folder as the application gives it.
        composition = std::make_unique<AppComposition>(
            *services, AppComposition::Options{.exit = [this] { ++exits; },
                                               .clock = &clock,
                                               .zone = QTimeZone::utc(),
                                               .supportFolder = QStandardPaths::writableLocation(
                                                                    QStandardPaths::GenericDataLocation)
                                                   + QStringLiteral("/Vesmar")});
    }

    AppSettings& settings() { return services->settings(); }
    RecorderModel& recorder() { return services->recorderModel(); }

    // A recording through the recorder model, as the recorder page starts it.
    bool startRecording()
    {
        RecorderModel& model = recorder();
        model.confirmConsent();
        model.prepareSpeechModel();
        if (!waitUntil([&] { return model.modelState() == ModelState::ready(); }))
            return false;
        QDir().mkpath(meetingsFolder());
        composition->mainWindow().startRecording();
        return waitUntil([&] { return model.phase() == RecorderPhase::recording; });
    }
    bool stopRecording()
    {
        RecorderModel& model = recorder();
        (void)model.stop();
        return waitUntil([&] { return !isBusy(model.phase()); }, std::chrono::seconds(60));
    }
    QString meetingsFolder() { return services->settings().currentMeetingsFolder().url; }
};

// The real main window, offscreen, over a composition.
class MainWindowShown {
public:
    // prepare: changes the engine before the window loads (import paths, interceptors).
    explicit MainWindowShown(AppComposition& composition, const std::function<void(QQmlEngine&)>& prepare = {})
    {
        if (prepare)
            prepare(engine_);
        // As the application loads it.
        if (loadMainWindow(engine_, composition.environment()))
            window_ = qobject_cast<QQuickWindow*>(engine_.rootObjects().first());
        if (window_)
            settle();
    }
    ~MainWindowShown()
    {
        if (window_)
            window_->close();
    }

    QQuickWindow* window() const { return window_; }

    void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        (void)window_->grabWindow();
        QCoreApplication::processEvents();
    }

private:
    QQmlApplicationEngine engine_;
    QQuickWindow* window_ = nullptr;
};

} // namespace vesmar::test

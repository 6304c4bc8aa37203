// Quitting while a request to a server is under way: the application goes at once, the
// request ends with it, and nothing of the run is left written half-way.
#include "ComposedApp.h"

#include "ExtractsFixture.h"
#include "knowledgebase/MeetingFixtures.h"
#include "meetings/MeetingTestFiles.h"

#include "extracts/ExtractsQueue.h"
#include "knowledgebase/KnowledgeBaseRemovals.h"
#include "knowledgebase/KnowledgeBaseSync.h"
#include "meetings/MeetingLibrary.h"
#include "network/ModelServerConnection.h"
#include "network/NetworkGate.h"
#include "recorder/RecorderModel.h"
#include "settings/AppSettings.h"

#include <QPromise>
#include <QScopeGuard>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace vesmar {
namespace {

using namespace test;
using namespace std::chrono_literals;

// Accepts every request and never answers it. A request ends, as cancelled, once its token
// or its future is cancelled (seen within a poll, as the real transport sees it), or when
// the transport shuts down as it does when the application object goes.
class SilentNetwork final : public NetworkTransport {
public:
    SilentNetwork()
        : poll_([this](std::stop_token stop) {
              while (!stop.stop_requested()) {
                  std::this_thread::sleep_for(20ms);
                  end([](const Held& held) { return held.cancelled(); });
              }
          })
    {
    }
    ~SilentNetwork() override
    {
        poll_.request_stop();
        poll_.join();
        shutDown();
    }

    QFuture<TransportResult<NetworkAnswer>> data(const NetworkRequest& request, RedirectDecision,
                                                 CancellationToken token) override
    {
        return hold<NetworkAnswer>(request, std::move(token));
    }
    QFuture<TransportResult<void>> download(const NetworkRequest& request, const QString&, RedirectDecision,
                                            DownloadProgress, CancellationToken token) override
    {
        return hold<void>(request, std::move(token));
    }
    QFuture<TransportResult<int>> lines(const NetworkRequest& request, RedirectDecision, LineHandler,
                                        CancellationToken token) override
    {
        return hold<int>(request, std::move(token));
    }

    // Requests made so far, as "METHOD path".
    QStringList asked() const
    {
        std::lock_guard lock(mutex_);
        return asked_;
    }
    int underWay() const
    {
        std::lock_guard lock(mutex_);
        return int(held_.size());
    }
    void shutDown()
    {
        end([](const Held&) { return true; });
    }

private:
    struct Held {
        CancellationToken token;
        QFuture<void> future;
        std::function<void()> cancel;
        bool cancelled() const { return token.isCancelled() || future.isCanceled(); }
    };

    template <class T>
    QFuture<TransportResult<T>> hold(const NetworkRequest& request, CancellationToken token)
    {
        auto promise = std::make_shared<QPromise<TransportResult<T>>>();
        promise->start();
        QFuture<TransportResult<T>> future = promise->future();
        std::lock_guard lock(mutex_);
        asked_.append(QString::fromLatin1(request.effectiveMethod()) + QLatin1Char(' ') + request.url.path());
        held_.push_back({std::move(token), QFuture<void>(future), [promise] {
                             promise->addResult(TransportResult<T>(std::unexpected(CancellationError{})));
                             promise->finish();
                         }});
        return future;
    }
    // Answers the requests that should end, outside the lock: their continuations may ask again.
    void end(const std::function<bool(const Held&)>& ends)
    {
        std::vector<Held> ending;
        {
            std::lock_guard lock(mutex_);
            std::erase_if(held_, [&](Held& held) {
                if (!ends(held))
                    return false;
                ending.push_back(std::move(held));
                return true;
            });
        }
        for (const Held& held : ending)
            held.cancel();
    }

    mutable std::mutex mutex_;
    QStringList asked_;
    std::vector<Held> held_;
    std::jthread poll_;
};

// Runs the step on this thread. A step still running after the limit ends the test
// program with a failure: a hang must not wait for the suite's time-out.
void endsWithin(std::chrono::seconds limit, const char* what, const std::function<void()>& step)
{
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (!ended.wait_for(lock, limit, [&] { return done; })) {
            std::fprintf(stderr, "%s did not end within %lld s\n", what, static_cast<long long>(limit.count()));
            std::fflush(stderr);
            std::_Exit(1);
        }
    });
    step();
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    ended.notify_one();
    watchdog.join();
}

// Every file of a folder, hidden ones included, with its bytes.
QMap<QString, QByteArray> folderFiles(const QString& folder)
{
    QMap<QString, QByteArray> files;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
        files.insert(name, readFile(folder + QLatin1Char('/') + name));
    return files;
}

// A composed application on a network that never answers, with one meeting listed that
// has a final transcript.
struct QuitRun {
    std::shared_ptr<SilentNetwork> network = std::make_shared<SilentNetwork>();
    ComposedApp app;
    MeetingFiles files{QString(), QString()};
    QString folder;

    // more: replaces more of the platform.
    explicit QuitRun(const std::function<void(AppPlatform&)>& more = {})
        : app([this, more](AppPlatform& platform) {
            platform.transport = network;
            if (more)
                more(platform);
        })
    {
        folder = app.meetingsFolder();
        QDir().mkpath(folder);
        files = MeetingFiles(folder, QStringLiteral("2026-01-14_1400"));
        QJsonObject json = meetingWithFinal({{0, 1, "Hello"}, {2, 3, "there"}}, {}, QStringLiteral("2026-01-13T14:00:00Z"));
        json["audioFile"] = QStringLiteral("2026-01-14_1400.wav");
        writeMeeting(files, json);
        writeFile(files.audio(), appWav(16000));
        app.composition->start();
        app.composition->mainWindow().shown();
    }
    bool listed()
    {
        return waitUntil([&] {
            const auto meetings = app.services->library().meetings();
            return std::any_of(meetings.begin(), meetings.end(),
                               [&](const MeetingSummary& m) { return m.files.stem() == files.stem(); });
        });
    }
    // Waits for a request under way; true when it is the given one.
    bool underWay(const QString& request)
    {
        return waitUntil([&] { return network->underWay() > 0; }) && network->asked().last() == request;
    }

    // Quits as the application does: the composition goes, then the services. The run's
    // network is held only by the run from here on.
    std::weak_ptr<SilentNetwork> quit()
    {
        std::weak_ptr<SilentNetwork> weak = std::exchange(network, nullptr);
        endsWithin(60s, "Quitting", [&] {
            app.composition.reset();
            app.services.reset();
        });
        return weak;
    }
    // Then the application object goes, which ends what the transport still holds, and
    // whatever of the run is still queued gets its chance to act.
    void afterQuit(const std::weak_ptr<SilentNetwork>& weak)
    {
        QStringList before;
        if (const auto alive = weak.lock()) {
            before = alive->asked();
            alive->shutDown();
        }
        EXPECT_TRUE(networkPool()->waitForDone(30000));
        EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(30000));
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (const auto alive = weak.lock()) {
            EXPECT_EQ(alive->asked(), before) << "a request was made after the application went";
        }
        EXPECT_TRUE(weak.expired()) << "the run's requests still hold the network";
    }
};

TEST(Quit, DuringAnExtractLeavesTheMeetingAsItWas)
{
    QuitRun run;
    ModelChoices choices;
    choices.addServer(server(QStringLiteral("local"), QStringLiteral("http://127.0.0.1:11434"), OffMacPlace::ownServer,
                             QStringLiteral("Here")),
                      {*ServerModel::make(QStringLiteral("local"), QStringLiteral("llama"), ModelKind::language)});
    choices.extracts.defaultModel = QStringLiteral("local/llama");
    run.app.settings().setModelChoices(choices);
    const ChosenModel model = run.app.settings().chosenModel(ModelRole::extracts, TranscriptLanguage::en);
    ASSERT_TRUE(std::holds_alternative<ServerTarget>(model.value));
    const QMap<QString, QByteArray> before = folderFiles(run.folder);

    ExtractsQueue& queue = run.app.services->extractsQueue();
    const ExtractsJob job(run.files, TranscriptLanguage::en, std::nullopt,
                          {ExtractDefinition::summary(), ExtractDefinition::decisions()}, model, 3);
    ASSERT_TRUE(queue.enqueue(job));
    if (queue.pass(run.files)->state.is<ExtractsPassState::NeedsConsent>()) {
        ASSERT_TRUE(queue.consent(job.id()));
    }
    ASSERT_TRUE(run.underWay(QStringLiteral("POST /v1/chat/completions"))) << run.network->asked().join(", ").toStdString();
    ASSERT_TRUE(queue.currentPass().has_value());

    const auto network = run.quit();
    // The writer's thread was done with its model, its server and their transport before the
    // services went: nothing of the run is left to the application object's going.
    EXPECT_TRUE(network.expired()) << "the extract's run still holds the network";
    run.afterQuit(network);
    EXPECT_EQ(folderFiles(run.folder), before);
}

// A call of the sync under way against a store that never answers: the upload of a meeting
// turned on, and the removal of a copy the removals list holds. The record and the list
// stay as they were, so the next run sends or removes it again.
TEST(Quit, DuringAKnowledgeBaseCallLeavesTheMeetingAndTheRemovalsAsTheyWere)
{
    struct Case {
        const char* name;
        std::function<bool(KnowledgeBaseSync&, const MeetingFiles&)> start;
        QString request;
    };
    const Case cases[] = {
        {"an upload",
         [](KnowledgeBaseSync& sync, const MeetingFiles& files) { return sync.setWanted(true, files).has_value(); },
         QStringLiteral("POST /v1/files")},
        {"a removal",
         [](KnowledgeBaseSync& sync, const MeetingFiles&) {
             sync.removals().add({{QStringLiteral("http://127.0.0.1:9"), QStringLiteral("vs_1"), QStringLiteral("file-1"),
                                   QStringLiteral("Standup"), QDateTime(QDate(2026, 1, 14), QTime(15, 0), Qt::UTC)}});
             sync.startSync();
             return true;
         },
         QStringLiteral("DELETE /v1/vector_stores/vs_1/files/file-1")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuitRun run;
        const auto base = *KnowledgeBase::make(QUrl(QStringLiteral("http://127.0.0.1:9")), OffMacPlace::ownServer,
                                               QStringLiteral("Office"), false, QStringLiteral("vs_1"), {}, false);
        ASSERT_TRUE(run.app.settings().connectKnowledgeBase(base, std::nullopt, *run.app.services->keyStore()));
        ASSERT_TRUE(run.listed());
        KnowledgeBaseSync& sync = run.app.services->knowledgeBase();
        ASSERT_TRUE(c.start(sync, run.files));
        ASSERT_TRUE(run.underWay(c.request)) << run.network->asked().join(", ").toStdString();
        const QMap<QString, QByteArray> meetings = folderFiles(run.folder);
        const QString removals = KnowledgeBaseRemovals::fileURL();
        const QMap<QString, QByteArray> state = folderFiles(QFileInfo(removals).path());
        const QList<KnowledgeBaseRemovals::Entry> listed = sync.removals().entries();

        run.afterQuit(run.quit());
        EXPECT_EQ(folderFiles(run.folder), meetings);
        EXPECT_EQ(folderFiles(QFileInfo(removals).path()), state);
        const KnowledgeBaseRemovals reread(removals);
        EXPECT_FALSE(reread.incomplete());
        EXPECT_EQ(reread.entries(), listed);
    }
}

} // namespace
} // namespace vesmar

namespace vesmar {
namespace {

// The recorder's download of the live model, on the application's own live transcriber and
// engine, to a network that never answers: the quit cancels it and waits for it to end, so
// nothing of it reaches the transcriber or the engine once they have gone.
TEST(Quit, DuringALiveModelDownloadCancelsItAndWaitsForIt)
{
    // The engine's own downloads open as the real gate's library locks open them.
    auto& toolkit = SpeechToolkitDownloadSettings::shared();
    const bool wasOffline = toolkit.isOffline();
    const QString wasBase = toolkit.registryBase();
    toolkit.set(false, QStringLiteral("http://127.0.0.1:9"));
    const auto restore = qScopeGuard([&] { toolkit.set(wasOffline, wasBase); });
    QuitRun run([](AppPlatform& platform) { platform.liveTranscriber = nullptr; });
    RecorderModel& recorder = run.app.recorder();
    recorder.prepareSpeechModel();
    ASSERT_EQ(recorder.modelState().kind, ModelState::Kind::notDownloaded);
    recorder.downloadSpeechModel(false);
    ASSERT_TRUE(waitUntil([&] { return run.network->underWay() > 0; })) << run.network->asked().join(", ").toStdString();
    ASSERT_EQ(recorder.modelState().kind, ModelState::Kind::downloading);

    // Held here so the quit alone can end the download.
    std::shared_ptr<SilentNetwork> network = run.network;
    const auto weak = run.quit();
    EXPECT_EQ(network->underWay(), 0) << "the download still runs after the quit";
    EXPECT_EQ(network->asked().size(), 1);
    network.reset();
    run.afterQuit(weak);
}

} // namespace
} // namespace vesmar

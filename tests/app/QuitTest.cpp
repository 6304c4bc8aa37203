// Quitting while a request to a server is under way: the application goes at once, the
// request ends with it, and nothing of the run is left written half-way.
#include "ComposedApp.h"

#include "ExtractsFixture.h"
#include "knowledgebase/MeetingFixtures.h"
#include "meetings/MeetingTestFiles.h"

#include "recording/FakeSpeechEngine.h"

#include "app/QuitFlow.h"
#include "audio/WAVReader.h"
#include "extracts/ExtractsQueue.h"
#include "finalpass/FinalTranscriptQueue.h"
#include "finalpass/WhisperFinalTranscriber.h"
#include "finalpass/WhisperModels.h"
#include "knowledgebase/KnowledgeBaseRemovals.h"
#include "knowledgebase/KnowledgeBaseSync.h"
#include "meetings/MeetingLibrary.h"
#include "meetings/MeetingRecord.h"
#include "network/ModelServerConnection.h"
#include "network/NetworkGate.h"
#include "recorder/RecorderModel.h"
#include "recorder/RecordingJournal.h"
#include "recording/ParakeetLiveTranscriber.h"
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

namespace vesmar {
namespace {

// A quit while a recording runs, on the application's own live transcriber over an engine
// whose pass the test holds: a chunk of the stream, a preview pass, or the finish at the stop.
// The quit stops the recording and waits for the pass, so the recording is saved as a stop
// saves it, with all the stream heard, before the application goes. A preview pass is asked
// to end: one that ends then (as a pass of the real engine ends some time after) is waited
// for; one that does not is left after the stop's limit for previews, and when it ends,
// after the application went, it touches nothing that went with it.
TEST(Quit, DuringALivePassWaitsForItAndSavesTheRecording)
{
    enum class Held { chunk, preview, previewPastTheStop, finish };
    struct Case {
        const char* name;
        Held held;
    };
    const Case cases[] = {
        {"a chunk of the stream", Held::chunk},
        {"a preview pass", Held::preview},
        {"a preview pass that does not end when asked", Held::previewPastTheStop},
        {"the finish at the stop", Held::finish},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool preview = c.held == Held::preview || c.held == Held::previewPastTheStop;
        auto engine = std::make_shared<FakeSpeechEngine>();
        auto gate = std::make_shared<Latch>();
        // The chunk's update comes with its second of audio, the last one with the finish.
        engine->script.onAppend = [gate, held = c.held](FakeRecognizer& r, std::int64_t total) {
            if (total != 16000)
                return;
            if (held == Held::chunk)
                gate->wait();
            r.push({0, {tok("\u2581Hi", 0.1, 0.3), tok("\u2581all.", 0.4, 0.7), tok("\u2581Go", 0.8, 1.0)}, 3, false});
        };
        engine->script.finalUpdate = {3, {tok("\u2581on.", 1.0, 1.2)}, 4, true};
        if (c.held == Held::finish)
            engine->script.finishGate = gate;
        // The first preview pass is held; the engines made for passes keep `passes` alive.
        struct Passes {
            std::mutex mutex;
            std::optional<CancellationToken> first;
            bool cancelled()
            {
                std::lock_guard lock(mutex);
                return first && first->isCancelled();
            }
        };
        auto passes = std::make_shared<Passes>();
        const std::weak_ptr<Passes> previewEngines = passes;
        if (preview)
            engine->previewAnswer = [gate, passes](std::span<const float>, const CancellationToken& cancel) {
                {
                    std::lock_guard lock(passes->mutex);
                    if (passes->first)
                        return std::vector<TimedToken>{};
                    passes->first = cancel;
                }
                gate->wait();
                return std::vector<TimedToken>{tok("\u2581Hi", 0.1, 0.3)};
            };
        passes.reset();
        QuitRun run([engine](AppPlatform& platform) {
            platform.liveTranscriber = [engine](bool) {
                return std::make_shared<ParakeetLiveTranscriber>(
                    engine, ParakeetLiveTranscriber::Options{.previewPeriod = ParakeetLiveTranscriber::minPreviewPeriod});
            };
        });
        ASSERT_TRUE(run.app.startRecording());
        RecorderModel& recorder = run.app.recorder();
        run.app.sources.back()->push(std::vector<float>(16000, 0.25f));
        if (c.held != Held::finish) {
            ASSERT_TRUE(waitUntil([&] { return gate->reached(); }));
        }

        run.app.composition->quitFlow().requestQuit();
        if (c.held == Held::finish) {
            ASSERT_TRUE(waitUntil([&] { return gate->reached(); }));
        }
        if (preview) {
            ASSERT_TRUE(waitUntil([&] { return previewEngines.lock()->cancelled(); }));
        }
        if (c.held != Held::previewPastTheStop) {
            EXPECT_EQ(run.app.exits, 0) << "the quit went on while the pass was held";
            EXPECT_TRUE(recorder.isStopping());
            gate->open();
        }
        ASSERT_TRUE(waitUntil([&] { return run.app.exits == 1; }, 60s));

        const auto outcome = recorder.outcome();
        ASSERT_TRUE(outcome && outcome->files);
        const MeetingFiles files = *outcome->files;
        run.afterQuit(run.quit());
        engine->previewAnswer = nullptr;
        gate->open();
        EXPECT_TRUE(waitUntil([&] { return previewEngines.expired(); })) << "a preview pass still runs";
        const auto record = MeetingRecord::read(files.json());
        ASSERT_TRUE(record) << errorLogText(record.error()).toStdString();
        ASSERT_TRUE(record->live);
        QStringList heard;
        for (const Segment& segment : record->live->segments)
            heard.append(segment.text);
        EXPECT_EQ(heard, QStringList({QStringLiteral("Hi all."), QStringLiteral("Go on.")}));
        EXPECT_EQ(record->live->incomplete, std::nullopt);
        EXPECT_EQ(readAppWAV(files.audio()).sampleCount, 16000);
    }
}

} // namespace
} // namespace vesmar

namespace vesmar {
namespace {

// A Whisper runtime whose model load the test holds: the load ends once it is told the pass
// is cancelled, or at the hold limit, and says which.
class HeldLoadRuntime final : public WhisperRuntime {
public:
    std::atomic_int loads = 0;
    std::atomic_bool holding = false;
    std::atomic_int endedByCancel = 0;

    std::expected<std::shared_ptr<Engine>, Failure> load(const QString&, const std::function<bool()>& cancelled) override
    {
        ++loads;
        holding = true;
        const bool told = holdUntil(cancelled, kHoldLimit);
        holding = false;
        if (told)
            ++endedByCancel;
        return std::unexpected(Cancelled{});
    }
};

// Ctrl+Q just as the final pass of a recording finished after a crash begins: the load of the
// model is told to end, and the quit does not wait for the whole load. The pass stays listed,
// and the next start offers it again; accepted, it runs.
TEST(Quit, WhileAFinalPassLoadsItsModelEndsTheLoadAndTheNextStartOffersThePass)
{
    auto runtime = std::make_shared<HeldLoadRuntime>();
    ComposedApp app([&](AppPlatform& platform) {
        platform.finalTranscriber = std::make_shared<WhisperFinalTranscriber>(WhisperModels::standard(), runtime);
    });
    for (FinalModel model : finalModel::allCases)
        placeFinalModel(model);
    const QString folder = app.meetingsFolder();
    QDir().mkpath(folder);
    const MeetingFiles files(folder, QStringLiteral("2026-01-14_1400"));
    // Two seconds of sound: a recording of silence alone has nothing to transcribe.
    QByteArray wav = appWav(16000 * 2);
    for (qsizetype i = WAVWriter::headerSize; i < wav.size(); i += 2)
        wav[i + 1] = char(i % 7 + 1);
    writeFile(files.audio(), wav);
    ASSERT_TRUE(RecordingJournal::standard().add(
        RecordingJournal::Entry::of(files, app.clock.now(), QStringLiteral("en"), std::nullopt, std::nullopt)));
    const auto start = [&] {
        app.composition->start();
        app.composition->mainWindow().shown();
        return waitUntil([&] { return app.services->library().hasLoaded(); });
    };
    ASSERT_TRUE(start());
    ASSERT_TRUE(app.composition->mainWindow().showingInterrupted());
    app.composition->mainWindow().finishInterrupted();
    ASSERT_TRUE(waitUntil([&] { return bool(runtime->holding); })) << "the pass loads its model";

    app.composition->quitFlow().requestQuit();
    EXPECT_EQ(app.exits, 1);
    endsWithin(30s, "Quitting while the model loads", [&] {
        app.composition.reset();
        app.services.reset();
    });
    EXPECT_FALSE(runtime->holding) << "the quit went while the load held on";
    EXPECT_EQ(runtime->endedByCancel, 1) << "the load was told the pass is cancelled";

    app.compose();
    ASSERT_TRUE(start());
    FinalTranscriptQueue& finals = app.services->finalPasses();
    ASSERT_EQ(finals.offered().size(), 1);
    EXPECT_TRUE(finals.offered().first().files().sameMeeting(files));
    finals.acceptOffers();
    EXPECT_TRUE(waitUntil([&] { return runtime->loads == 2; })) << "the pass runs again";
}

} // namespace
} // namespace vesmar

// The queue's side of the final models: downloads through a real store from a local fake
// hub, their progress and outcome, downloading a broken model again, and removal.
#include "base/Tasks.h"
#include "finalpass/FinalTranscriptQueue.h"

#include "audio/AudioTestFiles.h"
#include "finalpass/WhisperModels.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent>

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <cmath>
#include <deque>
#include <mutex>

using namespace vesmar;
using namespace vesmar::test;
using namespace std::chrono_literals;
using State = FinalPassState;

namespace {

constexpr std::size_t fileBytes = 200000;
std::int64_t publishedBytes(FinalModel)
{
    return fileBytes;
}

// Answers passes from a script (a broken model, then segments) and counts unloads.
class ScriptedTranscriber final : public FinalTranscriber {
public:
    using Answer = std::expected<QList<Segment>, FinalTranscriberFailure>;
    std::mutex mutex;
    std::deque<Answer> answers;
    std::atomic_int calls{0};
    std::atomic_int unloads{0};

    QFuture<Answer> transcribe(std::vector<float>, TranscriptLanguage, FinalModel, std::optional<QList<AudioSpan>>,
                               Progress, CancellationToken) override
    {
        ++calls;
        std::lock_guard lock(mutex);
        Answer answer = QList<Segment>{{0, 1, QStringLiteral("x")}};
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        return readyFuture(answer);
    }
    QFuture<void> unload() override
    {
        ++unloads;
        return readyFuture();
    }
};

class FinalModelDownloadsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(folder));
        hub.server().Get("/ggerganov/whisper.cpp/resolve/main/(.*)",
                         [this](const httplib::Request& req, httplib::Response& res) {
                             ++hits;
                             const std::string name = req.matches[1];
                             if (name == "ggml-large-v3.bin" && missingLarge) {
                                 res.status = 404;
                                 return;
                             }
                             if (!endless) {
                                 res.set_content(std::string(fileBytes, 'w'), "application/octet-stream");
                                 return;
                             }
                             res.set_chunked_content_provider("application/octet-stream",
                                                              [this](size_t, httplib::DataSink& sink) {
                                                                  const std::string chunk(4096, 'x');
                                                                  sink.write(chunk.data(), chunk.size());
                                                                  started = true;
                                                                  std::this_thread::sleep_for(5ms);
                                                                  return !released && sink.is_writable();
                                                              });
                         });
        hub.start();
        models = std::make_shared<WhisperModels>(root.path(), true, gate, nullptr, QUrl(hub.baseUrl()), publishedBytes);
    }
    void TearDown() override { released = true; }

    std::unique_ptr<FinalTranscriptQueue> makeQueue(std::shared_ptr<FinalModelStore> store = {})
    {
        FinalTranscriptQueue::Services s;
        s.transcriber = transcriber;
        s.models = store ? store : models;
        s.writer = std::make_shared<MeetingFinalTranscriptWriter>();
        return std::make_unique<FinalTranscriptQueue>(std::move(s));
    }

    FinalPassJob job(const QString& stem, FinalModel model = FinalModel::turbo)
    {
        const MeetingFiles files(folder, stem);
        writeFile(files.json(), R"({"language": "pl"})");
        writeAppWAV(files.audio(), std::vector<float>(16000, 0.2f));
        return FinalPassJob(files, QDateTime(QDate(2026, 5, 4), QTime(9, 30), QTimeZone::utc()), TranscriptLanguage::pl,
                            model, std::nullopt, false);
    }

    static State stateOf(const FinalTranscriptQueue& queue, const FinalPassJob& job)
    {
        for (const auto& p : queue.passes())
            if (p.id() == job.id())
                return p.state;
        return State::cancelled();
    }

    static bool downloading(const FinalTranscriptQueue& queue, FinalModel model)
    {
        const auto entry = queue.downloads().find(model);
        return entry != queue.downloads().end() && std::holds_alternative<ModelDownload::Running>(entry->second.value);
    }

    void markComplete(FinalModel model)
    {
        QDir().mkpath(models->modelFolder(model));
        writeFile(models->modelFile(model), "weights");
        writeFile(models->markerFile(model), "");
    }

    TemporaryHome home;
    QString folder = home.path() + QStringLiteral("/Documents/Vesmar");
    QTemporaryDir root;
    std::atomic_int hits{0};
    std::atomic_bool endless{false};
    std::atomic_bool started{false};
    std::atomic_bool released{false};
    std::atomic_bool missingLarge{true};
    std::shared_ptr<NetworkGate> gate = std::make_shared<NetworkGate>(false, NetworkGate::LibraryLocks{});
    std::shared_ptr<WhisperModels> models;
    std::shared_ptr<ScriptedTranscriber> transcriber = std::make_shared<ScriptedTranscriber>();
    LoopbackServer hub;
};

TEST_F(FinalModelDownloadsTest, ADownloadWakesThePassThatWaitsForItsModel)
{
    LogCapture logs;
    auto queue = makeQueue();
    const FinalPassJob waiting = job("2026-05-04_0930_a");
    queue->enqueue(waiting);
    ASSERT_EQ(stateOf(*queue, waiting), State::needsModel());
    EXPECT_EQ(queue->modelRemovalBlock(FinalModel::turbo), ModelRemovalBlock::inUse);
    EXPECT_EQ(queue->modelRemovalBlock(FinalModel::largeV3), std::nullopt);

    const qint64 generation = queue->modelsGeneration();
    queue->downloadModel(FinalModel::turbo);
    queue->downloadModel(FinalModel::turbo); // a second ask while it runs starts nothing
    EXPECT_TRUE(downloading(*queue, FinalModel::turbo));
    EXPECT_EQ(queue->modelRemovalBlock(FinalModel::largeV3), ModelRemovalBlock::downloading);
    ASSERT_TRUE(waitUntil([&] { return stateOf(*queue, waiting) == State::done(); }, 20s));
    EXPECT_EQ(hits.load(), 1);
    EXPECT_TRUE(queue->downloads().empty());
    EXPECT_EQ(queue->modelsGeneration(), generation + 1);
    EXPECT_TRUE(models->isDownloaded(FinalModel::turbo));
    EXPECT_TRUE(logs.texts().contains("Final model downloaded: openai_whisper-large-v3-v20240930"));

    // Already complete: nothing is fetched, and waiting passes are woken all the same.
    queue->downloadModel(FinalModel::turbo);
    EXPECT_TRUE(queue->downloads().empty());
    EXPECT_EQ(hits.load(), 1);
}

TEST_F(FinalModelDownloadsTest, FailedRefusedAndCancelledDownloadsAreShownAsSuch)
{
    auto queue = makeQueue();
    queue->downloadModel(FinalModel::largeV3);
    ASSERT_TRUE(waitUntil([&] { return !downloading(*queue, FinalModel::largeV3); }, 20s));
    const ModelDownload failed = queue->downloads().at(FinalModel::largeV3);
    ASSERT_TRUE(std::holds_alternative<ModelDownload::Failed>(failed.value));
    EXPECT_EQ(std::get<ModelDownload::Failed>(failed.value).text, "the model hub answered with status 404");

    // Asking for a complete model leaves a failed entry as it is.
    markComplete(FinalModel::largeV3);
    queue->downloadModel(FinalModel::largeV3);
    EXPECT_EQ(queue->downloads().at(FinalModel::largeV3), failed);

    // The gate refuses before anything is sent.
    auto offline = std::make_shared<NetworkGate>(true, NetworkGate::LibraryLocks{});
    auto refusing = makeQueue(std::make_shared<WhisperModels>(root.path(), true, offline, nullptr,
                                                              QUrl(QStringLiteral("https://hub.example.net"))));
    refusing->downloadModel(FinalModel::turbo);
    ASSERT_TRUE(waitUntil([&] { return !downloading(*refusing, FinalModel::turbo); }, 20s));
    EXPECT_EQ(refusing->downloads().at(FinalModel::turbo), ModelDownload{ModelDownload::Refused{}});

    // Cancelled while the bytes come: the entry goes, nothing complete is left.
    endless = true;
    queue->downloadModel(FinalModel::turbo);
    ASSERT_TRUE(waitUntil([&] { return started.load(); }, 20s));
    queue->cancelDownload(FinalModel::turbo);
    ASSERT_TRUE(waitUntil([&] { return !downloading(*queue, FinalModel::turbo); }, 20s));
    EXPECT_FALSE(queue->downloads().contains(FinalModel::turbo));
    EXPECT_FALSE(models->isDownloaded(FinalModel::turbo));
}

TEST_F(FinalModelDownloadsTest, ProgressIsClampedAndDroppedOnceTheDownloadEnded)
{
    auto queue = makeQueue();
    endless = true;
    queue->downloadModel(FinalModel::turbo);
    ASSERT_TRUE(waitUntil([&] { return started.load(); }, 20s));
    const struct {
        double reported;
        double shown;
    } cases[] = {{0.25, 0.25}, {1.3, 1.0}, {-0.2, 0.0}, {std::nan(""), 0.0}};
    for (const auto& c : cases) {
        queue->downloadProgressed(FinalModel::turbo, c.reported);
        EXPECT_EQ(queue->downloads().at(FinalModel::turbo), ModelDownload{ModelDownload::Running{c.shown}})
            << c.reported;
    }
    queue->cancelDownload(FinalModel::turbo);
    ASSERT_TRUE(waitUntil([&] { return queue->downloads().empty(); }, 20s));
    queue->downloadProgressed(FinalModel::turbo, 0.5);
    EXPECT_TRUE(queue->downloads().empty());
}

TEST_F(FinalModelDownloadsTest, ABrokenModelIsDownloadedAgain)
{
    markComplete(FinalModel::turbo);
    transcriber->answers.push_back(std::unexpected(FinalTranscriptError::modelBroken(FinalModel::turbo, false, "bad")));
    auto queue = makeQueue();
    const FinalPassJob broken = job("2026-05-04_0930_b");
    queue->enqueue(broken);
    ASSERT_TRUE(waitUntil([&] { return stateOf(*queue, broken).is<State::Failed>() && !queue->engineBusy(); }));
    const auto pass = queue->pass(broken.files());
    ASSERT_TRUE(pass);
    EXPECT_EQ(pass->brokenTokenizer, false);
    EXPECT_TRUE(queue->canDownloadAgain(*pass));
    EXPECT_FALSE(queue->downloadAgain(folder + "/elsewhere.wav"));

    const qint64 generation = queue->modelsGeneration();
    ASSERT_TRUE(queue->downloadAgain(broken.id()));
    EXPECT_EQ(queue->modelsGeneration(), generation + 1);
    EXPECT_TRUE(downloading(*queue, FinalModel::turbo));
    EXPECT_FALSE(queue->canDownloadAgain(*queue->pass(broken.files())));
    EXPECT_EQ(queue->pass(broken.files())->brokenTokenizer, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return stateOf(*queue, broken) == State::done(); }, 20s));
    EXPECT_EQ(QFileInfo(models->modelFile(FinalModel::turbo)).size(), qint64(fileBytes));
    EXPECT_EQ(transcriber->calls.load(), 2);
}

TEST_F(FinalModelDownloadsTest, RemovalToTheTrash)
{
    markComplete(FinalModel::turbo);
    auto queue = makeQueue();
    QStringList trashed;
    const files::Trash trash = [&](const QString& path) -> std::expected<void, PosixError> {
        trashed << path;
        return QDir(path).removeRecursively() ? std::expected<void, PosixError>() : std::unexpected(PosixError{EIO});
    };
    using Answer = std::optional<ModelRemovalFailure>;
    const auto moved = [&](FinalTranscriptQueue& q, FinalModel model) {
        auto f = q.moveModelToTrash(model, trash);
        EXPECT_TRUE(waitForFuture(f));
        return f.result();
    };

    // Not downloaded, or in a folder given by hand: nothing is touched.
    EXPECT_EQ(moved(*queue, FinalModel::largeV3), Answer(ModelRemovalFailure{ModelRemovalFailure::NotMoved{}}));
    auto byHand = makeQueue(std::make_shared<WhisperModels>(root.path(), false, gate, nullptr, QUrl(hub.baseUrl()), publishedBytes));
    EXPECT_FALSE(byHand->modelsRequireMarker());
    EXPECT_EQ(moved(*byHand, FinalModel::turbo), Answer(ModelRemovalFailure{ModelRemovalFailure::NotMoved{}}));
    EXPECT_TRUE(trashed.isEmpty());

    // Blocked while a download runs.
    endless = true;
    missingLarge = false;
    queue->downloadModel(FinalModel::largeV3);
    EXPECT_EQ(moved(*queue, FinalModel::turbo),
              Answer(ModelRemovalFailure{ModelRemovalFailure::Blocked{ModelRemovalBlock::downloading}}));
    queue->cancelDownload(FinalModel::largeV3);
    ASSERT_TRUE(waitUntil([&] { return queue->downloads().empty(); }, 20s));

    EXPECT_TRUE(queue->modelsRequireMarker());
    const qint64 generation = queue->modelsGeneration();
    const int unloads = transcriber->unloads;
    EXPECT_EQ(moved(*queue, FinalModel::turbo), Answer());
    EXPECT_FALSE(models->isDownloaded(FinalModel::turbo));
    EXPECT_EQ(trashed, QStringList{models->modelFolder(FinalModel::turbo)});
    EXPECT_EQ(queue->modelsGeneration(), generation + 1);
    EXPECT_EQ(transcriber->unloads.load(), unloads + 1);
}

} // namespace

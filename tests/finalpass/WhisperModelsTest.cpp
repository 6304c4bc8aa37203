/*
 * Runs a model store against a loopback web server and a temporary folder, and checks which files
 * are on disk after downloads, removals and moves to the trash. The fixture's server answers both
 * for the model files and for the listing with their digests. Tests steer it through shared
 * members such as the served bytes, the listed digest and the endless flag, which they set before
 * the request that reads them. The fixture's download helper waits for the result, so the checks
 * after it see a finished run. The last test needs no server and checks the path rule for the
 * models folder.
 */
#include "finalpass/WhisperModels.h"

#include "base/Text.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <mutex>

namespace vesmar {
namespace {

using namespace std::chrono_literals;
using test::LoopbackServer;
using test::waitForFuture;

// Several literals depend on this number: the size in the listing's JSON and the "299000 of 300000
// bytes" message of the short case. Change them together.
constexpr std::size_t fileBytes = 300000;

// Creates missing parent folders and overwrites an existing file. Passing {} writes an empty file,
// as the tests do for markers: zero bytes written equals size zero, so that still counts as
// success.
bool writeFile(const QString& path, const QByteArray& bytes = "x")
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

class WhisperModelsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto& s = hub.server();
        s.Get("/ggerganov/whisper.cpp/resolve/main/(.*)", [this](const httplib::Request& req, httplib::Response& res) {
            // Counted before the name is looked at, so a request that ends in 404 is a hit too.
            ++hits;
            const std::string name = req.matches[1];
            // This model is never served, so a download of it always takes the error path.
            if (name == "ggml-large-v3.bin") {
                res.status = 404;
                res.set_content("Entry not found", "text/plain");
                return;
            }
            if (name == "ggml-large-v3-turbo.bin" && !endless) {
                res.set_content(served, "application/octet-stream");
                return;
            }
            // A body without a declared length: the server calls this again and again until it
            // returns false. With 4096 bytes and at least 10 ms per call, the 300000 bytes of the
            // published size are passed only by the 74th chunk, after some 0.7 s, which leaves
            // time to cancel in mid-transfer.
            res.set_chunked_content_provider("application/octet-stream", [this](size_t, httplib::DataSink& sink) {
                const std::string chunk(4096, 'x');
                sink.write(chunk.data(), chunk.size());
                // Set only after a first chunk was handed over, so a test that waits for it knows
                // the transfer is under way.
                started = true;
                std::this_thread::sleep_for(10ms);
                // Ends the body when the client has gone or the test is being torn down; otherwise
                // this handler would go on sending.
                return !released && sink.is_writable();
            });
        });
        s.Get("/api/models/ggerganov/whisper.cpp/tree/main", [this](const httplib::Request&, httplib::Response& res) {
            // An empty digest stands for a hub that lists none: the listing itself is then
            // answered with 404.
            if (listedDigest.empty()) {
                res.status = 404;
                return;
            }
            // The entry of the other model comes first and has a different digest, so a store that
            // took the first entry instead of matching the path would reject a good turbo file.
            res.set_content(R"([{"type":"file","path":"ggml-large-v3.bin","lfs":{"oid":")" + std::string(64, '0') +
                                R"("}},{"type":"file","path":"ggml-large-v3-turbo.bin","size":300000,"lfs":{"oid":")" +
                                listedDigest + R"(","size":300000}}])",
                            "application/json");
        });
        // Started only once both routes are registered, because the server does not guard its
        // route table against changes while it handles requests.
        hub.start();
    }
    // Runs before the fixture's members are destroyed, so an endless response can end while the
    // flags it reads still exist.
    void TearDown() override { released = true; }

    // Without a gate of its own the store shares the fixture's, which is the one the tests ask for
    // open downloads.
    WhisperModels store(bool requiresMarker = true, std::shared_ptr<NetworkGate> useGate = {}) const
    {
        return {root.path(), requiresMarker, useGate ? useGate : gate, {}, QUrl(hub.baseUrl()), publishedBytes};
    }

    // Blocks until the download has ended, so it cannot serve a test that acts while the bytes are
    // coming; such a test calls the store directly.
    std::expected<void, FinalModelStoreFailure> download(WhisperModels& s, FinalModel model,
                                                         CancellationToken cancel = {})
    {
        progress.clear();
        auto future = s.download(model, [this](double f) {
            // The callback may come from another thread than the test's. Tests read the list
            // without the lock, but only after the future has finished.
            std::lock_guard lock(mutex);
            progress.push_back(f);
        }, cancel);
        EXPECT_TRUE(waitForFuture(future, 20s));
        return future.result();
    }

    QTemporaryDir root;
    std::shared_ptr<NetworkGate> gate = std::make_shared<NetworkGate>(false, NetworkGate::LibraryLocks{});
    static std::int64_t publishedBytes(FinalModel) { return fileBytes; }
    // These bytes and the digest below belong together: both describe 300000 times 'w', so a turbo
    // download succeeds unless a test changes one of them. The server's threads read both without
    // a lock, so change them only between downloads.
    std::string served = std::string(fileBytes, 'w');
    std::string listedDigest = text::sha256Hex(QByteArray(fileBytes, 'w')).toStdString();
    // Atomic because the server's threads and the test's thread both use these while a request may
    // be running.
    std::atomic_int hits{0};
    std::atomic_bool endless{false}, started{false}, released{false};
    std::mutex mutex;
    std::vector<double> progress;
    // Declared last so that it is destroyed first: its handlers use the strings and flags above
    // through the captured fixture.
    LoopbackServer hub;
};

TEST_F(WhisperModelsTest, LayoutAndCompleteness)
{
    WhisperModels s = store();
    const QString base = root.path() + QStringLiteral("/models/ggerganov/whisper.cpp/");
    EXPECT_EQ(s.modelFile(FinalModel::turbo), base + "openai_whisper-large-v3-v20240930/ggml-large-v3-turbo.bin");
    // The marker lies in the model's own folder, while the partial download lies in a separate
    // tree under .cache.
    EXPECT_EQ(s.markerFile(FinalModel::largeV3), base + "openai_whisper-large-v3/.vesmar-download-complete");
    EXPECT_EQ(s.partialDownloadFolder(FinalModel::largeV3), base + ".cache/huggingface/download/openai_whisper-large-v3");
    EXPECT_EQ(s.source(FinalModel::turbo).toString(),
              hub.baseUrl() + "/ggerganov/whisper.cpp/resolve/main/ggml-large-v3-turbo.bin");
    // With no hub address given, the store falls back to the public one.
    EXPECT_EQ(WhisperModels(root.path(), true, gate).source(FinalModel::largeV3).toString(),
              "https://huggingface.co/ggerganov/whisper.cpp/resolve/main/ggml-large-v3.bin");
    EXPECT_EQ(WhisperModels(root.path(), true, gate).listing().toString(),
              "https://huggingface.co/api/models/ggerganov/whisper.cpp/tree/main");

    // The file without its marker: partial here, complete in a folder given by hand.
    ASSERT_TRUE(writeFile(s.modelFile(FinalModel::turbo)));
    EXPECT_FALSE(s.isDownloaded(FinalModel::turbo));
    EXPECT_TRUE(store(false).isDownloaded(FinalModel::turbo));
    // The marker without the file is not complete anywhere.
    ASSERT_TRUE(writeFile(s.markerFile(FinalModel::largeV3), {}));
    EXPECT_FALSE(s.isDownloaded(FinalModel::largeV3));
    ASSERT_TRUE(writeFile(s.markerFile(FinalModel::turbo), {}));
    // The file holds one byte against a published size of 300000, so completeness depends on the
    // two files being there, not on the size.
    EXPECT_TRUE(s.isDownloaded(FinalModel::turbo));
}

TEST_F(WhisperModelsTest, DownloadPlacesTheFileThenTheMarker)
{
    // Created before the store works, so that it catches the messages from the start of the
    // download.
    test::LogCapture logs;
    WhisperModels s = store();
    // A partial file of an earlier, broken-off download is replaced.
    ASSERT_TRUE(writeFile(s.partialDownloadFolder(FinalModel::turbo) + "/ggml-large-v3-turbo.bin", "old"));
    ASSERT_TRUE(download(s, FinalModel::turbo).has_value());
    EXPECT_TRUE(s.isDownloaded(FinalModel::turbo));
    EXPECT_EQ(QFileInfo(s.modelFile(FinalModel::turbo)).size(), static_cast<qint64>(fileBytes));
    EXPECT_EQ(QFileInfo(s.markerFile(FinalModel::turbo)).size(), 0);
    EXPECT_FALSE(QFileInfo::exists(s.partialDownloadFolder(FinalModel::turbo)));
    // The gate counts running downloads; the count must return to zero on success as well as after
    // a failure or a cancellation.
    EXPECT_EQ(gate->openDownloads(ModelLibrary::whisperLibrary), 0);

    // Bytes over the expected size, never 1 before the marker; 1 at the end.
    ASSERT_GE(progress.size(), 2u);
    EXPECT_EQ(progress.back(), 1.0);
    // Leaves out the last entry, which is checked above. For 0.4, 0.9, 1.0 it compares 0.4 with
    // 0.9 and 0.9 with 1.0, and requires the first two to be below 1.
    for (std::size_t i = 0; i + 1 < progress.size(); ++i) {
        EXPECT_LT(progress[i], 1.0);
        EXPECT_LE(progress[i], progress[i + 1]);
    }
    EXPECT_TRUE(logs.texts().contains("Downloading the final model openai_whisper-large-v3-v20240930"));
    EXPECT_TRUE(logs.texts().contains("Download started by the user: openai_whisper-large-v3-v20240930"));
    EXPECT_TRUE(logs.texts().contains("Final model downloaded: openai_whisper-large-v3-v20240930"));

    // A folder given by hand gets its marker from a download too.
    QTemporaryDir other;
    // This store does not need the marker to call a model complete, yet the download must still
    // write one.
    WhisperModels byHand(other.path(), false, gate, {}, QUrl(hub.baseUrl()), publishedBytes);
    ASSERT_TRUE(download(byHand, FinalModel::turbo).has_value());
    EXPECT_TRUE(QFileInfo::exists(byHand.markerFile(FinalModel::turbo)));
}

TEST_F(WhisperModelsTest, FailedRefusedAndCancelledDownloadsLeaveNoCompleteModel)
{
    WhisperModels s = store();
    const auto missing = download(s, FinalModel::largeV3);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), FinalModelStoreFailure(ModelDownloadError{ModelDownloadError::Status{404}}));
    EXPECT_FALSE(s.isDownloaded(FinalModel::largeV3));
    EXPECT_FALSE(QFileInfo::exists(s.modelFile(FinalModel::largeV3)));
    EXPECT_EQ(gate->openDownloads(ModelLibrary::whisperLibrary), 0);

    // Offline, a hub that is not the model hub is refused before anything is sent.
    const int before = hits;
    auto offline = std::make_shared<NetworkGate>(true, NetworkGate::LibraryLocks{});
    WhisperModels refusedStore(root.path(), true, offline, {}, QUrl(QStringLiteral("https://hub.example.net")));
    const auto refused = download(refusedStore, FinalModel::turbo);
    ASSERT_FALSE(refused.has_value());
    EXPECT_TRUE(std::holds_alternative<NetworkRefusal>(refused.error()));
    EXPECT_EQ(hits.load(), before);
    EXPECT_EQ(offline->openDownloads(ModelLibrary::whisperLibrary), 0);

    // Cancelled while the bytes come: nothing complete, nothing left in the model folder.
    endless = true;
    CancellationToken cancel;
    // Started directly and with an empty progress callback, because the test must go on while the
    // transfer runs.
    auto running = s.download(FinalModel::turbo, {}, cancel);
    ASSERT_TRUE(test::waitUntil([&] { return started.load(); }));
    // Shows that the gate really counts this download, which gives the zero after the cancellation
    // its meaning.
    EXPECT_EQ(gate->openDownloads(ModelLibrary::whisperLibrary), 1);
    cancel.cancel();
    ASSERT_TRUE(waitForFuture(running, 20s));
    EXPECT_EQ(running.result(), std::unexpected(FinalModelStoreFailure(CancellationError{})));
    EXPECT_FALSE(s.isDownloaded(FinalModel::turbo));
    EXPECT_FALSE(QFileInfo::exists(s.modelFile(FinalModel::turbo)));
    EXPECT_EQ(gate->openDownloads(ModelLibrary::whisperLibrary), 0);
}

// A download replaces the model only when it is the published file: its size, and the
// digest the hub lists when it lists one; otherwise nothing of it stays and the old model is kept.
TEST_F(WhisperModelsTest, OnlyThePublishedFileReplacesAModel)
{
    const std::string whole(fileBytes, 'w');
    // Copied because the loop below overwrites the member with each case's digest.
    const std::string published = listedDigest;
    const auto unavailable = [](const char* text) {
        return FinalModelStoreFailure(
            FinalModelUnavailable{QString::fromLatin1(text) + QStringLiteral("ggml-large-v3-turbo.bin")});
    };
    // Each case breaks one rule, except that the short body fails on both size and digest. Its
    // expected message names the size: 300000 - 1000 = 299000 bytes, so the size must be checked
    // before the digest. The long body is a single byte over. The body with no listed digest is
    // accepted on its size alone.
    const struct {
        const char* what;
        std::string served;
        std::string listed;
        std::optional<FinalModelStoreFailure> failure; // none: installed
    } cases[] = {
        {"short", whole.substr(0, fileBytes - 1000), published,
         unavailable("the download is not the published file (299000 of 300000 bytes): ")},
        // Stopped as it passes the published size.
        {"long", whole + "w", published, FinalModelStoreFailure(URLError{URLError::dataLengthExceedsMaximum})},
        {"other bytes", std::string(fileBytes, 'v'), published,
         unavailable("the download's SHA-256 differs from the hub's: ")},
        {"no digest listed", std::string(fileBytes, 'u'), "", std::nullopt},
        {"the published file", whole, published, std::nullopt},
    };
    WhisperModels s = store();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from a complete old model, so its result does not depend on the case
        // before it.
        ASSERT_TRUE(writeFile(s.modelFile(FinalModel::turbo), "old model"));
        ASSERT_TRUE(writeFile(s.markerFile(FinalModel::turbo), {}));
        served = c.served;
        listedDigest = c.listed;
        const auto done = download(s, FinalModel::turbo);
        QFile installed(s.modelFile(FinalModel::turbo));
        ASSERT_TRUE(installed.open(QIODevice::ReadOnly));
        if (c.failure) {
            EXPECT_EQ(done, std::unexpected(*c.failure));
            EXPECT_EQ(installed.readAll(), QByteArray("old model"));
        } else {
            EXPECT_TRUE(done.has_value());
            EXPECT_EQ(installed.readAll(), QByteArray::fromStdString(c.served));
        }
        // Holds in both branches: a refused download leaves the old file and its marker in place,
        // an accepted one ends with a new pair.
        EXPECT_TRUE(s.isDownloaded(FinalModel::turbo));
        EXPECT_FALSE(QFileInfo::exists(s.partialDownloadFolder(FinalModel::turbo)));
        EXPECT_EQ(gate->openDownloads(ModelLibrary::whisperLibrary), 0);
    }
}

TEST_F(WhisperModelsTest, RemovalDeletesOnlyWhatBelongsToTheStore)
{
    test::LogCapture logs;
    WhisperModels s = store();
    const QString partial = s.partialDownloadFolder(FinalModel::largeV3) + "/ggml-large-v3.bin";
    const QString tokenizerFile = s.tokenizerFolder() + "/tokenizer.json";
    // The large model is complete here and also has a partial download; the turbo model has a file
    // but no marker.
    for (const QString& path : {s.modelFile(FinalModel::largeV3), s.markerFile(FinalModel::largeV3), partial,
                                tokenizerFile, s.modelFile(FinalModel::turbo)})
        ASSERT_TRUE(writeFile(path));

    // A folder given by hand: nothing goes.
    ASSERT_TRUE(store(false).removeDownload(FinalModel::largeV3, false).has_value());
    EXPECT_TRUE(QFileInfo::exists(s.modelFile(FinalModel::largeV3)));
    EXPECT_TRUE(logs.texts().contains("A final model in a folder given by hand is not removed"));

    ASSERT_TRUE(s.removeDownload(FinalModel::largeV3, false).has_value());
    EXPECT_FALSE(QFileInfo::exists(s.modelFolder(FinalModel::largeV3)));
    EXPECT_FALSE(QFileInfo::exists(s.partialDownloadFolder(FinalModel::largeV3)));
    // The second argument decides about the tokenizer: with false it outlives the model's folder,
    // with true it goes, as checked further down.
    EXPECT_TRUE(QFileInfo::exists(tokenizerFile));
    EXPECT_TRUE(QFileInfo::exists(s.modelFile(FinalModel::turbo)));
    EXPECT_TRUE(logs.texts().contains("Final model download removed: openai_whisper-large-v3 tokenizer 0"));

    // The model's folder is already gone at this point, and the tokenizer must still be removed.
    ASSERT_TRUE(s.removeDownload(FinalModel::largeV3, true).has_value());
    EXPECT_FALSE(QFileInfo::exists(s.tokenizerFolder()));
    EXPECT_TRUE(QFileInfo::exists(s.modelFile(FinalModel::turbo)));
    // Already gone: still a success.
    ASSERT_TRUE(s.removeDownload(FinalModel::largeV3, false).has_value());

    // A model folder that links out of the models folder is neither deleted nor followed.
    QTemporaryDir outside;
    ASSERT_TRUE(writeFile(outside.path() + "/keep.bin"));
    // Clears the turbo folder's path so that a link can take its place; the parent is created
    // again in case it went too.
    ASSERT_TRUE(s.removeDownload(FinalModel::turbo, false).has_value());
    QDir().mkpath(QFileInfo(s.modelFolder(FinalModel::turbo)).path());
    ASSERT_TRUE(QFile::link(outside.path(), s.modelFolder(FinalModel::turbo)));
    const auto linked = s.removeDownload(FinalModel::turbo, false);
    ASSERT_FALSE(linked.has_value());
    // A link is reported as an error, unlike a missing folder, which counts as removed.
    EXPECT_EQ(linked.error(), FinalModelStoreFailure(FinalModelUnavailable{
                                  "not removed, outside the models folder: openai_whisper-large-v3-v20240930"}));
    EXPECT_TRUE(QFileInfo::exists(outside.path() + "/keep.bin"));
}

TEST_F(WhisperModelsTest, TrashTakesTheSharedTokenizerOnlyWithTheLastModel)
{
    WhisperModels s = store();
    // An ASSERT in here leaves only the lambda, not the test, which is still marked as failed.
    const auto complete = [&](FinalModel m) {
        ASSERT_TRUE(writeFile(s.modelFile(m)));
        ASSERT_TRUE(writeFile(s.markerFile(m), {}));
    };
    QStringList trashed;
    // Only records the path and deletes nothing, so the turbo model is still complete for the
    // second case.
    const files::Trash trash = [&](const QString& path) -> std::expected<void, PosixError> {
        trashed << path;
        return {};
    };
    complete(FinalModel::largeV3);
    complete(FinalModel::turbo);
    ASSERT_TRUE(writeFile(s.tokenizerFolder() + "/config.json"));

    struct Case {
        const char* name;
        bool largeComplete;
        QStringList expected;
    };
    // The order matters: the second case removes the large model's marker, and nothing puts it
    // back. The expected lists also fix the sequence, the model's folder before the tokenizer.
    const Case cases[] = {
        {"the other model complete: the tokenizer stays", true, {s.modelFolder(FinalModel::turbo)}},
        {"the other model partial: the tokenizer goes too", false,
         {s.modelFolder(FinalModel::turbo), s.tokenizerFolder()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        trashed.clear();
        if (!c.largeComplete)
            QFile::remove(s.markerFile(FinalModel::largeV3));
        ASSERT_TRUE(s.moveToTrash(FinalModel::turbo, trash).has_value());
        EXPECT_EQ(trashed, c.expected);
    }

    trashed.clear();
    // Here a folder given by hand is an error, whereas removeDownload reports success and leaves
    // the files alone.
    EXPECT_EQ(store(false).moveToTrash(FinalModel::turbo, trash),
              std::unexpected(FinalModelStoreFailure(ModelTrashError::givenByHand)));
    QTemporaryDir outside;
    QFile::remove(s.markerFile(FinalModel::largeV3));
    QDir(s.modelFolder(FinalModel::largeV3)).removeRecursively();
    ASSERT_TRUE(QFile::link(outside.path(), s.modelFolder(FinalModel::largeV3)));
    EXPECT_EQ(s.moveToTrash(FinalModel::largeV3, trash),
              std::unexpected(FinalModelStoreFailure(ModelTrashError::isLink)));
    // Neither refused call got as far as the trash function.
    EXPECT_TRUE(trashed.isEmpty());
}

TEST(ModelsFolderContains, OnlyPathsStrictlyInside)
{
    QTemporaryDir root;
    QTemporaryDir outside;
    QDir().mkpath(root.path() + "/models/a");
    ASSERT_TRUE(QFile::link(outside.path(), root.path() + "/models/out"));
    struct Case {
        QString path;
        bool inside;
    };
    // Covers what a plain prefix test would get wrong: the sibling folder starts with the same
    // text as the root, "models/../.." climbs to the root's parent, and "out" is a link leading
    // elsewhere. The root itself does not count as inside, while a path that does not exist yet
    // does.
    const Case cases[] = {
        {root.path() + "/models/a", true},
        {root.path() + "/models/not-yet-there", true},
        {root.path(), false},
        {root.path() + "/", false},
        {root.path() + "/models/../..", false},
        {root.path() + "/models/out", false},
        {root.path() + "-sibling/models", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(modelsFolderContains(root.path(), c.path), c.inside) << qPrintable(c.path);
}

} // namespace
} // namespace vesmar

#include "extracts/BuiltInExtractsModelFiles.h"

#include "base/Files.h"
#include "base/Text.h"
#include "network/NetworkGate.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <mutex>

using namespace vesmar;

namespace {

const QByteArray content = QByteArray("GGUF") + QByteArray(4096, 'w');

// A fake model hub serving one file and the listing of its repository.
struct BuiltInModelFilesTest : ::testing::Test {
    void SetUp() override
    {
        auto& s = hub.server();
        s.set_keep_alive_max_count(1);
        s.Get("/repo/resolve/main/model.gguf", [this](const httplib::Request&, httplib::Response& res) {
            partialSeenAtStart = QFile::exists(files().partialPath());
            res.status = fileStatus;
            res.set_content(served.toStdString(), "application/octet-stream");
        });
        s.Get("/api/models/repo/tree/main", [this](const httplib::Request&, httplib::Response& res) {
            res.status = listingStatus;
            const QJsonArray listing{
                QJsonObject{{"type", "file"}, {"path", "README.md"}, {"size", 10}},
                QJsonObject{{"type", "file"}, {"path", "model.gguf"}, {"size", content.size()},
                            {"lfs", QJsonObject{{"oid", listedDigest}, {"size", content.size()}}}}};
            res.set_content(QJsonDocument(listing).toJson().toStdString(), "application/json");
        });
        hub.start();
    }

    BuiltInExtractsModelFiles files(std::optional<QString> pinned = std::nullopt)
    {
        auto transport = std::make_shared<GatedTransport>(GatedTransport::make(gate, NetworkPurpose::modelDownload));
        const auto model = ModelFile::make(QUrl(hub.baseUrl() + "/repo/resolve/main/model.gguf"), "model.gguf",
                                           content.size(), pinned);
        return BuiltInExtractsModelFiles(root.path(), *model, transport,
                                         BuiltInExtractsModelFiles::hubDigest(
                                             *transport, QUrl(hub.baseUrl() + "/api/models/repo/tree/main"),
                                             "model.gguf"));
    }

    std::expected<void, BuiltInModelFailure> download(BuiltInExtractsModelFiles store, CancellationToken token = {})
    {
        return store.downloadNow(
            [this](const ModelDownloadStep& step) {
                std::lock_guard lock(mutex);
                steps.append(step);
            },
            token);
    }

    static void write(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).path());
        ASSERT_TRUE(files::writeAtomically(path, bytes));
    }

    std::shared_ptr<NetworkGate> gate = std::make_shared<NetworkGate>(true, NetworkGate::LibraryLocks{});
    QTemporaryDir root;
    QByteArray served = content;
    QString listedDigest = text::sha256Hex(content);
    int fileStatus = 200;
    int listingStatus = 200;
    std::atomic_bool partialSeenAtStart{false};
    std::mutex mutex;
    QList<ModelDownloadStep> steps;
    test::LogCapture logs;
    test::LoopbackServer hub;
};

TEST_F(BuiltInModelFilesTest, DownloadsChecksAndPutsTheFileInPlace)
{
    auto store = files();
    EXPECT_EQ(store.modelPath(), root.path() + "/gguf/model.gguf");
    EXPECT_FALSE(store.modelPresent());
    // A partial file left by a crash is removed first: there is no resume.
    write(store.partialPath(), "stale");
    ASSERT_TRUE(download(store));
    EXPECT_FALSE(partialSeenAtStart);
    EXPECT_TRUE(store.modelPresent());
    EXPECT_FALSE(QFile::exists(store.partialPath()));
    ASSERT_GE(steps.size(), 2);
    EXPECT_EQ(steps.last(), ModelDownloadStep{ModelDownloadStep::Verifying{}});
    EXPECT_EQ(steps[steps.size() - 2], ModelDownloadStep{ModelDownloadStep::Fetched{1.0}});
    EXPECT_EQ(logs.count("Extracts model downloaded: model.gguf"), 1);

    // A broken model file of the right size is replaced by the new download.
    write(store.modelPath(), QByteArray(content.size(), 'b'));
    ASSERT_TRUE(download(store));
    EXPECT_EQ(files::readAll(store.modelPath()).value(), content);

    // One byte short or long is not present.
    write(store.modelPath(), content.left(content.size() - 1));
    EXPECT_FALSE(store.modelPresent());
    write(store.modelPath(), content + "x");
    EXPECT_FALSE(store.modelPresent());
}

TEST_F(BuiltInModelFilesTest, AFileThatDiffersIsNotKept)
{
    const BuiltInModelFailure differs(BuiltInExtractsModelError::downloadDiffers(QStringLiteral("SHA-256 differs")));
    const struct {
        const char* name;
        QByteArray served;
        std::optional<QString> pinned;
        QString listed;
        BuiltInModelFailure expected;
    } cases[] = {
        // Stopped as it passes the pinned size.
        {"longer", content + "extra", std::nullopt, text::sha256Hex(content),
         URLError{URLError::dataLengthExceedsMaximum}},
        {"hub digest", QByteArray(content.size(), 'z'), std::nullopt, text::sha256Hex(content), differs},
        {"pinned digest", QByteArray(content.size(), 'z'), text::sha256Hex(content).toUpper(), "", differs},
    };
    for (const auto& c : cases) {
        served = c.served;
        listedDigest = c.listed;
        steps.clear();
        auto store = files(c.pinned);
        EXPECT_EQ(download(store), std::unexpected(c.expected)) << c.name;
        EXPECT_FALSE(QFile::exists(store.partialPath())) << c.name;
        EXPECT_FALSE(QFile::exists(store.modelPath())) << c.name;
        EXPECT_EQ(ModelDownloadFailure::from(c.expected), ModelDownloadFailure{ModelDownloadFailure::FileDiffers{}});
    }
    // A file of the right size that differs reported all of it fetched before the check.
    served = QByteArray(content.size(), 'z');
    listedDigest = text::sha256Hex(content);
    steps.clear();
    ASSERT_FALSE(download(files()));
    EXPECT_TRUE(steps.contains(ModelDownloadStep{ModelDownloadStep::Fetched{1.0}}));
}

TEST_F(BuiltInModelFilesTest, WithoutTheHubsDigestOnlyTheSizeIsChecked)
{
    listingStatus = 404;
    served = QByteArray(content.size(), 'z');
    ASSERT_TRUE(download(files()));
    EXPECT_EQ(logs.count("The model hub gives no digest of the extracts model"), 1);
}

TEST_F(BuiltInModelFilesTest, FailedAndCancelledTransfers)
{
    fileStatus = 404;
    auto store = files();
    const auto missing = download(store);
    EXPECT_EQ(missing, std::unexpected(BuiltInModelFailure(ModelDownloadError{ModelDownloadError::Status{404}})));
    EXPECT_EQ(ModelDownloadFailure::from(missing.error()), ModelDownloadFailure{ModelDownloadFailure::Status{404}});
    EXPECT_FALSE(QFile::exists(store.partialPath()));

    fileStatus = 200;
    CancellationToken token;
    token.cancel();
    EXPECT_EQ(download(store, token), std::unexpected(BuiltInModelFailure(CancellationError{})));
    EXPECT_FALSE(QFile::exists(store.partialPath()));
    EXPECT_FALSE(store.modelPresent());

    // Offline, a host other than the hub is refused before anything is sent.
    auto elsewhere = BuiltInExtractsModelFiles(
        root.path(), *ModelFile::make(QUrl("https://example.com/model.gguf"), "model.gguf", 10, std::nullopt),
        std::make_shared<GatedTransport>(GatedTransport::make(gate, NetworkPurpose::modelDownload)));
    const auto refused = elsewhere.downloadNow({}, {});
    ASSERT_FALSE(refused);
    EXPECT_TRUE(std::holds_alternative<NetworkRefusal>(refused.error()));
}

TEST_F(BuiltInModelFilesTest, RemovalAndTrash)
{
    auto store = files();
    write(store.partialPath(), "part");
    ASSERT_TRUE(store.removeDownload());
    EXPECT_FALSE(QFile::exists(store.partialPath()));
    EXPECT_EQ(logs.count("Extracts model download removed"), 1);

    // A model file that is a link out of the models folder is not removed.
    QTemporaryDir elsewhere;
    write(elsewhere.filePath("real.gguf"), "real");
    ASSERT_TRUE(QFile::link(elsewhere.filePath("real.gguf"), store.modelPath()));
    EXPECT_EQ(store.removeDownload(),
              std::unexpected(BuiltInModelFailure(BuiltInExtractsModelError::outsideModelsFolder())));
    EXPECT_TRUE(QFile::exists(elsewhere.filePath("real.gguf")));
    QFile::remove(store.modelPath());

    write(store.modelPath(), content);
    QStringList trashed;
    ASSERT_TRUE(store.moveToTrash([&](const QString& path) -> std::expected<void, PosixError> {
        trashed.append(path);
        return {};
    }));
    EXPECT_EQ(trashed, QStringList{store.modelPath()});
}

TEST(ModelFileTest, Validation)
{
    const QString digest = QString(64, QLatin1Char('a'));
    const auto upper = ModelFile::make(QUrl("https://h/f"), "f.gguf", 1, QString(64, QLatin1Char('A')));
    ASSERT_TRUE(upper);
    EXPECT_EQ(upper->sha256, digest);
    EXPECT_TRUE(ModelFile::make(QUrl("https://h/f"), "f.gguf", 1, std::nullopt));
    const struct {
        const char* name;
        std::int64_t bytes;
        QString digest;
    } refused[] = {
        {"f", 1, QString(63, QLatin1Char('a'))}, {"f", 1, QString(63, QLatin1Char('a')) + "g"}, {"f", 0, digest},
        {"", 1, digest}, {"a/b", 1, digest}, {".", 1, digest}, {"..", 1, digest},
    };
    for (const auto& r : refused)
        EXPECT_FALSE(ModelFile::make(QUrl("https://h/f"), r.name, r.bytes, r.digest)) << r.name;

    EXPECT_EQ(BuiltInExtractsModel::downloadURL(),
              QUrl("https://huggingface.co/unsloth/Qwen3.5-9B-GGUF/resolve/main/Qwen3.5-9B-Q4_K_M.gguf"));
    EXPECT_EQ(BuiltInExtractsModel::file().bytes, 5'680'522'464);
}

TEST(ModelDownloadFailureTest, FromErrors)
{
    using F = ModelDownloadFailure;
    const std::pair<BuiltInModelFailure, F> cases[] = {
        {ModelDownloadError{ModelDownloadError::Disk{"x"}}, F{F::Disk{}}},
        {BuiltInExtractsModelError::downloadNotComplete(), F{F::NotComplete{}}},
        {URLError{URLError::timedOut}, F{F::NoConnection{}}},
        {URLError{URLError::dnsLookupFailed}, F{F::NoConnection{}}},
        {URLError{URLError::callIsActive}, F{F::NoConnection{}}},
        {URLError{URLError::cannotWriteToFile}, F{F::Disk{}}},
        {URLError{URLError::cannotMoveFile}, F{F::Disk{}}},
        {URLError{URLError::badServerResponse}, F{F::Other{}}},
        {CancellationError{}, F{F::Other{}}},
        {BuiltInExtractsModelError::missing(), F{F::Other{}}},
    };
    for (const auto& [error, expected] : cases)
        EXPECT_EQ(ModelDownloadFailure::from(error), expected) << errorLogText(error).toStdString();
}

} // namespace

#include "NemoFixture.h"

#include "engines/ParakeetSpeechEngine.h"
#include "network/CurlTransport.h"
#include "network/NetworkGate.h"
#include "parakeet/ParakeetStream.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtConcurrent>

#include <cmath>
#include <mutex>

namespace vesmar {
namespace {

std::vector<float> tone(std::size_t n)
{
    std::vector<float> s(n);
    double phase = 0;
    for (std::size_t i = 0; i < n; ++i) {
        phase += 0.02 + 0.015 * std::sin(static_cast<double>(i) * 3e-4);
        s[i] = static_cast<float>(0.4 * std::sin(phase) * (0.6 + 0.4 * std::sin(static_cast<double>(i) * 9e-4)));
    }
    return s;
}

class ParakeetSpeechEngineTest : public testing::Test {
protected:
    void SetUp() override
    {
        models = QDir(dir.path()).filePath(QStringLiteral("Models/parakeet"));
        const QString fixture = dir.path() + QStringLiteral("/fixture.nemo");
        parakeet::test::TinyNemo{}.write(fixture.toStdString());
        QFile f(fixture);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        bytes = f.readAll();
    }
    ParakeetSpeechEngine engine(std::shared_ptr<NetworkTransport> transport = {})
    {
        return ParakeetSpeechEngine({models, std::move(transport), 2, bytes.size(),
                                     QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex())});
    }
    void install()
    {
        QDir().mkpath(models);
        QFile out(QDir(models).filePath(QString::fromLatin1(ParakeetSpeechEngine::modelFileName)));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    QTemporaryDir dir;
    QString models;
    QByteArray bytes;
};

TEST_F(ParakeetSpeechEngineTest, streamsTokenUpdatesAndEndsOnce)
{
    auto e = engine();
    EXPECT_FALSE(e.isModelPresent());
    install();
    EXPECT_TRUE(e.isModelPresent());
    auto model = e.load({});
    ASSERT_TRUE(model.has_value()) << model.error().text.toStdString();
    auto recognizer = e.makeStreamingRecognizer(*model, StreamingWindow{1.0, 1.0, 1.0, 1.0}, TranscriptLanguage{});
    ASSERT_TRUE(recognizer.has_value());

    std::mutex mutex;
    std::vector<TokenUpdate> updates;
    int ends = 0;
    ASSERT_TRUE((*recognizer)
                    ->start([&](const TokenUpdate& u) { std::lock_guard l(mutex); updates.push_back(u); },
                            [&](std::optional<SpeechEngineError> error) {
                                std::lock_guard l(mutex);
                                EXPECT_FALSE(error.has_value());
                                ++ends;
                            })
                    .has_value());
    const auto audio = tone(16000 * 5 + 300);
    for (std::size_t at = 0; at < audio.size(); at += 4000)
        (*recognizer)->append(std::span<const float>(audio).subspan(at, std::min<std::size_t>(4000, audio.size() - at)));
    ASSERT_TRUE((*recognizer)->finish().has_value());
    std::lock_guard l(mutex);
    EXPECT_EQ(ends, 1);
    ASSERT_GE(updates.size(), 4u);
    EXPECT_TRUE(updates.back().terminal);
    std::vector<TimedToken> tokens;
    for (const auto& u : updates) {
        tokens.resize(static_cast<std::size_t>(u.retained));
        tokens.insert(tokens.end(), u.tokens.begin(), u.tokens.end());
    }
    ASSERT_FALSE(tokens.empty());
    EXPECT_EQ(updates.back().stable, static_cast<int>(tokens.size()));

    // The one-shot engine on the same model: whole answers, and a cancelled pass fails.
    auto preview = e.makePreviewEngine(*model, TranscriptLanguage{});
    ASSERT_TRUE(preview.has_value());
    const auto shortAudio = tone(16000 * 2);
    auto once = (*preview)->transcribe(shortAudio, CancellationToken());
    ASSERT_TRUE(once.has_value());
    CancellationToken cancel;
    cancel.cancel();
    const auto cancelled = (*preview)->transcribe(shortAudio, cancel);
    ASSERT_FALSE(cancelled.has_value());
    EXPECT_EQ(cancelled.error().kind, SpeechEngineError::Kind::cancelled);
}

TEST_F(ParakeetSpeechEngineTest, cancelEndsTheStreamAndAMissingOrDamagedModelDoesNotLoad)
{
    auto e = engine();
    const auto missing = e.load({});
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().kind, SpeechEngineError::Kind::failed);

    install();
    auto model = e.load({});
    ASSERT_TRUE(model.has_value());
    auto recognizer = e.makeStreamingRecognizer(*model, StreamingWindow{}, TranscriptLanguage{});
    ASSERT_TRUE(recognizer.has_value());
    std::atomic<int> ends = 0;
    ASSERT_TRUE((*recognizer)->start([](const TokenUpdate&) {}, [&](std::optional<SpeechEngineError>) { ++ends; }).has_value());
    (*recognizer)->append(tone(16000 * 7));
    (*recognizer)->cancel();
    recognizer->reset(); // waits for the worker
    EXPECT_EQ(ends.load(), 1);

    QFile damaged(QDir(models).filePath(QString::fromLatin1(ParakeetSpeechEngine::modelFileName)));
    ASSERT_TRUE(damaged.open(QIODevice::ReadWrite));
    damaged.resize(bytes.size() / 3);
    damaged.close();
    const auto broken = e.load({});
    ASSERT_FALSE(broken.has_value());
    EXPECT_FALSE(broken.error().text.isEmpty());

    // A compressed file of the right size whose damage libarchive gives no text for.
    QFile fixture(test::fixturePath(QStringLiteral("reader-faults/nemo-gzip-no-error-text.nemo")));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write(fixture.readAll());
    damaged.close();
    const auto unreadable = e.load({});
    ASSERT_FALSE(unreadable.has_value());
    EXPECT_EQ(unreadable.error().kind, SpeechEngineError::Kind::failed);
    EXPECT_FALSE(unreadable.error().text.isEmpty());
}

TEST_F(ParakeetSpeechEngineTest, downloadsFromTheRegistryOnlyWhenOpenAndChecksTheFile)
{
    int requests = 0;
    QByteArray served = bytes;
    test::LoopbackServer server;
    server.server().Get(ParakeetSpeechEngine::modelPath, [&](const httplib::Request&, httplib::Response& r) {
        ++requests;
        r.set_content(served.toStdString(), "application/octet-stream");
    });
    server.start();
    auto& settings = SpeechToolkitDownloadSettings::shared();
    const auto run = [&](ParakeetSpeechEngine& e, bool force) {
        std::vector<double> progress;
        auto future = QtConcurrent::run([&] { return e.download(force, [&](double f) { progress.push_back(f); }, {}); });
        EXPECT_TRUE(test::waitForFuture(future, std::chrono::seconds(30)));
        return future.result();
    };
    auto e = engine(CurlTransport::shared());

    settings.set(true, server.baseUrl());
    const auto offline = run(e, false);
    ASSERT_FALSE(offline.has_value());
    EXPECT_EQ(offline.error().kind, SpeechEngineError::Kind::networkDisabled);
    EXPECT_EQ(requests, 0);

    settings.set(false, server.baseUrl());
    served[1000] = static_cast<char>(served[1000] ^ 1);
    const auto wrong = run(e, false);
    ASSERT_FALSE(wrong.has_value());
    EXPECT_FALSE(e.isModelPresent());
    EXPECT_EQ(QDir(models).entryList(QDir::Files), QStringList{});

    served = bytes;
    ASSERT_TRUE(run(e, false).has_value());
    EXPECT_TRUE(e.isModelPresent());
    EXPECT_TRUE(e.load({}).has_value());
    const int fetched = requests;
    ASSERT_TRUE(run(e, false).has_value());
    EXPECT_EQ(requests, fetched); // present: nothing fetched
    ASSERT_TRUE(run(e, true).has_value());
    EXPECT_EQ(requests, fetched + 1);
    settings.set(true, QString());
}

} // namespace
} // namespace vesmar

// One import from the page through the real decoder and a live engine with random weights,
// into a meetings folder of its own.
#include "PresenterFixture.h"

#include "engines/ParakeetSpeechEngine.h"
#include "ffmpeg/FFmpegAudioCoding.h"
#include "ffmpeg/M4AEncoder.h"
#include "network/NetworkGate.h"
#include "pages/import/ImportPagePresenter.h"
#include "meetings/MeetingTestFiles.h"
#include "parakeet/NemoFixture.h"
#include "recording/ParakeetLiveTranscriber.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QThreadPool>

#include <cstring>

#include <gtest/gtest.h>

namespace vesmar {
namespace {

using namespace test;
using namespace std::chrono_literals;

// Speech from espeak-ng as mono float samples at 22.05 kHz; empty without the tools.
std::vector<float> spoken(const QString& folder, const QString& text)
{
    if (QStandardPaths::findExecutable(QStringLiteral("espeak-ng")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("sox")).isEmpty())
        return {};
    const QString wav = folder + QStringLiteral("/speech.wav");
    QProcess speak;
    speak.start(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), wav, text});
    if (!speak.waitForFinished(30000) || speak.exitCode() != 0)
        return {};
    QProcess convert;
    convert.start(QStringLiteral("sox"), {wav, QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-e"),
                                          QStringLiteral("floating-point"), QStringLiteral("-b"), QStringLiteral("32"),
                                          QStringLiteral("-r"), QStringLiteral("22050"), QStringLiteral("-c"),
                                          QStringLiteral("1"), QStringLiteral("-")});
    if (!convert.waitForFinished(30000) || convert.exitCode() != 0)
        return {};
    const QByteArray raw = convert.readAllStandardOutput();
    std::vector<float> samples(std::size_t(raw.size()) / sizeof(float));
    std::memcpy(samples.data(), raw.data(), samples.size() * sizeof(float));
    return samples;
}

TEST(ImportEndToEnd, AnMP3BecomesAMeetingThroughThePage)
{
    // On a pool of one thread, as on a machine of one core: nothing of the import may wait
    // there for the engine's work queued behind it.
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    const auto restored = qScopeGuard([&] { pool->setMaxThreadCount(threads); });
    TemporaryHome home;
    const std::vector<float> speech = spoken(home.path(), QStringLiteral("Good morning, the build for Friday is ready."));
    if (speech.empty())
        GTEST_SKIP() << "espeak-ng or sox is not installed";
    const QString mp3 = home.path() + QStringLiteral("/Weekly sync.mp3");
    ASSERT_TRUE(writeAudioFile(mp3, {"mp3", "libmp3lame", 22050, 1, 64000}, speech));

    // The live model: a tiny one with random weights where the engine looks for it.
    const QString models = home.path() + QStringLiteral("/Models/parakeet");
    ASSERT_TRUE(QDir().mkpath(models));
    const QString model = models + QLatin1Char('/') + QString::fromLatin1(ParakeetSpeechEngine::modelFileName);
    parakeet::test::TinyNemo{}.write(model.toStdString());
    const QByteArray bytes = readFile(model);
    auto engine = std::make_shared<ParakeetSpeechEngine>(ParakeetSpeechEngine::Options{
        models, {}, 2, bytes.size(), QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex())});

    PresenterServices services;
    StubRecorder recorder;
    recorder.state = idleState();
    FFmpegAudioCoding coding;
    QList<SavedMeeting> saved;
    AudioImporter::Services importing;
    importing.meetingsFolder = [&] { return services.settings.currentMeetingsFolder(); };
    importing.makeTranscriber = [&] {
        const StreamingWindow window = ParakeetSpeechEngine::wholeFileWindow();
        return std::make_shared<ParakeetLiveTranscriber>(
            engine, ParakeetLiveTranscriber::Options{.chunkSeconds = window.chunkSeconds,
                                                     .leftContextSeconds = window.leftContextSeconds,
                                                     .rightContextSeconds = window.rightContextSeconds,
                                                     .gate = std::make_shared<NetworkGate>(false, NetworkGate::LibraryLocks{})});
    };
    importing.decoder.coding = &coding;
    importing.onSaved = [&](const SavedMeeting& meeting) { saved.append(meeting); };
    AudioImporter importer(std::move(importing));
    QList<MeetingFiles> shown;
    ImportPagePresenter page(importer, recorder, services.settings, Clock::system(), QTimeZone::utc(),
                             {.showMeeting = [&](const MeetingFiles& files) { shown.append(files); }});

    page.fileChosen(QUrl::fromLocalFile(mp3));
    ASSERT_EQ(page.formTitle(), QStringLiteral("Weekly sync"));
    page.startImport();
    ASSERT_TRUE(waitUntil([&] { return !importer.isRunning(); }, 120s));
    ASSERT_EQ(page.state(), QStringLiteral("done")) << page.failureText().toStdString();
    page.showMeeting();
    ASSERT_EQ(shown.size(), 1);
    const MeetingFiles files = shown[0];
    EXPECT_TRUE(QFileInfo(files.audio()).size() > 44);
    const QJsonObject record = QJsonDocument::fromJson(readFile(files.json())).object();
    EXPECT_EQ(record.value(QStringLiteral("title")).toString(), QStringLiteral("Weekly sync"));
    EXPECT_EQ(record.value(QStringLiteral("language")).toString(), QStringLiteral("en"));
    EXPECT_TRUE(record.contains(QStringLiteral("live")));
    // Handed on like a recorded meeting: its final pass follows from here.
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0].files, files);
}

} // namespace
} // namespace vesmar

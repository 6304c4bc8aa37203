// The tour's waits on a loaded machine: work that ends before a step awaits it, and long
// stretches of audio handed to a recording in slices.
#include "ScreenshotPlay.h"

#include "Screenshots/AudioStubs.h"
#include "Screenshots/ScreenshotStage.h"
#include "Screenshots/TestSignals.h"
#include "importing/AudioImporter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>


namespace vesmar::Screenshots {
namespace {

using namespace std::chrono_literals;

// An import that fails at once; its task has ended before the step awaits it, while the
// failure it queued for the main thread is not yet handled.
MainTask<StepResult> importFailsBeforeTheWait(Stage& s)
{
    QDir().mkpath(s.listMeetings.url);
    const QString notes = QFileInfo(s.importSource).path() + QStringLiteral("/notatki.m4a");
    QFile file(notes);
    if (!file.open(QIODevice::WriteOnly) || file.write("To nie jest nagranie.\n") <= 0)
        co_return unexpected(QStringLiteral("no file to import"));
    file.close();
    s.importer->start(AudioImportRequest::proposed(notes, TranscriptLanguage::pl, s.afternoon.toUTC(),
                                                   QTimeZone::systemTimeZone(), s.importDates));
    const QFuture<void> task = s.importer->waitUntilFinished();
    if (!test::holdUntil([&] { return task.isFinished(); }))
        co_return unexpected(QStringLiteral("the import never ended"));
    if (auto ended = co_await s.waitForImport(); !ended)
        co_return ended;
    if (s.importer->state() != AudioImportState{AudioImportState::Failed{AudioImportError::unsupported}})
        co_return unexpected(QStringLiteral("the import did not fail as unsupported"));
    co_return StepResult{};
}

TEST(ScreenshotWaits, AnImportThatEndedBeforeTheWaitShowsItsLastState)
{
    QTemporaryDir dir;
    const std::vector<Step> list{step(QStringLiteral("01-import-failed"), Window::main, &importFailsBeforeTheWait)};
    const StepResult result = playSteps(list, dir.path(), dir.filePath("work"));
    ASSERT_TRUE(result.has_value()) << result.error().textForm().toStdString();
}

TEST(ScreenshotWaits, TheMicrophoneHandsLongAudioOnInSlices)
{
    struct Case {
        std::size_t slice;
        double seconds;
        std::vector<std::size_t> sizes;
    };
    const std::vector<Case> cases{
        {16000, 0.5, {8000}},
        {16000, 1, {16000}},
        {16000, 2.5, {16000, 16000, 8000}},
        {0, 2.5, {40000}},
    };
    for (const Case& c : cases) {
        StubMicrophone microphone;
        std::vector<std::size_t> sizes;
        std::vector<float> received;
        microphone.install(
            [&](const AudioChunk& chunk) {
                sizes.push_back(chunk.size());
                received.insert(received.end(), chunk.begin(), chunk.end());
            },
            [](const AudioSourceEvent&) {});
        const std::vector<float> tone = toneSamples(c.seconds);
        microphone.deliver(tone, c.slice);
        EXPECT_EQ(sizes, c.sizes) << c.slice << " " << c.seconds;
        EXPECT_EQ(received, tone) << c.slice << " " << c.seconds;
    }
}

} // namespace
} // namespace vesmar::Screenshots

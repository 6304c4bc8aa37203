// The screenshot tour's own pieces: the work folder it may remove, the containment check of
// the output folder, the step list, the failure texts, the test signals, the image writer
// and the audio stubs. The tour's run itself is the ctest entry screenshots_tour.
#include "Screenshots/AudioStubs.h"
#include "ScreenshotPlay.h"
#include "Screenshots/ScreenshotImage.h"
#include "Screenshots/ScreenshotRecords.h"
#include "Screenshots/ScreenshotRun.h"
#include "Screenshots/ScreenshotStage.h"
#include "Screenshots/StepList.h"
#include "Screenshots/StillAnimations.h"
#include "Screenshots/TestSignals.h"
#include "Screenshots/WorkFolder.h"

#include "meetings/MeetingTestFiles.h"
#include "support/TestSupport.h"
#include "texts/Texts.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QSet>
#include <QStandardPaths>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QVariantAnimation>
#include <QtConcurrent>

#include <gtest/gtest.h>

#include <atomic>

namespace vesmar::Screenshots {
namespace {

using namespace std::chrono_literals;

// Tests the tour's building blocks mostly one at a time, each against real files, a stub or a
// short step list. The work folder tests share a fixture with a temporary folder, and this helper
// fills files for them and for the image test. The stub tests follow one pattern: feed something
// before the start, while running and after the stop, then check that only the middle part
// arrived. The last tests send whole step lists through playSteps and compare the failure text and
// the pictures left behind.
void writeFile(const QString& path, const QByteArray& data = "x")
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// Each test gets a new temporary folder, removed with the fixture. path only builds a name inside
// it and creates nothing, so a test decides itself what exists.
class WorkFolderRule : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
};

TEST_F(WorkFolderRule, OnlyFoldersTheTourMadeAreClaimedAndRemoved)
{
    const QString unmarked = path("projects");
    QDir().mkpath(unmarked);
    writeFile(unmarked + "/notes.txt");
    const QString plainFile = path("file");
    writeFile(plainFile);
    const QString marked = path("work");
    // The claim makes the folder and marks it as the tour's. The first case below claims it again,
    // so claiming must be repeatable.
    ASSERT_EQ(workFolder::claim(marked), workFolder::Claim::claimed);
    ASSERT_TRUE(QFile::link(marked, path("link-to-work")));
    // An empty folder without the marker is refused too: having nothing to lose does not make it
    // the tour's.
    QDir().mkpath(path("empty"));

    const std::pair<QString, workFolder::Claim> cases[] = {
        {marked, workFolder::Claim::claimed},
        {unmarked, workFolder::Claim::notATourFolder},
        {path("empty"), workFolder::Claim::notATourFolder},
        {plainFile, workFolder::Claim::notATourFolder},
        {path("link-to-work"), workFolder::Claim::notATourFolder},
        {path("new/deeper"), workFolder::Claim::claimed},
    };
    // remove is called for the refused folders as well, on purpose: it has to check for itself and
    // leave them alone, whatever the caller did with the claim's answer.
    for (const auto& [folder, claim] : cases) {
        EXPECT_EQ(workFolder::claim(folder), claim) << folder.toStdString();
        workFolder::remove(folder);
    }
    EXPECT_TRUE(QFile::exists(unmarked + "/notes.txt"));
    EXPECT_TRUE(QFile::exists(plainFile));
    EXPECT_TRUE(QDir(path("empty")).exists());
    EXPECT_FALSE(QDir(marked).exists());
    EXPECT_FALSE(QDir(path("new/deeper")).exists());
    EXPECT_FALSE(workFolder::renew(unmarked));
}

TEST_F(WorkFolderRule, RenewingEmptiesTheFolderWithoutFollowingLinks)
{
    const QString work = path("work");
    ASSERT_EQ(workFolder::claim(work), workFolder::Claim::claimed);
    const QString outside = path("outside");
    QDir().mkpath(outside);
    writeFile(outside + "/kept.txt");
    QDir().mkpath(work + "/meetings");
    writeFile(work + "/meetings/a.wav");
    // Renewing must delete this link itself. Following it would empty the outside folder and take
    // kept.txt with it.
    ASSERT_TRUE(QFile::link(outside, work + "/link"));

    ASSERT_TRUE(workFolder::renew(work));
    // Hidden entries are listed too, so nothing can be left over unnoticed: the marker alone
    // remains, and the folder can still be recognised as the tour's next time.
    EXPECT_EQ(QDir(work).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{workFolder::markerName});
    EXPECT_TRUE(QFile::exists(outside + "/kept.txt"));
}

TEST_F(WorkFolderRule, TheDefaultFolderCarriesTheUsersId)
{
    EXPECT_TRUE(workFolder::defaultPath().startsWith(QDir::tempPath() + "/vesmar-screenshots-"));
    // The id keeps users of one shared temporary folder apart: for user id 1000 the path ends in
    // -1000.
    EXPECT_TRUE(workFolder::defaultPath().endsWith("-" + QString::number(::getuid())));
}

TEST_F(WorkFolderRule, OutputInsideTheWorkFolderByIdentity)
{
    const QString work = path("work");
    QDir().mkpath(work + "/shots");
    QDir().mkpath(path("beside"));
    ASSERT_TRUE(QFile::link(work + "/shots", path("via-link")));
    // The link lies beside the work folder but leads into it, so it counts as inside; comparing
    // path texts would miss that. The parent folder is not inside, and a folder not made yet still
    // gets an answer.
    const std::pair<QString, bool> cases[] = {
        {work, true},
        {work + "/shots", true},
        {path("via-link"), true},
        {path("beside"), false},
        {dir.path(), false},
        {work + "/not-yet/made", true},
    };
    for (const auto& [folder, inside] : cases) {
        const auto answer = isInside(folder, work);
        ASSERT_TRUE(answer.has_value()) << folder.toStdString();
        EXPECT_EQ(*answer, inside) << folder.toStdString();
    }
    // When the work folder does not exist there is no answer at all, rather than false, so a
    // caller has to handle the error before reading the value.
    const auto missing = isInside(path("beside"), path("gone"));
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().textForm(), "noFileIdentity(\"" + path("gone") + "\")");
}

// A run's isolation, in a process of its own: the tmpfs it may put over /home (as root) must
// not hide an output folder there, and without a runtime folder given, the run makes its own
// inside the work folder rather than one under the system's temporary folder that outlives it.
TEST(ScreenshotIsolation, AnOutputFolderUnderHomeGetsThePicturesAndTheRuntimeFolderIsTheRunsOwn)
{
    QTemporaryDir work;
    QTemporaryDir home(QStringLiteral("/home/vesmar-tour-test-XXXXXX"));
    if (!home.isValid())
        GTEST_SKIP() << "no folder can be made under /home";
    const QString output = home.filePath("shots");
    ASSERT_TRUE(QDir().mkpath(output));
    const QString picture = output + "/01-idle.png";
    // The block runs in a child process, so its changed environment and mounts do not reach the
    // other tests. The exit code tells which check failed: 1 the isolation, 2 the write, 3 the
    // runtime folder. _Exit runs no destructors, so the child does not delete the temporary
    // folders the parent still uses, and the file needs its explicit flush.
    EXPECT_EXIT(
        {
            qunsetenv("XDG_RUNTIME_DIR");
            const bool isolated = isolate(work.path(), output);
            QFile file(picture);
            const bool written = file.open(QIODevice::WriteOnly) && file.write("png") == 3 && file.flush();
            const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
            std::_Exit(!isolated ? 1 : !written ? 2 : !runtime.startsWith(work.path() + "/") ? 3 : 0);
        },
        ::testing::ExitedWithCode(0), "");
    // Read by the parent, outside the child's isolation: the picture must have reached the real
    // folder and not a mount that ended with the child.
    EXPECT_EQ(test::readFile(picture), QByteArray("png"));
}

TEST(ScreenshotSteps, NamesAreUniqueAndLanguagesFollowTheNames)
{
    const std::vector<Step>& list = steps();
    // An ASSERT, because index 29 is read below and needs at least 30 steps.
    ASSERT_GE(list.size(), 30u);
    EXPECT_EQ(list.front().name, "01-idle");
    EXPECT_EQ(list[29].name, "30-interrupted-en");
    QSet<QString> names;
    int kept = 0;
    for (const Step& step : list) {
        EXPECT_FALSE(names.contains(step.name)) << step.name.toStdString();
        names.insert(step.name);
        // The language is tied to the name's ending: 30-interrupted-en must be English, while
        // 01-idle, with no such ending, must be Polish.
        const bool english = step.name.endsWith("-en") || step.name.endsWith(".en");
        EXPECT_EQ(step.language, english ? InterfaceLanguage::en : InterfaceLanguage::pl) << step.name.toStdString();
        // A step that keeps the view has to be in the main window, and the count after the loop
        // allows exactly one in the whole list.
        if (step.keepsView) {
            ++kept;
            EXPECT_EQ(step.window, Window::main);
        }
        // The pictures named after the folder menu show it, on a meeting page.
        EXPECT_EQ(step.filesMenu, step.name.contains("folder-menu")) << step.name.toStdString();
        if (step.filesMenu) {
            EXPECT_EQ(step.selection.kind, SidebarItem::Kind::meeting) << step.name.toStdString();
        }
    }
    EXPECT_EQ(kept, 1);
}

TEST(ScreenshotFailures, TextForms)
{
    // Quotes and backslashes inside a text are escaped, and a nested failure is escaped once more.
    // In the last case the inner form is unexpected("no \"files\""); put into the reason, its
    // outer quotes become \" and its inner \" become \\\".
    const std::pair<ScreenshotError, QString> cases[] = {
        {ScreenshotError::timeout("the speech model"), R"(timeout("the speech model"))"},
        {ScreenshotError::unexpected(R"(a "quoted" \ word)"), R"(unexpected("a \"quoted\" \\ word"))"},
        {ScreenshotError::noBitmap("01-idle"), R"(noBitmap(step: "01-idle"))"},
        {ScreenshotError::noPNG("01-idle"), R"(noPNG(step: "01-idle"))"},
        {ScreenshotError::noFileIdentity("/tmp/w"), R"(noFileIdentity("/tmp/w"))"},
        {ScreenshotError::stateNotReached("04-stopped", ScreenshotError::unexpected("no \"files\"").textForm()),
         R"x(stateNotReached(step: "04-stopped", reason: "unexpected(\"no \\\"files\\\"\")"))x"},
    };
    for (const auto& [error, text] : cases)
        EXPECT_EQ(ScreenshotFailure(error).textForm(), text);
    // The number and the description are taken from the system at run time, so the expected text
    // does not depend on one platform's wording.
    EXPECT_EQ(ScreenshotFailure::of(PosixError{ENOENT}).textForm(),
              "PosixError POSIX " + QString::number(ENOENT) + " (" + describe(PosixError{ENOENT}) + ")");
}

TEST(ScreenshotSignals, LengthsAndKnownSamples)
{
    EXPECT_TRUE(toneSamples(0).empty());
    EXPECT_TRUE(quietSamples(0).empty());
    // At 16000 samples a second, 45.05 s is 720800 samples; a length with a fraction must not be
    // cut to whole seconds.
    EXPECT_EQ(quietSamples(45.05).size(), 720800u);
    const std::vector<float> tone = toneSamples(1);
    ASSERT_EQ(tone.size(), 16000u);
    EXPECT_EQ(tone[0], 0.0f);
    float start = 0, end = 0;
    // Takes the peak of the first and the last 400 samples, 25 ms each, of the one-second tone.
    // Indices 15600 to 15999 are its end, where the level has fallen from about 0.12 to 0.006, a
    // twentieth.
    for (int i = 0; i < 400; ++i) {
        start = std::max(start, std::abs(tone[std::size_t(i)]));
        end = std::max(end, std::abs(tone[std::size_t(15600 + i)]));
    }
    EXPECT_NEAR(start, 0.12f, 0.002f);
    EXPECT_NEAR(end, 0.006f, 0.001f);
    const std::vector<float> quiet = quietSamples(1);
    // Fixed values pin the noise itself, and the second call below must repeat it from the start:
    // no generator state may carry over between calls.
    EXPECT_NEAR(quiet[0], -0.0019184f, 1e-6f);
    EXPECT_NEAR(quiet[1], -0.0019338f, 1e-6f);
    EXPECT_NEAR(quiet[2], 0.0001726f, 1e-6f);
    EXPECT_EQ(quietSamples(1), quiet);
    // The range is half open: -0.002 may occur, 0.002 may not.
    for (float sample : quiet) {
        EXPECT_GE(sample, -0.002f);
        EXPECT_LT(sample, 0.002f);
    }
}

TEST(ScreenshotImage, WritesAtomicallyAndReplaces)
{
    QTemporaryDir dir;
    QImage image(40, 20, QImage::Format_ARGB32);
    image.fill(Qt::white);
    const QString path = dir.filePath("01-idle.png");
    // The old content is no picture, so reading back 40 by 20 shows that it was replaced.
    writeFile(path, "old");
    ASSERT_TRUE(writePNG(image, path, "01-idle").has_value());
    EXPECT_EQ(QImage(path).size(), QSize(40, 20));

    // The parent folder does not exist. Writing fails and does not create it.
    const QString missing = dir.filePath("none/01-idle.png");
    EXPECT_FALSE(writePNG(image, missing, "01-idle").has_value());
    EXPECT_FALSE(QFile::exists(missing));

    const auto nothing = writePNG(QImage(), dir.filePath("02.png"), "02");
    ASSERT_FALSE(nothing.has_value());
    EXPECT_EQ(nothing.error().textForm(), R"(noPNG(step: "02"))");
    // One file in the folder means that neither the failed writes nor the successful one left a
    // partial or temporary file behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"01-idle.png"});
}

// The recordings' time is the microphone's audio: lengths in the pictures never follow the
// machine's clock.
TEST(ScreenshotStubs, SourcesMoveTheRecordingTimeByWhatTheyDeliver)
{
    // samples is what the source delivers by itself on starting, and moved is how far that start
    // pushes the clock. The two differ when time passes without audio.
    struct Case {
        const char* name;
        bool first;
        bool dead;
        std::size_t samples;
        std::chrono::milliseconds moved;
    };
    // At 16000 samples a second, 1184000 samples are 74 s. The rebuilt source adds 1600 samples,
    // 0.1 s, to its 2 s of silence, which gives 2100 ms. The dead microphone delivers nothing, so
    // the clock stands.
    const Case cases[] = {
        {"a recording's first source: the tone burst", true, false, 1184000, 74000ms},
        {"a rebuilt source: 2 s without audio, then a little", false, false, 1600, 2100ms},
        {"a rebuilt source on a dead microphone", false, true, 0, 0ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The clock is shared with the microphone and moves only when told to, so the differences
        // can be compared exactly. Each case gets a new pair.
        auto clock = std::make_shared<FixedClock>();
        auto microphone = std::make_shared<StubMicrophone>(clock);
        microphone->setDead(c.dead);
        std::size_t samples = 0;
        const auto before = clock->monotonic();
        StubSource source(microphone, c.first);
        ASSERT_TRUE(source.start([&](const AudioChunk& chunk) { samples += chunk.size(); }, [](const AudioSourceEvent&) {})
                        .result()
                        .has_value());
        EXPECT_EQ(samples, c.samples);
        EXPECT_EQ(clock->monotonic() - before, c.moved);

        // 8000 samples move the clock by 500 ms, and passTime adds 1500 ms without any audio:
        // together the 2000 ms checked below. This holds for the dead microphone too, which still
        // passes on what is delivered explicitly.
        microphone->deliver(AudioChunk(8000, 0.5f));
        EXPECT_EQ(samples, c.samples + 8000);
        microphone->passTime(1500ms);
        EXPECT_EQ(clock->monotonic() - before, c.moved + 2000ms);

        // Once stopped, nothing arrives and the time stands.
        source.stop().waitForFinished();
        microphone->deliver(AudioChunk(8000, 0.5f));
        EXPECT_EQ(samples, c.samples + 8000);
        EXPECT_EQ(clock->monotonic() - before, c.moved + 2000ms);
    }
}

TEST(ScreenshotStubs, TheCallFeedReachesOnlyARunningCallSource)
{
    auto feed = std::make_shared<StubMicrophone>();
    std::vector<std::size_t> chunks;
    std::vector<AudioSourceEvent> events;
    auto deliver = [&](const AudioChunk& chunk) { chunks.push_back(chunk.size()); };
    auto onEvent = [&](const AudioSourceEvent& event) { events.push_back(event); };
    const AudioSourceEvent failed = AudioSourceEvent::failed("made up");

    // No source is attached yet, so this chunk and this event must be dropped and not kept for the
    // source that starts later.
    feed->deliver(AudioChunk(160, 0.5f));
    feed->sendEvent(failed);
    StubCallSource source(feed);
    ASSERT_TRUE(source.prepare().result().has_value());
    ASSERT_TRUE(source.start(deliver, onEvent).result().has_value());
    // Unlike the microphone's source, a call source brings no audio of its own on starting.
    EXPECT_TRUE(chunks.empty());
    feed->deliver(AudioChunk(64800, 0.5f));
    feed->sendEvent(failed);
    source.stop().waitForFinished();
    feed->deliver(AudioChunk(160, 0.5f));
    feed->sendEvent(failed);
    // Of three chunks and three events, only the pair sent between start and stop arrives.
    EXPECT_EQ(chunks, std::vector<std::size_t>{64800});
    EXPECT_EQ(events, std::vector<AudioSourceEvent>{failed});
}

TEST(ScreenshotStubs, GateHoldsAfterItsLimitUntilRaised)
{
    ImportGate gate;
    // The first number counts what has passed and the second is the limit, so two calls go through
    // and the third blocks.
    gate.setState({0, 2});
    // Atomic, because the pool thread counts while the test thread reads.
    std::atomic<int> passed = 0;
    auto three = QtConcurrent::run([&] {
        for (int i = 0; i < 3; ++i) {
            gate.passBlocking();
            ++passed;
        }
    });
    ASSERT_TRUE(test::waitUntil([&] { return passed.load() == 2; }));
    // Gives a third pass time to slip through; checking at once could succeed merely because the
    // thread had not got that far.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(passed.load(), 2);
    // Keeps the count and raises only the limit, which has to wake the thread already blocked in
    // the gate.
    gate.setState({gate.state().passed, std::numeric_limits<int>::max()});
    ASSERT_TRUE(test::waitForFuture(three));
    EXPECT_EQ(passed.load(), 3);
}

TEST(ScreenshotStubs, LiveEventsReachOnlyTheRunningPass)
{
    StubTranscriber transcriber;
    const TranscriptEvent early{TranscriptEvent::Volatile{"lost"}};
    transcriber.send(early);
    auto stream = transcriber.start(TranscriptLanguage::pl).result();
    ASSERT_TRUE(stream.has_value());
    const TranscriptEvent passage{TranscriptEvent::Settled{Segment{1, 6, "Dzień dobry"}}};
    transcriber.send(passage);
    transcriber.finish().waitForFinished();
    transcriber.send(early);
    // Had the event sent before the start been kept, it would come first here; had the one sent
    // after the finish got in, it would stand in place of the nullopt that ends the stream.
    EXPECT_EQ((*stream)->next(), passage);
    EXPECT_EQ((*stream)->next(), std::nullopt);

    transcriber.missing.set(true);
    transcriber.loading.setState({0, 0});
    const auto load = transcriber.prepare({}).result();
    ASSERT_FALSE(load.has_value());
    EXPECT_EQ(load.error(), TranscriberFailure(TranscriberError::modelMissing));
}

// A step action that fails at once without touching the stage, for the run test that needs a
// failure in mid-list.
MainTask<StepResult> failsOnPurpose(Stage&)
{
    co_return unexpected("the state is not there");
}


// Qt counts an animation's time in an int and adds each tick to it: the first tick after the
// animations' timer starts again is the whole tour time so far, and once that passed the int
// range an endless loop began part-way through, so a busy bar's stripes stood wherever the
// run's length put them.
TEST(ScreenshotAnimations, AnEndlessLoopStandsAtItsStartHoweverLongTheTourRan)
{
    StillAnimations time;
    time.install();
    // Ticks before the loop starts: none, a few, and past the int range of milliseconds,
    // where the count wrapped once to a positive time and once to a negative one.
    for (const int ticks : {0, 3, 1200, 1800}) {
        SCOPED_TRACE(ticks);
        for (int i = 0; i < ticks; ++i)
            time.advance();
        QVariantAnimation loop;
        loop.setStartValue(0.0);
        loop.setEndValue(1.0);
        loop.setDuration(750);
        // A loop count of -1 makes Qt repeat the animation without end, like a busy bar.
        loop.setLoopCount(-1);
        loop.start();
        // The animation and the timers start through queued calls.
        for (int i = 0; i < 5; ++i) {
            // Events go first in each round, so that queued starts have run before the time
            // advances; a tick before that would not reach the loop.
            QCoreApplication::processEvents();
            time.advance();
        }
        // Five ticks have passed, yet the loop time is 0: what was counted is a whole number of
        // 750 ms loops, or nothing.
        EXPECT_EQ(loop.currentLoopTime(), 0);
        EXPECT_EQ(loop.currentValue().toDouble(), 0.0);
        loop.stop();
        // Nothing runs: the timers stop, so the next loop starts them again.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
}

// A text cursor blinks by a timer of its own, which the tour's time does not reach: a picture
// caught it lit or dark by the wall clock. A flash time of 0 keeps it lit; the application's
// own comes back with the tour's time.
TEST(ScreenshotAnimations, TextCursorsStandLitWhileTheTourTimeRuns)
{
    QStyleHints& hints = *QGuiApplication::styleHints();
    const int own = hints.cursorFlashTime();
    // If the flash time were 0 already, both checks below would hold without anything being set or
    // restored.
    ASSERT_GT(own, 0);
    {
        // Lives only in this block: its destructor gives the application's own flash time back,
        // which the last check reads.
        StillAnimations time;
        time.install();
        EXPECT_EQ(hints.cursorFlashTime(), 0);
    }
    EXPECT_EQ(hints.cursorFlashTime(), own);
}

TEST(ScreenshotRun, TheFirstFailingStepEndsTheRunAfterTheImagesBeforeIt)
{
    QTemporaryDir dir;
    const QString output = dir.filePath("shots");
    QDir().mkpath(output);
    // The third step fails, so the fourth must never run. The second uses another window, so the
    // pictures before the failure do not all come from the main one.
    const std::vector<Step> list{
        step("01-idle", Window::main),
        step("27-consent-en", Window::consent),
        step("02-broken", Window::main, &failsOnPurpose),
        step("03-never", Window::main),
    };
    const StepResult result = playSteps(list, output, dir.filePath("work"));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().textForm(),
              R"x(stateNotReached(step: "02-broken", reason: "unexpected(\"the state is not there\")"))x");
    // The failing step leaves no picture either: its action runs before the image is taken.
    EXPECT_EQ(QDir(output).entryList(QDir::Files), (QStringList{"01-idle.png", "27-consent-en.png"}));
    EXPECT_EQ(QImage(output + "/01-idle.png").size(), QSize(1800, 1040));
}

TEST(ScreenshotRun, AnEmptyListAndAViewToKeepThatIsMissing)
{
    QTemporaryDir dir;
    EXPECT_TRUE(playSteps({}, dir.path(), dir.filePath("work")).has_value());

    // As the first and only step it asks to keep a view that no earlier step has shown.
    Step held = step("23-held", Window::main);
    held.keepsView = true;
    const StepResult result = playSteps({held}, dir.path(), dir.filePath("work2"));
    ASSERT_FALSE(result.has_value());
    // This failure stands bare, without the stateNotReached wrapping and step name that a failing
    // action gets.
    EXPECT_EQ(result.error().textForm(), R"(unexpected("no view to keep"))");
}

} // namespace
} // namespace vesmar::Screenshots

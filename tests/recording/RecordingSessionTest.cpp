/*
 * Drives a RecordingSession from start to stop against stub audio sources and a scripted speech
 * engine, then compares its state with the WAV, JSON and Markdown files in a temporary folder.
 * Samples and events go in through the stubs and reach the session as queued work, so a test
 * settles before it reads state. Time comes from a fixed clock that the tests move by hand, which
 * lets limits of many seconds pass quickly. The transcriber and the feed still run on real
 * threads, so their results are polled for. The record is mostly read after stop, which completes
 * it.
 */
#include "recording/ParakeetLiveTranscriber.h"
#include "recording/RecordingSession.h"

#include "FakeSpeechEngine.h"
#include "SessionDoubles.h"
#include "audio/WAVReader.h"
#include "meetings/MeetingTestFiles.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vesmar {
namespace {

using namespace std::chrono_literals;
using test::StubSource;
using test::tok;

QJsonObject readJson(const QString& path)
{
    // Text that is not a JSON object gives an empty one, so a lookup then yields empty values and
    // a check that a key is absent passes.
    return QJsonDocument::fromJson(test::readFile(path)).object();
}

QString readText(const QString& path)
{
    return QString::fromUtf8(test::readFile(path));
}

// The session counts 16000 samples as one second, so 1600 samples make 0.1 s. A constant value
// lets the tests predict levels and mixed samples exactly.
std::vector<float> tone(int samples, float value = 0.25f)
{
    return std::vector<float>(std::size_t(samples), value);
}

// Each test gets a fresh fixture, so folder, clock and stubs are not shared between tests. The
// clock is declared before the timer because the timer is constructed from it.
class SessionTest : public testing::Test {
protected:
    QTemporaryDir dir;
    FixedClock clock{QDateTime(QDate(2026, 12, 4), QTime(10, 2), Qt::UTC)};
    test::ManualTimer timer{clock};
    std::shared_ptr<StubSource> mic = std::make_shared<StubSource>();
    // Null means a microphone-only recording; a test that wants a call sets this before it calls
    // config().
    std::shared_ptr<StubSource> call;
    std::shared_ptr<test::FakeSpeechEngine> engine = std::make_shared<test::FakeSpeechEngine>();
    std::shared_ptr<ParakeetLiveTranscriber> transcriber;
    // Holds the captures made by recovery(), in the order the session asked for them, so a test
    // can count the rebuilds and feed the newest one.
    std::vector<std::shared_ptr<StubSource>> rebuilt;
    // The recovery reads this list anew at each request, so a test unplugs a device by erasing its
    // entry.
    std::vector<AudioInputDevice> devices{{QStringLiteral("a"), QStringLiteral("Desk mic"), true},
                                          {QStringLiteral("b"), QStringLiteral("Headset"), false}};

    // Copies the pointers and the time as they are at this moment. Replace mic or call, or advance
    // the clock, before calling it; later changes to the fixture do not reach the returned config.
    RecordingSession::Config config()
    {
        RecordingSession::Config c;
        c.folder = dir.path();
        c.language = TranscriptLanguage::pl;
        c.source = mic;
        c.startedAt = clock.now();
        c.finishTimeout = 30s;
        c.call = call;
        c.zone = QTimeZone::utc();
        c.clock = &clock;
        c.timer = &timer;
        return c;
    }
    // Waits for prepare to finish, since a transcriber that was not prepared fails with
    // "notPrepared" once a session uses it. It shares the fixture's engine, so the engine's script
    // decides what it hears.
    std::shared_ptr<ParakeetLiveTranscriber> loadedTranscriber()
    {
        auto t = std::make_shared<ParakeetLiveTranscriber>(engine, ParakeetLiveTranscriber::Options{});
        auto loaded = t->prepare({});
        EXPECT_TRUE(test::waitForFuture(loaded));
        return t;
    }
    InputRecovery recovery()
    {
        // The factory ignores the requested id and hands out a new stub each time. Tests therefore
        // check the chosen device through inputDevice(), not through the stub.
        return {devices[0], [this] { return devices; }, [this](const QString&) {
                    rebuilt.push_back(std::make_shared<StubSource>());
                    return rebuilt.back();
                }};
    }
    std::expected<void, StartError> start(RecordingSession& s)
    {
        // The future has to finish before its result is read, because result() would block this
        // thread.
        auto f = s.start();
        EXPECT_TRUE(test::waitForFuture(f));
        return f.result();
    }
    RecordingOutcome stop(RecordingSession& s, std::optional<StopReason> reason = std::nullopt)
    {
        auto f = s.stop(reason);
        // Real work (the feed and the transcriber run on threads) gets a moment before the
        // fixed clock moves on, so only waits that never end run into their limits.
        for (int i = 0; i < 300 && !f.isFinished(); ++i) {
            // Each round waits up to 20 ms of real time and then moves the fixed clock by 1 s. The
            // 300 rounds thus cover 300 s of session time, more than the 30 s finish limit and the
            // 60 s levelling limit used below, for about 6 s of real waiting.
            if (!test::waitUntil([&] { return f.isFinished(); }, 20ms))
                timer.advance(1s);
        }
        EXPECT_TRUE(f.isFinished());
        return f.isFinished() ? f.result() : RecordingOutcome{};
    }
    // Lets queued updates and events reach the session.
    void settle()
    {
        // Advancing by zero runs what is due without moving the clock, so no limit comes closer.
        // Several rounds are made because handling one item can queue another.
        for (int i = 0; i < 5; ++i)
            timer.advance(0ms);
    }
    QStringList filesInFolder() { return QDir(dir.path()).entryList(QDir::Files); }
};

TEST_F(SessionTest, PlainRecordingWritesItsWavAndMeetingRecord)
{
    auto c = config();
    // Outer blanks are trimmed and inner runs shrink to one space, in the session as well as in
    // the record.
    c.title = QStringLiteral("  Weekly   sync ");
    RecordingSession s(c);
    EXPECT_EQ(s.title(), QStringLiteral("Weekly sync"));
    ASSERT_TRUE(start(s));
    EXPECT_TRUE(s.isRecording());
    mic->push(tone(16000));
    // The clock moves by the length of the first chunk, so the second one follows without a gap.
    // Together they hold 24000 samples, or 1.5 s.
    clock.advance(1s);
    mic->push(tone(8000));
    settle();
    EXPECT_DOUBLE_EQ(s.elapsed(), 1.5);
    EXPECT_NEAR(s.inputLevel(), 0.25f, 1e-6);
    const auto outcome = stop(s);
    EXPECT_FALSE(s.isRecording());
    ASSERT_TRUE(outcome.files);
    EXPECT_DOUBLE_EQ(outcome.duration, 1.5);
    EXPECT_EQ(readAppWAVSamples(s.files().audio())->size(), 24000u);
    const auto json = readJson(s.files().json());
    EXPECT_EQ(json[QStringLiteral("language")].toString(), QStringLiteral("pl"));
    EXPECT_EQ(json[QStringLiteral("audioFile")].toString(), s.files().stem() + QStringLiteral(".wav"));
    EXPECT_EQ(json[QStringLiteral("title")].toString(), QStringLiteral("Weekly sync"));
    EXPECT_EQ(json[QStringLiteral("titleSource")].toString(), QStringLiteral("user"));
    // Optional keys are left out of the record when there is nothing to tell, not written as null
    // or empty.
    for (const char* absent : {"live", "gaps", "zeroSignal", "stopReason", "callAudioFile", "micAudioFile"})
        EXPECT_FALSE(json.contains(QLatin1String(absent))) << absent;
    EXPECT_EQ(mic->stops, 1);
    // Later stops return the same outcome at once.
    EXPECT_EQ(stop(s), outcome);
    // The repeated stop hands back the stored outcome and does not stop the source again.
    EXPECT_EQ(mic->stops, 1);
}

TEST_F(SessionTest, SessionWithItsDefaultClockAndTimerRecords)
{
    auto c = config();
    // With no clock and timer given the session uses its own, so the start time must be real too.
    // The fixture's stop() would not help here, because its manual timer does not drive this
    // session.
    c.clock = nullptr;
    c.timer = nullptr;
    c.startedAt = QDateTime::currentDateTimeUtc();
    RecordingSession s(c);
    ASSERT_TRUE(start(s));
    mic->push(tone(1600));
    auto f = s.stop();
    ASSERT_TRUE(test::waitForFuture(f));
    ASSERT_TRUE(f.result().files);
    EXPECT_EQ(readAppWAVSamples(s.files().audio())->size(), 1600u);
}

TEST_F(SessionTest, CallRecordingKeepsThreeAlignedTracks)
{
    call = std::make_shared<StubSource>();
    RecordingSession s(config());
    EXPECT_TRUE(s.recordsCall());
    ASSERT_TRUE(start(s));
    // The call delivers 2400 samples in all and the microphone 3200. The microphone sets the
    // length, so the call track is filled with zeros from sample 2400 on and all three files end
    // up equally long.
    call->push(tone(1600, 0.5f));
    mic->push(tone(1600, 0.25f));
    call->push(tone(800, -0.5f));
    mic->push(tone(1600, 0.75f));
    settle();
    EXPECT_GT(s.callLevel(), 0.0f);
    const auto outcome = stop(s);
    ASSERT_TRUE(outcome.files);
    const auto mix = *readAppWAVSamples(s.files().audio());
    const auto sys = *readAppWAVSamples(s.files().callAudio());
    const auto mine = *readAppWAVSamples(s.files().micAudio());
    ASSERT_EQ(mix.size(), 3200u);
    ASSERT_EQ(sys.size(), 3200u);
    ASSERT_EQ(mine.size(), 3200u);
    // The mix is the sum of both tracks: 0.5 + 0.25 = 0.75 at the start, then -0.5 + 0.75 = 0.25
    // from sample 1600.
    EXPECT_NEAR(mix[0], 0.75f, 1e-4);
    EXPECT_NEAR(mix[1600], 0.25f, 1e-4);
    EXPECT_NEAR(mix[2500], 0.75f, 1e-4); // the call ran dry: zeros
    EXPECT_NEAR(sys[1600], -0.5f, 1e-4);
    EXPECT_NEAR(mine[1600], 0.75f, 1e-4);
    const auto json = readJson(s.files().json());
    EXPECT_EQ(json[QStringLiteral("callAudioFile")].toString(), s.files().stem() + QStringLiteral(".system.wav"));
    EXPECT_EQ(json[QStringLiteral("micAudioFile")].toString(), s.files().stem() + QStringLiteral(".mic.wav"));
    EXPECT_EQ(call->stops, 1);
}

TEST_F(SessionTest, CallThatFailsLeavesTheMicrophoneRecording)
{
    call = std::make_shared<StubSource>();
    // A call source that cannot start does not fail the session's start. It shows as callFailed,
    // which is kept apart from a call that runs but is silent, and it leaves no stop reason.
    call->startResult = std::unexpected(CaptureError::cannotUseDevice(QStringLiteral("system audio")));
    RecordingSession s(config());
    ASSERT_TRUE(start(s));
    EXPECT_TRUE(s.callFailed());
    EXPECT_FALSE(s.callSilent());
    mic->push(tone(1600));
    EXPECT_TRUE(stop(s).files);
    EXPECT_FALSE(s.stopReason());
}

TEST_F(SessionTest, CallEventWhileRunningStopsOnlyTheCall)
{
    call = std::make_shared<StubSource>();
    RecordingSession s(config());
    ASSERT_TRUE(start(s));
    call->raise(AudioSourceEvent::failed(QStringLiteral("tap gone")));
    // The event is only queued by raise. Settling twice gives both the failure and the stop of the
    // call source that follows from it time to go through.
    settle();
    settle();
    EXPECT_TRUE(s.callFailed());
    EXPECT_TRUE(s.isRecording());
    EXPECT_EQ(call->stops, 1);
    mic->push(tone(1600));
    stop(s);
    // The session's own stop must leave out a call source it has already stopped, so the count
    // stays at one.
    EXPECT_EQ(call->stops, 1);
}

TEST_F(SessionTest, MissingAudioIsWarnedAboutAndPaddedAsAGap)
{
    RecordingSession s(config());
    ASSERT_TRUE(start(s));
    mic->push(tone(1600));
    settle();
    EXPECT_GT(s.inputLevel(), 0.1f);
    // No samples come while the clock runs, so the session reports NoData. The elapsed time keeps
    // growing all the same, since it does not depend on samples alone.
    timer.advance(3800ms);
    EXPECT_TRUE(s.noAudio());
    EXPECT_EQ(s.inputState(), InputState{InputState::NoData{}});
    EXPECT_EQ(s.inputLevel(), 0.0f) << "no samples: the meter falls";
    EXPECT_GT(s.elapsed(), 3.0);
    mic->push(tone(1600)); // 4 s of silence, minus the chunk itself
    settle();
    EXPECT_GT(s.inputLevel(), 0.1f) << "samples again: the meter follows them";
    timer.advance(800ms);
    EXPECT_FALSE(s.noAudio());
    EXPECT_EQ(s.reconnectAttempts(), 0); // no recovery: never rebuilt
    ASSERT_EQ(s.gaps().size(), 1u);
    EXPECT_EQ(s.gaps()[0].reason, GapReason::noData);
    // The clock moved 3.8 s between the two chunks, and the second chunk itself accounts for 0.1 s
    // of that, which leaves a gap of 3.7 s.
    EXPECT_NEAR(s.gaps()[0].end - s.gaps()[0].start, 3.7, 1e-9);
    stop(s);
    const auto gaps = readJson(s.files().json())[QStringLiteral("gaps")].toArray();
    ASSERT_EQ(gaps.size(), 1);
    EXPECT_EQ(gaps[0].toObject()[QStringLiteral("reason")].toString(), QStringLiteral("noData"));
}

TEST_F(SessionTest, ZeroSignalSpansReachTheMeetingRecord)
{
    RecordingSession s(config());
    ASSERT_TRUE(start(s));
    mic->push(tone(1600));
    // Samples do arrive here, but all are exactly zero. That is the Zero state, distinct from
    // NoData, and it is recorded as a span instead of a padded gap.
    for (int i = 0; i < 11; ++i)
        mic->push(tone(16000, 0.0f));
    settle();
    EXPECT_EQ(s.zeroSeconds(), 11.0);
    EXPECT_EQ(s.inputState(), InputState{InputState::Zero{11}});
    mic->push(tone(1600));
    stop(s);
    const auto spans = readJson(s.files().json())[QStringLiteral("zeroSignal")].toArray();
    ASSERT_EQ(spans.size(), 1);
    // The tone before the zeros lasts 1600 / 16000 = 0.1 s, so the 11 s span runs from 0.1 to
    // 11.1.
    EXPECT_DOUBLE_EQ(spans[0].toObject()[QStringLiteral("start")].toDouble(), 0.1);
    EXPECT_DOUBLE_EQ(spans[0].toObject()[QStringLiteral("end")].toDouble(), 11.1);
}

TEST_F(SessionTest, LostDeviceIsRebuiltOnAnotherOne)
{
    auto c = config();
    c.recovery = recovery();
    RecordingSession s(c);
    std::optional<AudioInputDevice> moved;
    s.onInputDevice = [&](const AudioInputDevice& d) { moved = d; };
    ASSERT_TRUE(start(s));
    mic->push(tone(1600));
    // The device must leave the list before the event is raised, because the session looks for a
    // replacement when it handles the loss.
    devices.erase(devices.begin());
    mic->raise(AudioSourceEvent::deviceDisconnected());
    settle();
    settle();
    ASSERT_EQ(rebuilt.size(), 1u);
    EXPECT_EQ(s.generation(), 1);
    EXPECT_EQ(s.inputDevice()->id, QStringLiteral("b"));
    EXPECT_EQ(moved->id, QStringLiteral("b"));
    ASSERT_TRUE(s.inputChange());
    EXPECT_EQ(s.inputChange()->lost, QStringLiteral("Desk mic"));
    EXPECT_EQ(s.inputChange()->now, QStringLiteral("Headset"));
    // The length of the gap is unknown until the new capture delivers its first samples, so the
    // change is announced without it.
    EXPECT_FALSE(s.inputChange()->gap);
    mic->push(tone(1600)); // the old capture is stopped: nothing arrives
    clock.advance(500ms);
    rebuilt[0]->push(tone(1600));
    settle();
    ASSERT_EQ(s.gaps().size(), 1u);
    EXPECT_EQ(s.gaps()[0].reason, GapReason::deviceChanged);
    // The clock moved 0.5 s and the new chunk covers 0.1 s of it, so 0.4 s are missing.
    EXPECT_NEAR(*s.inputChange()->gap, 0.4, 1e-9);
    EXPECT_EQ(s.reconnectAttempts(), 0);
    s.dismissInputChange();
    EXPECT_FALSE(s.inputChange());
    stop(s);
    EXPECT_EQ(rebuilt[0]->stops, 1);
    EXPECT_FALSE(s.stopReason());
}

TEST_F(SessionTest, SilentCaptureIsRebuiltOnTheSameDeviceAtMostOncePerLimit)
{
    auto c = config();
    c.recovery = recovery();
    RecordingSession s(c);
    ASSERT_TRUE(start(s));
    mic->push(tone(1600));
    // Long enough without samples for one rebuild. The replacement stub stays silent as well,
    // which is what leads to the second attempt further down.
    timer.advance(5750ms);
    EXPECT_EQ(s.reconnectAttempts(), 1);
    ASSERT_EQ(rebuilt.size(), 1u);
    EXPECT_EQ(s.inputDevice()->id, QStringLiteral("a"));
    timer.advance(4s);
    EXPECT_EQ(rebuilt.size(), 1u); // spaced by the reconnect limit
    timer.advance(2s);
    EXPECT_EQ(rebuilt.size(), 2u);
    EXPECT_EQ(s.reconnectAttempts(), 2);
    rebuilt[1]->push(tone(1600));
    settle();
    // The first samples from a rebuilt capture reset the attempt count. The silence across both
    // rebuilds is one gap, not one for each attempt.
    EXPECT_EQ(s.reconnectAttempts(), 0);
    ASSERT_EQ(s.gaps().size(), 1u);
    EXPECT_EQ(s.gaps()[0].reason, GapReason::noData);
    // A rebuild on the same device is not reported as a change of input.
    EXPECT_FALSE(s.inputChange());
    stop(s);
}

TEST_F(SessionTest, PickedInputWaitsForTheRunningRebuild)
{
    auto c = config();
    c.recovery = recovery();
    RecordingSession s(c);
    ASSERT_TRUE(start(s));
    mic->push(tone(1600));
    mic->stopHangs = true; // the rebuild waits for the old capture
    s.switchInput(QStringLiteral("a")); // already in use, nothing runs: no change
    EXPECT_FALSE(s.rebuildRunning());
    // The interruption starts a rebuild that cannot get past the hanging stop, which keeps it
    // running long enough for a pick to arrive in between.
    mic->raise(AudioSourceEvent::interrupted(QStringLiteral("paused")));
    settle();
    EXPECT_TRUE(s.rebuildRunning());
    s.switchInput(QStringLiteral("b"));
    // A pick made during a rebuild is remembered and not started at once, so two rebuilds never
    // run side by side here.
    ASSERT_TRUE(s.pendingRebuild());
    EXPECT_EQ(s.pendingRebuild()->wanted, QStringLiteral("b"));
    timer.advance(5s); // the old capture does not stop within the limit
    ASSERT_TRUE(test::waitUntil([&] { return !s.rebuildRunning() && !s.pendingRebuild(); }));
    // One capture comes from the interruption and one from the pick that was waiting behind it.
    ASSERT_EQ(rebuilt.size(), 2u);
    EXPECT_EQ(s.inputDevice()->id, QStringLiteral("b"));
    EXPECT_FALSE(s.inputChange()); // the user picked it
    stop(s);
}

TEST_F(SessionTest, LiveTranscriptGoesToSegmentsTheLiveFileAndTheRecord)
{
    engine->script.onAppend = [](test::FakeRecognizer& r, std::int64_t total) {
        // Speaks up once both one-second chunks have been fed. The full stop after the second word
        // closes a segment, while the third word has no sentence end yet and stays volatile.
        if (total == 32000)
            r.push({0, {tok("\u2581Dzie\u0144", 0.2, 0.5), tok("\u2581dobry.", 0.5, 0.9), tok("\u2581Co", 1.2, 1.4)}, 3, false});
    };
    // The final update continues the open sentence: the word left over from 1.2 s and this one
    // ending at 1.8 s join into a single segment.
    engine->script.finalUpdate = {3, {tok("\u2581dalej?", 1.4, 1.8)}, 4, true};
    auto c = config();
    c.transcriber = loadedTranscriber();
    RecordingSession s(c);
    std::vector<Segment> seen;
    s.onSegment = [&](const Segment& seg) { seen.push_back(seg); };
    ASSERT_TRUE(start(s));
    // The draft is created at the start, before anything has been heard.
    EXPECT_TRUE(QFileInfo::exists(s.files().liveDraft()));
    mic->push(tone(16000));
    mic->push(tone(16000));
    // The words come from the transcriber's thread, so each poll has to settle as well; otherwise
    // the updates would stay queued and the wait would run out.
    ASSERT_TRUE(test::waitUntil([&] {
        settle();
        return s.segments().size() == 1 && s.volatileText() == QStringLiteral("Co");
    }));
    const auto outcome = stop(s);
    ASSERT_EQ(outcome.segments.size(), 2u);
    EXPECT_EQ(outcome.segments[1], (Segment{1.2, 1.8, QStringLiteral("Co dalej?")}));
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(s.volatileText(), QString());
    // Line times are the segment starts cut down to whole seconds: 0.2 becomes 0:00:00 and 1.2
    // becomes 0:00:01.
    EXPECT_EQ(readText(s.files().liveDraft()), QStringLiteral("# Meeting \u2014 2026-12-04 10:02\n\n_Live draft._\n\n"
                                                             "**[0:00:00]** Dzie\u0144 dobry.\n\n**[0:00:01]** Co dalej?\n\n"));
    const auto live = readJson(s.files().json())[QStringLiteral("live")].toObject();
    EXPECT_EQ(live[QStringLiteral("segments")].toArray().size(), 2);
    EXPECT_FALSE(live.contains(QStringLiteral("incomplete")));
    EXPECT_FALSE(s.transcriptFailure());
}

TEST_F(SessionTest, TranscriptAttachedLaterIsShiftedOntoTheRecordingClock)
{
    engine->script.finalUpdate = {0, {tok("\u2581Hi.", 2.0, 3.5)}, 1, true};
    RecordingSession s(config());
    ASSERT_TRUE(start(s));
    // 160000 samples are 10 s of recording that the transcriber never hears. Its own clock starts
    // at zero after them, so its times need a shift of 10.0.
    mic->push(tone(160000));
    ASSERT_TRUE(s.startLiveTranscript(loadedTranscriber()));
    EXPECT_DOUBLE_EQ(s.transcriptShift(), 10.0);
    // Only one live transcript can be attached; the second request is refused and the first goes
    // on.
    EXPECT_FALSE(s.startLiveTranscript(loadedTranscriber()));
    mic->push(tone(1600));
    const auto outcome = stop(s);
    ASSERT_EQ(outcome.segments.size(), 1u);
    // The engine's 2.0 to 3.5 s become 12.0 to 13.5 s, in the segments and in the draft's line
    // alike.
    EXPECT_EQ(outcome.segments[0], (Segment{12.0, 13.5, QStringLiteral("Hi.")}));
    EXPECT_TRUE(readText(s.files().liveDraft()).endsWith(QStringLiteral("**[0:00:12]** Hi.\n\n")));
}

TEST_F(SessionTest, EngineFailureMarksTheLiveTranscriptFailed)
{
    engine->script.onAppend = [](test::FakeRecognizer& r, std::int64_t) {
        // The unfinished word is there to show that volatile text is dropped when the engine
        // fails, not left on display.
        r.push({0, {tok("\u2581so", 0, 0.3)}, 0, false});
        r.end(SpeechEngineError{SpeechEngineError::Kind::failed, QStringLiteral("decoder broke")});
    };
    auto c = config();
    c.transcriber = loadedTranscriber();
    RecordingSession s(c);
    ASSERT_TRUE(start(s));
    mic->push(tone(1600));
    ASSERT_TRUE(test::waitUntil([&] {
        settle();
        return s.transcriptFailure().has_value();
    }));
    EXPECT_EQ(s.transcriptFailure()->kind, TranscriptFailure::Kind::engineFailed);
    EXPECT_EQ(s.volatileText(), QString());
    mic->push(tone(1600)); // the recording goes on
    const auto outcome = stop(s);
    // Both chunks count, including the one pushed after the failure: 3200 samples are 0.2 s.
    EXPECT_DOUBLE_EQ(outcome.duration, 0.2);
    EXPECT_EQ(readJson(s.files().json())[QStringLiteral("live")].toObject()[QStringLiteral("incomplete")].toString(),
              QStringLiteral("failed"));
}

TEST_F(SessionTest, TranscriberThatCannotStartIsRecordedAndTheRecordingGoesOn)
{
    auto c = config();
    c.transcriber = std::make_shared<ParakeetLiveTranscriber>(engine, ParakeetLiveTranscriber::Options{}); // not loaded
    RecordingSession s(c);
    ASSERT_TRUE(start(s));
    // The session's start succeeds even so, and the transcriber's error arrives afterwards, which
    // is why it is polled for.
    ASSERT_TRUE(test::waitUntil([&] {
        settle();
        return s.transcriptFailure().has_value();
    }));
    EXPECT_EQ(*s.transcriptFailure(), TranscriptFailure::engineFailed(QStringLiteral("notPrepared")));
    mic->push(tone(1600));
    EXPECT_TRUE(stop(s).files);
}

TEST_F(SessionTest, FinishThatNeverEndsTimesOutAndTheNextRecordingKeepsItsJob)
{
    auto gate = std::make_shared<test::Latch>();
    // The lambda holds its own reference to the latch, so the blocked feed can still wait on it
    // safely after other owners are gone.
    engine->script.onAppend = [gate](test::FakeRecognizer&, std::int64_t) { gate->wait(); }; // the first feed hangs
    auto shared = loadedTranscriber();
    auto c = config();
    c.transcriber = shared;
    auto first = std::make_unique<RecordingSession>(c);
    ASSERT_TRUE(start(*first));
    mic->push(tone(1600));
    // The helper moves the fixed clock past the 30 s finish limit while the feed is still blocked,
    // so the session gives up on the transcript and stores "timeout".
    const auto firstOutcome = stop(*first);
    EXPECT_EQ(*first->transcriptFailure(), TranscriptFailure::finishTimedOut());
    EXPECT_EQ(readJson(first->files().json())[QStringLiteral("live")].toObject()[QStringLiteral("incomplete")].toString(),
              QStringLiteral("timeout"));
    EXPECT_TRUE(firstOutcome.files);

    engine->script.onAppend = nullptr;
    engine->script.finalUpdate = {0, {tok("\u2581Second.", 0.0, 0.5)}, 1, true};
    mic = std::make_shared<StubSource>();
    // File stems carry the hour and minute, so the second recording starts a minute on and gets a
    // stem of its own.
    clock.advance(60s);
    auto c2 = config();
    c2.transcriber = shared;
    RecordingSession second(c2);
    ASSERT_TRUE(start(second));
    // The second job must own its recognizer before the gate opens. Only then does the late end of
    // the first job fall into the running second one, which is the case under test.
    ASSERT_TRUE(test::waitUntil([&] { return engine->recognizer(1) != nullptr; }));
    gate->open(); // the first recording's feed ends now; its finish must not run any more
    // The condition is never true: this is a plain pause of 100 ms of real time in which the first
    // feed can wake up and do any harm.
    test::waitUntil([] { return false; }, 100ms);
    mic->push(tone(1600));
    const auto outcome = stop(second);
    EXPECT_FALSE(second.transcriptFailure());
    ASSERT_EQ(outcome.segments.size(), 1u);
    EXPECT_EQ(outcome.segments[0].text, QStringLiteral("Second."));
}

TEST_F(SessionTest, StopReasons)
{
    // "given" is the reason handed to stop, "before" raises a fault that ends the recording by
    // itself, and "stored" is what the record must hold. No value there means that the key is
    // absent.
    struct Case {
        const char* name;
        std::optional<StopReason> given;
        std::function<void(StubSource&)> before;
        std::optional<QString> stored;
    } cases[] = {
        {"user", std::nullopt, nullptr, std::nullopt},
        {"sleep", StopReason::sleep, nullptr, QStringLiteral("sleep")},
        {"failed", std::nullopt, [](StubSource& m) { m.raise(AudioSourceEvent::failed(QStringLiteral("gone"))); },
         QStringLiteral("failed")},
        {"lost without recovery", std::nullopt, [](StubSource& m) { m.raise(AudioSourceEvent::deviceDisconnected()); },
         QStringLiteral("failed")},
    };
    for (const auto& c : cases) {
        mic = std::make_shared<StubSource>();
        clock.advance(60s);
        RecordingSession s(config());
        ASSERT_TRUE(start(s)) << c.name;
        mic->push(tone(1600));
        std::optional<RecordingOutcome> outcome;
        if (c.before) {
            c.before(*mic);
            // A fault makes the session stop without being asked. Up to 20 s of clock time are
            // allowed for that, and the loop ends as soon as an outcome exists.
            for (int i = 0; i < 20 && !s.outcome(); ++i)
                timer.advance(1s);
            ASSERT_TRUE(s.outcome()) << c.name;
            EXPECT_EQ(stop(s, StopReason::sleep), *s.outcome()); // too late for a reason
        } else {
            stop(s, c.given);
        }
        const auto json = readJson(s.files().json());
        EXPECT_EQ(json.contains(QStringLiteral("stopReason")), c.stored.has_value()) << c.name;
        if (c.stored) {
            EXPECT_EQ(json[QStringLiteral("stopReason")].toString(), *c.stored) << c.name;
        }
    }
    EXPECT_EQ(stopReason(QStringLiteral("interrupted")), StopReason::interrupted);
    // A stop by the user is expressed as no reason at all, so "user" is not a value that can be
    // read back.
    EXPECT_EQ(stopReason(QStringLiteral("user")), std::nullopt);
}

TEST_F(SessionTest, SleepStopWritesTheRecordBeforeAnyWait)
{
    auto c = config();
    c.transcriber = loadedTranscriber();
    RecordingSession s(c);
    ASSERT_TRUE(start(s));
    mic->push(tone(1600));
    mic->stopHangs = true;
    auto f = s.stop(StopReason::sleep);
    // Settling leaves the clock where it is, so whatever is in the record now was written before
    // the hanging capture could reach its limit.
    settle();
    EXPECT_FALSE(f.isFinished());
    EXPECT_FALSE(s.isRecording());
    auto early = readJson(s.files().json());
    // The early record marks the transcript as incomplete in case nothing more gets written before
    // the machine sleeps.
    EXPECT_EQ(early[QStringLiteral("live")].toObject()[QStringLiteral("incomplete")].toString(), QStringLiteral("timeout"));
    EXPECT_EQ(early[QStringLiteral("stopReason")].toString(), QStringLiteral("sleep"));
    timer.advance(5s); // the capture does not stop; the stop goes on without it
    ASSERT_TRUE(test::waitUntil([&] {
        settle();
        return f.isFinished();
    }));
    // The stop did get to its end, so the final record replaces the early one and the mark is
    // gone.
    EXPECT_FALSE(readJson(s.files().json())[QStringLiteral("live")].toObject().contains(QStringLiteral("incomplete")));
}

TEST_F(SessionTest, ConcurrentStopsShareOneOutcome)
{
    RecordingSession s(config());
    int finished = 0;
    s.onFinish = [&] { ++finished; };
    ASSERT_TRUE(start(s));
    mic->push(tone(1600));
    auto a = s.stop();
    // The first stop decides the reason. This one joins it, so its sleep reason is dropped and
    // both futures carry the same outcome.
    auto b = s.stop(StopReason::sleep);
    ASSERT_TRUE(test::waitUntil([&] {
        settle();
        return a.isFinished() && b.isFinished();
    }));
    EXPECT_EQ(a.result(), b.result());
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(s.stopReason());
}

TEST_F(SessionTest, EmptyRecordingLeavesNoFile)
{
    auto c = config();
    c.transcriber = loadedTranscriber();
    call = std::make_shared<StubSource>();
    // config() ran before the call source existed, so it has to be set here by hand.
    c.call = call;
    RecordingSession s(c);
    ASSERT_TRUE(start(s));
    // The three audio tracks and the live draft exist from the start. With no samples received,
    // stop must remove all of them.
    EXPECT_EQ(filesInFolder().size(), 4);
    const auto outcome = stop(s);
    EXPECT_EQ(outcome, (RecordingOutcome{std::nullopt, 0, {}}));
    EXPECT_TRUE(filesInFolder().isEmpty());
}

TEST_F(SessionTest, StartFailures)
{
    {
        mic->prepareResult = std::unexpected(CaptureError::permissionDenied());
        RecordingSession s(config());
        const auto started = start(s);
        ASSERT_FALSE(started);
        EXPECT_EQ(std::get<CaptureError>(started.error()), CaptureError::permissionDenied());
        // Stopping a session that never started still finishes, with an outcome that has no files.
        EXPECT_FALSE(stop(s).files);
    }
    {
        mic = std::make_shared<StubSource>();
        auto c = config();
        // The folder does not exist and createsFolder is not set, so the session reports it as
        // unreachable and does not make it.
        c.folder = dir.filePath(QStringLiteral("unmounted"));
        RecordingSession s(c);
        const auto started = start(s);
        ASSERT_FALSE(started);
        EXPECT_EQ(std::get<StartFailure>(started.error()),
                  (StartFailure{StartFailure::Kind::folderUnreachable, dir.filePath(QStringLiteral("unmounted"))}));
    }
    {
        // A plain file stands where the parent folder would have to be, so creating the folder
        // fails even though it is allowed.
        QFile blocker(dir.filePath(QStringLiteral("file")));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        auto c = config();
        c.folder = dir.filePath(QStringLiteral("file/sub"));
        c.createsFolder = true;
        RecordingSession s(c);
        const auto started = start(s);
        ASSERT_FALSE(started);
        EXPECT_EQ(std::get<StartFailure>(started.error()).kind, StartFailure::Kind::folderNotWritable);
        // The last case expects an empty folder, so the blocking file has to go first.
        QFile::remove(blocker.fileName());
    }
    {
        // The source fails when it is started, after the session has been prepared. Whatever files
        // were made by then must be removed again.
        mic->startResult = std::unexpected(CaptureError::cannotUseDevice(QStringLiteral("Desk mic")));
        auto c = config();
        c.transcriber = loadedTranscriber();
        RecordingSession s(c);
        const auto started = start(s);
        ASSERT_FALSE(started);
        EXPECT_EQ(std::get<CaptureError>(started.error()), CaptureError::cannotUseDevice(QStringLiteral("Desk mic")));
        EXPECT_FALSE(s.isRecording());
        EXPECT_TRUE(filesInFolder().isEmpty());
    }
}

TEST_F(SessionTest, AMeetingWrittenBeforeTheStartIsNeverOverwritten)
{
    auto c = config();
    c.call = nullptr;
    RecordingSession s(c);
    // The names are chosen when the session is made, but are only claimed at the start. Hence the
    // copy taken here and the different stem after the start.
    const MeetingFiles named = s.files();
    // Another writer takes the stem between the session's making and its start.
    {
        QFile other(named.audio());
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.write("another meeting");
    }
    ASSERT_TRUE(start(s));
    // A taken stem gets a number appended, so the other meeting's audio keeps its content.
    EXPECT_EQ(s.files().stem(), named.stem() + QStringLiteral("-2"));
    mic->push(tone(1600));
    stop(s);
    QFile other(named.audio());
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    EXPECT_EQ(other.readAll(), QByteArray("another meeting"));
    EXPECT_TRUE(QFile::exists(s.files().json()));
}

TEST_F(SessionTest, SecondStartIsRefusedAndTheFirstGoesOn)
{
    RecordingSession s(config());
    ASSERT_TRUE(start(s));
    EXPECT_FALSE(start(s));
    EXPECT_TRUE(s.isRecording());
    mic->push(tone(1600));
    EXPECT_TRUE(stop(s).files);
}

TEST_F(SessionTest, SourceAndLevellingThatNeverEndDoNotHoldTheStop)
{
    call = std::make_shared<StubSource>();
    auto c = config();
    auto levelling = std::make_shared<QPromise<void>>();
    // A promise that is started but never finished gives a future that never completes, so only
    // levelTimeout can end the wait.
    levelling->start();
    int levelled = 0;
    c.levelMix = [&](const MeetingFiles&) {
        ++levelled;
        return levelling->future();
    };
    c.levelTimeout = 60s;
    RecordingSession s(c);
    ASSERT_TRUE(start(s));
    mic->push(tone(1600));
    mic->stopHangs = true;
    call->stopHangs = true;
    const auto outcome = stop(s); // moves the clock on until the stop ends
    EXPECT_TRUE(outcome.files);
    EXPECT_EQ(levelled, 1);
    const auto written = readAppWAVSamples(s.files().audio())->size();
    // The clock keeps running while the stop waits for the sources, and that time counts: the
    // duration times 16000 must match the samples in the file.
    EXPECT_EQ(written, std::size_t(outcome.duration * 16000)); // the wait is padded as a gap
    mic->push(tone(1600)); // a late chunk is dropped
    EXPECT_EQ(readAppWAVSamples(s.files().audio())->size(), written);
}

TEST_F(SessionTest, MeetingRecordThatCannotBeWrittenIsReported)
{
    auto c = config();
    c.title = QStringLiteral("Plan");
    bool renamed = false;
    c.renameAfterTitle = [&](const MeetingFiles& f,
                             const std::optional<QString>&) -> std::expected<MeetingFiles, MeetingRename::Failure> {
        renamed = true;
        return f;
    };
    RecordingSession s(c);
    ASSERT_TRUE(start(s));
    mic->push(tone(1600));
    // A folder with something in it now sits at the record's path, so no file can be written there
    // or moved over it.
    ASSERT_TRUE(QDir().mkpath(s.files().json() + QStringLiteral("/inside")));
    const auto outcome = stop(s);
    ASSERT_TRUE(s.jsonWriteError());
    // The failure itself, for the text layer to word; no sentence is made here.
    EXPECT_EQ(s.jsonWriteError()->kind, MeetingJSON::Failure::Kind::writeFailed);
    EXPECT_NE(s.jsonWriteError()->code, 0);
    // The rename comes after the record and is skipped when that could not be written. The audio
    // is still part of the outcome.
    EXPECT_FALSE(renamed);
    EXPECT_TRUE(outcome.files);
}

TEST_F(SessionTest, RenameFailureIsKept)
{
    auto c = config();
    MeetingRename::Failure failure{MeetingRename::Failure::Kind::moveFailed, QStringLiteral("PosixError POSIX 5")};
    // The callback refers to the local failure instead of copying it, so changing that variable
    // later changes what it returns.
    c.renameAfterTitle = [&](const MeetingFiles&,
                             const std::optional<QString>&) -> std::expected<MeetingFiles, MeetingRename::Failure> {
        return std::unexpected(failure);
    };
    RecordingSession s(c);
    ASSERT_TRUE(start(s));
    mic->push(tone(1600));
    const auto before = s.files();
    stop(s);
    EXPECT_EQ(s.renameFailure(), failure);
    // A failed move leaves the session on its old names, together with the failure.
    EXPECT_EQ(s.files(), before);

    // Files split between two names are not the user's to retry: nothing is kept.
    failure.kind = MeetingRename::Failure::Kind::rollbackFailed;
    // The copied config still holds the callback that refers to failure, so this session meets the
    // changed kind.
    RecordingSession split(c);
    ASSERT_TRUE(start(split));
    mic->push(tone(1600));
    stop(split);
    EXPECT_FALSE(split.renameFailure());
}

TEST_F(SessionTest, StopRenamesTheFilesAfterTheTitleTypedMeanwhile)
{
    auto c = config();
    c.call = nullptr;
    RecordingSession s(c);
    ASSERT_TRUE(start(s));
    mic->push(tone(1600));
    const MeetingFiles before = s.files();
    // The title is set while recording, but the files keep their names until stop. Then it is
    // added to the stem with its space turned into a hyphen.
    s.setTitle(QStringLiteral("Weekly sync"));
    const auto outcome = stop(s);
    EXPECT_EQ(s.files().stem(), before.stem() + QStringLiteral("_Weekly-sync"));
    EXPECT_EQ(outcome.files, s.files());
    EXPECT_FALSE(s.renameFailure());
    EXPECT_TRUE(QFile::exists(s.files().audio()));
    EXPECT_FALSE(QFile::exists(before.audio()));
    const auto json = readJson(s.files().json());
    // The record must name the audio file as it is called after the rename, and no pendingStem may
    // be left in it.
    EXPECT_EQ(json[QStringLiteral("audioFile")].toString(), s.files().stem() + QStringLiteral(".wav"));
    EXPECT_FALSE(json.contains(QStringLiteral("pendingStem")));
}

TEST_F(SessionTest, TitleAndRenameFollowing)
{
    RecordingSession s(config());
    // A title of blanks only counts as no title.
    s.setTitle(QStringLiteral("   "));
    EXPECT_FALSE(s.title());
    s.setTitle(QStringLiteral(" a  b "));
    EXPECT_EQ(s.title(), QStringLiteral("a b"));
    const MeetingFiles moved(dir.path(), QStringLiteral("2026-12-04_1002_a-b"));
    // The session just takes over the new names. It has not started and no such files exist, so
    // nothing is moved on disk and no outcome appears.
    s.followRename(moved);
    EXPECT_EQ(s.files(), moved);
    EXPECT_FALSE(s.outcome());
}

} // namespace
} // namespace vesmar

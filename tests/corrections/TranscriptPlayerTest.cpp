// The transcript and meeting players against a scripted playback.
#include "corrections/TranscriptPlayer.h"

#include "base/Tasks.h"
#include "support/LogCapture.h"
#include "support/ScriptedPlayback.h"
#include "support/TestSupport.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

using namespace vesmar;
using namespace vesmar::test;

namespace {

using Unavailable = TranscriptPlayer::Unavailable;
using Outcome = MeetingPlayer::Outcome;
using ReasonKind = MeetingPlayer::Reason::Kind;

// The files of a meeting folder as the players see them.
struct Files {
    // Kept apart from "unopenable", because a file can be in the folder and still fail to open.
    std::set<QString> present;
    std::map<QString, double> lengths; // what opening each file gives
    std::set<QString> unopenable;
    // Weak pointers leave the ownership with the players. An entry stays after its playback is
    // gone, so the size counts the successful opens.
    std::vector<std::weak_ptr<ScriptedPlayback>> opened;

    // The callback keeps a pointer to this object, so the object must outlive the players and stay
    // in place.
    TranscriptPlayer::Exists exists()
    {
        return [this](const QString& path) { return present.contains(path); };
    }
    // Does not look at "present": whether a file exists is for the player to ask first. A path
    // without a set length opens with 60 seconds.
    AudioPlaybackOpener opener()
    {
        return [this](const QString& path) -> std::expected<std::shared_ptr<AudioPlayback>, AudioPlaybackError> {
            if (unopenable.contains(path))
                return std::unexpected(AudioPlaybackError{{"FFmpegError", "FFmpeg", -1094995529}, "Invalid data"});
            auto playback = std::make_shared<ScriptedPlayback>(lengths.contains(path) ? lengths[path] : 60.0);
            opened.push_back(playback);
            return playback;
        };
    }
    void add(const QString& path, double length = 60)
    {
        present.insert(path);
        lengths[path] = length;
    }
    // The playback the latest player opened.
    std::shared_ptr<ScriptedPlayback> last() const { return opened.empty() ? nullptr : opened.back().lock(); }
};

// The two differ in their ending alone, like a recording before and after it is compressed.
const QString wav = "/meetings/2026-03-05 Weekly.wav";
const QString m4a = "/meetings/2026-03-05 Weekly.m4a";

class TranscriptPlayerTest : public ::testing::Test {
protected:
    // The chosen rate is static and shared by all players, so it is put back before and after each
    // test. Otherwise a speed set in one test would show up in the next.
    void SetUp() override { TranscriptPlayer::setChosenRate(1.0f); }
    void TearDown() override { TranscriptPlayer::setChosenRate(1.0f); }

    std::unique_ptr<TranscriptPlayer> player(std::optional<QString> audio = wav, bool interrupted = false)
    {
        return std::make_unique<TranscriptPlayer>(audio, interrupted, files.exists(), files.opener());
    }
    // Takes the same two callbacks as player(), but the constructor wants the opener first.
    std::unique_ptr<MeetingPlayer> meetingPlayer(std::optional<QString> audio = wav, bool interrupted = false)
    {
        return std::make_unique<MeetingPlayer>(audio, interrupted, files.opener(), files.exists());
    }

    Files files;
};

TEST_F(TranscriptPlayerTest, CreationSaysWhyThereIsNoPlayback)
{
    // "logged" is the one message expected at "level"; when it is empty, nothing may be logged and
    // the level has no effect.
    struct Case {
        const char* name;
        std::optional<QString> audio;
        bool interrupted;
        std::function<void(Files&)> prepare;
        std::optional<Unavailable> unavailable;
        QString logged;
        QtMsgType level;
    };
    // The messages name the file's ending but not its path, which holds the meeting's title.
    const QString gone = "A meeting's recording is gone from the folder (.wav); it does not open";
    // A length of 0 and one that is not a number both make a recording unreadable, with a warning.
    // For an interrupted recording a length of 0 is expected, so it counts as unfinished and is
    // logged as information.
    const Case cases[] = {
        {"no location", std::nullopt, false, [](Files&) {}, Unavailable::noAudio, {}, QtInfoMsg},
        {"missing", wav, false, [](Files&) {}, Unavailable::missing, gone, QtInfoMsg},
        {"does not open", m4a, false, [](Files& f) { f.add(m4a); f.unopenable.insert(m4a); }, Unavailable::unreadable,
         "Cannot open a meeting's recording to play (.m4a): FFmpegError FFmpeg -1094995529", QtWarningMsg},
        {"no length", wav, false, [](Files& f) { f.add(wav, 0); }, Unavailable::unreadable,
         "A meeting's recording opened with no length to play (.wav)", QtWarningMsg},
        {"length not a number", wav, false, [](Files& f) { f.add(wav, std::nan("")); }, Unavailable::unreadable,
         "A meeting's recording opened with no length to play (.wav)", QtWarningMsg},
        {"interrupted without length", wav, true, [](Files& f) { f.add(wav, 0); }, Unavailable::unfinished,
         "An interrupted recording has no length until it is finished (.wav)", QtInfoMsg},
        {"plays", wav, false, [](Files& f) { f.add(wav); }, std::nullopt, {}, QtInfoMsg},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Assigns into the same object rather than making another, so nothing is left over from
        // the case before and the callbacks stay valid.
        files = Files{};
        c.prepare(files);
        LogCapture log;
        auto p = player(c.audio, c.interrupted);
        EXPECT_EQ(p->unavailable(), c.unavailable);
        // There is a duration exactly when there is no reason against playing.
        EXPECT_EQ(p->duration().has_value(), !c.unavailable);
        if (c.logged.isEmpty()) {
            EXPECT_TRUE(log.texts().isEmpty()) << log.texts().join('\n').toStdString();
        } else {
            EXPECT_EQ(log.texts(c.level), QStringList{c.logged});
        }
        EXPECT_EQ(p->time(), 0);
        EXPECT_FALSE(p->isPlaying());
    }
}

TEST_F(TranscriptPlayerTest, PlayingFromAPassageKeepsThePositionInsideTheFile)
{
    files.add(wav, 60);
    auto p = player();
    auto playback = files.last();

    // A start that is not a finite number cannot be brought into the file's range, so it is
    // ignored and the playback is not started.
    p->play(std::nan(""));
    EXPECT_EQ(playback->plays, 0);
    p->play(std::numeric_limits<double>::infinity());
    EXPECT_EQ(playback->plays, 0);

    // A negative start is moved to the beginning and does play.
    p->play(-5);
    EXPECT_EQ(playback->position, 0);
    EXPECT_TRUE(p->isPlaying());
    EXPECT_TRUE(playback->playing);

    // Moves the playback away from both ends, so that landing on 60 shows a real change of
    // position.
    playback->position = 42;
    LogCapture log;
    // 60 is the length itself, so there is nothing to play: the position goes to the end, the
    // player stops and the reason is logged.
    p->play(60);
    EXPECT_EQ(playback->position, 60);
    EXPECT_EQ(p->time(), 60);
    EXPECT_FALSE(p->isPlaying());
    EXPECT_FALSE(playback->playing);
    EXPECT_EQ(log.count("A passage starts at or past the end of a meeting's recording (.wav)"), 1);

    // At the end, the button starts again from the beginning.
    p->toggle();
    EXPECT_EQ(playback->position, 0);
    EXPECT_TRUE(p->isPlaying());
    p->toggle();
    EXPECT_FALSE(p->isPlaying());

    // Seeking keeps to the range from 0 to 60, so 75 gives 60 and -1 gives 0. It does not start a
    // paused player.
    p->seek(75);
    EXPECT_EQ(p->time(), 60);
    p->seek(-1);
    EXPECT_EQ(p->time(), 0);
    p->seek(12.5);
    EXPECT_EQ(p->time(), 12.5);
    EXPECT_FALSE(p->isPlaying());
}

TEST_F(TranscriptPlayerTest, AStartThatFailsIsReportedAndClearedByPause)
{
    files.add(wav);
    auto p = player();
    // The scripted playback now refuses to start, while opening it has already succeeded.
    files.last()->starts = false;
    p->setRate(1.5f);
    LogCapture log;
    p->play(3);
    EXPECT_FALSE(p->isPlaying());
    EXPECT_TRUE(p->playFailed());
    // The rate is part of the message, written with six decimals.
    EXPECT_EQ(log.texts(QtWarningMsg),
              QStringList{"The system player did not start playing a meeting's recording (.wav, rate 1.500000)"});
    // Pausing is how the user dismisses the failure, even though nothing was playing.
    p->pause();
    EXPECT_FALSE(p->playFailed());
}

TEST_F(TranscriptPlayerTest, FollowingNoticesAPlaybackThatStoppedByItself)
{
    files.add(wav, 60);
    auto p = player();
    auto playback = files.last();
    QSignalSpy times(p.get(), &TranscriptPlayer::timeChanged);

    p->play(10);
    // Nothing announces the new position; the player has to notice it while it follows the
    // playback. The wait lets the event loop run meanwhile.
    playback->position = 11.5;
    ASSERT_TRUE(waitUntil([&] { return p->time() == 11.5; }));

    // Halted in the middle without an end report: an early stop, logged once.
    LogCapture log;
    // The playback goes silent without calling end(), so the player can learn of it only by
    // looking.
    playback->playing = false;
    ASSERT_TRUE(waitUntil([&] { return !p->isPlaying(); }));
    EXPECT_TRUE(p->playFailed());
    // Lets anything still queued run before counting, so a second report of the same stop would
    // show.
    QCoreApplication::processEvents();
    EXPECT_EQ(log.count("The system player stopped before the end of a meeting's recording (.wav, rate 1.000000)"), 1);

    // A paused player keeps no ticking: the position no longer follows.
    const qsizetype changes = times.count();
    // Moves the position behind a paused player's back. If it were still ticking, the quarter
    // second of waiting would bring a change of time.
    playback->position = 20;
    QTest::qWait(250);
    EXPECT_EQ(times.count(), changes);
    EXPECT_EQ(p->time(), 11.5);

    // Stopping within half a second of the end is no failure.
    p->play(59);
    // 59.6 is 0.4 seconds before the end of 60, inside the half second that counts as finished.
    // The time stays 59.6 and is not rounded up to the end.
    playback->position = 59.6;
    playback->playing = false;
    ASSERT_TRUE(waitUntil([&] { return !p->isPlaying(); }));
    EXPECT_FALSE(p->playFailed());
    EXPECT_EQ(p->time(), 59.6);
}

TEST_F(TranscriptPlayerTest, EndsReportedByThePlayback)
{
    files.add(wav, 60);
    auto p = player();
    auto playback = files.last();

    p->play(10);
    playback->position = 60;
    // The report reaches the player through the event loop, so the test waits before it checks.
    playback->end(PlaybackEnd::finished);
    ASSERT_TRUE(waitUntil([&] { return !p->isPlaying(); }));
    EXPECT_EQ(p->time(), 60);
    EXPECT_FALSE(p->playFailed());

    {
        // The capture lives in this block alone, so the count covers the one unreadable part.
        LogCapture log;
        p->play(20);
        playback->position = 25;
        // Data that cannot be decoded sets both flags: playing failed, and a part of the file is
        // the cause.
        playback->end(PlaybackEnd::undecodable);
        ASSERT_TRUE(waitUntil([&] { return p->partUnreadable(); }));
        EXPECT_FALSE(p->isPlaying());
        EXPECT_TRUE(p->partUnreadable());
        EXPECT_TRUE(p->playFailed());
        // The follow task may not report the same stop again.
        QTest::qWait(150);
        EXPECT_EQ(log.count("The system player stopped before the end"), 1);
    }
    p->pause();
    EXPECT_FALSE(p->partUnreadable());
    EXPECT_FALSE(p->playFailed());

    p->play(30);
    // A plain stop counts as a failure too, but says nothing against the file.
    playback->end(PlaybackEnd::stopped);
    ASSERT_TRUE(waitUntil([&] { return !p->isPlaying(); }));
    EXPECT_TRUE(p->playFailed());
    EXPECT_FALSE(p->partUnreadable());
    // A new start clears the failure of the last one, as a pause does.
    p->play(30);
    EXPECT_FALSE(p->playFailed());

    // An end that arrives after a new start is the old playing's.
    playback->end(PlaybackEnd::stopped);
    // Marks the playback as running again, so that the late report is the one thing left that
    // could stop the player.
    playback->playing = true;
    QCoreApplication::processEvents();
    EXPECT_TRUE(p->isPlaying());
    EXPECT_FALSE(p->playFailed());

    // A player dropped before its end arrives hears nothing, and nothing breaks.
    playback->end(PlaybackEnd::undecodable);
    // The report is still on its way when the player is destroyed. Running the event loop
    // afterwards must not reach the dead player.
    p.reset();
    QCoreApplication::processEvents();
}

TEST_F(TranscriptPlayerTest, TheChosenSpeedCarriesToTheNextPlayer)
{
    files.add(wav);
    auto first = player();
    QSignalSpy rates(first.get(), &TranscriptPlayer::rateChanged);
    // Setting the speed it already has sends no second signal.
    first->setRate(1.5f);
    first->setRate(1.5f);
    EXPECT_EQ(rates.count(), 1);
    EXPECT_EQ(files.last()->speed, 1.5f);

    // The new player takes over the chosen speed by itself and passes it on to its own playback as
    // well.
    auto second = player();
    EXPECT_EQ(second->rate(), 1.5f);
    EXPECT_EQ(files.last()->speed, 1.5f);
    // The order counts too, since the vectors are compared element by element.
    EXPECT_EQ(std::vector<float>(TranscriptPlayer::rates.begin(), TranscriptPlayer::rates.end()),
              (std::vector<float>{1.0f, 1.25f, 1.5f, 2.0f}));
}

TEST_F(TranscriptPlayerTest, PlayedIndexFollowsThePosition)
{
    files.add(wav, 60);
    // In the plain list the second segment runs from 5 to 10. In the lines a gap takes 5 to 8 and
    // the segment begins at 8, at index 2, because gaps count in the index.
    const QList<Segment> segments{{0, 5, "one"}, {5, 10, "two"}};
    const QList<TranscriptLine> lines{{Segment{0, 5, "one"}}, {AudioGap{5, 8, GapReason::noData}},
                                      {Segment{8, 10, "two"}}};
    struct Case {
        double time;
        std::optional<qsizetype> segment;
        std::optional<qsizetype> line;
    };
    // A start belongs to its entry and an end does not. At 7 the segment list gives 1 while the
    // lines give nothing, as the position is inside the gap; at 9 they give 1 and 2.
    const Case cases[] = {
        {7, 1, std::nullopt}, // inside a gap line
        {2.5, 0, 0},
        {9, 1, 2},
        {10, std::nullopt, std::nullopt}, // an end is outside
        {12, std::nullopt, std::nullopt},
    };
    auto p = player();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        p->seek(c.time);
        EXPECT_EQ(p->playedIndex(segments), c.segment);
        EXPECT_EQ(p->playedIndex(lines), c.line);
    }
    // At 0 and not playing, nothing has been played yet, so no entry is marked although segment 0
    // begins there. Playing from 0 marks it.
    p->seek(0);
    EXPECT_EQ(p->playedIndex(segments), std::nullopt);
    p->play(0);
    EXPECT_EQ(p->playedIndex(segments), 0);
    EXPECT_EQ(p->playedIndex(QList<Segment>{}), std::nullopt);
}

TEST_F(TranscriptPlayerTest, MeetingWithoutRecordingRefusesToPlay)
{
    auto m = meetingPlayer(std::nullopt);
    const QDateTime removed(QDate(2026, 3, 9), QTime(8, 0), Qt::UTC);
    EXPECT_FALSE(m->canPlay());
    // The date tells a removed recording from one that was never there, and it takes part in the
    // comparison of reasons.
    EXPECT_EQ(m->reason(removed), (MeetingPlayer::Reason{ReasonKind::removed, removed}));
    EXPECT_NE(m->reason(removed), (MeetingPlayer::Reason{ReasonKind::removed, removed.addDays(1)}));
    EXPECT_EQ(m->reason(std::nullopt), (MeetingPlayer::Reason{ReasonKind::noRecording, {}}));
    EXPECT_EQ(m->toggle(), Outcome::refused);
    EXPECT_EQ(m->play(1), Outcome::refused);
    // Loading the same state again is no change, and so gives false.
    EXPECT_FALSE(m->load(std::nullopt, false));
}

TEST_F(TranscriptPlayerTest, MissingFileIsLookedForAgainBeforePlaying)
{
    auto m = meetingPlayer();
    EXPECT_TRUE(m->isMissing());
    // A missing file does not block the button, because pressing it is what makes the player look
    // again.
    EXPECT_TRUE(m->canPlay());
    EXPECT_EQ(m->reason(std::nullopt), (MeetingPlayer::Reason{ReasonKind::missing, {}}));

    QSignalSpy rebuilt(m.get(), &MeetingPlayer::playerChanged);
    EXPECT_EQ(m->toggle(), Outcome::fileMissing);
    // The player is rebuilt for the new look, even though the file is still missing.
    EXPECT_EQ(rebuilt.count(), 1);
    EXPECT_FALSE(m->load(wav, false)); // still not there

    files.add(wav);
    // Nobody called load() after the file came back; toggle() finds it and starts at once.
    EXPECT_EQ(m->toggle(), Outcome::started);
    EXPECT_TRUE(m->isAvailable());
    EXPECT_EQ(m->reason(std::nullopt), std::nullopt);
    EXPECT_EQ(m->toggle(), Outcome::paused);
}

TEST_F(TranscriptPlayerTest, UnfinishedAndUnreadableRecordingsAreRefused)
{
    files.add(wav, 0);
    auto unfinished = meetingPlayer(wav, true);
    EXPECT_EQ(unfinished->reason(std::nullopt), (MeetingPlayer::Reason{ReasonKind::unfinished, {}}));
    // Trying again cannot help before the recording is finished, so playing is blocked here.
    EXPECT_FALSE(unfinished->canPlay());
    EXPECT_EQ(unfinished->toggle(), Outcome::refused);

    // An unreadable file is opened again on the next try, and stays refused while it is.
    auto unreadable = meetingPlayer(wav, false);
    EXPECT_EQ(unreadable->reason(std::nullopt), (MeetingPlayer::Reason{ReasonKind::unreadable, {}}));
    // The same file without the interrupted flag is unreadable, and that may change, so a try is
    // allowed.
    EXPECT_TRUE(unreadable->canPlay());
    // Remembers the number of opens to show that the refused try below did open the file once
    // more.
    const size_t opens = files.opened.size();
    EXPECT_EQ(unreadable->play(0), Outcome::refused);
    EXPECT_EQ(files.opened.size(), opens + 1);
    files.lengths[wav] = 30;
    EXPECT_EQ(unreadable->play(0), Outcome::started);
}

TEST_F(TranscriptPlayerTest, ARunningRecordingPausesAndBlocksThePlayer)
{
    files.add(wav);
    auto m = meetingPlayer();
    // Counts the signal, which has to come once when the recording starts and once when it ends.
    QSignalSpy canPlay(m.get(), &MeetingPlayer::canPlayChanged);
    ASSERT_EQ(m->play(5), Outcome::started);

    m->setRecordingRuns(true);
    // The player and the playback itself both have to stop, or the meeting's sound would get into
    // the running recording.
    EXPECT_FALSE(m->player()->isPlaying());
    EXPECT_FALSE(files.last()->playing);
    EXPECT_FALSE(m->canPlay());
    EXPECT_EQ(canPlay.count(), 1);
    EXPECT_EQ(m->reason(std::nullopt), (MeetingPlayer::Reason{ReasonKind::recordingRuns, {}}));
    EXPECT_EQ(m->toggle(), Outcome::refused);
    EXPECT_EQ(m->play(1), Outcome::refused);

    m->setRecordingRuns(false);
    EXPECT_TRUE(m->canPlay());
    EXPECT_EQ(canPlay.count(), 2);
    // Playing is allowed again, but 60 is the whole length, so there is nothing to start.
    EXPECT_EQ(m->play(60), Outcome::refused); // a passage at the end plays nothing
}

TEST_F(TranscriptPlayerTest, LoadRebuildsThePlayerOnlyWhenTheFileChanges)
{
    files.add(wav);
    files.add(m4a);
    auto m = meetingPlayer();
    QSignalSpy rebuilt(m.get(), &MeetingPlayer::playerChanged);
    // The same path and flag keep the present player, and no signal is sent.
    EXPECT_FALSE(m->load(wav, false));
    EXPECT_EQ(rebuilt.count(), 0);

    m->player()->setRate(2.0f);
    ASSERT_EQ(m->play(12), Outcome::started);
    // This shared pointer keeps the old playback alive after its player is replaced, so its state
    // can still be checked below.
    auto before = files.last();
    before->position = 14;
    ASSERT_TRUE(waitUntil([&] { return m->player()->time() == 14; }));

    // The WAV was compressed meanwhile: same place, same speed, paused.
    EXPECT_TRUE(m->load(m4a, false));
    EXPECT_EQ(rebuilt.count(), 1);
    // The old playback has to stop, or it would go on sounding beside the new one.
    EXPECT_FALSE(before->playing);
    EXPECT_EQ(*m->audio(), m4a);
    EXPECT_FALSE(m->player()->isPlaying());
    // Position and speed are carried over, but the new player waits for the user to start it.
    EXPECT_EQ(m->player()->time(), 14);
    EXPECT_EQ(m->player()->rate(), 2.0f);
    EXPECT_EQ(files.last()->speed, 2.0f);

    // The file goes away while playing.
    ASSERT_EQ(m->toggle(), Outcome::started);
    files.last()->position = 20;
    ASSERT_TRUE(waitUntil([&] { return m->player()->time() == 20; }));
    // Takes the file away from the folder listing alone. The path stays the same, so load() has to
    // notice by looking for the file.
    files.present.erase(m4a);
    LogCapture log;
    EXPECT_TRUE(m->load(m4a, false));
    EXPECT_TRUE(m->isMissing());
    EXPECT_EQ(log.count("A meeting's recording is gone from the folder; playback pauses"), 1);

    // It comes back: the player reopens at the kept position.
    files.present.insert(m4a);
    EXPECT_TRUE(m->load(m4a, false));
    EXPECT_TRUE(m->isAvailable());
    // The position was kept while there was no playback to hold it.
    EXPECT_EQ(m->player()->time(), 20);

    // The flag alone is a change too.
    EXPECT_TRUE(m->load(m4a, true));
    // The path and the file are as before, so the interrupted flag is what made load() report a
    // change.
    EXPECT_TRUE(m->interrupted());
}

} // namespace

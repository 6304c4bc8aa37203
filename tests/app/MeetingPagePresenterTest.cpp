// The meeting page's presenters on meeting folders written to disk, with a scripted playback.
#include "ExtractsFixture.h"
#include "FinalPassStaging.h"
#include "PresenterFixture.h"

#include "knowledgebase/KnowledgeBaseConnection.h"
#include "knowledgebase/KnowledgeBaseRemovals.h"
#include "knowledgebase/MeetingFixtures.h"
#include "meetings/MeetingTestFiles.h"
#include "meetings/MeetingTitleEditor.h"
#include "network/NetworkGate.h"
#include "pages/meeting/MeetingPagePresenter.h"
#include "pages/shared/SettingsPaneSelection.h"
#include "network/GatedTransport.h"
#include "support/ScriptedPlayback.h"
#include "texts/Formats.h"
#include "texts/RecordingMessages.h"
#include "texts/Texts.h"
#include "settings/ServerKeyStore.h"

#include <QJsonArray>
#include <QPromise>

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace vesmar {
namespace {

using namespace test;
using Tab = MeetingPagePresenter::Tab;

const QDateTime kStart(QDate(2026, 1, 14), QTime(14, 0), Qt::UTC);
const QList<Segment> kFinal{{0, 4, "Good morning."}, {5, 9, "The release is on Friday."}, {20, 25, "Thanks."}};

// A meetings folder with the page's services around it.
class MeetingPageTest : public ::testing::Test {
protected:
    MeetingPageTest()
    {
        QDir(folder()).removeRecursively();
        QDir().mkpath(folder());
        recorder.state = idleState();
    }
    ~MeetingPageTest() override { TranscriptPlayer::setChosenRate(1.0f); }

    QString folder() const { return services.settings.currentMeetingsFolder().url; }
    // A meeting's files named as the system names them: start, then the title's slug.
    MeetingFiles files(const QString& title = QStringLiteral("Weekly")) const
    {
        return MeetingFiles::makeNew(folder(), kStart, title.isEmpty() ? std::nullopt : std::optional(title), QTimeZone::utc());
    }

    // A finished meeting with a live and a final transcript and a 30-second recording.
    MeetingFiles writeMeeting(QJsonObject extra = {}, const QString& title = QStringLiteral("Weekly"), bool withAudio = true)
    {
        const MeetingFiles meeting = files(title);
        QJsonObject object = meetingWithFinal(kFinal, title, kStart.toString(Qt::ISODate));
        object.insert("audioFile", QString(meeting.stem() + ".wav"));
        object.insert("live", QJsonObject{{"model", QJsonObject{{"name", "Parakeet"}, {"licence", "CC"}, {"attribution", "N"}}},
                                          {"segments", QJsonArray{QJsonObject{{"start", 0}, {"end", 4}, {"text", "good morning"}}}}});
        for (auto it = extra.begin(); it != extra.end(); ++it)
            object.insert(it.key(), it.value());
        vesmar::test::writeMeeting(meeting, object);
        if (withAudio)
            writeFile(meeting.audio(), appWav(16000 * 30));
        return meeting;
    }

    MeetingSummary listed(const MeetingFiles& meeting)
    {
        EXPECT_TRUE(waitForFuture(services.library.reload()));
        for (const MeetingSummary& summary : services.library.meetings())
            if (summary.files.stem() == meeting.stem())
                return summary;
        ADD_FAILURE() << "not listed: " << meeting.stem().toStdString();
        return MeetingSummary{.files = meeting};
    }

    MeetingPagePresenter::Services pageServices()
    {
        PageEnvironment environment;
        environment.openAudioPlayback = [this](const QString&) -> std::expected<std::shared_ptr<AudioPlayback>, AudioPlaybackError> {
            auto playback = std::make_shared<ScriptedPlayback>(length);
            opened = playback;
            return playback;
        };
        environment.revealFiles = [this](const QStringList& paths, std::function<void()> failed) {
            revealed.append(paths);
            if (revealFails)
                failed();
        };
        environment.knowledgeBase = sync.get();
        environment.settingsPane = pane;
        return {.recorder = recorder,
                .settings = services.settings,
                .titles = &titles,
                .finals = finals,
                .recordings = &recordings,
                .zone = QTimeZone::utc(),
                .environment = std::move(environment),
                .onFilesChanged = [this] { ++filesChanged; },
                .onDelete = [this] { ++deletes; },
                .load = load};
    }

    std::unique_ptr<MeetingPagePresenter> open(const MeetingSummary& meeting)
    {
        auto page = std::make_unique<MeetingPagePresenter>(pageServices(), meeting);
        if (!load) {
            EXPECT_TRUE(waitUntil([&] { return page->liveText().has_value(); }));
        }
        return page;
    }

    ScriptedPlayback* playback() const { return opened.lock().get(); }

    PresenterServices services;
    StubRecorder recorder;
    TitleRecorder titleRecorder;
    TitleFinals titleFinals;
    MeetingTitleEditor titles{titleRecorder, titleFinals, nullptr};
    std::shared_ptr<QuietRecorder> stillRecorder = std::make_shared<QuietRecorder>();
    // Compressions run until the test ends them.
    std::vector<std::shared_ptr<QPromise<MeetingAudio::CompressionResult>>> compressions;
    std::vector<CancellationToken> compressionTokens;
    RecordingsModel recordings{RecordingsModel::Services{
        .recorder = stillRecorder,
        .finals = std::make_shared<QuietFinals>(),
        .compress = [this](const MeetingFiles&, MeetingAudio::BusyTest, files::Trash,
                           std::function<void(double)>, CancellationToken cancel) {
            compressionTokens.push_back(cancel);
            auto promise = std::make_shared<QPromise<MeetingAudio::CompressionResult>>();
            promise->start();
            compressions.push_back(promise);
            return promise->future();
        }}};
    FinalTranscriptQueue* finals = nullptr;
    std::unique_ptr<KnowledgeBaseSync> sync;
    SettingsPaneSelection* pane = nullptr;
    MeetingPagePresenter::Load load;
    double length = 30;
    std::weak_ptr<ScriptedPlayback> opened;
    QStringList revealed;
    bool revealFails = false; // nothing shows the files: the failure is reported
    int filesChanged = 0;
    int deletes = 0;
};

TEST_F(MeetingPageTest, LoadsTheTextsAndChoosesTheFirstTabOncePerPage)
{
    struct Case {
        const char* name;
        QJsonObject extra;
        std::optional<MeetingPlace> request;
        Tab tab;
    };
    const QJsonObject extracts{{"extracts", QJsonArray{QJsonObject{{"id", "summary"}}}}};
    const Case cases[] = {
        {"no extracts", {}, std::nullopt, Tab::final},
        {"stored extracts", extracts, std::nullopt, Tab::extracts},
        {"stored extracts, asked for the transcript", extracts, MeetingPlace::transcript, Tab::final},
        {"asked for the extracts", {}, MeetingPlace::extracts, Tab::extracts},
        {"asked for the page", extracts, MeetingPlace::page, Tab::extracts},
    };
    for (const Case& c : cases) {
        const MeetingFiles meeting = writeMeeting(c.extra);
        auto page = std::make_unique<MeetingPagePresenter>(pageServices(), listed(meeting));
        if (c.request)
            page->setRequest(MeetingOpenRequest{meeting, *c.request, QUuid::createUuid()});
        EXPECT_FALSE(page->hasFinal()) << c.name; // before the load ends: the live text alone
        EXPECT_EQ(page->content(), "live") << c.name;
        ASSERT_TRUE(waitUntil([&] { return page->liveText().has_value(); })) << c.name;
        EXPECT_EQ(page->tab(), c.tab) << c.name;
        EXPECT_EQ(page->finalRows().size(), kFinal.size()) << c.name;
        EXPECT_EQ(page->liveRows().size(), 1) << c.name;
        EXPECT_TRUE(page->finalCorrectable()) << c.name;
        EXPECT_EQ(page->tabs().size(), 3) << c.name;
    }

    // The user's tab survives a reload after the listing changed; a later request applies at once.
    const MeetingFiles meeting = writeMeeting(extracts);
    auto page = open(listed(meeting));
    page->setTabName("live");
    QJsonObject renamed = meetingWithFinal(kFinal, QStringLiteral("Weekly sync"), QStringLiteral("2026-01-14T14:00:00Z"));
    renamed.insert("audioFile", QString(meeting.stem() + ".wav"));
    vesmar::test::writeMeeting(meeting, renamed);
    const auto before = page->liveText()->lines.size();
    page->setMeeting(listed(meeting));
    ASSERT_TRUE(waitUntil([&] { return page->liveText()->lines.size() != before; }));
    EXPECT_EQ(page->tab(), Tab::live);
    EXPECT_EQ(page->titleText(), "Weekly sync");
    page->setRequest(MeetingOpenRequest{meeting, MeetingPlace::transcript, QUuid::createUuid()});
    EXPECT_EQ(page->tab(), Tab::final);
}

TEST_F(MeetingPageTest, InterruptedAndIncompleteMeetingsAreNotCorrectedNorRetitled)
{
    // Only a WAV and a journal-less folder: incomplete; the title is plain text.
    const MeetingFiles meeting = files(QString());
    writeFile(meeting.audio(), appWav(16000));
    auto page = open(listed(meeting));
    EXPECT_EQ(page->meeting().state, MeetingSummary::State::incomplete);
    EXPECT_FALSE(page->canEditTitle());
    EXPECT_FALSE(page->correction());
    EXPECT_FALSE(page->hasFinal());
    EXPECT_EQ(page->content(), "live");
    EXPECT_EQ(page->titleText(), "row.untitledName");
    // Without a final text the extracts item is not offered; a stale extracts tab shows the final text.
    page->setTab(Tab::extracts);
    EXPECT_EQ(page->content(), "live");
}

TEST_F(MeetingPageTest, OnlyTheNewestLoadIsApplied)
{
    // Each load is held by the test, not on the pool, until it hands the load its texts.
    std::vector<std::shared_ptr<QPromise<MeetingPageTexts>>> started;
    load = [&](const MeetingSummary&, const std::optional<QString>&) {
        auto one = std::make_shared<QPromise<MeetingPageTexts>>();
        one->start();
        started.push_back(one);
        return one->future();
    };
    auto finish = [&](std::size_t index, const QString& text) {
        MeetingPageTexts texts;
        texts.live.lines = TranscriptLine::merge({{0, 1, text}}, {});
        texts.live.source = MeetingLiveText::Source::json;
        started[index]->addResult(texts);
        started[index]->finish();
        // The answer reaches the page through the event loop.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    };
    const MeetingFiles meeting = writeMeeting();
    MeetingSummary summary = listed(meeting);
    auto page = open(summary);
    summary.title = QStringLiteral("Renamed");
    page->setMeeting(summary);
    ASSERT_EQ(started.size(), 2u);

    finish(1, "newer");
    ASSERT_TRUE(waitUntil([&] { return page->liveText().has_value(); }));
    finish(0, "older");
    EXPECT_EQ(page->liveRows().first().toMap().value("text"), "newer");

    // A load that ends after the page closed changes nothing.
    page->setMeeting(listed(meeting));
    ASSERT_EQ(started.size(), 3u);
    page->close();
    finish(2, "after close");
    EXPECT_EQ(page->liveRows().first().toMap().value("text"), "newer");
}

TEST_F(MeetingPageTest, NoticesFollowTheMeetingTheRecorderAndThePlayer)
{
    struct Case {
        const char* name;
        QJsonObject extra;
        std::optional<FinishProblem> problem;
        QStringList symbols;
        QStringList texts;
    };
    const Case cases[] = {
        {"nothing to say", {}, std::nullopt, {}, {}},
        {"stopped by sleep", {{"stopReason", "sleep"}}, std::nullopt, {"moon"}, {"meeting.stoppedBySleep"}},
        {"after an interruption", {{"stopReason", "interrupted"}}, std::nullopt, {"exclamationmark.triangle"},
         {"meeting.finishedAfterInterruption"}},
        {"by an error", {{"stopReason", "failed"}}, std::nullopt, {"exclamationmark.triangle"}, {"meeting.stoppedByError"}},
        {"rename left half done", {{"pendingStem", QJsonObject{{"from", "a"}, {"to", "b"}}}}, std::nullopt,
         {"exclamationmark.octagon"}, {"page.titleSplit"}},
        {"no longer interrupted", {}, FinishProblem::notInterrupted, {"info.circle"}, {"meeting.notInterrupted"}},
    };
    for (const Case& c : cases) {
        const MeetingFiles meeting = writeMeeting(c.extra);
        recorder.state.finishProblems.clear();
        if (c.problem)
            recorder.state.finishProblems.insert(finishProblemKey(meeting), *c.problem);
        auto page = open(listed(meeting));
        EXPECT_EQ(symbols(page->notices()), c.symbols) << c.name;
        QStringList texts;
        for (const QVariant& notice : page->notices())
            texts += noticeTexts(notice);
        EXPECT_EQ(texts, c.texts) << c.name;
        page->close();
        EXPECT_EQ(recorder.finishProblem(meeting), std::nullopt) << c.name << ": the problem goes with the page";
    }

    // An unreadable record: its live text says so.
    const MeetingFiles damaged = writeMeeting({{"final", QJsonObject{{"segments", QJsonArray{}}}}});
    auto page = open(listed(damaged));
    EXPECT_TRUE(symbols(page->notices()).contains("exclamationmark.triangle"));
    EXPECT_TRUE(noticeTexts(page->notices().last()).contains("meeting.recordUnreadable"));
}

// Transcripts above what a page reads are not read, and the page says they are too large to show.
TEST_F(MeetingPageTest, TranscriptsTooLargeToShowAreNamedSo)
{
    // A record that does not read in full: both texts come from their Markdown files.
    const MeetingFiles meeting = writeMeeting({{"final", QJsonObject{{"segments", QJsonArray{}}}}});
    for (const QString& path : {meeting.transcript(), meeting.liveDraft()}) {
        writeFile(path, "**[0:00:01]** huge\n");
        QFile file(path);
        ASSERT_TRUE(file.resize(maxShownTranscriptBytes + 1));
    }
    auto page = open(listed(meeting));
    EXPECT_EQ(page->liveNote(), "meeting.liveTooLarge");
    EXPECT_EQ(page->liveEmpty(), "");
    EXPECT_TRUE(page->liveRows().isEmpty());
    EXPECT_EQ(page->finalNote(), "meeting.finalTooLarge");
    EXPECT_EQ(page->finalEmpty(), "");
    EXPECT_TRUE(page->finalRows().isEmpty());

    // Within the bound, the same files show as usual.
    for (const QString& path : {meeting.transcript(), meeting.liveDraft()})
        writeFile(path, "**[0:00:01]** small\n");
    page->close();
    page = open(listed(meeting));
    EXPECT_EQ(page->liveNote(), "meeting.liveIncomplete");
    EXPECT_EQ(page->liveEmpty(), "meeting.noLiveText");
    EXPECT_EQ(page->liveRows().size(), 1);
    EXPECT_EQ(page->finalNote(), "meeting.finalFromMarkdown");
    EXPECT_EQ(page->finalRows().size(), 1);
}

TEST_F(MeetingPageTest, AnInterruptedRecordingIsFinishedFromItsNoticeWhileNoRecordingRuns)
{
    // A WAV with samples and a journal entry: interrupted.
    const MeetingFiles meeting = files(QString());
    writeFile(meeting.audio(), appWav(16000 * 5));
    MeetingSummary summary{.files = meeting,
                           .state = MeetingSummary::State::interrupted,
                           .startedAt = QDateTime(QDate(2026, 1, 14), QTime(17, 0), Qt::UTC),
                           .audio = meeting.audio(),
                           .renamePending = true};
    recorder.state.finishProblems.insert(finishProblemKey(meeting), FinishProblem::failed);
    auto page = open(summary);
    EXPECT_EQ(symbols(page->notices()), (QStringList{"exclamationmark.octagon", "exclamationmark.triangle"}));
    EXPECT_EQ(noticeTexts(page->notices().last()), (QStringList{"meeting.interrupted", "interrupted.failed"}));
    EXPECT_EQ(noticeActions(page->notices().last()), QStringList{"finishInterrupted"});
    EXPECT_TRUE(page->player()->interrupted());

    recorder.state.phase = RecorderPhase::recording;
    recorder.update();
    const QVariantMap button = page->notices().last().toMap()["items"].toList()[1].toMap()["buttons"].toList()[0].toMap();
    EXPECT_FALSE(button["enabled"].toBool());
    page->act("finishInterrupted");
    EXPECT_FALSE(recorder.calls.contains("finishInterruptedMeeting " + meeting.stem()));

    recorder.state.phase = RecorderPhase::idle;
    recorder.update();
    page->act("finishInterrupted");
    EXPECT_TRUE(recorder.calls.contains("finishInterruptedMeeting " + meeting.stem()));
}

TEST_F(MeetingPageTest, TheTitleFieldSavesOnReturnAndFocusLossAndHoldsBackArrivingTitles)
{
    const MeetingFiles meeting = writeMeeting();
    auto page = open(listed(meeting));
    ASSERT_TRUE(page->canEditTitle());
    MeetingTitleField& field = *page->titleField();
    EXPECT_EQ(field.text(), "Weekly");

    const MeetingFiles renamed = files(QStringLiteral("Release planning"));
    const MeetingFiles closed = files(QStringLiteral("Closing words"));
    // Typing writes nothing; Return stores the cleaned title and renames the files.
    field.setFocused(true);
    field.setText("  Release   planning ");
    EXPECT_EQ(readMeetingObject(meeting).value("title").toString(), "Weekly");
    field.submit();
    EXPECT_EQ(field.saved(), QStringLiteral("Release planning"));
    EXPECT_EQ(field.text(), "  Release   planning ");
    ASSERT_TRUE(QFile::exists(renamed.json())) << "files follow the title";
    EXPECT_EQ(readMeetingObject(renamed).value("title").toString(), "Release planning");
    EXPECT_TRUE(QFile::exists(renamed.audio()));

    // The page of the renamed meeting: a fresh field with the stored title.
    auto next = open(listed(renamed));
    MeetingTitleField& title = *next->titleField();
    EXPECT_EQ(title.text(), "Release planning");

    // Under an unsaved edit a title from the listing is held back; Escape shows it.
    title.setFocused(true);
    title.setText("Draft");
    MeetingSummary summary = next->meeting();
    summary.title = QStringLiteral("From elsewhere");
    title.setMeeting(summary);
    EXPECT_EQ(title.text(), "Draft");
    EXPECT_TRUE(title.holdsArrived());
    QSignalSpy dropped(&title, &MeetingTitleField::focusDropped);
    title.revert();
    EXPECT_EQ(dropped.count(), 1);
    EXPECT_EQ(title.text(), "From elsewhere");

    // Closing the page while the field has focus saves a changed edit.
    title.setText("Closing words");
    next->close();
    EXPECT_TRUE(QFile::exists(closed.json()));
    EXPECT_EQ(readMeetingObject(closed).value("title").toString(), "Closing words");
    // The view's focus loss as it goes saves nothing more.
    title.setText("Too late");
    title.setFocused(false);
    EXPECT_EQ(readMeetingObject(closed).value("title").toString(), "Closing words");
}

// Opening a meeting whose file names lag behind its title renames them. When they cannot be
// renamed (a folder that cannot be written), the page says nothing of a title saved: nothing
// was edited. A title left as it was is not written again either (in such a folder that would
// fail too). Only a title the person changed is said to be saved with files not renamed, and
// that is said again as long as it holds.
TEST_F(MeetingPageTest, FilesThatCannotBeRenamedAreToldOfOnlyAfterThePersonChangedTheTitle)
{
    const MeetingFiles meeting = writeMeeting({{"title", "Weekly"}}, QString());
    int moves = 0;
    titles.setMove([&](const QString&, const QString&) -> std::expected<void, PosixError> {
        ++moves;
        return std::unexpected(PosixError{EROFS});
    });
    const auto titleNotices = [](const MeetingPagePresenter& page) {
        QStringList texts;
        for (const QVariant& notice : page.notices())
            texts += noticeTexts(notice);
        return texts.filter(QStringLiteral("page.title"));
    };

    auto page = open(listed(meeting));
    EXPECT_EQ(moves, 1) << "the files were to follow the title";
    EXPECT_EQ(titleNotices(*page), QStringList());
    // Into the title and out again, and Return on it, unchanged: still nothing edited.
    const QByteArray record = readFile(meeting.json());
    MeetingTitleField& field = *page->titleField();
    field.setFocused(true);
    field.setFocused(false);
    field.submit();
    EXPECT_EQ(moves, 3);
    EXPECT_EQ(readFile(meeting.json()), record);
    EXPECT_EQ(titleNotices(*page), QStringList());

    field.setFocused(true);
    field.setText(QStringLiteral("Release planning"));
    field.submit();
    EXPECT_EQ(readMeetingObject(meeting).value("title").toString(), "Release planning");
    EXPECT_EQ(titleNotices(*page), QStringList{"page.titleNotRenamed"});
    field.submit();
    EXPECT_EQ(titleNotices(*page), QStringList{"page.titleNotRenamed"});
    page->close();
    auto again = open(listed(meeting));
    EXPECT_EQ(titleNotices(*again), QStringList{"page.titleNotRenamed"});
}

// A title the page said could not be saved stays unsaved once the record could take it (the
// folder became writable again): neither leaving the field nor closing the page stores it
// behind the person's back. Return on it is the person's own new try, told as any save is.
TEST_F(MeetingPageTest, ATitleToldNotSavedIsNotSavedLaterWithoutAWord)
{
    const auto titleNotices = [](const MeetingPagePresenter& page) {
        QStringList texts;
        for (const QVariant& notice : page.notices())
            texts += noticeTexts(notice);
        return texts.filter(QStringLiteral("page.title"));
    };
    enum class Leave { focus, page };
    struct Case {
        const char* name;
        Leave leave;
    };
    const Case cases[] = {{"the focus leaves the field", Leave::focus}, {"the page closes", Leave::page}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder()).removeRecursively();
        QDir().mkpath(folder());
        const MeetingFiles meeting = writeMeeting();
        const MeetingFiles renamed = files(QStringLiteral("Release planning"));
        const QByteArray record = readFile(meeting.json());
        auto page = open(listed(meeting));
        MeetingTitleField& field = *page->titleField();
        // The record cannot take a title now, as in a folder that cannot be written.
        writeFile(meeting.json(), "[1, 2]");
        field.setFocused(true);
        field.setText(QStringLiteral("Release planning"));
        field.submit();
        EXPECT_EQ(titleNotices(*page), QStringList{"page.titleNotSaved"});

        writeFile(meeting.json(), record);
        if (c.leave == Leave::focus)
            field.setFocused(false);
        else
            page->close();
        EXPECT_EQ(readMeetingObject(meeting).value("title").toString(), "Weekly");
        EXPECT_FALSE(QFile::exists(renamed.json()));
        EXPECT_EQ(titles.problem(meeting), MeetingTitleEditor::Problem::notSaved) << "still told as not saved";
        if (c.leave == Leave::page)
            continue;

        field.setFocused(true);
        field.submit();
        EXPECT_EQ(readMeetingObject(renamed).value("title").toString(), "Release planning");
        EXPECT_EQ(titleNotices(*page), QStringList());
    }
}

// Escape ends an edit the page said could not be saved: the same title typed again later is
// a new edit, saved as any edit is when the field is left.
TEST_F(MeetingPageTest, EscapeEndsATitleToldNotSaved)
{
    const MeetingFiles meeting = writeMeeting();
    const MeetingFiles renamed = files(QStringLiteral("Release planning"));
    const QByteArray record = readFile(meeting.json());
    auto page = open(listed(meeting));
    MeetingTitleField& field = *page->titleField();
    writeFile(meeting.json(), "[1, 2]");
    field.setFocused(true);
    field.setText(QStringLiteral("Release planning"));
    field.submit();
    ASSERT_EQ(titles.problem(meeting), MeetingTitleEditor::Problem::notSaved);
    // Escape: the listed title again, and the view gives up the focus.
    field.revert();
    field.setFocused(false);
    EXPECT_EQ(field.text(), QStringLiteral("Weekly"));

    writeFile(meeting.json(), record);
    field.setFocused(true);
    field.setText(QStringLiteral("Release planning"));
    field.setFocused(false);
    EXPECT_EQ(readMeetingObject(renamed).value("title").toString(), "Release planning");
}

// A switch of the run's language reaches the page's notices already shown at once.
TEST_F(MeetingPageTest, TheNoticesShownFollowASwitchOfLanguage)
{
    const MeetingFiles meeting = writeMeeting();
    auto page = open(listed(meeting));
    MeetingTitleField& field = *page->titleField();
    writeFile(meeting.json(), "[1, 2]");
    field.setFocused(true);
    field.setText(QStringLiteral("Release planning"));
    field.submit();
    const auto texts = [&] {
        QStringList all;
        for (const QVariant& notice : page->notices())
            all += noticeTexts(notice);
        return all;
    };
    ASSERT_TRUE(texts().contains(QStringLiteral("page.titleNotSaved")));
    QSignalSpy told(page.get(), &MeetingPagePresenter::noticesChanged);
    switchInterfaceLanguage(InterfaceLanguage::en);
    EXPECT_TRUE(texts().contains(localizedText(QStringLiteral("page.titleNotSaved")))) << texts().join('|').toStdString();
    EXPECT_FALSE(texts().contains(QStringLiteral("page.titleNotSaved")));
    EXPECT_GE(told.count(), 1);
    removeInterfaceTexts();
    EXPECT_TRUE(texts().contains(QStringLiteral("page.titleNotSaved")));
}

// A recording's length reads alike in the interrupted recordings' dialog and on its page's
// player, however it was measured: both round it to the nearest second.
TEST_F(MeetingPageTest, ARecordingsLengthReadsAsTheInterruptedDialogReadsIt)
{
    switchInterfaceLanguage(InterfaceLanguage::en);
    struct Case {
        double seconds;
        const char* dialog;
        const char* player;
    };
    const Case cases[] = {{14.6, "0:15", "0:00:15"},
                          {15.0, "0:15", "0:00:15"},
                          {15.4, "0:15", "0:00:15"},
                          {14.4, "0:14", "0:00:14"},
                          {3599.5, "1:00:00", "1:00:00"}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        length = c.seconds;
        auto page = open(listed(writeMeeting({}, QStringLiteral("Call %1").arg(++n))));
        EXPECT_EQ(page->playerBar()->positionText(), QStringLiteral("0:00:00 / ") + QString::fromLatin1(c.player));
        const QDateTime start(QDate(2026, 3, 5), QTime(9, 0), Qt::UTC);
        EXPECT_EQ(interruptedLineText(start, c.seconds, std::nullopt, QTimeZone::utc()),
                  styledDateText(start, QTimeZone::utc(), DateStyle::longStyle, DateStyle::shortStyle) + QStringLiteral(", ")
                      + QString::fromLatin1(c.dialog) + QStringLiteral(" recorded"));
    }
    removeInterfaceTexts();
}

TEST_F(MeetingPageTest, ThePlayedLineFollowsThePlayer)
{
    const MeetingFiles meeting = writeMeeting();
    auto page = open(listed(meeting));
    EXPECT_EQ(page->finalPlayedIndex(), -1) << "a player that never started marks nothing";
    struct Case {
        double time;
        int final;
        int live;
    };
    // Final lines 0-4, 5-9, 20-25; the live line 0-4.
    const Case cases[] = {{0.5, 0, 0}, {5, 1, -1}, {9, -1, -1}, {12, -1, -1}, {21, 2, -1}};
    for (const Case& c : cases) {
        page->playFrom(c.time);
        EXPECT_EQ(page->finalPlayedIndex(), c.final) << c.time;
        EXPECT_EQ(page->livePlayedIndex(), c.live) << c.time;
    }
    // Pausing keeps the mark.
    page->toggle();
    ASSERT_FALSE(page->player()->player()->isPlaying());
    EXPECT_EQ(page->finalPlayedIndex(), 2);
}

TEST_F(MeetingPageTest, ThePlayerBarShowsThePositionTheSpeedOrWhyItCannotPlay)
{
    length = 0.5;
    const MeetingFiles meeting = writeMeeting();
    auto page = open(listed(meeting));
    PlayerBar& bar = *page->playerBar();
    EXPECT_EQ(bar.unavailableText(), "");
    EXPECT_EQ(bar.positionText(), "0:00:00 / 0:00:01");
    EXPECT_EQ(bar.sliderMaximum(), 1.0);
    EXPECT_EQ(bar.rates().size(), 4);

    length = 90;
    auto longer = open(listed(writeMeeting({}, QStringLiteral("Long"))));
    PlayerBar& longBar = *longer->playerBar();
    longBar.toggle();
    ASSERT_TRUE(longBar.playing());
    EXPECT_EQ(longBar.sliderMaximum(), 90.0);
    longBar.seek(65);
    EXPECT_EQ(longBar.positionText(), "0:01:05 / 0:01:30");
    longBar.setRateIndex(2);
    EXPECT_EQ(playback()->speed, 1.5f);
    EXPECT_EQ(longBar.rateIndex(), 2);

    // A recording starts: the player pauses and the bar says why it cannot play.
    recorder.state.phase = RecorderPhase::recording;
    recorder.update();
    EXPECT_FALSE(longBar.playing());
    EXPECT_FALSE(longBar.canPlay());
    EXPECT_EQ(longBar.unavailableText(), "player.recordingRuns");

    // Removed recordings: with and without the date of removal.
    recorder.state.phase = RecorderPhase::idle;
    recorder.update();
    auto removed = open(listed(writeMeeting({{"audioRemovedAt", "2026-01-20T08:00:00Z"}}, QStringLiteral("Removed"), false)));
    EXPECT_EQ(removed->playerBar()->unavailableText(), "page.recordingRemoved");
    EXPECT_FALSE(removed->playerBar()->canPlay());
    MeetingSummary none = removed->meeting();
    none.audioRemovedAt.reset();
    removed->setMeeting(none);
    EXPECT_EQ(removed->playerBar()->unavailableText(), "player.noAudio");
}

// An extract's time mark plays the recording only while the page's player can play it: a
// meeting without a recording, or while a recording runs, shows its marks as plain times.
TEST_F(MeetingPageTest, ExtractTimeMarksArePlayableOnlyWhileTheRecordingCanPlay)
{
    Extracts e;
    const auto withExtracts = [&](const QString& stem, bool withAudio) {
        // Without audio: its recording was removed to save space.
        const QJsonObject removed{{"audioRemovedAt", "2026-03-06T08:00:00Z"}};
        const MeetingFiles meeting = writeExtractsMeeting(folder(), files(stem).stem(), kMade, true, withAudio ? QJsonObject() : removed);
        if (withAudio)
            writeFile(meeting.audio(), appWav(16000 * 30));
        MeetingPagePresenter::Services page = pageServices();
        page.extracts = e.queue.get();
        page.extractsPanel = [&](std::function<void(double)> playFrom) {
            ExtractsStore store;
            store.zone = QTimeZone::utc();
            return ExtractsPanel::Services{*e.queue, services.settings, store, {}, std::move(playFrom)};
        };
        auto opened = std::make_unique<MeetingPagePresenter>(std::move(page), listed(meeting));
        ExtractsPanel* panel = opened->extractsPanel();
        EXPECT_TRUE(waitUntil([&] { return panel->state() == QStringLiteral("document"); }));
        panel->setChosen(QStringLiteral("decisions"), false);
        panel->setChosen(QStringLiteral("tasks"), false);
        e.model->reply(Extracts::reply(QStringLiteral("We hire one designer")));
        panel->prepare();
        EXPECT_TRUE(waitUntil([&] { return e.passEnded(meeting) && panel->editor(); }));
        return opened;
    };
    const auto playable = [](MeetingPagePresenter& page) {
        const QVariantMap row = page.extractsPanel()->editor()->rows().value(0).toMap();
        EXPECT_EQ(row["time"], QStringLiteral("0:00:04"));
        return row["playable"].toBool();
    };

    auto silent = withExtracts(QStringLiteral("Silent"), false);
    ASSERT_TRUE(silent->extractsPanel()->editor());
    ASSERT_FALSE(silent->canPlayFrom());
    EXPECT_FALSE(playable(*silent));

    auto recorded = withExtracts(QStringLiteral("Recorded"), true);
    ASSERT_TRUE(recorded->extractsPanel()->editor());
    ASSERT_TRUE(recorded->canPlayFrom());
    EXPECT_TRUE(playable(*recorded));

    recorder.state.phase = RecorderPhase::recording;
    recorder.update();
    ASSERT_FALSE(recorded->canPlayFrom());
    EXPECT_FALSE(playable(*recorded));
    recorder.state.phase = RecorderPhase::idle;
    recorder.update();
    EXPECT_TRUE(playable(*recorded));
}

TEST_F(MeetingPageTest, AMissingRecordingAsksForANewScanOnlyWhileTheListingNamesIt)
{
    const MeetingFiles meeting = writeMeeting();
    const MeetingSummary summary = listed(meeting);
    QFile::remove(meeting.audio());
    auto page = open(summary);
    EXPECT_EQ(filesChanged, 1);
    EXPECT_EQ(page->playerBar()->unavailableText(), "player.missing");
    page->toggle();
    EXPECT_EQ(filesChanged, 2);

    // After the scan the listing knows: the recording should be there, but nothing is asked.
    auto rescanned = open(listed(meeting));
    EXPECT_FALSE(rescanned->meeting().audio);
    EXPECT_TRUE(rescanned->meeting().missingAudio);
    EXPECT_EQ(filesChanged, 2);
}

TEST_F(MeetingPageTest, TheFilesMenuOffersWhatTheRecordingAllows)
{
    auto enabled = [](const MeetingPagePresenter& page) {
        QStringList on;
        for (const QVariant& entry : page.filesMenu())
            if (entry.toMap().value("enabled").toBool())
                on.append(entry.toMap().value("action").toString());
        return on;
    };
    // A compressed recording cannot be compressed again.
    const MeetingFiles small = files(QStringLiteral("Small"));
    const MeetingFiles compressed = writeMeeting({{"audioFile", QString(small.stem() + ".m4a")}}, QStringLiteral("Small"), false);
    writeFile(compressed.folder() + "/" + compressed.stem() + ".m4a", "m4a");
    EXPECT_EQ(enabled(*open(listed(compressed))), (QStringList{"reveal", "removeAudio", "deleteMeeting"}));

    // Without a recording nothing can be done to it.
    const MeetingFiles silent = writeMeeting({}, QStringLiteral("Silent"), false);
    EXPECT_EQ(enabled(*open(listed(silent))), (QStringList{"reveal", "deleteMeeting"}));

    // A removal cut short left the call track: once measured, it can be removed, not compressed.
    const MeetingFiles cut = writeMeeting({{"audioRemovedAt", "2026-01-20T08:00:00Z"}}, QStringLiteral("Cut"), false);
    writeFile(cut.callAudio(), appWav(16000));
    const MeetingSummary cutListed = listed(cut);
    auto cutPage = open(cutListed);
    EXPECT_EQ(enabled(*cutPage), (QStringList{"reveal", "deleteMeeting"}));
    ASSERT_TRUE(waitForFuture(recordings.refresh(services.library.meetings())));
    EXPECT_EQ(enabled(*cutPage), (QStringList{"reveal", "removeAudio", "deleteMeeting"}));

    const MeetingFiles meeting = writeMeeting();
    auto page = open(listed(meeting));
    EXPECT_EQ(enabled(*page), (QStringList{"reveal", "removeAudio", "compress", "deleteMeeting"}));

    // While it is being recorded the meeting cannot be deleted, nor its recording touched.
    stillRecorder->recording = {meeting};
    EXPECT_EQ(enabled(*page), QStringList{"reveal"});
    stillRecorder->recording.clear();

    page->menu("removeAudio");
    ASSERT_TRUE(page->audioSheet());
    page->audioSheet()->cancel();
    EXPECT_FALSE(page->audioSheet());
    // Deleting the meeting pauses playback.
    page->toggle();
    ASSERT_TRUE(playback()->playing);
    page->menu("deleteMeeting");
    EXPECT_EQ(deletes, 1);
    EXPECT_FALSE(playback()->playing);

    // Revealing shows the files there are; with none, the nearest folder and a new scan.
    page->menu("reveal");
    EXPECT_EQ(revealed, (QStringList{meeting.audio(), meeting.json()}));
    revealed.clear();
    QFile::remove(meeting.audio());
    QFile::remove(meeting.json());
    page->menu("reveal");
    EXPECT_EQ(revealed, QStringList{meeting.folder()});
    EXPECT_EQ(filesChanged, 1);

    // Nothing showed them: the page says so until it is asked again.
    const auto saysOpenFailed = [&] {
        const QVariantList notices = page->notices();
        return std::any_of(notices.begin(), notices.end(),
                           [](const QVariant& n) { return noticeTexts(n) == QStringList{"files.openFailed"}; });
    };
    EXPECT_FALSE(saysOpenFailed());
    revealFails = true;
    page->menu("reveal");
    EXPECT_TRUE(saysOpenFailed());
    revealFails = false;
    page->menu("reveal");
    EXPECT_FALSE(saysOpenFailed());
}

TEST_F(MeetingPageTest, TheRecordingsActionsGoThroughTheSharedSheet)
{
    const MeetingFiles meeting = writeMeeting();
    auto page = open(listed(meeting));
    page->toggle();
    ASSERT_TRUE(playback()->playing);

    // Removal asks first and stops the playback meanwhile; another entry does not replace the sheet.
    page->menu("removeAudio");
    AudioActionSheet* remove = page->audioSheet();
    ASSERT_TRUE(remove);
    EXPECT_FALSE(playback()->playing);
    EXPECT_EQ(remove->kind(), "remove");
    EXPECT_EQ(remove->title(), "remove.titleOne");
    EXPECT_EQ(remove->action().targets, QList<AudioTarget>{AudioTarget::make(page->meeting(), nullptr, QTimeZone::utc())});
    page->menu("compress");
    EXPECT_EQ(page->audioSheet(), remove);

    // The sheet's offer to compress instead: the page shows the compress sheet for the same target.
    QSignalSpy sheets(page.get(), &MeetingPagePresenter::audioActionChanged);
    ASSERT_TRUE(remove->canCompressInstead());
    remove->compressInstead();
    AudioActionSheet* compress = page->audioSheet();
    ASSERT_TRUE(compress);
    EXPECT_FALSE(sheets.isEmpty());
    EXPECT_EQ(compress->kind(), "compress");
    EXPECT_EQ(compress->action().targets, remove->action().targets);

    // Confirmed: the compression runs and the page shows it, with its stop.
    compress->confirm();
    EXPECT_FALSE(page->audioSheet());
    ASSERT_TRUE(waitUntil([&] { return !compressions.empty(); }));
    ASSERT_TRUE(waitUntil([&] { return symbols(page->notices()).contains("arrow.down.right.and.arrow.up.left"); }));
    const QVariant notice = page->notices().first();
    EXPECT_EQ(notice.toMap().value("tint"), "accent");
    EXPECT_EQ(noticeTexts(notice), QStringList{"space.compressing"});
    EXPECT_EQ(noticeActions(notice), QStringList{"stopCompression"});
    page->act("stopCompression");
    EXPECT_TRUE(compressionTokens.front().isCancelled());
    compressions.front()->addResult(std::unexpected(MeetingAudio::CompressionFailure(CancellationError{})));
    compressions.front()->finish();
    EXPECT_TRUE(waitUntil([&] { return !recordings.compressing(); }));
    EXPECT_FALSE(symbols(page->notices()).contains("arrow.down.right.and.arrow.up.left"));

    // A removal the folder refuses shows its failure on the page; closing the page drops an open sheet.
    page->menu("removeAudio");
    page->audioSheet()->confirm();
    EXPECT_FALSE(page->audioSheet());
    EXPECT_TRUE(recordings.problem(meeting));
    EXPECT_TRUE(symbols(page->notices()).contains("exclamationmark.triangle"));
    page->menu("removeAudio");
    ASSERT_TRUE(page->audioSheet());
    page->close();
    EXPECT_FALSE(page->audioSheet());
}

TEST_F(MeetingPageTest, TheFinalPassNoticeOffersTheStartAndFollowsThePass)
{
    auto models = std::make_shared<HeldModels>();
    StagedQueue queue(kStart.addDays(1), models);
    finals = &queue;
    const MeetingFiles meeting = writeMeeting();
    MeetingSummary summary = listed(meeting);
    summary.transcript.reset(); // no final transcript yet: a pass may start
    auto page = open(summary);
    FinalPassNotice& notice = *page->finalNotice();

    // No pass: the start offer alone; the job takes the model the settings choose when pressed.
    ASSERT_EQ(notice.notices().size(), 1);
    EXPECT_EQ(symbols(notice.notices()), QStringList{"text.badge.plus"});
    EXPECT_EQ(noticeActions(notice.notices()[0]), QStringList{"finalStart"});
    EXPECT_TRUE(page->notices().isEmpty()) << "the page's own notices stay apart";
    services.settings.setFinalTranscriptModel(FinalModel::turbo);
    notice.act("finalStart");
    ASSERT_TRUE(queue.pass(meeting));
    EXPECT_EQ(queue.pass(meeting)->job.model(), FinalModel::turbo);
    EXPECT_EQ(queue.pass(meeting)->job.language(), TranscriptLanguage::en);

    // Every state of the pass; a finished pass is not reported on this page.
    using Kind = FinalPassFailure::Kind;
    struct Case {
        const char* name;
        FinalPassState state;
        QStringList symbols;
        QStringList actions;
    };
    const Case cases[] = {
        {"transcribing", FinalPassState::running(FinalPassStage::transcribing(0.5)), {"waveform"}, {"finalCancel"}},
        {"loading", FinalPassState::running(FinalPassStage::loadingModel()), {"waveform"}, {"finalCancel"}},
        {"at a server", FinalPassState::running(FinalPassStage::atServer()), {"network"}, {"finalCancel"}},
        {"waiting", FinalPassState::waiting(), {"clock"}, {"finalCancel"}},
        {"needs its model", FinalPassState::needsModel(), {"arrow.down.circle"}, {"finalDownload", "finalCancel"}},
        {"needs consent", FinalPassState::needsConsent(), {"exclamationmark.shield"},
         {"finalReviewSend", "finalUseThisMac", "finalCancel"}},
        {"done", FinalPassState::done(), {}, {}},
        {"cancelled", FinalPassState::cancelled(), {"stop.circle"}, {"finalRestart"}},
        {"failed at the server", FinalPassState::failed({Kind::serverStatus, 502}), {"exclamationmark.triangle"},
         {"finalRetry", "finalUseThisMac"}},
        {"transcript exists", FinalPassState::failed(Kind::transcriptExists), {"exclamationmark.triangle"}, {}},
    };
    const FinalPassJob job(meeting, kStart, TranscriptLanguage::en, FinalModel::turbo, std::nullopt, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        queue.setPasses({{job, c.state}});
        EXPECT_EQ(symbols(notice.notices()), c.symbols);
        EXPECT_EQ(noticeActions(notice.notices().value(0)), c.actions);
    }

    // The pass's actions reach the queue from the page's notice.
    queue.setPasses({{job, FinalPassState::waiting()}});
    notice.act("finalCancel", meeting.audio());
    EXPECT_EQ(queue.pass(meeting)->state, FinalPassState::cancelled());

    // A meeting with its final transcript offers no start; a closed page shows nothing.
    queue.setPasses({});
    writeFile(meeting.transcript(), "# Weekly\n");
    page->setMeeting(listed(meeting));
    EXPECT_TRUE(notice.notices().isEmpty());
    page->setMeeting(summary);
    EXPECT_EQ(notice.notices().size(), 1);
    page->close();
    EXPECT_TRUE(notice.notices().isEmpty());
}

TEST_F(MeetingPageTest, TheMoveHookPausesThePlayerAndGoesWithThePage)
{
    const MeetingFiles meeting = writeMeeting();
    auto page = open(listed(meeting));
    page->toggle();
    ASSERT_TRUE(playback()->playing);
    test::waitForFuture(recordings.deleteMeetings({meeting}, RecordingsModel::DeletionOutcome::Place::window));
    EXPECT_FALSE(playback()->playing) << "the hook paused the player before the files went";

    // A closed and destroyed page leaves no hook behind.
    const MeetingFiles other = writeMeeting({}, QStringLiteral("Other"));
    auto second = open(listed(other));
    second.reset();
    test::waitForFuture(recordings.deleteMeetings({other}, RecordingsModel::DeletionOutcome::Place::window));
    SUCCEED();
}

// The knowledge-base row against a sync that never reaches a server (offline mode).
class KnowledgeBaseRowTest : public MeetingPageTest {
protected:
    KnowledgeBaseRowTest()
    {
        services.settings.setOfflineMode(true);
        auto connection = std::make_shared<OpenAICompatibleKnowledgeBase>(
            GatedTransport::make(gate, NetworkPurpose::knowledgeBase), OpenAICompatibleKnowledgeBase::Timeouts::standard());
        KnowledgeBaseSync::Services syncServices;
        syncServices.meetings = [] { return QList<MeetingFiles>{}; };
        syncServices.now = [] { return QDateTime(QDate(2026, 1, 20), QTime(9, 0), Qt::UTC); };
        syncServices.timeZone = QTimeZone::utc();
        sync = std::make_unique<KnowledgeBaseSync>(services.settings, keys, connection, removals, syncServices);
    }
    KnowledgeBase connectBase()
    {
        const auto base = *KnowledgeBase::make(QUrl("http://127.0.0.1:9/v1"), OffMacPlace::ownServer, "Office", false,
                                               "vs_1", "", false);
        EXPECT_TRUE(services.settings.connectKnowledgeBase(base, std::nullopt, *keys));
        return base;
    }
    QStringList shown(const KnowledgeBaseRow& row)
    {
        return {row.text(), row.symbol(), row.tint(), row.switchOn() ? "on" : "off", row.switchEnabled() ? "enabled" : "disabled"};
    }

    QTemporaryDir state;
    std::shared_ptr<NetworkGate> gate = std::make_shared<NetworkGate>(true, NetworkGate::LibraryLocks{});
    std::shared_ptr<MemoryKeyStore> keys = std::make_shared<MemoryKeyStore>();
    KnowledgeBaseRemovals removals{state.path() + "/knowledge-base-removals.json"};
    SettingsPaneSelection selection;
};

TEST_F(KnowledgeBaseRowTest, ShowsTheCopyAndTurnsItOnAndOff)
{
    // No base and no copy left anywhere: no row.
    const MeetingFiles meeting = writeMeeting();
    auto page = open(listed(meeting));
    EXPECT_EQ(page->shownKnowledgeBaseRow(), nullptr);
    ASSERT_NE(page->knowledgeBaseRow(), nullptr);
    EXPECT_EQ(shown(*page->knowledgeBaseRow()),
              (QStringList{"kb.pageNoBase", "books.vertical", "secondary", "off", "disabled"}));
    EXPECT_FALSE(page->knowledgeBaseRow()->showsLink()) << "no pane selection in this host";

    // With a base: off, then on at once with the provisional record, before the listing.
    connectBase();
    EXPECT_EQ(page->shownKnowledgeBaseRow(), page->knowledgeBaseRow());
    KnowledgeBaseRow& row = *page->knowledgeBaseRow();
    EXPECT_EQ(shown(row), (QStringList{"kb.state.notInBase", "books.vertical", "secondary", "off", "enabled"}));
    row.setSwitch(true);
    EXPECT_EQ(shown(row),
              (QStringList{"kb.state.sending", "arrow.up.circle", "secondary", "on", "enabled"}));
    EXPECT_EQ(filesChanged, 1);
    EXPECT_TRUE(readMeetingObject(meeting).value("knowledgeBase").toObject().value("wanted").toBool());
    // The listing catches up: the listed record rules.
    page->setMeeting(listed(meeting));
    EXPECT_EQ(shown(row).mid(0, 2), (QStringList{"kb.state.sending", "arrow.up.circle"}));
    row.setSwitch(false);
    EXPECT_EQ(shown(row).mid(0, 4), (QStringList{"kb.state.notInBase", "books.vertical", "secondary", "off"}));
}

TEST_F(KnowledgeBaseRowTest, ACopyLeftElsewhereAndAFailedSwitchShowInTheLabel)
{
    pane = &selection;
    const MeetingFiles meeting = writeMeeting(
        {{"knowledgeBase", QJsonObject{{"wanted", false},
                                       {"leftOn", QJsonObject{{"address", "https://old.example.com/v1"},
                                                              {"since", "2026-01-02T10:00:00Z"},
                                                              {"fileIDs", QJsonArray{"file-1"}}}}}}});
    auto page = open(listed(meeting));
    ASSERT_NE(page->shownKnowledgeBaseRow(), nullptr) << "a copy left on a base shows the row without a base";
    KnowledgeBaseRow& row = *page->knowledgeBaseRow();
    EXPECT_EQ(shown(row), (QStringList{"kb.state.copyLeft", "info.circle", "secondary", "off", "disabled"}));
    EXPECT_TRUE(row.showsLink());
    QSignalSpy asked(page.get(), &MeetingPagePresenter::openSettingsRequested);
    row.openSettings();
    EXPECT_EQ(selection.selected(), SettingsPaneSelection::Pane::knowledgeBase);
    EXPECT_EQ(asked.count(), 1);

    // Turning the copy on without a base fails and says so until the switch is turned again.
    row.setSwitch(true);
    EXPECT_EQ(shown(row).mid(1, 3), (QStringList{"exclamationmark.triangle", "orange", "off"}));
    EXPECT_FALSE(row.showsRetry());
}

} // namespace
} // namespace vesmar

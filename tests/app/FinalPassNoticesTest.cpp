/*
 * Checks how the recorder page shows the final transcript pass of a recording, and what its
 * buttons do to the queue. Apart from one test of the send warning sheet alone, the tests build a
 * Page, stage passes, offers or downloads on its queue, and read the notices back through the
 * presenter. Button presses go the other way, through act() with an action name and usually an
 * argument, and their effect is read from the queue, the stub model store, the sheet or the
 * settings. Expected texts are string keys such as final.title, not translated wording.
 */
#include "FinalPassStaging.h"
#include "PresenterFixture.h"

#include "pages/recorder/RecorderPagePresenter.h"
#include "finalpass/FinalTranscriptQueue.h"

#include <gtest/gtest.h>

namespace vesmar {
namespace {

using namespace test;

// The queue's clock is pinned to this moment, so the times below are offsets from it and the
// results do not depend on when the tests run.
const QDateTime kNow(QDate(2026, 1, 15), QTime(10, 45), Qt::UTC);

// A server target whose model name and server label reappear in the send warning as "whisper-1 ·
// Box". The model carries the id of the server, so the two halves must be kept in step.
ServerTarget speechServer()
{
    ServerTarget target;
    target.server.id = QStringLiteral("s1");
    target.server.address = QUrl(QStringLiteral("https://speech.example.com"));
    target.server.label = QStringLiteral("Box");
    target.model.serverID = target.server.id;
    target.model.name = QStringLiteral("whisper-1");
    target.model.kind = ModelKind::speech;
    return target;
}

// The arguments of a notice's buttons, in order.
QStringList buttonArguments(const QVariant& notice)
{
    QStringList arguments;
    // A missing "items" or "buttons" key yields an empty list, so a notice without buttons gives
    // an empty result. Callers that use first() need at least one button.
    for (const QVariant& item : notice.toMap().value("items").toList())
        for (const QVariant& button : item.toMap().value("buttons").toList())
            arguments.append(button.toMap().value("argument").toString());
    return arguments;
}

// One presenter over a stub recorder and a staged queue. Member order matters: models must exist
// before queue is built from it, and page comes last so that it is destroyed before the recorder,
// settings and queue it was given.
struct Page {
    PresenterServices services;
    StubRecorder recorder;
    // Shared with the queue, so a test can count the downloads asked of the store and end them
    // itself.
    std::shared_ptr<HeldModels> models = std::make_shared<HeldModels>();
    StagedQueue queue{kNow, models};
    std::unique_ptr<RecorderPagePresenter> page;

    explicit Page(StubRecorder::State state)
    {
        // The state is set before the presenter is built, so the presenter starts out with this
        // recording and needs no change signal for it.
        recorder.state = std::move(state);
        page = std::make_unique<RecorderPagePresenter>(recorder, services.settings, RecorderPagePresenter::Actions{},
                                                       &queue);
    }

    // Needs a state whose session, outcome and files are all set. The test that starts from
    // idleState() therefore builds its own job instead.
    MeetingFiles files() const { return *recorder.state.session->outcome->files; }

    // The job uses the files of the recorder's own session, which is what ties the pass to the
    // recording on the page and lets queue.pass(files()) find it. Its model is turbo, the name the
    // download buttons must carry.
    FinalTranscriptQueue::Pass pass(FinalPassState state, std::optional<ServerTarget> server = std::nullopt) const
    {
        return {FinalPassJob(files(), kNow.addSecs(-600), TranscriptLanguage::pl, FinalModel::turbo, std::move(server),
                             false),
                std::move(state)};
    }

    // The final-pass notice of the saved recording, or an empty one.
    QVariant finalNotice() const { return page->finalNotice()->notices().value(0); }
};

TEST(FinalPassNotice, FollowsThePassOfTheSavedRecording)
{
    using Kind = FinalPassFailure::Kind;
    struct Case {
        const char* name;
        FinalPassState state;
        QString symbol;
        QStringList texts;
        QStringList actions;
    };
    // The buttons depend on the reason as well as on the state: an existing transcript leaves
    // nothing to press, unreadable audio can be retried, and a server's 502 can be retried or
    // moved to this Mac.
    const Case cases[] = {
        {"loading", FinalPassState::running(FinalPassStage::loadingModel()), "waveform",
         {"final.title", "final.loading"}, {"finalCancel"}},
        {"at a server", FinalPassState::running(FinalPassStage::atServer()), "network",
         {"final.title", "final.atServer"}, {"finalCancel"}},
        {"waiting", FinalPassState::waiting(), "clock", {"final.title", "final.waiting"}, {"finalCancel"}},
        {"needs its model", FinalPassState::needsModel(), "arrow.down.circle", {"final.title", "final.needsModel"},
         {"finalDownload", "finalCancel"}},
        {"needs consent", FinalPassState::needsConsent(), "exclamationmark.shield",
         {"final.title", "final.needsConsent"}, {"finalReviewSend", "finalUseThisMac", "finalCancel"}},
        {"done", FinalPassState::done(), "checkmark.circle", {"final.done"}, {}},
        {"cancelled", FinalPassState::cancelled(), "stop.circle", {"final.title", "final.cancelled"}, {"finalRestart"}},
        {"transcript exists", FinalPassState::failed(Kind::transcriptExists), "exclamationmark.triangle",
         {"final.title", "final.failed.exists"}, {}},
        {"unreadable audio", FinalPassState::failed(Kind::unreadableAudio), "exclamationmark.triangle",
         {"final.title", "final.failed.audio"}, {"finalRetry"}},
        {"server status", FinalPassState::failed({Kind::serverStatus, 502}), "exclamationmark.triangle",
         {"final.title", "final.failed.status"}, {"finalRetry", "finalUseThisMac"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new page for each case, so no pass or notice carries over from the one before.
        Page p(stoppedState());
        // The notice is read straight after this call without running the event loop, so the
        // presenter has to follow the queue at once.
        p.queue.setPasses({p.pass(c.state)});
        const QVariant notice = p.finalNotice();
        EXPECT_EQ(notice.toMap().value("symbol").toString(), c.symbol);
        EXPECT_EQ(noticeTexts(notice), c.texts);
        EXPECT_EQ(noticeActions(notice), c.actions);
    }
}

TEST(FinalPassNotice, ShowsProgressWithTheTimeLeft)
{
    Page p(stoppedState());
    FinalTranscriptQueue::Pass pass = p.pass(FinalPassState::running(FinalPassStage::transcribing(0.5)));
    // Half the work took 100 seconds, long enough for an estimate; at an even pace, about another
    // 100 seconds remain.
    pass.transcribingSince = kNow.addSecs(-100);
    p.queue.setPasses({pass});
    const QVariantList items = p.finalNotice().toMap().value("items").toList();
    // Stops here if there are no items, since items[0] below would read past the end.
    ASSERT_FALSE(items.isEmpty());
    EXPECT_EQ(items[0].toMap().value("title"), QStringLiteral("final.title"));
    EXPECT_EQ(items[0].toMap().value("detail"), QStringLiteral("final.percent · final.timeLeft"));
    // The second item carries the bare fraction for the bar. 0.5 is exact in binary, so a plain
    // comparison is enough.
    EXPECT_EQ(items[1].toMap().value("value").toDouble(), 0.5);

    // Four seconds in, there is no estimate yet.
    pass.transcribingSince = kNow.addSecs(-4);
    // The queue was given a copy, so the new start time counts only once the passes are set again.
    p.queue.setPasses({pass});
    EXPECT_EQ(p.finalNotice().toMap().value("items").toList()[0].toMap().value("detail"),
              QStringLiteral("final.percent"));
}

TEST(FinalPassNotice, AWaitingPassShowsItsModelsDownload)
{
    struct Case {
        const char* name;
        std::optional<ModelDownload> download;
        QStringList texts;
        QStringList actions;
    };
    const QStringList waits{"final.title", "final.needsModel"};
    // A running download without a fraction reads as starting, one at 0.25 as downloading. While
    // it runs, cancelling the download replaces both other buttons; after a failure or refusal
    // they return.
    const Case cases[] = {
        {"none yet", std::nullopt, waits, {"finalDownload", "finalCancel"}},
        {"starting", ModelDownload{ModelDownload::Running{}}, waits + QStringList{"final.downloadStarting"},
         {"finalCancelDownload"}},
        {"running", ModelDownload{ModelDownload::Running{0.25}}, waits + QStringList{"final.downloading"},
         {"finalCancelDownload"}},
        {"failed", ModelDownload{ModelDownload::Failed{QStringLiteral("HTTP 500")}},
         waits + QStringList{"final.downloadFailed"}, {"finalDownload", "finalCancel"}},
        {"refused", ModelDownload{ModelDownload::Refused{}}, waits + QStringList{"final.downloadRefused"},
         {"finalDownload", "finalCancel"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Page p(stoppedState());
        p.queue.setPasses({p.pass(FinalPassState::needsModel())});
        // Writes the entry straight into the queue without asking the store. With nullopt there is
        // no entry at all, which is the "none yet" case.
        if (c.download)
            p.queue.setDownload(FinalModel::turbo, *c.download);
        EXPECT_EQ(noticeTexts(p.finalNotice()), c.texts);
        EXPECT_EQ(noticeActions(p.finalNotice()), c.actions);
        // The download buttons name the pass's model.
        EXPECT_EQ(buttonArguments(p.finalNotice()).first(), QStringLiteral("turbo"));
    }
}

TEST(FinalPassNotice, TheDownloadButtonsStartAndCancelTheModelsDownload)
{
    Page p(stoppedState());
    p.queue.setPasses({p.pass(FinalPassState::needsModel())});
    p.page->act(QStringLiteral("finalDownload"), QStringLiteral("turbo"));
    p.page->act(QStringLiteral("finalDownload"), QStringLiteral("turbo"));
    // The store adds one promise per call, so a size of 1 shows that the second press did not
    // start a second download.
    EXPECT_EQ(p.models->downloads.size(), 1u);
    EXPECT_EQ(noticeActions(p.finalNotice()), QStringList{"finalCancelDownload"});

    p.page->act(QStringLiteral("finalCancelDownload"), QStringLiteral("turbo"));
    // The stub store ignores the cancellation token, so its future ends only here, and with
    // success. The queue must still drop the entry, and the check below polls because that may
    // happen later.
    p.models->endAll();
    // A cancelled download leaves no entry: the download button is back.
    EXPECT_TRUE(test::waitUntil([&] { return p.queue.downloads().empty(); }));
    EXPECT_EQ(noticeActions(p.finalNotice()), (QStringList{"finalDownload", "finalCancel"}));

    // A model name the queue does not know starts nothing.
    p.page->act(QStringLiteral("finalDownload"), QStringLiteral("tiny"));
    // endAll() emptied this list, so anything in it now would come from the unknown name.
    EXPECT_TRUE(p.models->downloads.empty());
}

TEST(FinalPassNotice, ABrokenModelIsOfferedForDownloadOnlyWhenTheQueueAllowsIt)
{
    Page p(stoppedState());
    FinalTranscriptQueue::Pass broken = p.pass(FinalPassState::failed(FinalPassFailure::Kind::model));
    // This flag is expected to reach the store as the second half of the removed pair below.
    broken.brokenTokenizer = false;
    p.queue.setPasses({broken});
    EXPECT_EQ(noticeTexts(p.finalNotice()), (QStringList{"final.title", "final.failed.load"}));
    EXPECT_EQ(noticeActions(p.finalNotice()), (QStringList{"finalRetry", "finalRedownload"}));

    // While any final model downloads, the repair waits.
    p.queue.setDownload(FinalModel::largeV3, ModelDownload{ModelDownload::Running{0.5}});
    EXPECT_EQ(noticeActions(p.finalNotice()), QStringList{"finalRetry"});

    // Replaces the running entry, so no download is in progress and the repair is allowed again.
    p.queue.setDownload(FinalModel::largeV3, ModelDownload{ModelDownload::Refused{}});
    p.page->act(QStringLiteral("finalRedownload"), p.files().audio());
    EXPECT_EQ(p.models->removed, (QList<std::pair<FinalModel, bool>>{{FinalModel::turbo, false}}));
    // The broken model is removed first and the stub store reports no model as present, so the
    // pass goes back to needing one. The single download counted next is the repair's own, as
    // setDownload() never reaches the store.
    EXPECT_EQ(p.queue.pass(p.files())->state, FinalPassState::needsModel());
    EXPECT_EQ(p.models->downloads.size(), 1u);
}

TEST(FinalPassNotice, ReviewAndSendAsksBeforeTheRecordingLeaves)
{
    Page p(stoppedState());
    SendWarningSheet& sheet = *p.page->sendWarning();
    // The server matters here: without one there is nothing to send and no sheet opens, as the
    // next test shows.
    p.queue.setPasses({p.pass(FinalPassState::needsConsent(), speechServer())});

    p.page->act(QStringLiteral("finalReviewSend"), p.files().audio());
    ASSERT_TRUE(sheet.showing());
    EXPECT_EQ(sheet.title(), QStringLiteral("send.titleRecording"));
    EXPECT_EQ(sheet.whatText(), QStringLiteral("send.whatRecording"));
    EXPECT_EQ(sheet.model(), QStringLiteral("whisper-1 \u00B7 Box"));
    EXPECT_EQ(sheet.address(), QStringLiteral("https://speech.example.com"));
    EXPECT_EQ(sheet.markText(), QStringLiteral("send.markRecording"));
    EXPECT_EQ(sheet.dontAskAgainText(), QStringLiteral("send.dontAskAgainRecording"));
    EXPECT_EQ(sheet.confirmText(), QStringLiteral("send.confirmRecording"));

    // A tick then a cancel: the pass keeps waiting, nothing is silenced, the box starts clear next time.
    sheet.setDontAskAgain(true);
    sheet.cancel();
    EXPECT_FALSE(sheet.showing());
    EXPECT_EQ(p.queue.pass(p.files())->state, FinalPassState::needsConsent());
    p.page->act(QStringLiteral("finalReviewSend"), p.files().audio());
    EXPECT_FALSE(sheet.dontAskAgain());

    // Send with the box ticked: the pass goes on and the warning is silenced.
    sheet.setDontAskAgain(true);
    sheet.send();
    EXPECT_FALSE(sheet.showing());
    // Checks just that the pass has left the consent state, not which state the queue chose next.
    EXPECT_NE(p.queue.pass(p.files())->state, FinalPassState::needsConsent());
    EXPECT_EQ(p.services.settings.silencedModels().size(), 1u);
}

TEST(FinalPassNotice, TheSendWarningGoesWithItsPass)
{
    Page p(stoppedState());
    SendWarningSheet& sheet = *p.page->sendWarning();

    // A pass on this machine has nothing to send: no sheet.
    p.queue.setPasses({p.pass(FinalPassState::needsConsent())});
    p.page->act(QStringLiteral("finalReviewSend"), p.files().audio());
    EXPECT_FALSE(sheet.showing());

    // Once the pass stops waiting for consent, the sheet goes, and a late send silences nothing.
    p.queue.setPasses({p.pass(FinalPassState::needsConsent(), speechServer())});
    p.page->act(QStringLiteral("finalReviewSend"), p.files().audio());
    ASSERT_TRUE(sheet.showing());
    // Changing the passes is enough to close the sheet; nobody presses cancel.
    p.queue.setPasses({p.pass(FinalPassState::cancelled(), speechServer())});
    EXPECT_FALSE(sheet.showing());
    sheet.setDontAskAgain(true);
    sheet.send();
    EXPECT_TRUE(p.services.settings.silencedModels().empty());
}

TEST(SendWarningSheet, ATranscriptSaysTheRecordingStays)
{
    const auto model = OffMacModel::make(QStringLiteral("llama"), OffMacPlace::ownServer, QStringLiteral("Box"),
                                         QUrl(QStringLiteral("https://text.example.com")));
    ASSERT_TRUE(model);
    const auto request = SendRequest::make(*model, SendRequest::TranscriptText{QStringLiteral("summary")}, 30);
    ASSERT_TRUE(request);
    bool sent = false;
    // The sheet needs no page, only this callback. sent becomes true only if the callback runs
    // with dontAskAgain false, so a send that never arrives and one with the box still ticked both
    // fail.
    SendWarningSheet sheet([&](const SendWarningSheet::Pending&, bool dontAskAgain) { sent = !dontAskAgain; });
    sheet.open(QStringLiteral("/m/a.wav"), *request);
    EXPECT_EQ(sheet.title(), QStringLiteral("send.titleText"));
    // For a transcript the mark text is two keys joined by a space, the first saying that the
    // recording stays.
    EXPECT_EQ(sheet.markText(), QStringLiteral("send.recordingStays send.markText"));
    EXPECT_EQ(sheet.dontAskAgainText(), QStringLiteral("send.dontAskAgainText"));
    EXPECT_EQ(sheet.confirmText(), QStringLiteral("send.confirmText"));
    // Ticked and unticked again: sent with false.
    sheet.setDontAskAgain(true);
    sheet.setDontAskAgain(false);
    sheet.send();
    EXPECT_TRUE(sent);
    EXPECT_FALSE(sheet.showing());
}

TEST(FinalPassNotice, ActionsGoToTheQueue)
{
    Page p(stoppedState());
    p.queue.setPasses({p.pass(FinalPassState::needsConsent())});
    p.page->act(QStringLiteral("finalCancel"), p.files().audio());
    // A cancelled pass stays in the queue, which is why its notice can still be shown. The assert
    // guards the dereference that follows.
    ASSERT_TRUE(p.queue.pass(p.files()));
    EXPECT_EQ(p.queue.pass(p.files())->state, FinalPassState::cancelled());
    EXPECT_EQ(p.finalNotice().toMap().value("symbol"), QStringLiteral("stop.circle"));
}

TEST(FinalPassNotice, TheOfferOfAnEarlierRunShowsWhileNoRecordingIsBusy)
{
    Page p(idleState());
    p.queue.setOfferLost(true);
    const FinalPassJob job(MeetingFiles(QStringLiteral("/m"), QStringLiteral("old")), kNow.addDays(-1),
                           TranscriptLanguage::en, FinalModel::largeV3, std::nullopt, false);
    // The same job twice is enough for the wording for several recordings, because two entries are
    // offered.
    p.queue.setOffered({job, job});
    // The order counts: the lost-offer warning comes first, so the offer is read at index 1 below.
    EXPECT_EQ(symbols(p.page->notices()), (QStringList{"exclamationmark.triangle", "text.badge.plus"}));
    EXPECT_EQ(noticeTexts(p.page->notices()[1]), (QStringList{"final.offerMany", "final.offerNote"}));

    auto busy = p.recorder.state;
    busy.phase = RecorderPhase::recording;
    p.recorder.setState(busy);
    EXPECT_FALSE(symbols(p.page->notices()).contains("text.badge.plus"));

    p.recorder.setState(idleState());
    // Later takes no argument and clears the whole offer, while the warning about the lost one
    // stays.
    p.page->act(QStringLiteral("finalOfferLater"));
    EXPECT_TRUE(p.queue.offered().isEmpty());
    EXPECT_EQ(symbols(p.page->notices()), QStringList{"exclamationmark.triangle"});
}

} // namespace
} // namespace vesmar

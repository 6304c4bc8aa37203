#include "PresenterFixture.h"

#include "app/RecorderPagePresenter.h"
#include "finalpass/FinalTranscriptQueue.h"

#include <gtest/gtest.h>

namespace vesmar {
namespace {

using namespace test;

// A queue whose passes and offers the test sets; nothing ever runs.
class StagedQueue final : public FinalTranscriptQueue {
public:
    explicit StagedQueue(QDateTime now)
        : FinalTranscriptQueue(Services{.now = [now] { return now; }})
    {
    }
    using FinalTranscriptQueue::setOffered;
    using FinalTranscriptQueue::setOfferLost;
    using FinalTranscriptQueue::setPasses;
    void setDownload(FinalModel model, ModelDownload download)
    {
        downloads_[model] = std::move(download);
        Q_EMIT downloadsChanged();
    }
};

const QDateTime kNow(QDate(2026, 1, 15), QTime(10, 45), Qt::UTC);

struct Page {
    PresenterServices services;
    StubRecorder recorder;
    StagedQueue queue{kNow};
    std::unique_ptr<RecorderPagePresenter> page;

    explicit Page(StubRecorder::State state)
    {
        recorder.state = std::move(state);
        page = std::make_unique<RecorderPagePresenter>(recorder, services.settings, RecorderPagePresenter::Actions{},
                                                       &queue);
    }

    MeetingFiles files() const { return *recorder.state.session->outcome->files; }

    FinalTranscriptQueue::Pass pass(FinalPassState state) const
    {
        return {FinalPassJob(files(), kNow.addSecs(-600), TranscriptLanguage::pl, FinalModel::turbo, std::nullopt, false),
                std::move(state)};
    }

    // The notice after the saved-files notice, or an empty one.
    QVariant finalNotice() const
    {
        const QVariantList notices = page->notices();
        for (qsizetype i = 0; i + 1 < notices.size(); ++i)
            if (noticeActions(notices[i]) == QStringList{"reveal"})
                return notices[i + 1];
        return {};
    }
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
    const Case cases[] = {
        {"loading", FinalPassState::running(FinalPassStage::loadingModel()), "waveform",
         {"final.title", "final.loading"}, {"finalCancel"}},
        {"at a server", FinalPassState::running(FinalPassStage::atServer()), "network",
         {"final.title", "final.atServer"}, {"finalCancel"}},
        {"waiting", FinalPassState::waiting(), "clock", {"final.title", "final.waiting"}, {"finalCancel"}},
        {"needs its model", FinalPassState::needsModel(), "arrow.down.circle", {"final.title", "final.needsModel"},
         {"finalCancel"}},
        {"needs consent", FinalPassState::needsConsent(), "exclamationmark.shield",
         {"final.title", "final.needsConsent"}, {"finalUseThisMac", "finalCancel"}},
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
        Page p(stoppedState());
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
    pass.transcribingSince = kNow.addSecs(-100);
    p.queue.setPasses({pass});
    const QVariantList items = p.finalNotice().toMap().value("items").toList();
    ASSERT_FALSE(items.isEmpty());
    EXPECT_EQ(items[0].toMap().value("title"), QStringLiteral("final.title"));
    EXPECT_EQ(items[0].toMap().value("detail"), QStringLiteral("final.percent · final.timeLeft"));
    EXPECT_EQ(items[1].toMap().value("value").toDouble(), 0.5);

    // Four seconds in, there is no estimate yet.
    pass.transcribingSince = kNow.addSecs(-4);
    p.queue.setPasses({pass});
    EXPECT_EQ(p.finalNotice().toMap().value("items").toList()[0].toMap().value("detail"),
              QStringLiteral("final.percent"));
}

TEST(FinalPassNotice, AWaitingPassOffersItsCancelOnlyWhileNoDownloadRuns)
{
    Page p(stoppedState());
    p.queue.setPasses({p.pass(FinalPassState::needsModel())});
    p.queue.setDownload(FinalModel::turbo, ModelDownload{ModelDownload::Running{0.25}});
    EXPECT_EQ(noticeTexts(p.finalNotice()), (QStringList{"final.title", "final.needsModel", "final.downloading"}));
    EXPECT_TRUE(noticeActions(p.finalNotice()).isEmpty());
    p.queue.setDownload(FinalModel::turbo, ModelDownload{ModelDownload::Failed{QStringLiteral("HTTP 500")}});
    EXPECT_EQ(noticeActions(p.finalNotice()), QStringList{"finalCancel"});
}

TEST(FinalPassNotice, ActionsGoToTheQueue)
{
    Page p(stoppedState());
    p.queue.setPasses({p.pass(FinalPassState::needsConsent())});
    p.page->act(QStringLiteral("finalCancel"), p.files().audio());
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
    p.queue.setOffered({job, job});
    EXPECT_EQ(symbols(p.page->notices()), (QStringList{"exclamationmark.triangle", "text.badge.plus"}));
    EXPECT_EQ(noticeTexts(p.page->notices()[1]), (QStringList{"final.offerMany", "final.offerNote"}));

    auto busy = p.recorder.state;
    busy.phase = RecorderPhase::recording;
    p.recorder.setState(busy);
    EXPECT_FALSE(symbols(p.page->notices()).contains("text.badge.plus"));

    p.recorder.setState(idleState());
    p.page->act(QStringLiteral("finalOfferLater"));
    EXPECT_TRUE(p.queue.offered().isEmpty());
    EXPECT_EQ(symbols(p.page->notices()), QStringList{"exclamationmark.triangle"});
}

} // namespace
} // namespace vesmar

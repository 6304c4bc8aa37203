#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include "app/FollowUps.h"

#include <QFutureInterface>

#include <gtest/gtest.h>

namespace vesmar {
namespace {

using namespace test;

// A notification service that takes everything at once and keeps what it was handed.
class TakingNotifications final : public NotificationCenterClient {
public:
    QList<MeetingNotification> posted;

    QFuture<NotificationPermission> authorizationStatus() override
    {
        return QtFuture::makeReadyFuture(NotificationPermission::allowed(true));
    }
    QFuture<bool> requestAuthorization() override { return QtFuture::makeReadyFuture(true); }
    QFuture<std::expected<void, NotificationPostError>> post(const MeetingNotification& notification) override
    {
        posted.append(notification);
        return QtFuture::makeReadyFuture(std::expected<void, NotificationPostError>());
    }
};

MeetingFiles meeting(const QString& stem)
{
    return MeetingFiles(QStringLiteral("/home/anna/Documents/Vesmar"), stem);
}

SavedMeeting saved(const QString& stem, TranscriptLanguage language = TranscriptLanguage::pl)
{
    return SavedMeeting{meeting(stem),
                        QDateTime(QDate(2026, 1, 15), QTime(9, 30), Qt::UTC),
                        language,
                        std::nullopt,
                        MeetingExtractsPlan(QStringLiteral("Agree the release date"), QStringList{QStringLiteral("tasks")}),
                        QStringLiteral("Release planning"),
                        SavedMeeting::Stopped{72, StopReason::sleep}};
}

// The follow-ups over recording stubs: the plan store fails or works as told, the meeting
// JSON reads as the test stages it.
struct Harness {
    TakingNotifications notifications;
    MeetingNotifier notifier{notifications, [] { return MeetingNotifier::Switches{}; },
                             [](const MeetingFiles& files) {
                                 return NotifiedMeeting{files, QStringLiteral("Release planning"), QDateTime()};
                             }};
    QStringList calls;
    bool planStores = true;
    QList<FinalPassJob> enqueued;
    std::optional<std::expected<MeetingExtractsDocument, ExtractsError>> document;
    bool queueAccepts = true;
    QList<std::pair<MeetingFiles, MeetingExtractsPlan>> queued;
    std::unique_ptr<FollowUps> followUps;

    Harness()
    {
        FollowUps::Services services;
        services.notifier = &notifier;
        services.noteSavedMeeting = [this](const SavedMeeting& s) { calls.append("note " + s.files.stem()); };
        services.savePlan = [this](const MeetingFiles& files, const MeetingExtractsPlan&) {
            calls.append("savePlan " + files.stem());
            return planStores;
        };
        services.finalChoice = [](TranscriptLanguage language) {
            return FinalChoice{language == TranscriptLanguage::en ? FinalModel::turbo : FinalModel::largeV3, std::nullopt};
        };
        services.enqueueFinalPass = [this](const FinalPassJob& job) {
            calls.append("enqueue " + job.files().stem());
            enqueued.append(job);
        };
        services.readExtracts = [this](const MeetingFiles& files) {
            calls.append("read " + files.stem());
            if (document)
                return *document;
            MeetingExtractsDocument empty;
            empty.files = files;
            return std::expected<MeetingExtractsDocument, ExtractsError>(empty);
        };
        services.queueExtracts = [this](const MeetingFiles& files, TranscriptLanguage, const MeetingExtractsPlan& plan) {
            calls.append("queueExtracts " + files.stem());
            queued.append({files, plan});
            return queueAccepts;
        };
        followUps = std::make_unique<FollowUps>(std::move(services));
    }

    FinalPassJob job(const QString& stem) const
    {
        return FinalPassJob(meeting(stem), QDateTime(QDate(2026, 1, 15), QTime(9, 30), Qt::UTC),
                            TranscriptLanguage::pl, FinalModel::largeV3, std::nullopt, false);
    }
};

TEST(FollowUps, ASavedRecordingIsNotifiedNotedPlannedAndQueuedForItsFinalPass)
{
    Harness h;
    h.followUps->meetingSaved(saved(QStringLiteral("a"), TranscriptLanguage::en));
    EXPECT_EQ(h.calls, (QStringList{"note a", "savePlan a", "enqueue a"}));
    ASSERT_EQ(h.enqueued.size(), 1);
    EXPECT_EQ(h.enqueued[0], FinalPassJob(meeting("a"), QDateTime(QDate(2026, 1, 15), QTime(9, 30), Qt::UTC),
                                          TranscriptLanguage::en, FinalModel::turbo, std::nullopt, false));
    EXPECT_TRUE(h.followUps->pendingExtractsPlans().isEmpty());
    // The notifier heard of it with the stop record the recorder gave.
    ASSERT_TRUE(waitUntil([&] { return !h.notifications.posted.isEmpty(); }));
    const auto* ended = std::get_if<MeetingNotification::RecordingEnded>(&h.notifications.posted[0].kind);
    ASSERT_NE(ended, nullptr);
    EXPECT_EQ(ended->duration, 72);
    EXPECT_EQ(ended->stopReason, StopReason::sleep);
}

TEST(FollowUps, AnImportIsOnlyQueued)
{
    Harness h;
    h.followUps->importSaved(saved(QStringLiteral("imported")));
    EXPECT_EQ(h.calls, QStringList{"enqueue imported"});
    QCoreApplication::processEvents();
    EXPECT_TRUE(h.notifications.posted.isEmpty());
}

TEST(FollowUps, APlanThatWasNotStoredWaitsFollowsRenamesAndIsAppliedAfterTheFinalPass)
{
    Harness h;
    h.planStores = false;
    h.followUps->meetingSaved(saved(QStringLiteral("a")));
    h.followUps->meetingSaved(saved(QStringLiteral("b")));
    ASSERT_EQ(h.followUps->pendingExtractsPlans().size(), 2);

    // Renamed before its pass ended: the entry goes with it, the other stays as it was.
    h.followUps->meetingMoved(meeting("a"), meeting("a_Release planning"));
    EXPECT_EQ(h.followUps->pendingExtractsPlans()[0].first, meeting("a_Release planning"));
    EXPECT_EQ(h.followUps->pendingExtractsPlans()[1].first, meeting("b"));

    // Its pass ends: the plan still cannot be stored, but the queue takes the extracts with it.
    h.calls.clear();
    h.followUps->transcriptWritten(h.job(QStringLiteral("a_Release planning")));
    EXPECT_EQ(h.calls, (QStringList{"read a_Release planning", "savePlan a_Release planning",
                                    "queueExtracts a_Release planning"}));
    ASSERT_EQ(h.queued.size(), 1);
    EXPECT_EQ(h.queued[0].second, saved(QStringLiteral("a")).plan);
    ASSERT_EQ(h.followUps->pendingExtractsPlans().size(), 1);
    EXPECT_EQ(h.followUps->pendingExtractsPlans()[0].first, meeting("b"));

    // Deleted before its pass: nothing of it is left behind.
    h.followUps->meetingDeleted(meeting("b"));
    EXPECT_TRUE(h.followUps->pendingExtractsPlans().isEmpty());
}

TEST(FollowUps, AfterTheFinalPass)
{
    struct Case {
        const char* name;
        bool planStores;      // when the pass ends
        bool hasExtracts;     // the meeting JSON already holds extracts
        bool unreadable;      // the meeting JSON does not read
        bool queueAccepts;
        QStringList calls;    // after "read"
        bool pendingLeft;
        const char* log;
    };
    const Case cases[] = {
        {"stored now and queued", true, false, false, true, {"savePlan a", "queueExtracts a"}, false, nullptr},
        {"refused by the queue", false, false, false, false, {"savePlan a", "queueExtracts a"}, true, nullptr},
        // A meeting that already has extracts starts none, and its waiting plan is dropped.
        {"extracts exist", true, true, false, true, {}, false, nullptr},
        {"unreadable", true, false, true, true, {}, true,
         "Extracts not started on their own: the meeting does not read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.planStores = false;
        h.followUps->meetingSaved(saved(QStringLiteral("a")));
        ASSERT_EQ(h.followUps->pendingExtractsPlans().size(), 1);
        h.planStores = c.planStores;
        h.queueAccepts = c.queueAccepts;
        if (c.unreadable) {
            h.document = std::unexpected(ExtractsError::notReadable(QStringLiteral("not JSON")));
        } else if (c.hasExtracts) {
            MeetingExtractsDocument document;
            document.extracts.append(MeetingExtract{ExtractDefinition::summary(), {}, 1, std::nullopt});
            h.document = document;
        }
        h.calls.clear();
        LogCapture log;
        h.followUps->transcriptWritten(h.job(QStringLiteral("a")));
        EXPECT_EQ(h.calls, QStringList{"read a"} + c.calls);
        EXPECT_EQ(h.followUps->pendingExtractsPlans().size(), c.pendingLeft ? 1 : 0);
        if (c.log) {
            EXPECT_EQ(log.count(QString::fromUtf8(c.log)), 1);
        }
    }
}

TEST(FollowUps, APassOfAMeetingWithoutAWaitingPlanUsesTheStoredOne)
{
    Harness h;
    MeetingExtractsDocument document;
    document.plan = MeetingExtractsPlan(std::nullopt, QStringList{QStringLiteral("decisions")});
    h.document = document;
    h.followUps->transcriptWritten(h.job(QStringLiteral("imported")));
    EXPECT_EQ(h.calls, (QStringList{"read imported", "queueExtracts imported"}));
    ASSERT_EQ(h.queued.size(), 1);
    EXPECT_EQ(h.queued[0].second, document.plan);
}

TEST(FollowUps, TheExtractsJobAfterAFinalPass)
{
    const ExtractTemplate risks = *ExtractTemplate::make(QStringLiteral("Risks"), QStringLiteral("List the risks."));
    const QString gone = QStringLiteral("template:budget");
    const ChosenModel model{BuiltInModel::extractsDefault};
    const QList<Segment> transcript{{0, 4.5, QStringLiteral("Hello")}, {4.5, 61.25, QStringLiteral("Bye")}};
    struct Case {
        const char* name;
        std::optional<QString> goal;
        std::optional<QStringList> chosen;
        QList<Segment> transcript;
        std::optional<QStringList> definitionIDs; // none: no job
        QStringList skipped;
        const char* log;
    };
    const Case cases[] = {
        {"built-in default set", QStringLiteral("  Agree the date \n"), std::nullopt, transcript,
         ExtractDefinition::builtInIDs(), {}, nullptr},
        {"template kept, one gone", std::nullopt, QStringList{QStringLiteral("tasks"), risks.id(), gone}, transcript,
         QStringList{QStringLiteral("tasks"), QStringLiteral("risks")}, {gone},
         "Extracts chosen for a meeting are no longer among the templates: 1"},
        {"empty transcript: nothing to write from", std::nullopt, QStringList{QStringLiteral("tasks")}, {}, std::nullopt,
         {}, "Extracts not started on their own: the final transcript is empty"},
        {"none left", std::nullopt, QStringList{gone}, transcript, std::nullopt, {},
         "Extracts not started on their own: none of those chosen is left"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        const auto job = extractsJobAfterFinalPass(meeting(QStringLiteral("a")), TranscriptLanguage::en,
                                                   MeetingExtractsPlan(c.goal, c.chosen), {risks}, model, c.transcript);
        ASSERT_EQ(job.has_value(), c.definitionIDs.has_value());
        if (c.log) {
            EXPECT_EQ(log.count(QString::fromUtf8(c.log)), 1);
        }
        if (!job)
            continue;
        QStringList ids;
        for (const ExtractDefinition& definition : job->definitions())
            ids.append(definition.id);
        EXPECT_EQ(ids, *c.definitionIDs);
        EXPECT_EQ(job->skippedTemplates(), c.skipped);
        EXPECT_EQ(job->files(), meeting(QStringLiteral("a")));
        EXPECT_EQ(job->language(), TranscriptLanguage::en);
        EXPECT_EQ(job->model(), model);
        EXPECT_EQ(job->goal(), c.goal ? std::optional(QStringLiteral("Agree the date")) : std::nullopt);
        EXPECT_EQ(job->duration(), c.transcript.isEmpty() ? 0 : 61.25);
    }
}

TEST(FollowUps, TheNotifierHearsOfPassesRenamesAndDeletions)
{
    Harness h;
    h.followUps->transcriptWritten(h.job(QStringLiteral("a")));
    ASSERT_TRUE(waitUntil([&] { return h.notifications.posted.size() == 1; }));
    EXPECT_TRUE(std::holds_alternative<MeetingNotification::TranscriptReady>(h.notifications.posted[0].kind));

    h.followUps->extractsWritten(meeting("a"), {ExtractDefinition::summary()});
    ASSERT_TRUE(waitUntil([&] { return h.notifications.posted.size() == 2; }));
    EXPECT_TRUE(std::holds_alternative<MeetingNotification::ExtractsReady>(h.notifications.posted[1].kind));

    h.followUps->meetingMoved(meeting("a"), meeting("b"));
    EXPECT_EQ(h.notifier.followMoves(meeting("a")), meeting("b"));
}

} // namespace
} // namespace vesmar

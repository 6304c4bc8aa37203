/*
 * Drives a MeetingNotifier against a scripted notification centre and checks two outcomes: the
 * calls the centre received, in order, and the notices the notifier kept for itself. The fixture
 * gives each of its tests a fresh notifier, client and set of switches, and a test changes the
 * client's script or the switches between events. Deliveries run asynchronously, so a test waits
 * for them to settle, or for a post to be held, before it compares what a delivery produced. The
 * last test stands apart and reads a damaged meeting record from disk.
 */
#include "notifications/MeetingNotifier.h"

#include "base/Tasks.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QPromise>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>
#include <memory>

namespace vesmar {
namespace {

// The system's side, scripted: statuses in turn, posts answered at once or held until the
// test lets them go.
class ScriptedClient final : public NotificationCenterClient {
public:
    // Must hold at least one entry before a status is read, because front() on an empty deque is
    // undefined. With {notAsked, denied} the first read gives notAsked and every later one denied.
    std::deque<NotificationPermission> statuses; // the last one repeats
    QStringList calls;
    bool holdPosts = false;
    // Applies only to posts answered at once; a held post succeeds when released, whatever is set
    // here.
    std::optional<NotificationPostError> postFailure;
    // Unanswered posts, oldest first. Keeping the promise here keeps its future pending, since a
    // QPromise destroyed before it finishes cancels its future.
    std::vector<std::shared_ptr<QPromise<std::expected<void, NotificationPostError>>>> held;

    QFuture<NotificationPermission> authorizationStatus() override
    {
        calls << QStringLiteral("status");
        const NotificationPermission status = statuses.front();
        if (statuses.size() > 1)
            statuses.pop_front();
        return readyFuture(status);
    }
    QFuture<bool> requestAuthorization() override
    {
        calls << QStringLiteral("ask");
        return readyFuture(true);
    }
    QFuture<std::expected<void, NotificationPostError>> post(const MeetingNotification& n) override
    {
        calls << QStringLiteral("post ") + n.identifier();
        auto promise = std::make_shared<QPromise<std::expected<void, NotificationPostError>>>();
        promise->start();
        // The future shares its state with the promise, so a result added later by releaseFirst
        // still reaches the caller.
        auto future = promise->future();
        if (holdPosts) {
            held.push_back(promise);
        } else {
            promise->addResult(postFailure ? std::expected<void, NotificationPostError>(std::unexpected(*postFailure))
                                           : std::expected<void, NotificationPostError>());
            promise->finish();
        }
        return future;
    }
    // Answers the oldest held post with success. The list must not be empty, so tests first wait
    // until a post is held.
    void releaseFirst()
    {
        auto promise = held.front();
        // Removed before finish(), which may run continuations: by then the list counts only posts
        // still unanswered. The local copy keeps the promise alive.
        held.erase(held.begin());
        promise->addResult(std::expected<void, NotificationPostError>());
        promise->finish();
    }
};

class Notifier : public ::testing::Test {
protected:
    ScriptedClient client;
    MeetingNotifier::Switches switches;
    // Declared last and so destroyed first, while the client and the switches its lambda reads
    // still exist.
    std::unique_ptr<MeetingNotifier> notifier;

    void SetUp() override
    {
        client.statuses = {NotificationPermission::allowed(true)};
        notifier = std::make_unique<MeetingNotifier>(
            client, [this] { return switches; },
            [](const MeetingFiles& files) {
                // Supplies a fixed title and start time, so the meetings named in these tests need
                // no files on disk.
                return NotifiedMeeting{files, QStringLiteral("Weekly"), QDateTime(QDate(2025, 3, 5), QTime(9, 0), QTimeZone::utc())};
            });
    }
    // Also true at once when nothing was queued, so it does not prove that a delivery took place;
    // tests check the calls or notices as well.
    bool settled() { return test::waitUntil([&] { return !notifier->isDelivering(); }); }
    static MeetingFiles files(const char* stem, const char* folder = "/home/me/Meetings")
    {
        return MeetingFiles(QString::fromLatin1(folder), QString::fromLatin1(stem));
    }
    static MeetingNotifier::SavedRecording saved(const char* stem, std::optional<MeetingNotifier::SavedRecording::Stop> stop)
    {
        return {files(stem), std::nullopt, QDateTime(QDate(2025, 3, 5), QTime(9, 0), QTimeZone::utc()), stop};
    }
    // Gives kind and stem in the order of the notices. The folder is left out, so equal stems from
    // two folders would look the same here.
    QStringList noticeKeys() const
    {
        QStringList keys;
        for (const ReadyNotice& notice : notifier->notices())
            keys << notice.notification.kindName() + QLatin1Char(' ') + notice.notification.meeting.files.stem();
        return keys;
    }
};

TEST_F(Notifier, SwitchesAndStopRecordsDecideWhatIsDelivered)
{
    switches.transcriptReady = false;
    notifier->transcriptReady(files("A"));
    notifier->recordingEnded(saved("B", std::nullopt)); // finished later from the journal
    EXPECT_FALSE(notifier->isDelivering());
    ASSERT_TRUE(settled());
    EXPECT_TRUE(client.calls.isEmpty());
    EXPECT_TRUE(notifier->notices().isEmpty());

    switches.recordingEnded = false;
    notifier->recordingEnded(saved("C", MeetingNotifier::SavedRecording::Stop{60, StopReason::sleep}));
    EXPECT_TRUE(client.calls.isEmpty());

    // Back to the default switches. The same meeting C is now posted, so the event dropped above
    // left nothing behind that blocks it.
    switches = {};
    notifier->recordingEnded(saved("C", MeetingNotifier::SavedRecording::Stop{60, StopReason::sleep}));
    ASSERT_TRUE(settled());
    EXPECT_EQ(client.calls, (QStringList{"status", "post recordingEnded:/home/me/Meetings/C"}));
}

TEST_F(Notifier, NeverAskedAsksOnceAndKeepsNoticesWhenRefused)
{
    client.statuses = {NotificationPermission::notAsked(), NotificationPermission::denied()};
    notifier->transcriptReady(files("A"));
    notifier->recordingEnded(saved("B", MeetingNotifier::SavedRecording::Stop{60, std::nullopt}));
    ASSERT_TRUE(settled());
    // A takes the first three calls: it reads notAsked, asks, then reads denied. B reads denied
    // and does not ask again. The client answers true to the request, yet it is the status read
    // afterwards that counts.
    EXPECT_EQ(client.calls, (QStringList{"status", "ask", "status", "status"}));
    EXPECT_EQ(notifier->permission(), NotificationPermission::denied());
    // A recording that ended never becomes a notice.
    EXPECT_EQ(noticeKeys(), QStringList{"transcriptReady A"});
}

TEST_F(Notifier, NoAlertsOrAFailedPostKeepAReadyNotice)
{
    client.statuses = {NotificationPermission::allowed(false)};
    notifier->transcriptReady(files("A"));
    ASSERT_TRUE(settled());
    EXPECT_EQ(noticeKeys(), QStringList{"transcriptReady A"});
    EXPECT_FALSE(client.calls.contains(QStringLiteral("post transcriptReady:/home/me/Meetings/A")));

    client.statuses = {NotificationPermission::allowed(true)};
    client.postFailure = NotificationPostError{NotificationPostError::Kind::noService, QStringLiteral("gone")};
    // Created after A's delivery has settled, so the count below covers B's failed post alone.
    test::LogCapture log;
    notifier->transcriptReady(files("B"));
    ASSERT_TRUE(settled());
    // A's notice stays although alerts are now allowed: a later delivery neither posts it nor
    // removes it.
    EXPECT_EQ(noticeKeys(), (QStringList{"transcriptReady A", "transcriptReady B"}));
    EXPECT_EQ(log.count(QStringLiteral("Notification not posted: NotificationPostError VesmarCore.Notifications.NotificationPostError 0")), 1);
}

TEST_F(Notifier, DeliveriesRunOneAfterAnotherInOrder)
{
    client.holdPosts = true;
    notifier->transcriptReady(files("A"));
    notifier->recordingEnded(saved("B", MeetingNotifier::SavedRecording::Stop{5, StopReason::failed}));
    ASSERT_TRUE(test::waitUntil([&] { return client.held.size() == 1; }));
    // Gives a second delivery started too early the chance to show itself in the calls before they
    // are compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(client.calls, (QStringList{"status", "post transcriptReady:/home/me/Meetings/A"}));
    EXPECT_TRUE(notifier->isDelivering());
    client.releaseFirst();
    // Four calls in all: a status and a post for A, then the same for B. The status is read anew
    // for each delivery.
    ASSERT_TRUE(test::waitUntil([&] { return client.held.size() == 1 && client.calls.size() == 4; }));
    EXPECT_EQ(client.calls.last(), QStringLiteral("post recordingEnded:/home/me/Meetings/B"));
    EXPECT_TRUE(notifier->isDelivering());
    client.releaseFirst();
    EXPECT_TRUE(settled());
}

TEST_F(Notifier, RenamesAreFollowedAndDeletionsForgotten)
{
    // A to B, then B to C: opening A opens C.
    notifier->meetingMoved(files("A"), files("B"));
    notifier->meetingMoved(files("B"), files("C"));
    notifier->openFromNotification(files("A"), MeetingPlace::transcript);
    ASSERT_TRUE(notifier->openRequest());
    EXPECT_EQ(notifier->openRequest()->files, files("C"));
    EXPECT_EQ(notifier->openRequest()->place, MeetingPlace::transcript);

    // An older request's acknowledgement leaves a newer one in place.
    const QUuid first = notifier->openRequest()->id;
    notifier->openFromNotification(files("X"), MeetingPlace::page);
    // The id belongs to the request for A, while the one for X is now current, so nothing is
    // cleared.
    notifier->openRequestHandled(first);
    ASSERT_TRUE(notifier->openRequest());
    notifier->openRequestHandled(notifier->openRequest()->id);
    EXPECT_FALSE(notifier->openRequest());

    // C deleted: only A to B remains.
    notifier->meetingDeleted(files("C"));
    EXPECT_EQ(notifier->followMoves(files("A")), files("B"));

    // Renamed back: nothing leads away from A.
    notifier->meetingMoved(files("B"), files("A"));
    // The earlier step from A to B must be gone, or together with B to A it would form a circle
    // with no end to follow.
    EXPECT_EQ(notifier->followMoves(files("A")), files("A"));
    EXPECT_EQ(notifier->followMoves(files("B")), files("A"));

    // A trailing "/" names the same folder.
    EXPECT_EQ(notificationKey(files("W", "/home/me/Meetings/")), notificationKey(files("W")));
    EXPECT_EQ(MeetingNotification({MeetingNotification::TranscriptReady{}, {files("W", "/home/me/Meetings/"), {}, {}}}).identifier(),
              QStringLiteral("transcriptReady:/home/me/Meetings/W"));
}

TEST_F(Notifier, NoticesFollowRenamesAndAreDismissed)
{
    client.statuses = {NotificationPermission::denied()};
    notifier->transcriptReady(files("A"));
    notifier->transcriptReady(files("D", "/elsewhere"));
    ASSERT_TRUE(settled());
    notifier->meetingMoved(files("A"), files("B"));
    EXPECT_EQ(noticeKeys(), (QStringList{"transcriptReady B", "transcriptReady D"}));

    // A rename while a delivery waits: the notice carries the new files.
    client.statuses = {NotificationPermission::allowed(true)};
    client.holdPosts = true;
    notifier->transcriptReady(files("Q"));
    notifier->transcriptReady(files("R"));
    ASSERT_TRUE(test::waitUntil([&] { return client.held.size() == 1; }));
    // Q's status was already read as allowed and its post is held, while R still waits its turn. R
    // will therefore read denied and become a notice, under its new name S; Q's post succeeds and
    // leaves none.
    client.statuses = {NotificationPermission::denied()};
    notifier->meetingMoved(files("R"), files("S"));
    client.releaseFirst();
    ASSERT_TRUE(settled());
    EXPECT_EQ(noticeKeys(), (QStringList{"transcriptReady B", "transcriptReady D", "transcriptReady S"}));

    // Matches by stem alone: D is in "/elsewhere", and no folder is given.
    notifier->dismissNoticesForStem(QStringLiteral("D"));
    EXPECT_EQ(noticeKeys(), (QStringList{"transcriptReady B", "transcriptReady S"}));
    notifier->dismissNotices(files("B", "/other"));
    EXPECT_EQ(noticeKeys().size(), 2) << "another folder is another meeting";
    // The notice now belongs to B, so opening A must follow the rename to find and dismiss it.
    notifier->openFromNotification(files("A"), MeetingPlace::transcript);
    EXPECT_EQ(noticeKeys(), QStringList{"transcriptReady S"});
    notifier->meetingDeleted(files("S"));
    EXPECT_TRUE(noticeKeys().isEmpty());
}

TEST_F(Notifier, ExtractsReplaceTheMeetingsTranscriptNoticeAndAskForAttention)
{
    client.statuses = {NotificationPermission::allowed(false)};
    notifier->extractsReady(files("A"), {});
    EXPECT_FALSE(notifier->isDelivering()) << "an empty list does nothing";
    notifier->transcriptReady(files("A"));
    notifier->transcriptReady(files("B"));
    notifier->extractsReady(files("A"), {ExtractDefinition::summary()});
    ASSERT_TRUE(settled());
    // A's transcript notice came first, but its replacement stands at the end, after B's.
    EXPECT_EQ(noticeKeys(), (QStringList{"transcriptReady B", "extractsReady A"}));
    const MeetingNotification& extracts = notifier->notices().last().notification;
    EXPECT_TRUE(extracts.wantsAttention());
    EXPECT_EQ(extracts.place(), MeetingPlace::extracts);

    switches.extractsReady = false;
    notifier->extractsReady(files("C"), {ExtractDefinition::tasks()});
    EXPECT_FALSE(notifier->isDelivering());
}

TEST_F(Notifier, RefreshReadsThePermission)
{
    client.statuses = {NotificationPermission::allowed(false)};
    // The permission is empty until a status has been read; creating the notifier does not fill
    // it.
    EXPECT_FALSE(notifier->permission());
    notifier->refreshPermission();
    ASSERT_TRUE(test::waitUntil([&] { return notifier->permission().has_value(); }));
    EXPECT_EQ(notifier->permission(), NotificationPermission::allowed(false));
    EXPECT_FALSE(client.calls.contains(QStringLiteral("ask")));
}

TEST(NotifiedMeeting, ReadsTheRecordOrFallsBackToTheStem)
{
    QTemporaryDir folder;
    const MeetingFiles unreadable(folder.path(), QStringLiteral("2025-03-05_0930_weekly"));
    QFile damaged(unreadable.json());
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("{ not json");
    // Closing flushes the buffered bytes, so the read below meets the damaged text and not an
    // empty file.
    damaged.close();
    const NotifiedMeeting meeting = NotifiedMeeting::read(unreadable);
    EXPECT_FALSE(meeting.title);
    // The stem carries no time zone, so the expected start is worked out in the system's own zone
    // and the test holds wherever it runs.
    const auto stem = StemName::parse(unreadable.stem(), QTimeZone::systemTimeZone());
    ASSERT_TRUE(stem) << "the fixture's stem must be a meeting stem";
    EXPECT_EQ(meeting.startedAt, stem->startedAt);
}

} // namespace
} // namespace vesmar

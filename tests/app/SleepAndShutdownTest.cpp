// The recorder model as the application composes it, with logind's sleep and shutdown
// notices over a private bus: a recording in progress is stopped and saved, and the
// inhibitors logind handed out are released. The microphone is a stub source.
#include "base/Tasks.h"
#include "recording/SessionDoubles.h"
#include "support/PrivateBus.h"
#include "support/TestSupport.h"

#include "app/QuitFlow.h"
#include "app/RecorderModelAdapter.h"
#include "app/SystemEvents.h"
#include "dbus/LogindSleep.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace vesmar {
namespace {

// logind's manager on a thread of its own (an inhibitor call blocks its caller until the
// answer): hands out the read end of a pipe per inhibitor and keeps the write ends.
class FakeLogind : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    // The logind thread has ended by the time this runs, so nothing appends meanwhile. The read
    // ends belong to the descriptors sent over the bus and are not closed here.
    ~FakeLogind() override
    {
        for (const auto& [what, fd] : inhibitors())
            ::close(fd);
    }
    // Gives a copy made under the lock: Inhibit() appends on the logind thread while the test
    // thread reads, and the caller can index the copy without holding the mutex.
    std::vector<std::pair<QString, int>> inhibitors() const
    {
        std::lock_guard lock(mutex_);
        return inhibitors_;
    }
    // Whether the application closed its end of the inhibitor.
    bool released(int index) const
    {
        const int fd = inhibitors().at(std::size_t(index)).second;
        ::signal(SIGPIPE, SIG_IGN);
        // The pipe tells whether anyone still holds the inhibitor: while a read end is open
        // anywhere the byte goes in and the answer is false; after the last one closes, write()
        // fails with EPIPE. SIGPIPE is ignored because its default action would end the test
        // process at that moment.
        const char byte = 0;
        return ::write(fd, &byte, 1) < 0 && errno == EPIPE;
    }

public Q_SLOTS:
    // Called over D-Bus on the logind thread. Of the arguments only the first is kept; a failed
    // pipe answers with an invalid descriptor and records nothing.
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString&, const QString&, const QString&)
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return {};
        {
            // Recorded before the reply leaves, so a client that holds its descriptor is already
            // in the list.
            std::lock_guard lock(mutex_);
            inhibitors_.emplace_back(what, fds[1]);
        }
        // The constructor duplicates the descriptor, so the original has to be closed: a read end
        // left open in this process would keep released() false for good.
        QDBusUnixFileDescriptor fd(fds[0]);
        ::close(fds[0]);
        return fd;
    }

private:
    mutable std::mutex mutex_;
    // What each inhibitor blocks and the write end of its pipe, in the order of the calls;
    // released() takes the position in this list.
    std::vector<std::pair<QString, int>> inhibitors_;
};

// No live speech model: the recording runs without a live transcript.
class NoLiveModel final : public Transcriber {
public:
    MeetingRecord::Model modelInfo() const override { return {"None", "", ""}; }
    bool modelPresent() const override { return false; }
    qint64 downloadBytes() const override { return 0; }
    QFuture<Result<void>> download(bool, Progress) override { return refused<void>(); }
    QFuture<Result<void>> moveToTrash(files::Trash) override { return refused<void>(); }
    QFuture<Result<void>> prepare(Progress) override { return refused<void>(); }
    QFuture<Result<std::shared_ptr<TranscriptEventStream>>> start(TranscriptLanguage) override
    {
        return refused<std::shared_ptr<TranscriptEventStream>>();
    }
    QFuture<Result<void>> feed(std::vector<float>) override { return refused<void>(); }
    QFuture<Result<void>> finish() override { return refused<void>(); }

private:
    // A future already finished with notPrepared, so a caller that tries the transcriber is
    // refused at once and waits for nothing.
    template <class T>
    static QFuture<Result<T>> refused()
    {
        return readyFuture(Result<T>(std::unexpected(TranscriberError::notPrepared)));
    }
};

// Joins two connections to one private bus: the service side plays logind, the client side is
// handed to the watches under test. The real recorder model writes into a temporary folder, and
// its saved meetings are collected for the checks.
class SleepAndShutdown : public testing::Test {
protected:
    void SetUp() override
    {
        // A skip leaves SetUp() here, but TearDown() still runs, with logind null and no model.
        if (bus.address().isEmpty())
            GTEST_SKIP() << "dbus-daemon did not start";
        logindThread.start();
        logind = new FakeLogind;
        logind->moveToThread(&logindThread);
        // Names of their own: a connection name used before stays bound to its old bus.
        service = QDBusConnection::connectToBus(bus.address(), QStringLiteral("sleep-test-logind"));
        ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.login1")));
        ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/login1"), logind,
                                           QDBusConnection::ExportAllSlots));
        client = QDBusConnection::connectToBus(bus.address(), QStringLiteral("sleep-test-app"));

        RecorderModel::Services services;
        services.transcriber = std::make_shared<NoLiveModel>();
        services.listDevices = [] { return std::vector<AudioInputDevice>{{"mic", "Desk mic", true}}; };
        // Keeps the source the model records from, so that record() can push samples into it;
        // source is null until the model asks for one.
        services.makeSource = [this](const QString&) {
            source = std::make_shared<test::StubSource>();
            return source;
        };
        services.meetingsFolder = [this] { return MeetingsFolder{dir.filePath("Meetings"), true}; };
        services.defaults = std::make_shared<MemoryDefaults>();
        services.journal = RecordingJournal{dir.filePath("recordings-in-progress.json")};
        services.levelMix = [](const MeetingFiles&) { return readyFuture(); };
        model = std::make_unique<RecorderModel>(std::move(services));
        model->onMeetingSaved = [this](const SavedMeeting& meeting) { saved.append(meeting); };
        recorder = std::make_unique<RecorderModelAdapter>(*model);
    }

    void TearDown() override
    {
        // The adapter goes before the model it was built on.
        recorder.reset();
        model.reset();
        if (logind)
            service.unregisterObject(QStringLiteral("/org/freedesktop/login1"));
        // The thread must have ended before its object is deleted from this one, and a QThread
        // destroyed while running aborts the program.
        logindThread.quit();
        logindThread.wait();
        delete logind;
        QDBusConnection::disconnectFromBus(QStringLiteral("sleep-test-logind"));
        QDBusConnection::disconnectFromBus(QStringLiteral("sleep-test-app"));
    }

    // A failed wait returns from this helper alone; the calling test goes on to its next check.
    void record()
    {
        model->start();
        ASSERT_TRUE(test::waitUntil([&] { return model->phase() == RecorderModel::Phase::recording; }));
        source->push(std::vector<float>(16000, 0.25f));
    }

    void announce(const char* member)
    {
        auto signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                 QStringLiteral("org.freedesktop.login1.Manager"),
                                                 QString::fromLatin1(member));
        // logind sends true before the sleep or shutdown and false afterwards.
        signal << true;
        service.send(signal);
    }

    bool savedInFull() const
    {
        return saved.size() == 1 && QFile::exists(saved[0].files.json()) && QFile::exists(saved[0].files.audio());
    }

    test::PrivateBus bus;
    QThread logindThread;
    FakeLogind* logind = nullptr;
    QDBusConnection service{QStringLiteral("none")};
    QDBusConnection client{QStringLiteral("none")};
    QTemporaryDir dir;
    std::shared_ptr<test::StubSource> source;
    std::unique_ptr<RecorderModel> model;
    std::unique_ptr<RecorderModelAdapter> recorder;
    QList<SavedMeeting> saved;
};

TEST_F(SleepAndShutdown, TheSystemSleepsOnlyAfterTheRecordingIsSaved)
{
    LogindSleep sleep(client);
    QtSessionTimer timer;
    SleepWatch watch(*recorder, sleep, timer);
    record();
    ASSERT_TRUE(test::waitUntil([&] { return watch.holdsLock(); }));
    ASSERT_EQ(logind->inhibitors().size(), 1u);
    EXPECT_EQ(logind->inhibitors()[0].first, QStringLiteral("sleep"));
    EXPECT_FALSE(logind->released(0));

    announce("PrepareForSleep");
    ASSERT_TRUE(test::waitUntil([&] { return model->phase() == RecorderModel::Phase::finished; }));
    EXPECT_TRUE(savedInFull());
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0].stopped->reason, StopReason::sleep);
    // A copy of the descriptor may still be open for a moment, so the probe is repeated until the
    // write fails.
    ASSERT_TRUE(test::waitUntil([&] { return logind->released(0); }));
    EXPECT_FALSE(watch.holdsLock());
}

TEST_F(SleepAndShutdown, TheShutdownWaitsForTheQuitFlowToSaveTheRecording)
{
    int terminated = 0;
    // Counts the request to end the program instead of ending it; the watch below reaches it
    // through the quit flow.
    QuitFlow quit(*recorder, [&] { ++terminated; });
    EndOfSessionWatch endOfSession(*recorder, client, [&] { quit.requestQuit(); });
    record();
    ASSERT_TRUE(test::waitUntil([&] { return endOfSession.holdsShutdownLock(); }));
    ASSERT_EQ(logind->inhibitors().size(), 1u);
    EXPECT_EQ(logind->inhibitors()[0].first, QStringLiteral("shutdown"));

    announce("PrepareForShutdown");
    ASSERT_TRUE(test::waitUntil([&] { return terminated == 1; }));
    EXPECT_TRUE(savedInFull());
    ASSERT_TRUE(test::waitUntil([&] { return logind->released(0); }));
    EXPECT_FALSE(endOfSession.holdsShutdownLock());
}

} // namespace
} // namespace vesmar

#include "SleepAndShutdownTest.moc"

// Recordings played into the null sink of the test's own PipeWire daemon, heard through the
// sink's monitor.
#include "PipeWireDaemons.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include "audio/AudioSource.h"
#include "ffmpeg/M4AEncoder.h"
#include "pipewire/PipeWireCaptureStream.h"
#include "pipewire/SystemAudioPlayback.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <mutex>

#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace vesmar {

namespace {

using test::PipeWireDaemons;

// Both the files written here and the monitor's capture use this rate, so a count of samples
// divided by it is a time in seconds: 24000 samples are 1.5 s.
constexpr int kRate = 16000;

// What the test sink plays, as 16 kHz mono.
class SinkMonitor {
public:
    // Returns false when either the connection or the stream cannot be made. The lock is held
    // until the function returns, so the stream is set up while the graph's loop stands still.
    bool start()
    {
        auto graph = PipeWireGraph::connect(QStringLiteral("test.monitor"));
        if (!graph)
            return false;
        graph_ = std::move(*graph);
        PipeWireGraph::Locker lock(*graph_);
        // A capture stream normally records from a source. With the capture-sink key and the sink
        // as its target it takes what that sink plays instead.
        pw_properties* props = pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Capture",
                                                 PW_KEY_NODE_NAME, "vesmar-test-monitor", PW_KEY_TARGET_OBJECT,
                                                 "vesmar-test-sink", PW_KEY_STREAM_CAPTURE_SINK, "true", nullptr);
        PipeWireCaptureStream::Handlers handlers;
        // The handler runs beside the test's thread, hence the mutex. Samples are only ever
        // appended, so an index into them stays valid as a mark in time for since().
        handlers.data = [this](std::span<const float> samples, const PipeWireCaptureStream::Format&) {
            std::lock_guard guard(mutex_);
            samples_.insert(samples_.end(), samples.begin(), samples.end());
        };
        stream_ = PipeWireCaptureStream::create(*graph_, "test monitor", props, {SPA_AUDIO_CHANNEL_MONO}, true,
                                                std::move(handlers));
        return stream_ != nullptr;
    }
    // The stream has to go under the lock and before its graph. The inner lock is released at the
    // end of the block, and graph_ is destroyed after that with the other members.
    ~SinkMonitor()
    {
        if (graph_) {
            PipeWireGraph::Locker lock(*graph_);
            stream_.reset();
        }
    }
    std::size_t size()
    {
        std::lock_guard guard(mutex_);
        return samples_.size();
    }
    // Returns a copy, so the caller can examine it while the capture goes on. A mark beyond the
    // end is clamped and gives an empty result.
    std::vector<float> since(std::size_t at)
    {
        std::lock_guard guard(mutex_);
        return {samples_.begin() + std::ptrdiff_t(std::min(at, samples_.size())), samples_.end()};
    }
    PipeWireGraph& graph() { return *graph_; }

private:
    std::unique_ptr<PipeWireGraph> graph_;
    std::unique_ptr<PipeWireCaptureStream> stream_;
    std::mutex mutex_;
    std::vector<float> samples_;
};

// The stretch from the first to the last 10 ms block with sound in it.
std::vector<float> sounding(const std::vector<float>& x)
{
    // A block is 160 samples, and a shorter rest at the end is not looked at. Quiet blocks between
    // sounding ones stay in the result: with sound in the blocks at 320, 480 and 800, the stretch
    // runs from 320 to 960. A gap in the playing therefore makes the result longer, which the test
    // of the late loop thread relies on.
    constexpr std::size_t block = kRate / 100;
    std::optional<std::size_t> first;
    std::size_t last = 0;
    for (std::size_t at = 0; at + block <= x.size(); at += block) {
        double sum = 0;
        for (std::size_t i = at; i < at + block; ++i)
            sum += double(x[i]) * x[i];
        if (std::sqrt(sum / block) > 0.05) {
            first = first.value_or(at);
            last = at + block;
        }
    }
    return first ? std::vector<float>(x.begin() + std::ptrdiff_t(*first), x.begin() + std::ptrdiff_t(last))
                 : std::vector<float>{};
}

// The tone's frequency: the median over blocks of 0.1 s, so that a block a loaded machine
// could not fill in time does not decide.
double frequencyOf(const std::vector<float>& x)
{
    // A block holds 1600 samples, or 44 periods of the 440 Hz tone. An incomplete last block is
    // dropped, and a stretch shorter than one block gives 0, which fails the callers' comparisons.
    std::vector<double> values;
    for (std::size_t at = 0; at + kRate / 10 <= x.size(); at += kRate / 10)
        values.push_back(test::zeroCrossingFrequency(std::span<const float>(x).subspan(at, kRate / 10), kRate));
    if (values.empty())
        return 0;
    // Only the middle element has to be in its sorted place. With an even count it is the upper of
    // the two middle ones: index 2 of 4.
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(values.size() / 2), values.end());
    return values[values.size() / 2];
}

// How long the sink played sound; a loaded machine may stretch or cut it a little.
void expectLasting(const std::vector<float>& heard, double seconds)
{
    // The fixed part matters for short stretches, the relative one for long ones: 0.25 s may be
    // off by 0.15 s, and 1.5 s by 0.4 s.
    EXPECT_NEAR(double(heard.size()) / kRate, seconds, 0.1 + 0.2 * seconds);
}

// Holds a thread of this process up for a while, as a busy machine may: a signal whose
// handler sleeps on that thread.
class ThreadHold {
public:
    static constexpr auto kHeld = std::chrono::milliseconds(400);

    // The thread of that name (as the kernel keeps it, 15 characters at most).
    static std::optional<pid_t> threadNamed(const QString& name)
    {
        // The entries of this folder are named after the thread ids of the process. The kernel
        // ends the name in comm with a newline, which is trimmed before comparing.
        const QDir tasks(QStringLiteral("/proc/self/task"));
        for (const QString& entry : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile comm(tasks.filePath(entry + QStringLiteral("/comm")));
            if (comm.open(QIODevice::ReadOnly) && QString::fromUtf8(comm.readAll()).trimmed() == name)
                return pid_t(entry.toInt());
        }
        return std::nullopt;
    }
    // Returns once the thread has been held and runs again; false if it could not be.
    static bool hold(pid_t thread)
    {
        struct sigaction action{};
        action.sa_handler = &ThreadHold::onSignal;
        sigemptyset(&action.sa_mask);
        struct sigaction saved{};
        if (sigaction(SIGUSR2, &action, &saved) != 0)
            return false;
        // Cleared before the signal is sent. The flag is still true from an earlier hold, and the
        // wait would otherwise end at once.
        released_ = false;
        // A signal's handler belongs to the whole process, but tgkill delivers to one given
        // thread. A signal sent to the process could be taken by another thread and leave the loop
        // running.
        const bool sent = syscall(SYS_tgkill, getpid(), thread, SIGUSR2) == 0;
        const bool released = sent && test::waitUntil([] { return released_.load(); }, std::chrono::seconds(20));
        // The former action comes back only after the wait, since the handler has to be in place
        // when the thread takes the signal.
        sigaction(SIGUSR2, &saved, nullptr);
        return released;
    }

private:
    static void onSignal(int)
    {
        const auto ns = std::chrono::nanoseconds(kHeld).count();
        // 400 ms become 0 s and 400000000 ns; the split keeps the nanoseconds below one second, as
        // nanosleep demands.
        timespec left{time_t(ns / 1000000000), long(ns % 1000000000)};
        // When another signal interrupts the sleep, nanosleep puts the remaining time into left,
        // and the loop sleeps just that rest.
        while (nanosleep(&left, &left) != 0) {
        }
        released_ = true;
    }
    // Static because a signal handler is given no object, and atomic because the held thread sets
    // it while the test's thread polls it.
    static inline std::atomic<bool> released_ = false;
};

class SystemAudioPlaybackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The daemons come first, since the monitor and the playback find the private daemon
        // through the variables their constructor sets. A skip here returns from SetUp, and the
        // test's body does not run.
        daemons_ = std::make_unique<PipeWireDaemons>();
        if (!daemons_->isRunning())
            GTEST_SKIP() << "no PipeWire daemon in this environment: " << daemons_->whyNotRunning().toStdString();
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(monitor_.start());
        // The monitor runs once the sink does.
        ASSERT_TRUE(test::waitUntil([&] { return monitor_.size() >= kRate / 10; }, std::chrono::seconds(20)));
    }
    // The playback goes while its daemon still runs, so that closing its stream is not mistaken
    // for a lost output.
    void TearDown() override
    {
        playback_.reset();
        daemons_.reset();
    }

    QString tone(const QString& name, double seconds)
    {
        const QString path = dir_.filePath(name);
        test::writeWavFile(path, test::sineWave(440, seconds, kRate), kRate, 1, test::WavSampleFormat::pcm16);
        return path;
    }
    void open(const QString& path)
    {
        auto opened = SystemAudioPlayback::open(path);
        ASSERT_TRUE(opened) << opened.error().text.toStdString();
        playback_ = *opened;
        // The end has to be reported on the application's thread, which is also why ends_ needs no
        // lock. The state is read inside the callback to show that stoppedBeforeEnd() is already
        // right at that moment, not just some time later.
        playback_->setOnEnd([this](PlaybackEnd end) {
            EXPECT_EQ(QThread::currentThread(), qApp->thread());
            ends_.push_back(end);
            stoppedEarlyAtEnd_ = playback_->stoppedBeforeEnd();
        });
    }
    // Plays until the playback reports its end; what the sink played meanwhile.
    std::vector<float> playToEnd()
    {
        // The mark is taken before playing starts, so the result holds nothing from an earlier
        // run. Clearing ends_ lets a test call this repeatedly without the wait seeing the
        // previous end.
        const std::size_t from = monitor_.size();
        ends_.clear();
        EXPECT_TRUE(playback_->play());
        EXPECT_TRUE(playback_->isPlaying());
        EXPECT_TRUE(test::waitUntil([&] { return !ends_.empty(); }, std::chrono::seconds(30)));
        // The monitor hears the end a little later than the playback hands it over.
        const std::size_t heard = monitor_.size();
        // Waits for another 3200 samples, or 0.2 s, to let the tail arrive. The outcome is not
        // checked: after a timeout the samples heard so far are used, and sounding() cuts the
        // silence off.
        test::waitUntil([&] { return monitor_.size() >= heard + kRate / 5; }, std::chrono::seconds(5));
        return sounding(monitor_.since(from));
    }

    std::unique_ptr<PipeWireDaemons> daemons_;
    QTemporaryDir dir_;
    SinkMonitor monitor_;
    std::shared_ptr<SystemAudioPlayback> playback_;
    std::vector<PlaybackEnd> ends_;
    // Starts as true so that a test expecting false also fails when the callback never ran.
    bool stoppedEarlyAtEnd_ = true;
};

TEST_F(SystemAudioPlaybackTest, PlaysARecordingToItsEnd)
{
    open(tone("meeting.wav", 1.5));
    // An exact comparison works because 1.5 s are 24000 whole samples and 1.5 has an exact binary
    // value.
    EXPECT_EQ(playback_->duration(), 1.5);
    EXPECT_EQ(playback_->currentTime(), 0);
    EXPECT_FALSE(playback_->stoppedBeforeEnd());

    const std::vector<float> heard = playToEnd();
    EXPECT_EQ(ends_, std::vector<PlaybackEnd>{PlaybackEnd::finished});
    EXPECT_FALSE(stoppedEarlyAtEnd_);
    EXPECT_FALSE(playback_->isPlaying());
    EXPECT_EQ(playback_->currentTime(), 1.5);
    EXPECT_FALSE(playback_->stoppedBeforeEnd());

    expectLasting(heard, 1.5);
    EXPECT_NEAR(frequencyOf(heard), 440, 440 * 0.01);
    EXPECT_GT(test::amplitudeAt(heard, 440, kRate), 0.2);
}

TEST_F(SystemAudioPlaybackTest, FasterSpeedsKeepThePitch)
{
    open(tone("meeting.wav", 2));
    for (float rate : {1.5f, 2.0f}) {
        SCOPED_TRACE(rate);
        playback_->setRate(rate);
        EXPECT_EQ(playback_->rate(), rate);
        // The first pass leaves the position at the end, so the second has to be wound back before
        // it can play anything.
        playback_->setCurrentTime(0);
        const std::vector<float> heard = playToEnd();
        EXPECT_EQ(ends_, std::vector<PlaybackEnd>{PlaybackEnd::finished});
        // 2 s last about 1.33 s at speed 1.5 and 1 s at speed 2. Playing at normal speed would
        // take 2 s and miss both tolerances.
        expectLasting(heard, 2 / rate);
        // Merely feeding the samples faster would raise the tone to 660 or 880 Hz; the 1 % allowed
        // is 4.4 Hz.
        EXPECT_NEAR(frequencyOf(heard), 440, 440 * 0.01);
    }
}

// A loop thread held up for longer than a couple of the output's cycles leaves no gap in what
// is heard, at any speed.
TEST_F(SystemAudioPlaybackTest, ALateLoopThreadLeavesNoGap)
{
    constexpr double seconds = 2;
    open(tone("meeting.wav", seconds));
    // The name is exactly 15 characters long, the most the kernel keeps, so it can be compared
    // whole.
    const std::optional<pid_t> loopThread = ThreadHold::threadNamed(QStringLiteral("vesmar.playback"));
    ASSERT_TRUE(loopThread);
    for (float rate : {1.0f, 2.0f}) {
        SCOPED_TRACE(rate);
        playback_->setRate(rate);
        playback_->setCurrentTime(0);
        // The steps of playToEnd() are written out here because the hold has to fall between the
        // first sound and the end.
        const std::size_t from = monitor_.size();
        ends_.clear();
        ASSERT_TRUE(playback_->play());
        // Held once the sink plays the tone.
        ASSERT_TRUE(test::waitUntil([&] { return !sounding(monitor_.since(from)).empty(); }, std::chrono::seconds(20)));
        ASSERT_TRUE(ThreadHold::hold(*loopThread));
        ASSERT_TRUE(test::waitUntil([&] { return !ends_.empty(); }, std::chrono::seconds(30)));
        const std::size_t heard = monitor_.size();
        test::waitUntil([&] { return monitor_.size() >= heard + kRate / 5; }, std::chrono::seconds(5));
        // At speed 2 the tone lasts 1 s and may measure up to 1.1 s. Silence for the 400 ms of the
        // hold would bring it to about 1.4 s.
        const std::vector<float> played = sounding(monitor_.since(from));
        EXPECT_EQ(ends_, std::vector<PlaybackEnd>{PlaybackEnd::finished});
        // A gap stretches the tone by as long as the thread was held.
        EXPECT_LT(double(played.size()) / kRate, seconds / rate + 0.1);
        EXPECT_NEAR(frequencyOf(played), 440, 440 * 0.01);
    }
}

TEST_F(SystemAudioPlaybackTest, PauseKeepsThePositionAndSeekingMovesIt)
{
    open(tone("meeting.wav", 3));
    ASSERT_TRUE(playback_->play());
    ASSERT_TRUE(test::waitUntil([&] { return playback_->currentTime() > 0.3; }));
    playback_->pause();
    EXPECT_FALSE(playback_->isPlaying());
    const double paused = playback_->currentTime();
    EXPECT_LT(paused, 3);
    // Stopped short with no end reported: more than half a second before the end.
    EXPECT_TRUE(playback_->stoppedBeforeEnd());
    // Gives anything still queued for this thread the chance to run; it must not move the paused
    // position.
    QCoreApplication::processEvents();
    EXPECT_EQ(playback_->currentTime(), paused);

    playback_->setCurrentTime(2.75);
    EXPECT_EQ(playback_->currentTime(), 2.75);
    // Only 0.25 s are left, less than the half second that counts as stopping early, although
    // nothing has played from here yet.
    EXPECT_FALSE(playback_->stoppedBeforeEnd());
    const std::vector<float> heard = playToEnd();
    EXPECT_EQ(ends_, std::vector<PlaybackEnd>{PlaybackEnd::finished});
    // Between 0.1 and 0.4 s pass, which shows that playing began at the new position and not at
    // the paused one or the start.
    expectLasting(heard, 0.25);
}

TEST_F(SystemAudioPlaybackTest, DataThatDoesNotDecodeEndsThePlaying)
{
    const QString path = dir_.filePath("meeting.m4a");
    ASSERT_TRUE(writeM4A(path, test::sineWave(440, 3, kRate), kRate));
    // Only the audio data inside the file is damaged. What describes the recording stays readable,
    // so opening works and the full duration of 3 s is still reported.
    ASSERT_TRUE(test::spoilMiddle(path, "mdat", 200));
    open(path);
    EXPECT_EQ(playback_->duration(), 3);

    test::LogCapture log;
    const std::vector<float> heard = playToEnd();
    EXPECT_EQ(ends_, std::vector<PlaybackEnd>{PlaybackEnd::undecodable});
    EXPECT_TRUE(stoppedEarlyAtEnd_);
    EXPECT_TRUE(playback_->stoppedBeforeEnd());
    EXPECT_FALSE(playback_->isPlaying());
    EXPECT_EQ(log.count("The system player cannot decode a meeting's recording: FFmpegError FFmpeg "), 1);
    // What decoded before the damage was played.
    EXPECT_GT(double(heard.size()) / kRate, 0.5);

    // Pausing keeps the end; only the next start clears it.
    playback_->pause();
    EXPECT_TRUE(playback_->stoppedBeforeEnd());
}

TEST_F(SystemAudioPlaybackTest, AnOutputThatGoesAwayStopsThePlaying)
{
    // Long enough that the recording does not reach its own end while the sink is being destroyed,
    // which would report finished instead of stopped.
    open(tone("meeting.wav", 20));
    ASSERT_TRUE(playback_->play());
    ASSERT_TRUE(test::waitUntil([&] { return playback_->currentTime() > 0.3; }));

    std::optional<std::uint32_t> sink;
    {
        // The daemon assigns node ids as it runs, so the sink's is looked up by its name. The
        // block lets go of the graph's lock before the waiting below.
        PipeWireGraph::Locker lock(monitor_.graph());
        for (const PipeWireNode& node : monitor_.graph().snapshot().nodes) {
            if (node.name == QLatin1String("vesmar-test-sink"))
                sink = node.id;
        }
    }
    ASSERT_TRUE(sink);
    // Capturing starts before the sink is destroyed, so the message cannot be missed.
    test::LogCapture log;
    daemons_->launch(QStringLiteral("pw-cli"), {QStringLiteral("destroy"), QString::number(*sink)});
    ASSERT_TRUE(test::waitUntil([&] { return !ends_.empty(); }, std::chrono::seconds(20)));
    EXPECT_EQ(ends_, std::vector<PlaybackEnd>{PlaybackEnd::stopped});
    EXPECT_FALSE(playback_->isPlaying());
    EXPECT_TRUE(playback_->stoppedBeforeEnd());
    EXPECT_EQ(log.count("The system player ended a meeting's recording unsuccessfully (.wav)"), 1);
}

TEST(SystemAudioPlaybackWithoutDaemon, OpensButDoesNotPlay)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("meeting.wav");
    test::writeWavFile(path, test::sineWave(440, 1, kRate), kRate, 1);
    // A null value means the variable was not set, and it is then removed again rather than set to
    // an empty one. This happens before the first assertion, so a failure cannot leave the wrong
    // daemon's name to later tests.
    const QByteArray saved = qgetenv("PIPEWIRE_REMOTE");
    qputenv("PIPEWIRE_REMOTE", "vesmar-no-such-daemon");
    test::LogCapture log;
    auto opened = SystemAudioPlayback::open(path);
    if (saved.isNull())
        qunsetenv("PIPEWIRE_REMOTE");
    else
        qputenv("PIPEWIRE_REMOTE", saved);
    ASSERT_TRUE(opened);
    EXPECT_EQ((*opened)->duration(), 1);
    EXPECT_EQ(log.count("The system player did not prepare a meeting's recording (.wav)"), 1);
    // The recording opened and knows its duration, but there is no output to play to, so play()
    // refuses. Seeking works on the position alone and still takes effect.
    EXPECT_FALSE((*opened)->play());
    EXPECT_FALSE((*opened)->isPlaying());
    (*opened)->setCurrentTime(0.5);
    EXPECT_EQ((*opened)->currentTime(), 0.5);

    const auto missing = SystemAudioPlayback::open(dir.filePath("gone.m4a"));
    ASSERT_FALSE(missing);
    // The system's error number arrives negated: ENOENT is 2 on Linux, so the text ends in -2.
    EXPECT_EQ(errorLogText(missing.error()), QStringLiteral("FFmpegError FFmpeg %1").arg(-ENOENT));
}

} // namespace

} // namespace vesmar

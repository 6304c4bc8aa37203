// A call recorded through the recorder model from a real PipeWire daemon of the test's own:
// a virtual microphone and a named fake call application, the three WAV files and the JSON.
#include "PipeWireDaemons.h"
#include "support/TestSupport.h"

#include "app/RecorderModelAdapter.h"
#include "audio/WAVReader.h"
#include "meetings/MeetingRecord.h"
#include "pages/recorder/RecorderPagePresenter.h"
#include "pipewire/CallApps.h"
#include "pipewire/CallAudioSource.h"
#include "pipewire/MicrophoneSource.h"
#include "pipewire/PipeWireGraph.h"
#include "recorder/RecorderModel.h"
#include "settings/AppSettings.h"

#include <QTemporaryDir>

#include <gmock/gmock.h>

#include <atomic>
#include <cmath>

namespace vesmar {
namespace {

using namespace std::chrono_literals;
using test::PipeWireDaemons;

// Root mean square of the samples. The sum is kept in double so that long tracks lose no
// precision, and an empty span gives 0 instead of a division by zero.
double rmsOf(std::span<const float> x)
{
    double sum = 0;
    for (float v : x)
        sum += double(v) * v;
    return x.empty() ? 0 : std::sqrt(sum / double(x.size()));
}

// One tone file takes two ways into the recording: a first player feeds the loopback that poses as
// the microphone, a second plays to the null sink under the call application's name. The model
// records both for 2.5 s, and the files and the journal are then checked against each other.
TEST(RecorderPipeWire, CallRecordingWritesThreeTracksAndTheRecord)
{
    // Comes before anything that connects, because its constructor points the PipeWire variables
    // of this process at the private daemon. Declared first, it is also destroyed last, after the
    // model and its sources.
    PipeWireDaemons daemons;
    if (!daemons.isRunning())
        GTEST_SKIP() << "no PipeWire daemon in this environment: " << daemons.whyNotRunning().toStdString();
    QTemporaryDir dir;
    // The players run once and do not loop, so the 30 s have to cover finding the devices,
    // starting the model and the 2.5 s recorded.
    const QString tone = dir.filePath("tone.wav");
    test::writeWavFile(tone, test::sineWave(440, 30, 48000, 0.5f), 48000, 1);

    const QString micID = QStringLiteral("vesmar-test-mic");
    // What is played into vesmar-test-mic-in comes out of vesmar-test-mic, which has the class of
    // a source and so is listed like a real microphone.
    daemons.launch(QStringLiteral("pw-loopback"),
                   {QStringLiteral("-m"), QStringLiteral("[ MONO ]"),
                    QStringLiteral("--capture-props=media.class=Audio/Sink node.name=vesmar-test-mic-in"),
                    QStringLiteral("--playback-props=media.class=Audio/Source node.name=vesmar-test-mic "
                                   "node.description=\"Test microphone\"")});
    // The loopback's nodes appear some time after its process has started. The device's id is its
    // node name, which is what lets the test select it below.
    ASSERT_TRUE(test::waitUntil([&] {
        const auto devices = AudioInputDevices::all();
        return std::any_of(devices.begin(), devices.end(), [&](const AudioInputDevice& d) { return d.id == micID; });
    }));
    daemons.launch(QStringLiteral("pw-play"), {QStringLiteral("--target"), QStringLiteral("vesmar-test-mic-in"), tone});
    // play() hands the name over as application.name and the bundleID as the process binary. The
    // list of call applications has to give back an equal CallApp from these two properties.
    const CallApp app{QStringLiteral("vesmar-fake-call"), QStringLiteral("Fake Call")};
    daemons.play(tone, app.name, app.bundleID);
    ASSERT_TRUE(test::waitUntil([&] { return !CallApps::list().empty(); }));

    // Devices, sources and applications are the real ones on the private daemon, while settings
    // stay in memory and the journal and meetings go to the temporary folder. The folder's lambda
    // holds a reference to dir, which therefore has to outlive the model.
    RecorderModel::Services services;
    services.listDevices = [] { return AudioInputDevices::all(); };
    services.makeSource = [](const QString& id) { return std::make_shared<MicrophoneSource>(id); };
    services.makeCallSource = [](const CallScope& scope) { return std::make_shared<CallAudioSource>(scope); };
    services.listCallApps = [] { return CallApps::list(); };
    services.meetingsFolder = [&] { return MeetingsFolder{dir.filePath("Meetings"), true}; };
    services.defaults = std::make_shared<MemoryDefaults>();
    services.journal = RecordingJournal{dir.filePath("state/recordings-in-progress.json")};
    RecorderModel model(std::move(services));
    std::vector<SavedMeeting> saved;
    model.onMeetingSaved = [&](const SavedMeeting& m) { saved.push_back(m); };

    model.setSelectedDeviceID(micID);
    model.setCallScope(CallScope::app(app));
    model.setRecordsCall(true);
    // The player that feeds the microphone is an application too.
    EXPECT_THAT(model.callApps(), ::testing::Contains(app));
    model.setTitle(QStringLiteral("Call"));
    auto started = model.start();
    ASSERT_TRUE(test::waitForFuture(started, 20s));
    // A finished future only says that starting is over, not that it worked, so the phase decides
    // and the failure's text goes into the message.
    ASSERT_EQ(model.phase(), RecorderModel::Phase::recording)
        << (model.startFailure() ? model.startFailure()->text.toStdString() : std::string());
    // The journal has one entry while the recording is in progress; the last check of this test
    // expects it to be empty again after the save.
    ASSERT_EQ(model.journal()->read().size(), 1);
    // Half a second more than the length demanded of the files below, so that a slow first buffer
    // does not fail the test.
    ASSERT_TRUE(test::waitUntil([&] { return model.session()->elapsed() >= 2.5; }, 30s));
    auto stopped = model.stop();
    ASSERT_TRUE(test::waitForFuture(stopped, 60s));
    ASSERT_EQ(model.phase(), RecorderModel::Phase::finished);

    ASSERT_EQ(saved.size(), 1u);
    const MeetingFiles files = saved[0].files;
    EXPECT_TRUE(files.stem().endsWith("_Call"));
    const auto mix = readAppWAVSamples(files.audio());
    const auto call = readAppWAVSamples(files.callAudio());
    const auto mic = readAppWAVSamples(files.micAudio());
    ASSERT_TRUE(mix && call && mic);
    // The files are read at 16 kHz, so two seconds are 32000 samples. The equal sizes that follow
    // show that the three tracks cover the same stretch of time.
    EXPECT_GE(mix->size(), 2u * 16000);
    EXPECT_EQ(mix->size(), call->size());
    EXPECT_EQ(mix->size(), mic->size());
    // Both tracks carry their tone in the second half, after the graph has settled.
    const auto tail = [](const std::vector<float>& x) { return std::span<const float>(x).subspan(x.size() / 2); };
    // The tone is a sine of amplitude 0.5, with an RMS of about 0.35. The limit of 0.1 leaves room
    // for changes of level on the way but fails on a silent track.
    EXPECT_GT(rmsOf(tail(*call)), 0.1);
    EXPECT_GT(rmsOf(tail(*mic)), 0.1);

    const auto record = MeetingRecord::read(files.json());
    ASSERT_TRUE(record);
    // The record holds bare file names built on the stem, not paths, and the call's track is the
    // one with the suffix "system".
    EXPECT_EQ(record->audioFile, files.stem() + ".wav");
    EXPECT_EQ(record->callAudioFile, files.stem() + ".system.wav");
    EXPECT_EQ(record->micAudioFile, files.stem() + ".mic.wav");
    EXPECT_EQ(record->title, "Call");
    EXPECT_FALSE(record->stopReason);
    EXPECT_TRUE(model.journal()->read().isEmpty());
}

// Counts the clients that connect to the daemon, through a connection of its own.
class ClientCount {
public:
    // Only clients added once the listener is set are counted: the test expects 0 although this
    // object's own connection is a client as well. When connecting fails, graph_ stays null and
    // works() tells so.
    ClientCount()
    {
        auto graph = PipeWireGraph::connect(QStringLiteral("test.clients"));
        if (!graph)
            return;
        graph_ = std::move(*graph);
        PipeWireGraph::Locker lock(*graph_);
        graph_->setListener([this](const PipeWireGraph::Change& change) {
            if (change.type == PipeWireGraph::ObjectType::client && change.kind == PipeWireGraph::Change::Kind::added)
                ++added_;
        });
    }
    // The listener captures this object, so it is taken out under the graph's lock before the
    // members go; a late change could otherwise count into a destroyed added_.
    ~ClientCount()
    {
        if (graph_) {
            PipeWireGraph::Locker lock(*graph_);
            graph_->setListener(nullptr);
        }
    }
    bool works() const { return graph_ != nullptr; }
    int added() const { return added_; }

private:
    std::unique_ptr<PipeWireGraph> graph_;
    // Atomic because the listener raises it while added() reads it without the graph's lock.
    std::atomic_int added_{0};
};

// Nothing is played into this loopback, so its microphone delivers silence. The fixed node name
// lets a second launch bring back a device with the same id.
QProcess* launchMicrophone(PipeWireDaemons& daemons)
{
    return daemons.launch(QStringLiteral("pw-loopback"),
                          {QStringLiteral("-m"), QStringLiteral("[ MONO ]"),
                           QStringLiteral("--capture-props=media.class=Audio/Sink node.name=vesmar-quiet-mic-in"),
                           QStringLiteral("--playback-props=media.class=Audio/Source node.name=vesmar-quiet-mic "
                                          "node.description=\"Quiet microphone\"")});
}

bool microphoneListed(const QString& id)
{
    const auto devices = AudioInputDevices::all();
    return std::any_of(devices.begin(), devices.end(), [&](const AudioInputDevice& d) { return d.id == id; });
}

// A recording keeps its one connection for as long as it runs, while the page shows its
// notices (a silent microphone's offers another one, built on every tick) and after the
// microphone went away and came back.
TEST(RecorderPipeWire, ARecordingOpensNoConnectionsWhileThePageFollowsIt)
{
    PipeWireDaemons daemons;
    if (!daemons.isRunning())
        GTEST_SKIP() << "no PipeWire daemon in this environment: " << daemons.whyNotRunning().toStdString();
    QTemporaryDir dir;
    const QString micID = QStringLiteral("vesmar-quiet-mic");
    QProcess* microphone = launchMicrophone(daemons);
    ASSERT_TRUE(test::waitUntil([&] { return microphoneListed(micID); }));

    RecorderModel::Services services;
    services.listDevices = [] { return AudioInputDevices::all(); };
    services.makeSource = [](const QString& id) { return std::make_shared<MicrophoneSource>(id); };
    services.meetingsFolder = [&] { return MeetingsFolder{dir.filePath("Meetings"), true}; };
    services.defaults = std::make_shared<MemoryDefaults>();
    services.limits = InputLimits(1s, 2s, 1, 40, 60);
    RecorderModel model(std::move(services));
    // The adapter refers to the model and the page to the adapter and the settings, so they are
    // declared in this order and destroyed in the reverse one.
    RecorderModelAdapter recorder(model);
    AppSettings settings(std::make_shared<MemoryDefaults>(), dir.path(), nullptr);
    RecorderPagePresenter page(recorder, settings, {});
    // A notice of the given symbol offers the microphones.
    const auto offersMicrophones = [&](const QString& symbol) {
        // Looks for a notice with the symbol that has a menu among its items. The symbol is what
        // tells the silent microphone's notice from that of the missing one.
        for (const QVariant& notice : page.notices())
            for (const QVariant& item : notice.toMap().value("items").toList())
                if (item.toMap().value("kind") == QLatin1String("menu") && notice.toMap().value("symbol") == symbol)
                    return true;
        return false;
    };
    const QString silent = QStringLiteral("mic.slash"), gone = QStringLiteral("exclamationmark.triangle");

    model.setSelectedDeviceID(micID);
    ASSERT_TRUE(test::waitForFuture(model.start(), 20s));
    ASSERT_EQ(model.phase(), RecorderModel::Phase::recording)
        << (model.startFailure() ? model.startFailure()->text.toStdString() : std::string());
    ASSERT_TRUE(test::waitUntil([&] { return offersMicrophones(silent); }, 20s));

    // Makes a new counter for the span, so clients that connected earlier, such as the loopback
    // launched by the test, are left out. The condition that stays false turns the wait into a
    // pause of the full span.
    const auto connectsWhileRecording = [&](std::chrono::milliseconds span) {
        ClientCount clients;
        // Without this check a counter that failed to connect would report 0 and the test would
        // pass for the wrong reason.
        EXPECT_TRUE(clients.works());
        (void)test::waitUntil([] { return false; }, span);
        return clients.added();
    };
    EXPECT_EQ(connectsWhileRecording(3s), 0);

    // The microphone goes and comes back under its name; the recording takes it up again.
    PipeWireDaemons::end(microphone);
    ASSERT_TRUE(test::waitUntil([&] { return !microphoneListed(micID); }));
    model.refreshDevices(); // as the device watch does
    // This notice has to be seen before the microphone returns. Otherwise the silent notice left
    // from the first part could satisfy the last wait without the recording having noticed the
    // loss.
    ASSERT_TRUE(test::waitUntil([&] { return offersMicrophones(gone); }, 20s));
    microphone = launchMicrophone(daemons);
    ASSERT_TRUE(test::waitUntil([&] { return microphoneListed(micID); }));
    model.refreshDevices();
    ASSERT_TRUE(test::waitUntil([&] { return offersMicrophones(silent); }, 30s));
    EXPECT_EQ(connectsWhileRecording(3s), 0);

    ASSERT_TRUE(test::waitForFuture(model.stop(), 60s));
}

} // namespace
} // namespace vesmar

// The speakers analysis controls of a meeting page against a scripted speaker engine.
#include "PresenterFixture.h"

#include "knowledgebase/MeetingFixtures.h"
#include "meetings/MeetingTestFiles.h"
#include "pages/meeting/SpeakersControls.h"
#include "speakers/RememberedVoices.h"
#include "speakers/ScriptedSpeakerEngine.h"
#include "speakers/SpeakersModel.h"
#include "texts/Formats.h"
#include "texts/Texts.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vesmar {
namespace {

using namespace test;

// Runs the real speakers model on meeting files in a temporary folder, with an engine whose
// answers the test gives by hand.
class SpeakersControlsTest : public ::testing::Test {
protected:
    // The two transcript lines end at 3 seconds and the recording has 16000 samples for each of
    // those seconds, so text and sound cover the same span.
    MeetingFiles meeting(const QString& stem)
    {
        const MeetingFiles files(dir.path(), stem);
        QJsonObject object = meetingWithFinal({{0, 1.5, "Hello"}, {1.5, 3, "Hi"}});
        object.insert("audioFile", QString(stem + ".wav"));
        vesmar::test::writeMeeting(files, object);
        writeFile(files.audio(), appWav(16000 * 3));
        return files;
    }

    QTemporaryDir dir;
    ScriptedSpeakerEngine engine;
    RememberedVoices remembered{dir.path() + "/voices.json"};
    FixedClock clock;
    // Declared last because it is built on the engine, the remembered voices and the clock above,
    // and so it is also destroyed before them.
    SpeakersModel model{engine, remembered, nullptr, clock};
};

TEST_F(SpeakersControlsTest, WithoutASpeakersModelNothingShows)
{
    SpeakersControls controls(nullptr, MeetingFiles(dir.path(), "a"));
    EXPECT_FALSE(controls.available());
    EXPECT_FALSE(controls.buttonEnabled());
    EXPECT_TRUE(controls.notices().isEmpty());
    // Asking for the sheet without a model is ignored: showing() stays false.
    controls.setShowing(true);
    EXPECT_FALSE(controls.showing());
}

TEST_F(SpeakersControlsTest, TheButtonSaysWhyItCannotStart)
{
    SpeakersControls controls(&model, meeting("2025-03-04_0930_Standup"));
    struct Case {
        bool hasVoices, recordingRuns, passMayWrite;
        const char* text;
        bool enabled;
        const char* help;
    };
    // The words follow hasVoices, while either of the other two flags disables the button. A
    // running recording gives its reason as help; a pass that may write disables the button
    // without one. No interface texts are loaded here, so a text comes back as its ID.
    const Case cases[] = {
        {false, false, false, "speakers.analyze", true, ""},
        {true, false, false, "speakers.analyzeAgain", true, ""},
        {false, true, false, "speakers.analyze", false, "speakers.duringRecording"},
        {false, false, true, "speakers.analyze", false, ""},
    };
    for (const Case& c : cases) {
        controls.setState(c.hasVoices, c.recordingRuns, c.passMayWrite);
        EXPECT_EQ(controls.buttonText(), c.text);
        EXPECT_EQ(controls.buttonEnabled(), c.enabled) << c.text << c.help;
        EXPECT_EQ(controls.buttonHelp(), c.help);
    }
}

TEST_F(SpeakersControlsTest, TheSheetStartsTheAnalysisAndTheNoticeFollowsIt)
{
    const MeetingFiles mine = meeting("2025-03-04_0930_Standup");
    SpeakersControls controls(&model, mine);
    // Both pages share one model, so a run started from the first is noticed by the second.
    SpeakersControls other(&model, meeting("2025-03-04_1100_Review"));

    controls.setShowing(true);
    ASSERT_TRUE(controls.showing());
    const QVariantList options = controls.peopleOptions();
    // One entry for unknown, one divider and nine counts from 2 to 10 make 11, which puts the
    // count 2 at index 2.
    ASSERT_EQ(options.size(), 11) << "unknown, a divider, then 2 to 10 without a call track";
    EXPECT_EQ(options.first().toMap().value("text"), "speakers.peopleUnknown");
    EXPECT_EQ(options[2].toMap().value("value"), 2);
    EXPECT_EQ(controls.people(), std::nullopt);
    // Until a count is chosen people() is empty; the 3 set here must arrive unchanged in the
    // engine's call.
    controls.setPeopleValue(3);
    ASSERT_TRUE(controls.canStart());
    controls.start();
    EXPECT_FALSE(controls.showing());
    ASSERT_TRUE(waitUntil([&] { return !engine.diarizeCalls.empty(); }));
    EXPECT_EQ(engine.diarizeCalls.back().people, 3);

    // Only this meeting's page shows the progress; the other meeting's button says why not.
    ASSERT_EQ(controls.notices().size(), 1);
    EXPECT_EQ(symbols(controls.notices()), QStringList{"person.2.wave.2"});
    EXPECT_EQ(noticeTexts(controls.notices().first()), QStringList{"speakers.running"});
    EXPECT_EQ(noticeActions(controls.notices().first()), QStringList{"speakersCancel"});
    EXPECT_TRUE(other.notices().isEmpty());
    EXPECT_FALSE(other.buttonEnabled());
    EXPECT_EQ(other.buttonHelp(), "speakers.otherRunning");
    EXPECT_FALSE(controls.buttonEnabled());
    EXPECT_EQ(controls.buttonHelp(), "");

    // Cancelling is a request: the run ends here when the engine's call is answered with a
    // CancellationError, and a cancelled run leaves no notice behind.
    controls.act("speakersCancel");
    engine.diarizeCalls.back().answer(std::unexpected(SpeakerEngineFailure(CancellationError{})));
    ASSERT_TRUE(waitUntil([&] { return !model.analyzing(); }));
    EXPECT_TRUE(controls.notices().isEmpty());
    EXPECT_TRUE(other.buttonEnabled());
}

TEST_F(SpeakersControlsTest, WithoutTheModelTheSheetOffersItsDownload)
{
    // The engine changes first, then checkModel() lets the model notice it; in the other order the
    // model would still count as present.
    engine.present = false;
    model.checkModel();
    SpeakersControls controls(&model, meeting("2025-03-04_0930_Standup"));
    ASSERT_TRUE(waitUntil([&] { return controls.needsModel(); }));
    EXPECT_FALSE(controls.canStart());
    const QVariantMap download = controls.download();
    EXPECT_EQ(download.value("state"), "offer");
    EXPECT_EQ(download.value("button"), "models.downloadSize");
    // Starting the download turns the same map from an offer into a running state with a text of
    // its own.
    controls.downloadModel();
    ASSERT_TRUE(waitUntil([&] { return controls.download().value("state") == "running"; }));
    EXPECT_EQ(controls.download().value("text"), "final.downloading");
}

// The sheet and the models pane name one size for the one file.
TEST_F(SpeakersControlsTest, TheOfferNamesTheSizeTheModelsPaneShows)
{
    // A bare ID would not show the size, so both sides are compared as English texts.
    switchInterfaceLanguage(InterfaceLanguage::en);
    engine.present = false;
    model.checkModel();
    SpeakersControls controls(&model, meeting("2025-03-04_0930_Standup"));
    ASSERT_TRUE(waitUntil([&] { return controls.needsModel(); }));
    EXPECT_EQ(controls.download().value("button").toString(),
              localizedFormat(QStringLiteral("models.downloadSize"), byteCountText(SpeakersModel::downloadSize)));
    // Back to bare IDs, which the other tests of this fixture expect.
    removeInterfaceTexts();
}

} // namespace
} // namespace vesmar

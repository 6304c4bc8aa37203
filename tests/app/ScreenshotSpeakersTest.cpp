// The tour's speakers chapter from a stage where the demo meeting has its final transcript
// and a hand-edited ".md", and the demo data the chapter writes.
#include "ScreenshotPlay.h"

#include "Screenshots/DemoMeetings.h"
#include "Screenshots/DemoSpeakers.h"
#include "Screenshots/FinalPassStubs.h"
#include "Screenshots/ScreenshotStage.h"
#include "Screenshots/SpeakersChapter.h"

#include "finalpass/FinalModel.h"
#include "finalpass/FinalTranscript.h"
#include "finalpass/FinalTranscriptFile.h"
#include "meetings/MeetingJSON.h"
#include "notifications/MeetingNotifier.h"
#include "settings/AppSettings.h"
#include "speakers/RememberedVoices.h"
#include "speakers/SpeakersModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace vesmar::Screenshots {
namespace {

// What the earlier chapters leave: the demo meetings listed, the final transcript of
// 2026-12-04_1002 and a note added to its ".md" by hand.
MainTask<StepResult> finalTranscript(Stage& s, bool editedByHand)
{
    if (auto seeded = seedDemoMeetings(s); !seeded)
        co_return seeded;
    // Set before the meeting is looked up below, so that the stage's list refers to the folder the
    // demo meetings were written to.
    s.listFolder.value = s.listMeetings;
    const MeetingFiles files = listed(s, demoSpeakersStem());
    auto start = stemStart(demoSpeakersStem());
    if (!start)
        co_return std::unexpected(start.error());
    // The creation time comes from the meeting's stem and not from the clock, so repeated runs
    // write the same transcript.
    const FinalTranscript final{.model = finalModel::recordModel(FinalModel::largeV3),
                                .segments = demoFinalSegments(),
                                .createdAt = start->toUTC()};
    // The edit adds "final" to the meeting's JSON and keeps its other fields. The ".md" is then
    // written from the same segments, so the two files agree until the note is added.
    if (auto edited = MeetingJSON::edit(files.json(), [&](QJsonObject& json) {
            json.insert("final", final.toJson());
            return true;
        });
        !edited)
        co_return unexpected("no final transcript");
    if (!FinalTranscriptFile::write(final.segments, files, *start, std::nullopt, QTimeZone::systemTimeZone()))
        co_return unexpected("no .md");
    // Without the hand edit the condition stops at its first part and the file is not opened. With
    // it, the note goes to the end of the text just written, and the file object flushes it when
    // the coroutine ends, before the next step starts.
    QFile md(files.transcript());
    if (editedByHand && (!md.open(QIODevice::Append) || md.write("\nNotatka dopisana ręcznie.\n") <= 0))
        co_return unexpected("the .md was not edited");
    co_return StepResult{};
}

// The state the chapter leaves for the chapters after it.
MainTask<StepResult> checkLeftState(Stage& s)
{
    // The document is loaded from disk again, so this checks what the chapter saved and not what
    // its windows last showed.
    const MeetingFiles files = listed(s, demoSpeakersStem());
    const auto document = CorrectionDocument::load(files, std::nullopt);
    // The order of the tests matters: each part is read only after the one before it is known to
    // exist.
    if (!document || !document->speakers || document->speakers->voices.size() != 2)
        co_return unexpected("not two call voices");
    if (document->sides.size() != 5 || !document->validAssignments().empty())
        co_return unexpected("sides or assignments");
    if (QFile::exists(files.callAudio()) || s.settings->thisIsMe())
        co_return unexpected("a call track or a name is left");
    if (s.voices->voices().size() != 1 || s.voices->voices().front().name != demoVoiceName())
        co_return unexpected("the remembered voices");
    if (!s.speakers->modelPresent() || s.speakers->analyzing())
        co_return unexpected("the speaker model");
    if (s.notifier->notices().size() != 1)
        co_return unexpected("the notices");
    co_return StepResult{};
}

// After the first fourteen steps: the speaker model absent, no analysis, one remembered voice.
MainTask<StepResult> checkVoicesLeft(Stage& s)
{
    // Here the model has to be absent, while checkLeftState wants it present: the second part of
    // the chapter brings it back.
    if (s.speakers->modelPresent() || s.speakers->analyzing())
        co_return unexpected("the speaker model");
    // The size is tested first, since front() on an empty list is undefined.
    if (s.voices->voices().size() != 1 || s.voices->voices().front().name != demoVoiceName())
        co_return unexpected("the remembered voices");
    co_return StepResult{};
}

// Plays the chapter's steps from `from` up to `to` but those named in `left`, after the
// preparing step, then the check.
void playPart(qsizetype from, qsizetype to, StepAction prepare, StepAction check, const QStringList& left = {})
{
    // The range is half open: `to` is the first step not played. The check runs as a last step
    // because the stage exists only during the run.
    QTemporaryDir dir;
    std::vector<Step> chapter = speakersChapter();
    std::vector<Step> list{step("01-prepared", Window::main, std::move(prepare))};
    // Steps are matched by the part of the name before the first dash, so leaving out "311" does
    // not leave out "311a". They are copied, not moved, because their names and windows are needed
    // again after the run.
    for (qsizetype i = from; i < to; ++i)
        if (!left.contains(chapter[std::size_t(i)].name.section('-', 0, 0)))
            list.push_back(chapter[std::size_t(i)]);
    list.push_back(step("99-left", Window::main, std::move(check)));
    const StepResult result = playSteps(list, dir.path(), dir.filePath("work"));
    ASSERT_TRUE(result.has_value()) << result.error().textForm().toStdString();
    for (qsizetype i = from; i < to; ++i) {
        const Step& step = chapter[std::size_t(i)];
        if (left.contains(step.name.section('-', 0, 0)))
            continue;
        const QImage image(dir.filePath(step.name + ".png"));
        ASSERT_FALSE(image.isNull()) << step.name.toStdString();
        // The sheets are drawn alone, narrower than the main window and the panes.
        const bool sheet = step.window == Window::speakersSheet || step.window == Window::nameVoice
                        || step.window == Window::segmentPerson;
        // One comparison covers both directions: a sheet has to be narrower than 1040 pixels, and
        // any other window must not be.
        EXPECT_EQ(image.width() < 1040, sheet) << step.name.toStdString();
    }
}

// The position of a step is what playPart works with, so a step added or moved here also shifts
// the split at 14 used by the two tests below.
TEST(ScreenshotSpeakers, TheChapterHasItsStepsInTheToursOrder)
{
    QStringList names;
    for (const Step& step : speakersChapter())
        names << step.name.section('-', 0, 0);
    // Counted from zero, 311b is at 13 and 312 at 14. The tour's order is not the numeric one: 320
    // to 331 come between 313 and 314.
    EXPECT_EQ(names.join(' '), "300 301 302 303 304 305 306 307 308 309 310 311 311a 311b 312 313 320 321 322 323 "
                               "324 325 326 327 328 329 330 331 314 315 316 317 318 319");
}

TEST(ScreenshotSpeakers, VoicesSheetsAndTheHeldAnalysis)
{
    // Plays 300 to 311b. The lambda is there to pass the flag, as a step's action takes the stage
    // alone.
    playPart(0, 14, [](Stage& s) { return finalTranscript(s, true); }, &checkVoicesLeft);
}

TEST(ScreenshotSpeakers, CallSidesPersonsAndNotices)
{
    // This lambda is itself a coroutine and captures nothing. Captures would live in the lambda
    // object and not in the coroutine's frame, and could be gone when it resumes.
    const auto prepared = [](Stage& s) -> MainTask<StepResult> {
        if (auto edited = co_await finalTranscript(s, true); !edited)
            co_return edited;
        // The model-server chapter leaves a folder where the final-pass journal was.
        if (!QDir().mkpath(s.finalList))
            co_return unexpected("no journal folder");
        // This part starts at 312 without the fourteen steps before it, so the corrections are
        // written here, after the final transcript they belong to.
        co_return co_await writeDemoCorrections(s);
    };
    // The end is taken from the chapter itself, so steps added at its end are played too.
    playPart(14, qsizetype(speakersChapter().size()), prepared, &checkLeftState);
}

// Without the hand edit the chapter's first check fails, after the speakers were written.
TEST(ScreenshotSpeakers, AnUneditedMarkdownIsNoticed)
{
    QTemporaryDir dir;
    // Two steps are enough: the preparation without the note, then the chapter's first step, which
    // has to fail on finding the ".md" unedited.
    std::vector<Step> list{step("01-unedited", Window::main, [](Stage& s) { return finalTranscript(s, false); }),
                           speakersChapter().front()};
    const StepResult result = playSteps(list, dir.path(), dir.filePath("work"));
    ASSERT_FALSE(result.has_value());
    // The run wraps the step's message in an error of its own, so the text is searched for and not
    // compared whole.
    EXPECT_TRUE(result.error().textForm().contains("the .md edited in step 121 was not noticed"))
        << result.error().textForm().toStdString();
}

TEST(ScreenshotSpeakers, DemoSidesFollowTheSegments)
{
    const auto sides = [](std::initializer_list<QJsonValue> values) { return QJsonArray(values); };
    const QJsonValue me("me"), them("them"), none(QJsonValue::Null);
    // The fourth segment has no side, which is written as null and not left out, so that index i
    // in the sides still belongs to segment i. Three segments give the first three entries of the
    // same pattern.
    EXPECT_EQ(demoSides(6), sides({me, me, them, none, them, them}));
    EXPECT_EQ(demoSides(3), sides({me, me, them}));
    EXPECT_EQ(demoSides(0), QJsonArray());
}

TEST(ScreenshotSpeakers, DemoSidesNeedAFinalTranscript)
{
    QTemporaryDir dir;
    const MeetingFiles files(dir.path(), "2026-12-04_1002");
    struct Case {
        QByteArray json;
        const char* failure; // none: written
        QJsonArray sides;
    };
    const QJsonValue me("me"), them("them");
    // An empty "final" object counts as a transcript with no segments and gets an empty list of
    // sides. A missing "final", or one that is an array, counts as no transcript and is refused.
    const std::vector<Case> cases{
        {R"({"final": {"segments": [{}, {}, {}]}, "language": "pl"})", nullptr, QJsonArray{me, me, them}},
        {R"({"final": {}})", nullptr, QJsonArray{}},
        {R"({"language": "pl"})", "the meeting has no final transcript", {}},
        {R"({"final": []})", "the meeting has no final transcript", {}},
        {R"([1, 2])", "the JSON is not an object", {}},
    };
    for (const Case& c : cases) {
        QFile file(files.json());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.json);
        file.close();
        const StepResult result = writeDemoSides(files);
        // The file is opened again by its path after the call, so this reads what is on disk now
        // even if the writing replaced the file.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray after = file.readAll();
        file.close();
        if (c.failure) {
            ASSERT_FALSE(result.has_value()) << c.json.toStdString();
            EXPECT_TRUE(result.error().textForm().contains(c.failure)) << result.error().textForm().toStdString();
            // A refused file has to stay the same byte for byte, not merely hold equal JSON.
            EXPECT_EQ(after, c.json);
            continue;
        }
        ASSERT_TRUE(result.has_value()) << result.error().textForm().toStdString();
        const auto object = MeetingJSON::read(files.json());
        ASSERT_TRUE(object.has_value());
        const QJsonObject final = object->value("final").toObject();
        EXPECT_EQ(final.value("sides").toArray(), c.sides) << c.json.toStdString();
        EXPECT_TRUE(final.value("echoRemoved").toBool());
        // Fields outside "final" have to survive the rewriting; the first case is the one that
        // gets here with a language.
        if (c.json.contains("language")) {
            EXPECT_EQ(object->value("language").toString(), "pl");
        }
    }
}

// Each run adds ten voices under new ids; forgetting by name leaves the others.
TEST(ScreenshotSpeakers, DemoRememberedVoicesComeAndGoByName)
{
    QTemporaryDir dir;
    RememberedVoices voices(dir.filePath("voices.json"));
    // One voice outside the demo set, so that forgetting has something it must leave alone.
    ASSERT_TRUE(voices.remember(demoVoiceName(), {1, 0, 0}, QDateTime()).has_value());
    ASSERT_TRUE(demoRememberedVoices(voices).has_value());
    ASSERT_TRUE(demoRememberedVoices(voices).has_value());
    // The one voice from before and two runs of ten. The set of ids below has to be just as large,
    // so no id is used twice even though the second run repeats the names.
    EXPECT_EQ(voices.count(), 21);
    QSet<QString> ids;
    for (const RememberedVoice& voice : voices.voices())
        ids.insert(voice.id);
    EXPECT_EQ(ids.size(), 21);
    ASSERT_TRUE(forgetDemoRememberedVoices(voices).has_value());
    // One call removes both runs' voices, twenty in all. The count is asserted before front() is
    // read.
    ASSERT_EQ(voices.count(), 1);
    EXPECT_EQ(voices.voices().front().name, demoVoiceName());
}

} // namespace
} // namespace vesmar::Screenshots

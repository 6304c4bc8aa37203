// The tour's meeting deletion steps: the delete sheet's targets as the library lists the
// meetings, and the chapter run from the state the chapters before leave, or fail on.
#include "ScreenshotPlay.h"

#include "Screenshots/DeletionChapter.h"
#include "Screenshots/DeletionShot.h"
#include "Screenshots/DemoMeetings.h"
#include "Screenshots/ScreenshotStage.h"

#include "meetings/MeetingDeletion.h"
#include "meetings/MeetingLibrary.h"
#include "meetings/MeetingRecord.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vesmar::Screenshots {
namespace {

using Work = RecordingsModel::Work;

const QString budget = QStringLiteral("2026-12-04_1130_Budżet-na-2027");
const QStringList chapterStems{QStringLiteral("2026-12-04_1002"), budget, QStringLiteral("2026-12-03_1600")};

// The demo meetings and the titled one the titles chapter makes, in the folder the library
// lists, not yet rescanned.
MainTask<StepResult> seed(Stage& s)
{
    if (auto seeded = seedDemoMeetings(s); !seeded)
        co_return seeded;
    s.listFolder.value = s.listMeetings;
    const MeetingFiles titled = listed(s, budget);
    if (auto wav = writeSilentRecording(titled, 20, 0); !wav)
        co_return wav;
    MeetingRecord record;
    record.startedAt = localDate(2026, 12, 4, 11, 30).toUTC();
    record.language = QStringLiteral("pl");
    record.audioFile = titled.stem() + QStringLiteral(".wav");
    record.title = QStringLiteral("Budżet na 2027");
    record.titleSource = QStringLiteral("user");
    if (auto written = record.write(titled.json()); !written)
        co_return std::unexpected(ScreenshotFailure::of(written.error()));
    co_return StepResult{};
}

Step action(QString name, StepAction advance)
{
    return step(std::move(name), Window::main, std::move(advance));
}

struct Found {
    QStringList failures;
    QList<DeletionTarget> targets;
};

void collect(Found& found, const std::expected<QList<DeletionTarget>, ScreenshotFailure>& targets)
{
    if (targets)
        found.targets = *targets;
    else
        found.failures << targets.error().textForm();
}

// Targets come from the listing, not the folder: before the reload nothing is listed;
// after it each stem gets its title or untitled name, its plan and exactly the work given;
// a meeting whose files went after the listing has nothing to delete.
TEST(ScreenshotDeletion, TargetsFollowTheListing)
{
    QTemporaryDir dir;
    Found before, named, noWork, gone;
    std::optional<MeetingDeletion::Plan> plan;
    const std::vector<Step> list{
        action("01-seed", [&](Stage& s) -> MainTask<StepResult> {
            if (auto seeded = co_await seed(s); !seeded)
                co_return seeded;
            s.listFolder.value = MeetingsFolder{s.work + QStringLiteral("/elsewhere"), false};
            co_await finished(s.library->reload(), qApp);
            collect(before, deletionTargets(s, {QStringLiteral("2026-12-04_1002")}, {}));
            s.listFolder.value = s.listMeetings;
            co_return StepResult{};
        }),
        action("02-listed", [&](Stage& s) -> MainTask<StepResult> {
            collect(named, deletionTargets(s, chapterStems, {Work::finalPass, Work::extracts}));
            collect(noWork, deletionTargets(s, {budget}, {}));
            plan = MeetingDeletion::plan(listed(s, budget));
            const MeetingFiles leeds = listed(s, QStringLiteral("2026-12-03_1600"));
            for (const QString& path : {leeds.audio(), leeds.json()})
                QFile::remove(path);
            collect(gone, deletionTargets(s, {budget, QStringLiteral("2026-12-03_1600")}, {}));
            co_return StepResult{};
        }),
    };
    const StepResult result = playSteps(list, dir.path(), dir.filePath("work"));
    ASSERT_TRUE(result.has_value()) << result.error().textForm().toStdString();

    EXPECT_EQ(before.failures, QStringList{"unexpected(\"not listed: 2026-12-04_1002\")"});
    ASSERT_TRUE(named.failures.isEmpty()) << named.failures.join(' ').toStdString();
    ASSERT_EQ(named.targets.size(), 3);
    QStringList stems, names;
    for (const DeletionTarget& target : named.targets) {
        stems << target.files.stem();
        names << target.name;
        EXPECT_EQ(target.work, (QList<Work>{Work::finalPass, Work::extracts}));
        EXPECT_GT(target.fileCount.value_or(0), 0);
    }
    EXPECT_EQ(stems, chapterStems);
    EXPECT_EQ(names[1], QStringLiteral("Budżet na 2027"));
    EXPECT_TRUE(names[0].contains(QStringLiteral("10:02"))) << names[0].toStdString();
    ASSERT_EQ(noWork.targets.size(), 1);
    EXPECT_TRUE(noWork.targets[0].work.isEmpty());
    ASSERT_TRUE(plan.has_value());
    EXPECT_EQ(noWork.targets[0].fileCount, plan->files.size());
    EXPECT_EQ(noWork.targets[0].bytes, plan->bytes);
    EXPECT_EQ(gone.failures, QStringList{"unexpected(\"no files listed: 2026-12-03_1600\")"});
}

// From the state the chapters before leave, with a page preset left behind, the whole
// chapter runs, the sheets drawn alone and narrower than the main window; afterwards its
// boxes are empty and every file of the three meetings is still there.
TEST(ScreenshotDeletion, TheChapterRunsFromTheStateTheChaptersBeforeLeave)
{
    QTemporaryDir dir;
    std::optional<MeetingDeletion::Plan> first;
    std::optional<MeetingDeletion::Plan> last;
    bool boxesEmpty = false;
    std::vector<Step> list{action("01-left", [&](Stage& s) -> MainTask<StepResult> {
        if (auto seeded = co_await seed(s); !seeded)
            co_return seeded;
        first = MeetingDeletion::plan(listed(s, QStringLiteral("2026-12-04_1002")));
        s.recordingsStart = RecordingsPageStart{{budget}, RecordingSpace::Age::threeMonths, true};
        co_return StepResult{};
    })};
    for (Step& step : deletionChapter())
        list.push_back(std::move(step));
    list.push_back(action("99-after", [&](Stage& s) -> MainTask<StepResult> {
        boxesEmpty = !s.deletion && !s.recordingsStart;
        last = MeetingDeletion::plan(listed(s, QStringLiteral("2026-12-04_1002")));
        co_return StepResult{};
    }));
    const StepResult result = playSteps(list, dir.path(), dir.filePath("work"));
    ASSERT_TRUE(result.has_value()) << result.error().textForm().toStdString();

    for (const Step& step : deletionChapter()) {
        const QImage image(dir.filePath(step.name + ".png"));
        ASSERT_FALSE(image.isNull()) << step.name.toStdString();
        if (step.window == Window::deleteSheet)
            EXPECT_LT(image.width(), 1800) << step.name.toStdString();
        else
            EXPECT_EQ(image.width(), 1800) << step.name.toStdString();
    }
    EXPECT_TRUE(boxesEmpty);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first, last);
}

// What the chapters before must not leave fails the first step instead of being mended
// there: another folder listed, a recording running.
TEST(ScreenshotDeletion, TheFirstStepFailsOnAWrongStart)
{
    struct Case {
        const char* name;
        std::function<MainTask<StepResult>(Stage&)> leave;
        QString reason;
    };
    const std::vector<Case> cases{
        {"another folder listed",
         [](Stage& s) -> MainTask<StepResult> {
             s.listFolder.value = s.meetings;
             co_return StepResult{};
         },
         R"(unexpected(\"not listed: 2026-12-04_1002\"))"},
        {"a recording running",
         [](Stage& s) -> MainTask<StepResult> {
             co_await finished(s.model->start(), qApp);
             if (!s.model->isBusy())
                 co_return unexpected("the recording did not start");
             co_return StepResult{};
         },
         R"(unexpected(\"a recording runs\"))"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const std::vector<Step> list{action("01-seed", &seed), action("02-left", c.leave), deletionChapter()[0]};
        const StepResult result = playSteps(list, dir.path(), dir.filePath("work"));
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().textForm(),
                  R"(stateNotReached(step: "600-delete-dialog-one-working", reason: ")" + c.reason + R"("))");
    }
}

// The English twin asks again from the listing of its own moment.
TEST(ScreenshotDeletion, ATwinFailsForAMeetingNoLongerListed)
{
    QTemporaryDir dir;
    const std::vector<Step> chapter = deletionChapter();
    const std::vector<Step> list{
        action("01-seed", &seed),
        chapter[0],
        action("02-moved-away", [](Stage& s) -> MainTask<StepResult> {
            const MeetingFiles main = listed(s, QStringLiteral("2026-12-04_1002"));
            QDir folder(s.listMeetings.url);
            for (const QString& name : folder.entryList({main.stem() + QStringLiteral("*")}, QDir::Files))
                folder.rename(name, QStringLiteral("moved-") + name);
            co_return StepResult{};
        }),
        chapter[1],
    };
    const StepResult result = playSteps(list, dir.path(), dir.filePath("work"));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().textForm(),
              R"x(stateNotReached(step: "601-delete-dialog-one-working-en", reason: "unexpected(\"not listed: 2026-12-04_1002\")"))x");
}

} // namespace
} // namespace vesmar::Screenshots

// The real main window at the sizes a person gives it (its smallest, the size it first opens
// at and maximised on a large screen), in both languages: a notice shows where it can be seen
// when it comes, every part of a page can be reached, the recordings table keeps its rows, no
// text stands under another or loses its end, and the windows and notifications carry the
// application's icon.
#include "WholeWindow.h"
#include "WindowCheck.h"

#include "app/AppIcon.h"
#include "finalpass/FinalTranscriptQueue.h"
#include "pages/recordings/RecordingsPagePresenter.h"
#include "pages/shared/DeleteMeetingsSheet.h"
#include "recorder/RecordingJournal.h"
#include "recorder/RecorderModel.h"
#include "Screenshots/StillAnimations.h"
#include "texts/Formats.h"
#include "texts/RecordingMessages.h"
#include "texts/Texts.h"

#include <QIcon>
#include <QImage>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace vesmar {
namespace {

using namespace test;

class WindowSizes : public ::testing::Test {
protected:
    ~WindowSizes() override { removeInterfaceTexts(); }
};

bool ofType(const QQuickItem* item, const char* type)
{
    return item->inherits(type) || QString::fromLatin1(item->metaObject()->className()).startsWith(QLatin1String(type));
}

// The notice row shown under root whose text begins so.
QQuickItem* noticeSaying(QQuickItem* root, const QString& start)
{
    for (QQuickItem* row : visibleItems(root, [](QQuickItem* item) { return ofType(item, "NoticeRow"); }))
        if (!visibleItems(row, [&](QQuickItem* item) {
                 return item->inherits("QQuickText") && item->property("text").toString().startsWith(start);
             }).isEmpty())
            return row;
    return nullptr;
}

QQuickItem* shownPage(WholeWindow& w, const char* type)
{
    return findVisible(w.window->contentItem(), type);
}

// A live engine whose model is not on this computer yet: the recorder page offers its download
// above every other notice.
class AbsentModel final : public Transcriber {
public:
    MeetingRecord::Model modelInfo() const override { return engine_.modelInfo(); }
    bool modelPresent() const override { return false; }
    qint64 downloadBytes() const override { return 2'500'000'000; }
    QFuture<Result<void>> download(bool again, Progress progress) override { return engine_.download(again, progress); }
    QFuture<Result<void>> moveToTrash(files::Trash trash) override { return engine_.moveToTrash(std::move(trash)); }
    QFuture<Result<void>> prepare(Progress progress) override { return engine_.prepare(progress); }
    QFuture<Result<std::shared_ptr<TranscriptEventStream>>> start(TranscriptLanguage language) override
    {
        return engine_.start(language);
    }
    QFuture<Result<void>> feed(std::vector<float> samples) override { return engine_.feed(std::move(samples)); }
    QFuture<Result<void>> finish() override { return engine_.finish(); }

private:
    ScriptedTranscriber engine_{ScriptedTranscriber::Script{}};
};

void withoutLiveModel(AppPlatform& platform)
{
    platform.liveTranscriber = [](bool) { return std::make_shared<AbsentModel>(); };
}

// A recording started as the page's button starts it, with or without the live model.
bool startRecording(WholeWindow& w)
{
    RecorderModel& model = w.app.recorder();
    model.confirmConsent();
    w.mainWindow.startRecording();
    const bool started = waitUntil([&] { return model.phase() == RecorderPhase::recording; });
    w.settle();
    return started;
}

// Stops the window's recording when the check ends, however it ends: an application taken
// down while it records leaves its stop to run after it.
struct StopsRecording {
    WholeWindow& w;
    ~StopsRecording()
    {
        if (isBusy(w.app.recorder().phase())) {
            EXPECT_TRUE(w.app.stopRecording());
        }
    }
};

// Records three seconds titled "Weekly sync", whose final pass then waits for a model.
void recordMeetingThatNeedsAModel(WholeWindow& w)
{
    w.recorderPage.setTitle(QStringLiteral("Weekly sync"));
    ASSERT_TRUE(w.app.startRecording());
    w.app.sources.back()->push(std::vector<float>(16000 * 3, 0.1f));
    ASSERT_TRUE(w.app.stopRecording());
    const auto outcome = w.app.recorder().outcome();
    ASSERT_TRUE(outcome && outcome->files);
    ASSERT_TRUE(waitUntil([&] {
        const auto pass = w.app.services->finalPasses().pass(*outcome->files);
        return pass && pass->state.is<FinalPassState::NeedsModel>();
    }));
}

// The microphone hears nothing for long enough to say so.
void silence(WholeWindow& w)
{
    for (int second = 0; second < 12; ++second)
        w.app.sources.back()->push(std::vector<float>(16000, 0.0f));
    w.settle();
}

struct Coming {
    const char* name;
    std::function<void(ComposedApp&)> before;
    // Makes the notice come and gives the start of its text.
    std::function<QString(WholeWindow&)> make;
};

// The notices that come to the recorder page while the live model's download is offered
// above them.
std::vector<Coming> noticeComings()
{
    const auto interruptedRecording = [](ComposedApp& app) {
        const MeetingFiles files(app.meetingsFolder(), QStringLiteral("2026-01-13_0900_Kill-call"));
        writeFile(files.audio(), appWav(16000 * 2));
        ASSERT_TRUE(RecordingJournal::standard().add(RecordingJournal::Entry::of(
            files, WholeWindow::kStart.addDays(-1), QStringLiteral("en"), std::nullopt, QStringLiteral("Kill call"))));
    };
    return {
        {"the files that could not be shown", {},
         [](WholeWindow& w) {
             w.app.revealFails = true;
             w.recorderPage.act(QStringLiteral("reveal"), w.meeting.audio());
             return localizedText("files.openFailed");
         }},
        {"the saved recording", {},
         [](WholeWindow& w) {
             if (!startRecording(w))
                 return QString();
             w.app.sources.back()->push(std::vector<float>(16000, 0.1f));
             EXPECT_TRUE(w.app.stopRecording());
             const auto outcome = w.app.recorder().outcome();
             return outcome && outcome->files
                        ? localizedFormat("files.savedIn", {pathText(w.settings.displayPath(outcome->files->folder()))})
                        : QString();
         }},
        {"no sound", {},
         [](WholeWindow& w) {
             if (!startRecording(w))
                 return QString();
             silence(w);
             return localizedText("recording.zeroTitle");
         }},
        {"the interrupted recording finished", interruptedRecording,
         [](WholeWindow& w) {
             w.mainWindow.finishInterrupted();
             return interruptedFinishedText(1);
         }},
    };
}

// The notice comes to the recorder page in a window of the size; late: what happens after
// the page takes it and before the page is drawn again.
void expectInViewWhenItComes(const Coming& coming, QSize size, const std::function<void()>& late = {})
{
    WholeWindow w({.platform = withoutLiveModel, .start = coming.before});
    ASSERT_TRUE(w.window);
    const StopsRecording stops{w};
    w.resize(size);
    w.mainWindow.selectKey(QStringLiteral("recorder"));
    w.settle();
    ASSERT_TRUE(noticeSaying(w.window->contentItem(), localizedText("model.notDownloaded")));

    const QString text = coming.make(w);
    ASSERT_FALSE(text.isEmpty());
    if (late) {
        // The page takes the notice in a queued call, before its next frame; its timers
        // start through queued calls too.
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::sendPostedEvents();
            late();
        }
    }
    settleForCheck(*w.window);
    QQuickItem* notice = noticeSaying(w.window->contentItem(), text);
    ASSERT_TRUE(notice);
    EXPECT_TRUE(wholeInView(notice)) << "shown " << shownPart(notice).height() << " of " << notice->height()
                                     << " points";
    // With the page's margin under it, as placed from its last layout, unless the page
    // scrolls no further.
    QQuickItem* page = notice->parentItem();
    while (page && !ofType(page, "QQuickFlickable"))
        page = page->parentItem();
    ASSERT_TRUE(page);
    const qreal bottom = notice->mapToItem(page, QPointF(0, notice->height())).y();
    const qreal end = page->property("contentHeight").toReal() - page->height();
    EXPECT_TRUE(bottom + 16 <= page->height() + 0.5 || page->property("contentY").toReal() >= end - 0.5)
        << "the notice ends " << page->height() - bottom << " points above the page's foot";
}

// Each notice shows at once.
TEST_F(WindowSizes, ANoticeIsInViewWhenItComes)
{
    for (const Coming& coming : noticeComings()) {
        SCOPED_TRACE(coming.name);
        inEachLanguageAndSize([&](QSize size) { expectInViewWhenItComes(coming, size); });
    }
}

// A machine so busy that the page is drawn again only long after the notice came: the page
// lays the notice out only then, and still brings it into view.
TEST_F(WindowSizes, ANoticeIsInViewWhenItComesHoweverLateThePageIsDrawn)
{
    Screenshots::StillAnimations time;
    time.install();
    for (const Coming& coming : noticeComings()) {
        SCOPED_TRACE(coming.name);
        for (const InterfaceLanguage language : kAllInterfaceLanguages) {
            SCOPED_TRACE(rawValue(language).toStdString());
            switchInterfaceLanguage(language);
            // An hour of the animations' time passes: every timer of the views falls due.
            expectInViewWhenItComes(coming, kMainWindowSizes[0].size, [&time] { time.advance(); });
        }
    }
}

// Every control of the recorder page, its notices' buttons and the live transcript's box
// included, can be scrolled into view.
TEST_F(WindowSizes, EveryPartOfTheRecorderPageCanBeReached)
{
    inEachLanguageAndSize([](QSize size) {
        WholeWindow w({.platform = withoutLiveModel});
        ASSERT_TRUE(w.window);
        const StopsRecording stops{w};
        w.resize(size);
        ASSERT_TRUE(startRecording(w));
        silence(w);
        settleForCheck(*w.window);
        QQuickItem* page = shownPage(w, "RecorderPage");
        ASSERT_TRUE(page);
        const QList<QQuickItem*> parts = visibleItems(page, [](QQuickItem* item) {
            return item->inherits("QQuickAbstractButton") || item->inherits("QQuickComboBox")
                   || item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit")
                   || ofType(item, "TranscriptBox") || ofType(item, "NoticeRow");
        });
        ASSERT_GT(parts.size(), 10);
        for (QQuickItem* part : parts) {
            bringIntoView(part);
            EXPECT_TRUE(wholeInView(part)) << part->metaObject()->className() << " \""
                                           << part->property("text").toString().toStdString() << "\" at "
                                           << sceneRect(part).y() << ", shown " << shownPart(part).height()
                                           << " of " << part->height();
        }
    });
}

// Meetings with recordings, for the recordings page to list.
void writeRecordedMeetings(ComposedApp& app, int count)
{
    for (int day = 1; day <= count; ++day) {
        const QDateTime start = WholeWindow::kStart.addDays(-day);
        const MeetingFiles files =
            MeetingFiles::makeNew(app.meetingsFolder(), start, QStringLiteral("Call %1").arg(day), QTimeZone::utc());
        writeFile(files.audio(), appWav(16000 * 2));
        QJsonObject object = meetingWithFinal(kWindowLines, QStringLiteral("Call %1").arg(day), start.toString(Qt::ISODate));
        object.insert("audioFile", QString(files.stem() + ".wav"));
        writeMeeting(files, object);
    }
}

// A deletion's notice shows and one meeting is ticked: the table still shows a few rows.
TEST_F(WindowSizes, TheRecordingsTableKeepsItsRows)
{
    inEachLanguageAndSize([](QSize size) {
        WholeWindow w({.start = [](ComposedApp& app) { writeRecordedMeetings(app, 5); }});
        ASSERT_TRUE(w.window);
        w.resize(size);
        RecordingsPagePresenter& page = w.composition.recordingsPage();
        w.mainWindow.selectKey(QStringLiteral("recordings"));
        ASSERT_TRUE(waitUntil([&] { return page.rowModel()->count() == 6; }));
        const QString deleted = page.rowModel()->get(5).value("stem").toString();
        ASSERT_FALSE(deleted.isEmpty());
        ASSERT_NE(deleted, w.meeting.stem());
        page.setSelected(deleted, true);
        page.deleteSelection();
        ASSERT_TRUE(page.deleteSheet());
        qobject_cast<DeleteMeetingsSheet*>(page.deleteSheet())->confirm();
        ASSERT_TRUE(waitUntil([&] { return page.rowModel()->count() == 5 && !page.notices().isEmpty(); }));
        page.setSelected(w.meeting.stem(), true);
        settleForCheck(*w.window);
        ASSERT_TRUE(page.showsSelection());

        QQuickItem* table = findVisible(shownPage(w, "RecordingsPage"), "QQuickListView");
        ASSERT_TRUE(table);
        bringIntoView(table);
        const QList<QQuickItem*> rows = visibleItems(table, [&](QQuickItem* item) {
            return item->parentItem() == table->property("contentItem").value<QQuickItem*>() && item->height() > 0;
        });
        const auto whole = std::count_if(rows.begin(), rows.end(), [](QQuickItem* row) { return wholeInView(row); });
        EXPECT_GE(whole, 3) << "rows shown whole";
        // The selection's buttons with them.
        for (QQuickItem* button : visibleItems(shownPage(w, "RecordingsPage"), [](QQuickItem* item) {
                 return item->inherits("QQuickButton");
             })) {
            bringIntoView(button);
            EXPECT_TRUE(wholeInView(button)) << button->property("text").toString().toStdString();
        }
    });
}

// The notice of a deletion asked in the window stands at the foot of whichever page shows; no
// text or control of the page lies under it.
TEST_F(WindowSizes, TheDeletionNoticeCoversNoTextOfThePage)
{
    enum class Deleted { itsOwnPage, fromTheSidebar };
    struct Page {
        const char* name;
        const char* type;
        Deleted deleted;
        std::function<void(WholeWindow&)> show;
    };
    const Page pages[] = {
        {"the recorder page, after the meeting's own", "RecorderPage", Deleted::itsOwnPage,
         [](WholeWindow& w) { ASSERT_TRUE(w.openMeeting(w.meeting)); }},
        {"the recordings page", "RecordingsPage", Deleted::fromTheSidebar,
         [](WholeWindow& w) { w.mainWindow.selectKey(QStringLiteral("recordings")); }},
        {"the import page", "ImportPage", Deleted::fromTheSidebar,
         [](WholeWindow& w) { w.mainWindow.selectKey(QStringLiteral("importer")); }},
        {"another meeting's page", "MeetingPage", Deleted::fromTheSidebar,
         [](WholeWindow& w) { ASSERT_TRUE(w.openMeeting(w.meeting)); }},
    };
    for (const Page& shown : pages) {
        SCOPED_TRACE(shown.name);
        inEachLanguageAndSize([&](QSize size) {
            // As on a new computer: the recorder page offers the live model's download.
            WholeWindow w({.platform = withoutLiveModel,
                           .start = [](ComposedApp& app) { writeRecordedMeetings(app, 1); }});
            ASSERT_TRUE(w.window);
            w.resize(size);
            ASSERT_TRUE(waitUntil([&] { return w.library.meetings().size() == 2; }));
            const MeetingFiles other = w.library.meetings().last().files;
            ASSERT_FALSE(other.sameMeeting(w.meeting));
            shown.show(w);
            w.settle();
            const MeetingFiles deleted = shown.deleted == Deleted::itsOwnPage ? w.meeting : other;
            w.mainWindow.askToDelete(deleted.stem());
            ASSERT_TRUE(w.mainWindow.deleteSheet());
            qobject_cast<DeleteMeetingsSheet*>(w.mainWindow.deleteSheet())->confirm();
            ASSERT_TRUE(waitUntil([&] { return w.mainWindow.showingDeletionNotice(); }));
            settleForCheck(*w.window);

            QQuickItem* page = shownPage(w, shown.type);
            ASSERT_TRUE(page);
            // The window's own notice, drawn over the page.
            const QList<QQuickItem*> notices = visibleItems(w.window->contentItem(), [](QQuickItem* item) {
                return ofType(item, "NoticeRow") && item->z() > 0;
            });
            ASSERT_EQ(notices.size(), 1);
            QQuickItem* notice = notices.first();
            EXPECT_TRUE(wholeInView(notice));
            for (QQuickItem* part : shownParts(page))
                EXPECT_FALSE(shownPart(part).intersects(sceneRect(notice)))
                    << part->metaObject()->className() << " \"" << part->property("text").toString().toStdString()
                    << "\" lies under the notice";
        });
    }
}

// A recorded meeting whose final pass needs a model: its row says when, how long and that,
// each whole, on its own line where they do not fit one.
TEST_F(WindowSizes, ASidebarRowWithAStateKeepsItsTimeAndItsState)
{
    inEachLanguageAndSize([](QSize size) {
        WholeWindow w;
        ASSERT_TRUE(w.window);
        w.resize(size);
        const StopsRecording stops{w};
        ASSERT_NO_FATAL_FAILURE(recordMeetingThatNeedsAModel(w));
        settleForCheck(*w.window);

        QQuickItem* title = findVisible(w.window->contentItem(), "QQuickLabel", "text", QStringLiteral("Weekly sync"));
        ASSERT_TRUE(title);
        QQuickItem* row = title;
        while (row && !row->inherits("QQuickItemDelegate"))
            row = row->parentItem();
        ASSERT_TRUE(row);
        const QList<QQuickItem*> texts = shownTexts(row);
        const QString state = localizedText("row.finalNeedsModel");
        EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](QQuickItem* text) {
            return text->property("text").toString().endsWith(state);
        })) << "the state shows";
        for (QQuickItem* text : texts) {
            EXPECT_FALSE(text->property("truncated").toBool()) << text->property("text").toString().toStdString();
            EXPECT_TRUE(wholeInView(text)) << text->property("text").toString().toStdString();
        }
    });
}

// The recordings table says what holds a meeting back ("Needs a transcription model"): a
// person reads the whole state, in its column or, where the column cuts it, on hover.
TEST_F(WindowSizes, TheRecordingsTableLetsAStateBeReadWhole)
{
    inEachLanguageAndSize([](QSize size) {
        WholeWindow w;
        ASSERT_TRUE(w.window);
        w.resize(size);
        const StopsRecording stops{w};
        ASSERT_NO_FATAL_FAILURE(recordMeetingThatNeedsAModel(w));
        w.mainWindow.selectKey(QStringLiteral("recordings"));
        const QString state = localizedText("row.finalNeedsModel");
        QQuickItem* page = nullptr;
        QQuickItem* label = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            settleForCheck(*w.window);
            page = shownPage(w, "RecordingsPage");
            label = page ? findVisible(page, "QQuickLabel", "text", state) : nullptr;
            return label != nullptr;
        })) << "the table shows the state";
        bringIntoView(label);
        settleForCheck(*w.window);
        ASSERT_TRUE(wholeInView(label));
        if (!label->property("truncated").toBool())
            return;
        // Cut: the whole text shows where the pointer rests on it.
        QTest::mouseMove(w.window, centreOf(label));
        settleForCheck(*w.window);
        w.window->grabWindow().save(renderFolder() + QStringLiteral("/recordings-state-hover-%1-%2x%3.png")
                                                         .arg(state.section(QLatin1Char(' '), 0, 0))
                                                         .arg(size.width())
                                                         .arg(size.height()));
        const QList<QObject*> tips = objectsOf(w.window, "QQuickToolTip");
        EXPECT_TRUE(std::any_of(tips.begin(), tips.end(), [&](QObject* tip) {
            return tip->property("visible").toBool() && tip->property("text").toString() == state;
        })) << "\"" << state.toStdString() << "\" is cut to " << label->width() << " points, and hovering shows nothing";
        QTest::mouseMove(w.window, QPoint(1, 1));
    });
}

// A voice named at length: its naming form opens on the name's start.
TEST_F(WindowSizes, TheNamingFormShowsTheStartOfALongName)
{
    const QString name = QStringLiteral("Anna Maria Nowak-Kowalska of the Release Engineering Team");
    inEachLanguageAndSize([&](QSize size) {
        WholeWindow w;
        ASSERT_TRUE(w.window);
        w.resize(size);
        QJsonObject object = readMeetingObject(w.meeting);
        QJsonObject speakers = object.value("speakers").toObject();
        QJsonArray voices = speakers.value("voices").toArray();
        QJsonObject first = voices[0].toObject();
        first.insert("name", name);
        voices[0] = first;
        speakers.insert("voices", voices);
        object.insert("speakers", speakers);
        writeMeeting(w.meeting, object);
        ASSERT_TRUE(waitForFuture(w.library.reload()));
        CorrectableTranscript* transcript = w.openFinal(w.meeting);
        ASSERT_TRUE(transcript);
        transcript->openNaming(1, 0);
        settleForCheck(*w.window);
        QQuickItem* field = findVisible(w.window->contentItem(), "QQuickTextField", "text", name);
        ASSERT_TRUE(field) << "the form shows the name";
        ASSERT_TRUE(field->hasActiveFocus());
        QRectF letter;
        ASSERT_TRUE(QMetaObject::invokeMethod(field, "positionToRectangle", Q_RETURN_ARG(QRectF, letter), Q_ARG(int, 0)));
        EXPECT_GE(letter.left(), 0) << "the name's first letter lies left of the field";
    });
}

// A settings pane scrolled down and left, by another tab or by closing the window, starts at its
// top when it shows again.
TEST_F(WindowSizes, ASettingsPaneShownAgainStartsAtItsTop)
{
    switchInterfaceLanguage(InterfaceLanguage::en);
    WholeWindow w;
    ASSERT_TRUE(w.window);
    QMetaObject::invokeMethod(w.window, "openSettings");
    auto* settingsWindow = w.window->property("settingsWindow").value<QQuickWindow*>();
    ASSERT_TRUE(settingsWindow);
    // Short enough for every pane to scroll.
    settingsWindow->setProperty("maxPaneHeight", 200);
    using Pane = SettingsPaneSelection::Pane;
    struct Leaving {
        const char* name;
        std::function<void()> leave;
        std::function<void()> comeBack;
    };
    const Leaving ways[] = {
        {"another tab", [&] { w.settingsWindow.pane()->select(Pane::privacy); },
         [&] { w.settingsWindow.pane()->select(Pane::general); }},
        {"closing the window", [&] { settingsWindow->close(); },
         [&] { QMetaObject::invokeMethod(w.window, "openSettings"); }},
    };
    const auto shownPane = [&] {
        return findVisible(settingsWindow->contentItem(), "GeneralPane");
    };
    for (const Leaving& way : ways) {
        SCOPED_TRACE(way.name);
        w.settingsWindow.pane()->select(Pane::general);
        w.settle();
        QQuickItem* pane = shownPane();
        ASSERT_TRUE(pane);
        const double end = pane->property("contentHeight").toDouble() - pane->height();
        ASSERT_GT(end, 0) << "the pane scrolls";
        pane->setProperty("contentY", end);
        w.settle();
        way.leave();
        w.settle();
        way.comeBack();
        w.settle();
        ASSERT_EQ(shownPane(), pane);
        EXPECT_EQ(pane->property("contentY").toDouble(), 0);
    }
    settingsWindow->close();
}

// Where no microphone is left, the menu to change it says so rather than opening empty.
TEST_F(WindowSizes, TheMicrophoneMenuSaysNoneIsConnected)
{
    auto microphones = std::make_shared<std::vector<AudioInputDevice>>(
        std::vector<AudioInputDevice>{{QStringLiteral("desk"), QStringLiteral("Desk mic"), true}});
    inEachLanguageAndSize([&](QSize size) {
        microphones->assign({{QStringLiteral("desk"), QStringLiteral("Desk mic"), true}});
        WholeWindow w({.platform = [microphones](AppPlatform& platform) {
            platform.listDevices = [microphones] { return *microphones; };
        }});
        ASSERT_TRUE(w.window);
        const StopsRecording stops{w};
        w.resize(size);
        ASSERT_TRUE(w.app.startRecording());
        microphones->clear();
        // As the device watch tells it when the microphone goes.
        w.mainWindow.devicesChanged();
        silence(w);
        settleForCheck(*w.window);
        QQuickItem* menuButton = findVisible(w.window->contentItem(), "QQuickButton", "text",
                                             QString(localizedText("recording.changeMicrophone") + QStringLiteral("  \u25BE")));
        ASSERT_TRUE(menuButton);
        bringIntoView(menuButton);
        ASSERT_TRUE(wholeInView(menuButton)) << sceneRect(menuButton).y();
        w.click(menuButton);
        EXPECT_EQ(openMenuEntries(*w.window), QStringList{localizedText("recording.noMicrophoneConnected")});
        const QList<QQuickItem*> entries = visibleItems(w.window->contentItem(), [](QQuickItem* item) {
            return item->inherits("QQuickMenuItem");
        });
        ASSERT_EQ(entries.size(), 1);
        EXPECT_FALSE(entries.first()->isEnabled()) << "nothing to switch to";
        // The notice counts the silent seconds on; its menu stays open meanwhile.
        w.app.sources.back()->push(std::vector<float>(16000, 0.0f));
        settleForCheck(*w.window);
        EXPECT_EQ(openMenuEntries(*w.window), QStringList{localizedText("recording.noMicrophoneConnected")});
    });
}

// An icon of the given colour, in a theme folder of its own.
QString writeThemeIcon(const QString& root, const QString& colour)
{
    const QString folder = root + QStringLiteral("/hicolor/scalable/apps");
    QDir().mkpath(folder);
    writeFile(root + QStringLiteral("/hicolor/index.theme"),
              "[Icon Theme]\nName=Hicolor\nDirectories=scalable/apps\n\n"
              "[scalable/apps]\nSize=128\nMinSize=8\nMaxSize=512\nType=Scalable\n");
    writeFile(folder + QLatin1Char('/') + AppIcon::name + QStringLiteral(".svg"),
              QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"128\" height=\"128\">"
                             "<rect width=\"128\" height=\"128\" fill=\"%1\"/></svg>")
                  .arg(colour)
                  .toUtf8());
    return folder;
}

// The colour in the middle of an icon drawn at 32 points.
QColor middleOf(const QIcon& icon)
{
    const QImage image = icon.pixmap(QSize(32, 32)).toImage();
    return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
}

// The main window and the settings window carry the application's icon: the icon theme's where
// it is installed, else the one built in; the notifications name the same.
TEST_F(WindowSizes, TheWindowsAndNotificationsCarryTheApplicationsIcon)
{
    switchInterfaceLanguage(InterfaceLanguage::en);
    const QStringList searchPaths = QIcon::themeSearchPaths();
    const QString themeName = QIcon::themeName();
    QTemporaryDir themes;
    QTemporaryDir cache;
    struct Case {
        const char* name;
        bool installed;
    };
    for (const Case c : {Case{"built in", false}, Case{"installed in the icon theme", true}}) {
        SCOPED_TRACE(c.name);
        if (c.installed)
            writeThemeIcon(themes.path(), QStringLiteral("#00ff00"));
        QIcon::setThemeSearchPaths({themes.path()});
        QIcon::setThemeName(QStringLiteral("hicolor"));
        WholeWindow w;
        ASSERT_TRUE(w.window);
        QMetaObject::invokeMethod(w.window, "openSettings");
        auto* settingsWindow = w.window->property("settingsWindow").value<QQuickWindow*>();
        ASSERT_TRUE(settingsWindow);
        for (QQuickWindow* window : {w.window, settingsWindow}) {
            const QIcon icon = window->icon();
            ASSERT_FALSE(icon.isNull());
            EXPECT_EQ(icon.name(), c.installed ? AppIcon::name : QString());
            // The built-in icon is blue in its middle; the theme's here green.
            const QColor middle = middleOf(icon);
            if (c.installed)
                EXPECT_EQ(middle, QColor(0, 255, 0));
            else
                EXPECT_TRUE(middle.blue() > middle.red() && middle.alpha() == 255) << middle.name().toStdString();
        }
        settingsWindow->close();

        const QString named = AppIcon::forNotifications(cache.path());
        if (c.installed) {
            EXPECT_EQ(named, AppIcon::name);
        } else {
            const QUrl file(named);
            ASSERT_TRUE(file.isLocalFile()) << named.toStdString();
            QFile builtIn(QStringLiteral(":/app/com.example.vesmar.svg"));
            ASSERT_TRUE(builtIn.open(QIODevice::ReadOnly));
            EXPECT_EQ(readFile(file.toLocalFile()), builtIn.readAll()) << "a copy the notification server can read";
        }
    }
    QIcon::setThemeSearchPaths(searchPaths);
    QIcon::setThemeName(themeName);
}

} // namespace
} // namespace vesmar
